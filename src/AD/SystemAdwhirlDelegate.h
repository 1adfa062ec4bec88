#pragma once
// The ad banner controller of a host screen: it places a mediation banner at the top or bottom
// edge of the host view, keeps it centred at the size of the current ad, answers the mediation
// client's questions and tells the host (a PubAdwhirlDelegate) when an ad has arrived.
//
// Use: make one, setSuperView(host view), setSuperViewController(host screen),
// setIsAtBottom(true), loadAdwhirlView(); then adView() for the host's z-order.
// It can also be driven by the commands "loadAdwhirlView" and "adjustAdSize".
#include "AD/AdwhirlCommandBean.h"
#include "AD/BaseController.h"
#include "AD/PubAdwhirlDelegate.h"
#include "clients/AdMediation.h"

#include <QPointer>

class SystemAdwhirlDelegate : public BaseController, public clients::AdMediationDelegate {
public:
    // Setting of the build: the mediation application key (32 lower-case hexadecimal digits).
    static const char* const kApplicationKeySetting; // "AdMediationApplicationKey"
    static const char* const kAdResizeAnimation;     // "AdResize"
    static constexpr double kAdResizeDuration = 0.7;

    SystemAdwhirlDelegate() = default;
    explicit SystemAdwhirlDelegate(const QString& controllerID) : BaseController(controllerID) {}
    // Drops the last command, clears the banner's delegate and lets go of the banner and host view.
    ~SystemAdwhirlDelegate() override;

    clients::AdMediationView* adView() const { return m_adView; }
    ui::View* superView() const { return m_superView; }
    void setSuperView(ui::View* view) { m_superView = view; }
    // The host screen; told about ads when it adopts PubAdwhirlDelegate. Not owned.
    ui::ViewController* superViewController() const { return m_superViewController; }
    void setSuperViewController(ui::ViewController* controller) { m_superViewController = controller; }
    bool isAtBottom() const { return m_isAtBottom; }
    void setIsAtBottom(bool atBottom) { m_isAtBottom = atBottom; }
    // The last command received.
    std::shared_ptr<BaseCommandBean> cmd() const { return m_cmd; }

    // Makes the banner and adds it to the host view at its edge (nothing without a host view).
    void loadAdwhirlView();
    // Moves the banner, over 0.7 s, to the horizontal centre of its edge at the current ad's size.
    void adjustAdSize();

    std::shared_ptr<BaseOutPutResultBean> handleCommand(const std::shared_ptr<BaseCommandBean>& command) override;

    // The mediation client's questions.
    QString adMediationApplicationKey() override;
    ui::ViewController* viewControllerForPresentingModalView() override { return m_superViewController; }
    QUrl adMediationConfigURL() override;
    QUrl adMediationImpMetricURL() override;
    QUrl adMediationClickMetricURL() override;
    QUrl adMediationCustomAdURL() override;
    bool adMediationTestMode() override { return false; }
    ui::InterfaceOrientation adMediationCurrentOrientation() override { return ui::InterfaceOrientation::Portrait; }
    std::optional<clients::AdMediationLocation> locationInfo() override;
    std::optional<QDate> dateOfBirth() override { return QDate(1979, 11, 6); }
    QString postalCode() override { return QStringLiteral("31337"); }
    std::optional<int> incomeLevel() override { return 99999; }

    // The mediation client's events.
    void adMediationDidReceiveAd(clients::AdMediationView* view) override;
    void adMediationReceivedRequestForDeveloperToFulfill(clients::AdMediationView* view) override;
    void adMediationWillPresentFullScreenModal() override;
    void adMediationDidDismissFullScreenModal() override;

private:
    QRectF bannerFrame(double x) const;

    QPointer<clients::AdMediationView> m_adView;
    QPointer<ui::View> m_superView;
    QPointer<ui::ViewController> m_superViewController;
    bool m_isAtBottom = false;
    std::shared_ptr<BaseCommandBean> m_cmd;
};
