#pragma once
// The promotion library's own rate prompt: every sixth check asks the user to rate the app,
// until the user has chosen to rate it; rating opens the store's review page.
#include "ui/AlertView.h"

#include <QObject>
#include <QString>

inline constexpr const char* kLCastRateMeCheckTimes = "LCAST_RATEME_KEY_CHECK_TIMES";
inline constexpr const char* kLCastRateMeDontCheckAgain = "LCAST_RATEME_KEY_DOT_CHECK_AGAIN";

class LCRateService : public QObject, public ui::AlertViewDelegate {
    Q_OBJECT
public:
    LCRateService() = default;

    // False (the service stays idle) without an identifier or once the user has rated.
    bool startToCheckRateWithAppID(const QString& appID);
    void checkForRate();
    void showRateAlert();
    static QString getAppReviewsURLString(const QString& appID);

    QString appID() const { return m_appID; }

    void alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) override;

private:
    QString m_appID;
};
