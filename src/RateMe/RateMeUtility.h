#pragma once
// The rate prompt: every sixth launch, until the user once chooses to rate, an alert asks for a
// rating in the store; "Rate" opens the store's review page of the app.
//
// Defaults-store keys: "RATEME_KEY_CHECK_TIMES" (launches counted so far) and
// "RATEME_KEY_DOT_CHECK_AGAIN" (set once the user chose to rate). Texts come from the table
// "Localizable" of the bundle "RateMeUtility.bundle", a missing text showing its key.
#include "ui/AlertView.h"

#include <QObject>
#include <QString>

class RateMeUtility : public QObject, public ui::AlertViewDelegate {
    Q_OBJECT
public:
    static constexpr const char* kCheckTimesKey = "RATEME_KEY_CHECK_TIMES";
    static constexpr const char* kDontCheckAgainKey = "RATEME_KEY_DOT_CHECK_AGAIN";
    static constexpr int kPromptEvery = 6;
    enum ButtonIndex { CancelButtonIndex = 0, RateButtonIndex = 1 };

    // The entry point, once per launch: counts the launch and shows the prompt when it is due.
    static void initAndCheckRate(const QString& appID);
    static RateMeUtility* shareRateMeUtility();

    QString appID() const { return m_appID; }
    void setAppID(const QString& id) { m_appID = id; }

    void checkForRate();
    void showRateAlert();
    // The review page of a store identifier, on the store's own scheme and host (a setting).
    static QString getAppReviewsURLString(const QString& appID);
    static QString getRateMeLocalizedString(const QString& key);

    void alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) override;

    // Settings of this library: the store's host of the review page.
    static constexpr const char* kStoreHostSetting = "RateMeStoreHost";
    static QString storeHost();

private:
    RateMeUtility() = default;
    QString m_appID;
};
