#pragma once
// The recommended-app notice (c=push), the second check of the chain.
//
// Answer: "status", "show_type" (0: offer one app in an alert, else the page "show_url"),
// "apps" (objects with "app_name", "app_description", "app_launch_type", "app_store_url") and
// "push_interval" (stored under kCheckTimeIntervalKey). For the alert one app is picked at random
// among those that are not installed (an app is installed when its "app_launch_type" address can
// be opened); with none left nothing is shown. The alert's cancel (index 0) and the page's Cancel
// go on to the other check; its confirm (index 1) opens the app's store page and ends the chain.
#include "NoticeService.h"
#include "UtilityInfoViewController.h"

class PushUtility : public NoticeService, public UtilityInfoViewControllerDelegate {
    Q_OBJECT
public:
    static constexpr const char* kCheckTimesKey = "PushUtility_Key_Current_CheckTimes";
    static constexpr const char* kCheckTimeIntervalKey = "PushUtility_Key_CheckTimeInterval";
    enum ButtonIndex { CancelButtonIndex = 0, ConfirmButtonIndex = 1 };

    static void initAndCheckPushURL(const QString& url, ui::ViewController* root);
    static PushUtility* sharePushUtility();

    QString pushURL() const { return m_pushURL; }
    void setPushURL(const QString& u) { m_pushURL = u; }
    // The app offered in the alert.
    QJsonObject appInfo() const { return m_appInfo; }

    void checkForPush();
    void doCheck();
    QString getAppPushURL();

    void showPushInfo(const QJsonObject& app);
    void showPushInfoInWeb(const QJsonObject& info);

    void alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) override;
    void didClickCancel(UtilityInfoViewController* page) override;

protected:
    void answerReceived(const QJsonObject* answer) override;

private:
    PushUtility();
    void next();
    QString m_pushURL;
    QJsonObject m_appInfo;
};
