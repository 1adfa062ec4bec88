#include "LCast/view/LCUpdateAlertView.h"

#include "LCast/LCastAPI.h"
#include "LCast/util/LCastUtil.h"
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
    const QString prepared = QString::fromLatin1(kNotificationAllAlertPrepared);
    fnd::NotificationCenter::defaultCenter().removeObserver(this, prepared);
    LCastAPI* api = LCastAPI::sharedManager();
    if (!api->isReadyToShowAlert()) {
        fnd::NotificationCenter::defaultCenter().addObserver(this, prepared, [this](const QVariantMap&) { showAlertView(); });
        return;
    }
    if (!api->updateDO() || isVisible())
        return;
    m_updateDO = api->updateDO();
    setTitle(QStringLiteral("Update to version: %1").arg(m_updateDO->updateVersion));
    setMessage(m_updateDO->updateDesc);
    setDelegate(this);
    if (numberOfButtons() == 0) {
        addButtonWithTitle(LCastUtil::localizedString(QStringLiteral("AlertCancel")));
        addButtonWithTitle(LCastUtil::localizedString(QStringLiteral("AlertOK")));
    }
    show();
}

void LCUpdateAlertView::alertViewClickedButtonAtIndex(ui::AlertView*, int index)
{
    if (index != 1 || !m_updateDO || m_updateDO->updateAddress.isEmpty())
        return;
    if (LCastUtil::isWebAddress(m_updateDO->updateAddress))
        ui::Application::shared()->openURL(QUrl(m_updateDO->updateAddress));
}
