/*
 * Carries one promotion click from report to open, and holds the steps the promotion views share.
 * start sends the report and sets a timer; the report's answer and the timer both lead to
 * openAppUrl, where m_opened lets just the first one open something. The timer also ends the
 * object's life, so the click stays alive until it fires even when the answer came early.
 */
#include "LCast/view/LCPromotionClick.h"

#include "LCast/LCastAPI.h"
#include "LCast/util/LCastUtil.h"
#include "foundation/NotificationCenter.h"
#include "ui/AlertView.h"
#include "ui/Application.h"

#include <QUrl>

LCPromotionClick::LCPromotionClick(const LCastAppAdDO& app, RecordSource current)
    : m_app(app), m_current(std::move(current))
{
}

LCPromotionClick* LCPromotionClick::start(const QString& alertType, const LCastAppAdDO& app, RecordSource current)
{
    // Made without a parent, so no view's end takes it along; timerFired deletes it. The service
    // is a child of the click and goes with it.
    auto* click = new LCPromotionClick(app, std::move(current));
    click->m_netService = new LCNetService(click);
    click->m_netService->setDelegate(click);
    click->m_netService->startWithUrl(LCNetService::url(LCNetService::getCommonRequestStringComponent(),
                                                        {{QStringLiteral("alertType"), alertType},
                                                         {QStringLiteral("clickAppId"), app.appID},
                                                         {QStringLiteral("action"), QStringLiteral("adsClick")}}));
    click->m_timer = fnd::Clock::schedule(kOpenDelay, click, [click] { click->timerFired(); });
    LCastUtil::showLoadingIndicator();
    return click;
}

void LCPromotionClick::downloadServiceRequestDidFinishLoad(LCNetService*, const QByteArray&)
{
    // The answer's content is not read; its arrival is enough. If it comes after 0.5 seconds the
    // app opens then, and the timer at 2 seconds finds m_opened set and just cleans up.
    openAppUrl();
}

void LCPromotionClick::timerFired()
{
    m_timer = 0;
    openAppUrl();
    deleteLater();
}

void LCPromotionClick::openAppUrl()
{
    LCastUtil::dismissLoadingIndicator();
    if (m_opened)
        return; // the report's answer and the timer both come here: one open per click
    // Set before the record source and the platform are called, so a nested call cannot open a
    // second time.
    m_opened = true;
    std::optional<LCastAppAdDO> app;
    if (m_current)
        app = m_current();
    openApp(app ? *app : m_app);
}

bool LCPromotionClick::openApp(const LCastAppAdDO& app)
{
    // Both fields are required, even for an installed app: a record with a local address but an
    // empty appAddress opens nothing.
    if (app.appLocalUrl.isEmpty() || app.appAddress.isEmpty())
        return false;
    const QUrl local(app.appLocalUrl);
    if (LCastUtil::isAppOwnAddress(local) && ui::Application::shared()->canOpenURL(local))
        return ui::Application::shared()->openURL(local);
    if (LCastUtil::isWebAddress(app.appAddress))
        return ui::Application::shared()->openURL(QUrl(app.appAddress));
    return false;
}

bool LCPromotionViews::contentIsReady(QObject* view, const std::function<void()>& again)
{
    const QString prepared = QString::fromLatin1(kNotificationAllAlertPrepared);
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    // Removing first keeps at most one observer per view, however often this is called, and also
    // drops the one whose notification led here through `again`.
    center.removeObserver(view, prepared);
    if (LCastAPI::sharedManager()->isReadyToShowAlert())
        return true;
    center.addObserver(view, prepared, [again](const QVariantMap&) { again(); });
    return false;
}

void LCPromotionViews::showAlert(ui::AlertView* alert, ui::AlertViewDelegate* delegate, const QString& title,
                                 const QString& message)
{
    alert->setTitle(title);
    alert->setMessage(message);
    alert->setDelegate(delegate);
    // An alert shown again keeps its two buttons instead of getting four. The order of adding
    // gives Cancel index 0 and OK index 1.
    if (alert->numberOfButtons() == 0) {
        alert->addButtonWithTitle(LCastUtil::localizedString(QStringLiteral("AlertCancel")));
        alert->addButtonWithTitle(LCastUtil::localizedString(QStringLiteral("AlertOK")));
    }
    alert->show();
}
