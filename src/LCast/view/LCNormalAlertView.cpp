/*
 * Shows one promoted app in an alert that is its own button delegate. The alert is constructed
 * empty, and showAlertView fills it once the facade is ready. m_appDO keeps the record shown, so
 * the button handler reports that same app.
 */
#include "LCast/view/LCNormalAlertView.h"

#include "LCast/LCastAPI.h"
#include "LCast/util/LCastUtil.h"
#include "foundation/NotificationCenter.h"

LCNormalAlertView::LCNormalAlertView() : ui::AlertView(QString(), QString(), nullptr, QString()) {}

LCNormalAlertView::~LCNormalAlertView()
{
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

void LCNormalAlertView::showAlertView()
{
    if (!LCPromotionViews::contentIsReady(this, [this] { showAlertView(); }))
        return;
    LCastAPI* api = LCastAPI::sharedManager();
    // Leaving while the alert is visible keeps m_appDO matched to the text on screen.
    if (!api->normalAppDO() || isVisible())
        return;
    m_appDO = api->normalAppDO();
    if (LCAlertViewDelegate* d = m_lcDelegate.get())
        d->normalAlertViewDidLoadWithAppInfo(this, *m_appDO);
    LCPromotionViews::showAlert(this, this, m_appDO->appName, m_appDO->appDesc);
    LCastUtil::saveDisplayInfoWithAppID(m_appDO->appID, QString::fromLatin1(kLCAlertTypeNormal));
}

void LCNormalAlertView::alertViewClickedButtonAtIndex(ui::AlertView*, int index)
{
    if (index == 1 && m_appDO)
        m_click = LCPromotionClick::start(QString::fromLatin1(kLCAlertTypeNormal), *m_appDO);
}

void LCNormalAlertView::openAppUrl()
{
    // m_click becomes null once the click has deleted itself.
    if (m_click)
        m_click->openAppUrl();
}
