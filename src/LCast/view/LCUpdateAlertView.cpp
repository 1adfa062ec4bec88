/*
 * Fills a system alert from the facade's update notice and opens the notice's address when the
 * button at index 1 is pressed. showAlertView() passes itself as the callback to contentIsReady(),
 * so it may run more than once. The notice is kept in m_updateDO for the click handler.
 */
#include "LCast/view/LCUpdateAlertView.h"

#include "LCast/LCastAPI.h"
#include "LCast/util/LCastUtil.h"
#include "LCast/view/LCPromotionClick.h"
#include "foundation/NotificationCenter.h"
#include "ui/Application.h"

#include <QUrl>

LCUpdateAlertView::LCUpdateAlertView() : ui::AlertView(QString(), QString(), nullptr, QString()) {}

LCUpdateAlertView::~LCUpdateAlertView()
{
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

void LCUpdateAlertView::showAlertView()
{
    if (!LCPromotionViews::contentIsReady(this, [this] { showAlertView(); }))
        return;
    LCastAPI* api = LCastAPI::sharedManager();
    // Without a notice there is nothing to show, and a repeated call leaves a visible alert alone.
    if (!api->updateDO() || isVisible())
        return;
    m_updateDO = api->updateDO();
    LCPromotionViews::showAlert(this, this, QStringLiteral("Update to version: %1").arg(m_updateDO->updateVersion),
                                m_updateDO->updateDesc);
}

void LCUpdateAlertView::alertViewClickedButtonAtIndex(ui::AlertView*, int index)
{
    if (index != 1 || !m_updateDO || m_updateDO->updateAddress.isEmpty())
        return;
    if (LCastUtil::isWebAddress(m_updateDO->updateAddress))
        ui::Application::shared()->openURL(QUrl(m_updateDO->updateAddress));
}
