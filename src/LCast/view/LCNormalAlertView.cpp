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
    const QString prepared = QString::fromLatin1(kNotificationAllAlertPrepared);
    fnd::NotificationCenter::defaultCenter().removeObserver(this, prepared);
    LCastAPI* api = LCastAPI::sharedManager();
    if (!api->isReadyToShowAlert()) {
        fnd::NotificationCenter::defaultCenter().addObserver(this, prepared, [this](const QVariantMap&) { showAlertView(); });
        return;
    }
    if (!api->normalAppDO() || isVisible())
        return;
    m_appDO = api->normalAppDO();
    if (LCAlertViewDelegate* d = m_lcDelegate.get())
        d->normalAlertViewDidLoadWithAppInfo(this, *m_appDO);
    setTitle(m_appDO->appName);
    setMessage(m_appDO->appDesc);
    setDelegate(this);
    if (numberOfButtons() == 0) {
        addButtonWithTitle(LCastUtil::localizedString(QStringLiteral("AlertCancel")));
        addButtonWithTitle(LCastUtil::localizedString(QStringLiteral("AlertOK")));
    }
    show();
    LCastUtil::saveDisplayInfoWithAppID(m_appDO->appID, QString::fromLatin1(kLCAlertTypeNormal));
}

void LCNormalAlertView::alertViewClickedButtonAtIndex(ui::AlertView*, int index)
{
    if (index == 1 && m_appDO)
        m_click = LCPromotionClick::start(QString::fromLatin1(kLCAlertTypeNormal), *m_appDO);
}

void LCNormalAlertView::openAppUrl()
{
    if (m_click)
        m_click->openAppUrl();
}
