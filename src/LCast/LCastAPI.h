#pragma once
// The entry of the promotion library. Its class operations start the start-up flow, open the
// more-apps screen and start the library's rate prompt; its shared instance keeps what the flow
// learned from the promotion server (the update notice, the promotions picked by weight, the icon
// list) for the promotion views, which wait for "NOTIFICATION_ALL_ALERT_PREPARED".
//
// The start-up flow: count the launch, send "start" (once more on the backup address when the
// primary one fails, without counting again), then "startApp" while the first-start flag is set
// and "adsView" with the display records; read the start answer, pick, announce.
#include "LCast/data/LCLocalDisplayAppDO.h"
#include "LCast/data/LCastAppAdDO.h"
#include "LCast/service/LCNetService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class LCAlertViewDelegate;
class LCIconSwitchView;
class LCImageAlertView;
class LCNormalAlertView;
class LCUpdateAlertView;
class LCMoreViewControllerDataSource;
class LCMoreViewController;
class LCPubLoadingView;
class LCRateService;
namespace ui {
class ViewController;
}

inline constexpr const char* kNotificationAllAlertPrepared = "NOTIFICATION_ALL_ALERT_PREPARED";

class LCastAPI : public QObject, public LCNetServiceDelegate {
    Q_OBJECT
public:
    static LCastAPI* sharedManager();

    // Class operations.
    static void startLoftcast();
    static void sendAddtionalRequest();
    static void startGameRateWithAppID(const QString& appID);
    // Show type 1: presented modally; 0: pushed on the presenter's navigation controller (which
    // then owns the screen). Other types, a missing presenter or a presenter without a navigation
    // controller for type 0: made but not shown, and the caller owns it.
    static LCMoreViewController* showMoreApp(ui::ViewController* presenter, int showType,
                                             LCMoreViewControllerDataSource* dataSource);
    // The promotion views (view/), made with their content or waiting for it; the host gives the
    // two views a frame and a superview. An alert that never shows belongs to the caller.
    static LCUpdateAlertView* showUpdateAlertView();
    static LCNormalAlertView* showNormalAlertView();
    static LCImageAlertView* loadImageAlertViewWithDelegate(LCAlertViewDelegate* delegate);
    static LCIconSwitchView* loadIconSwitchViewWithDelegate(LCAlertViewDelegate* delegate);

    // What the promotion views read.
    bool isReadyToShowAlert() const { return m_preparedToShowAlert; }
    const std::optional<LCastAppAdDO>& normalAppDO() const { return m_normalAppDO; }
    const std::optional<LCastAppImageAdDO>& imageAppDO() const { return m_imageAppDO; }
    const QList<LCastAPPIconAdDO>& iconAppList() const { return m_iconAppList; }
    int totalIconAppWeight() const { return m_totalIconAppWeight; }
    int iconAppTimeInterval() const { return m_iconAppTimeInterval; }
    const std::optional<LCastUpdateAppDO>& updateDO() const { return m_updateDO; }
    LCPubLoadingView* lcPubLoadingView();
    LCRateService* rateService() const { return m_rateService.get(); }

    // Steps of the flow.
    void prepareToShowAlerts();
    void sendEveryTimeStartRequest();
    void sendDownloadSuccessRequest();
    void sendLocalDisplayInfoRequest(const QList<LCLocalDisplayAppDO>& records);
    void generateNormaAppAlert(const QJsonArray& apps);
    void generateImageAppAlert(const QJsonArray& apps);
    void generateIconAppsAlert(const QJsonArray& apps);
    static std::optional<LCastAppAdDO> getNormalAppAlertByPercentFromList(const QList<LCastAppAdDO>& list, int totalWeight);
    static std::optional<LCastAppImageAdDO> getImageAppAlertByPercentFromList(const QList<LCastAppImageAdDO>& list,
                                                                              int totalWeight);
    void handleCommonService(LCNetService* service, const QJsonObject& answer);
    void handleDlSuccessService(LCNetService* service, const QJsonObject& answer);
    void handleLocalInfoService(LCNetService* service, const QJsonObject& answer);
    void removePreviousAppInfo();

    // The candidates of an app list with their ranges, the running total going on from `total`.
    // `colonTest`: the installed test looks at "<appLocalUrl>:" (the image panel's form).
    static QList<LCastAppAdDO> candidates(const QJsonArray& apps, int& total, bool colonTest,
                                          QList<QJsonObject>* objects = nullptr);

    LCNetService* commonService() const { return m_commonService; }
    LCNetService* dlSuccessService() const { return m_dlSuccessService; }
    LCNetService* localInfoService() const { return m_localInfoService; }

    // Forgets what the flow learned (tests; the app keeps it for the run).
    void resetForTesting();

    // LCNetServiceDelegate
    void downloadServiceRequestDidFinishLoad(LCNetService* service, const QByteArray& data) override;
    void downloadServiceRequestDidFailLoad(LCNetService* service, const QByteArray& data, const QString& reason) override;

private:
    LCastAPI();
    LCNetService* replaceService(QPointer<LCNetService>& slot, const LCParams& params);

    bool m_preparedToShowAlert = false;
    QPointer<LCNetService> m_commonService, m_dlSuccessService, m_localInfoService;
    std::optional<LCastAppAdDO> m_normalAppDO;
    std::optional<LCastAppImageAdDO> m_imageAppDO;
    QList<LCastAPPIconAdDO> m_iconAppList;
    int m_totalIconAppWeight = 0;
    int m_iconAppTimeInterval = 15;
    std::optional<LCastUpdateAppDO> m_updateDO;
    std::unique_ptr<LCRateService> m_rateService;
    QPointer<LCPubLoadingView> m_loadingView;
};
