/*
 * Keeps a running count of rate checks in the user defaults and turns it into an alert from time
 * to time. Control runs from the start call through the check to the alert, and comes back through
 * the delegate method. The flag stored there ends later checks, and the identifier kept at the
 * start goes into the review address.
 */
#include "LCast/service/LCRateService.h"

#include "foundation/Defaults.h"
#include "LCast/service/LCNetService.h"
#include "ui/Application.h"
#include "LCast/util/LCastUtil.h"

bool LCRateService::startToCheckRateWithAppID(const QString& appID)
{
    if (appID.isEmpty() || fnd::Defaults::standard().boolForKey(QString::fromLatin1(kLCastRateMeDontCheckAgain)))
        return false;
    m_appID = appID;
    checkForRate();
    return true;
}

void LCRateService::checkForRate()
{
    fnd::Defaults& d = fnd::Defaults::standard();
    // Tested again because this method is public and can be called without the start call.
    if (d.boolForKey(QString::fromLatin1(kLCastRateMeDontCheckAgain)))
        return;
    const qint64 count = d.incrementInteger(QString::fromLatin1(kLCastRateMeCheckTimes));
    // Counts 6, 12 and 18 show the alert; 7 leaves a remainder of 1 and does not.
    if (count % 6 == 0)
        showRateAlert();
}

void LCRateService::showRateAlert()
{
    auto* alert = new ui::AlertView(LCastUtil::localizedString(QStringLiteral("rateme_alert_title")),
                                    LCastUtil::localizedString(QStringLiteral("rateme_alert_message")), this,
                                    LCastUtil::localizedString(QStringLiteral("rateme_alert_cancel_button")),
                                    {LCastUtil::localizedString(QStringLiteral("rateme_alert_rate_button"))});
    alert->show();
}

QString LCRateService::getAppReviewsURLString(const QString& appID)
{
    // Both values go in through one arg() call, so a percent sign in the encoded identifier is not
    // taken for a placeholder.
    return QStringLiteral("itms-apps://%1/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=%2")
        .arg(LCServerSettings::value(LCServerSettings::kReviewStoreHost), LCNetService::encode(appID));
}

void LCRateService::alertViewClickedButtonAtIndex(ui::AlertView*, int index)
{
    // Index 1 is the rate button. Another answer leaves the flag unset, so the counting goes on.
    if (index != 1)
        return;
    fnd::Defaults& d = fnd::Defaults::standard();
    d.setValue(QString::fromLatin1(kLCastRateMeDontCheckAgain), true);
    d.synchronize();
    ui::Application::shared()->openURL(QUrl(getAppReviewsURLString(m_appID)));
}
