#pragma once
// The update notice (c=update) and, on the same answer format, the other notice (c=other).
//
// Answer: "status" (true: a notice), "show_type" (0: an alert, else the page "show_url"),
// "update_type" (0: optional, else forced), "title", "update_description", "update_url".
// The alert: title "Version Update %@" with "title", message "update_description"; an optional
// notice has "Skip" (index 0) and "Update" (index 1), a forced one only "Update" (index 0).
// "Update" opens "update_url" and ends the chain. The page can be cancelled only when optional.
//
// The update notice goes on to the push check when its request fails, it has no notice, "Skip" is
// pressed or its page is closed; the other notice ends the chain in all these cases.
#include "NoticeService.h"
#include "UtilityInfoViewController.h"

class UpdateNoticeBase : public NoticeService, public UtilityInfoViewControllerDelegate {
    Q_OBJECT
public:
    QString appid() const { return m_appid; }
    void setAppid(const QString& a) { m_appid = a; }
    QString updateURL() const { return m_updateURL; }
    void setUpdateURL(const QString& u) { m_updateURL = u; }
    // The last answer, kept until the next answer of this service.
    QJsonObject jsonInfo() const { return m_jsonInfo; }

    // Counts and starts one check; with no app identifier nothing is sent and the chain ends.
    void checkForUpdate();
    void doCheck();
    QString getAppUpdateURL(const QString& appid);

    void showUpdateInfo(const QJsonObject& info);
    void showUpdateInfoinWeb(const QJsonObject& info);

    void alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) override;
    void didClickCancel(UtilityInfoViewController* page) override;

    static bool isOptional(const QJsonObject& info);

protected:
    UpdateNoticeBase(const QString& counterKey, const QString& command);
    void answerReceived(const QJsonObject* answer) override;
    // What comes after this notice: the push check for the update notice, nothing for the other.
    virtual void next() = 0;
    void setUp(const QString& url, ui::ViewController* root);

private:
    QString m_command;
    QString m_appid;
    QString m_updateURL;
    QJsonObject m_jsonInfo;
};

class UpdateUtility : public UpdateNoticeBase {
    Q_OBJECT
public:
    static constexpr const char* kCheckTimesKey = "UpdateUtility_Key_Current_CheckTimes";
    // The start of the chain: url empty for the default server address, root the screen that
    // presents the notices.
    static void initAndCheckUpdateWithUpdateURL(const QString& url, ui::ViewController* root);
    static UpdateUtility* shareUpdateUtility();

protected:
    void next() override;

private:
    UpdateUtility();
};
