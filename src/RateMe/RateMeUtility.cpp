#include "RateMeUtility.h"

#include "AppSettings.h"
#include "foundation/Bundle.h"
#include "foundation/Defaults.h"
#include "ui/Application.h"

#include <QUrl>

namespace {
const QString kStoreHostBuiltIn = QStringLiteral("apps.store.example");
}

RateMeUtility* RateMeUtility::shareRateMeUtility()
{
    // Made on first use; C++ makes this initialisation thread-safe. Never destroyed.
    static RateMeUtility* instance = new RateMeUtility;
    return instance;
}

void RateMeUtility::initAndCheckRate(const QString& appID)
{
    if (appID.isEmpty())
        return;
    // Checked before the shared instance is made, so once the user has chosen to rate nothing is
    // created or counted.
    if (fnd::Defaults::standard().boolForKey(QString::fromLatin1(kDontCheckAgainKey)))
        return;
    RateMeUtility* r = shareRateMeUtility();
    r->setAppID(appID);
    r->checkForRate();
}

void RateMeUtility::checkForRate()
{
    fnd::Defaults& d = fnd::Defaults::standard();
    if (d.boolForKey(QString::fromLatin1(kDontCheckAgainKey)))
        return;
    // Counted before the prompt, and once for each of several runs at the same time.
    const qint64 count = d.incrementInteger(QString::fromLatin1(kCheckTimesKey));
    if (count % kPromptEvery == 0)
        showRateAlert();
}

void RateMeUtility::showRateAlert()
{
    auto* alert = new ui::AlertView(getRateMeLocalizedString(QStringLiteral("rateme_alert_title")),
                                    getRateMeLocalizedString(QStringLiteral("rateme_alert_message")), this,
                                    getRateMeLocalizedString(QStringLiteral("rateme_alert_cancel_button")),
                                    {getRateMeLocalizedString(QStringLiteral("rateme_alert_rate_button"))});
    alert->show();
}

QString RateMeUtility::storeHost()
{
    // Looked up on each call, with the built-in host passed as the fallback.
    return AppSettings::value(QString::fromLatin1(kStoreHostSetting), kStoreHostBuiltIn);
}

QString RateMeUtility::getAppReviewsURLString(const QString& appID)
{
    // Put together piece by piece: neither the host nor the identifier is ever a format.
    return QStringLiteral("itms-apps://") + storeHost() +
           QStringLiteral("/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=") + appID;
}

QString RateMeUtility::getRateMeLocalizedString(const QString& key)
{
    return fnd::Bundle::mainBundle().subBundle(QStringLiteral("RateMeUtility.bundle")).localizedString(key, key);
}

void RateMeUtility::alertViewClickedButtonAtIndex(ui::AlertView*, int index)
{
    if (index != RateButtonIndex)
        return;
    fnd::Defaults& d = fnd::Defaults::standard();
    d.setValue(QString::fromLatin1(kDontCheckAgainKey), true);
    d.synchronize();
    // The store's own scheme first; where nothing opens it (a desktop), the same review page on
    // the store host over https.
    const QUrl review(getAppReviewsURLString(m_appID));
    ui::Application* app = ui::Application::shared();
    if (!app->openURL(review)) {
        QUrl web = review;
        web.setScheme(QStringLiteral("https"));
        app->openURL(web);
    }
}
