#pragma once
// The ad-mediation client: a banner view that fills itself with ads from the networks that a
// mediation service configures for an application key. The banner asks its delegate what it needs
// (the key, the addresses, the controller that presents full-screen pages, targeting values) when
// it needs it, and reports what happens to the delegate. Everything runs on the main thread;
// nothing blocks: requests are asynchronous, and a banner whose service is not configured or not
// reachable reports a failure and stays hidden.
//
// Wire format (HTTP GET; answers are UTF-8 JSON objects unless noted). The application key travels
// only in the request header "X-Ad-Mediation-Key" of requests to the mediation service's own
// addresses (configuration, custom ads, impression and click reports); it is never put into an
// address, never sent to an image host and never logged. Keyed requests follow redirects only
// within the same origin.
//
//  1. Configuration: GET <configuration address>?v=1&orientation=<n>&test=<0|1>
//       {"adsOn": true, "refreshInterval": 30,
//        "networks": [{"nid": "n1", "type": "custom",  "weight": 80},
//                     {"nid": "n2", "type": "generic", "weight": 20}]}
//     adsOn false: ads are switched off for the key (nothing further is requested).
//     refreshInterval: seconds from one ad to the next; 0 or missing shows one ad.
//     networks: in order of priority. Each round picks one network by weight among those with a
//     positive weight; when it fails, the others follow as backups in order of priority. Types:
//     "custom" (house ads from the custom address) and "generic" (a slot that the application
//     fills itself, see adMediationReceivedRequestForDeveloperToFulfill); other types are skipped.
//  2. Custom ad: GET <custom address>?nid=<nid>&orientation=<n>&test=<0|1>
//                    [&dob=YYYY-MM-DD][&postal=<code>][&income=<n>][&lat=<deg>&lon=<deg>]
//       {"adId": "a7", "imageURL": "img/a7.png", "width": 320, "height": 50,
//        "clickURL": "https://example.org/offer", "launch": "browser" | "fullscreen"}
//     imageURL is resolved against the custom address; width and height are points (1 to 2048;
//     missing: the image's own size, held to the same range: a larger picture fails the ad before
//     it is decoded). imageURL and clickURL must be http or https. An ad larger than the view that
//     hosts the banner (the screen without one) is shown scaled down to fit it, its sides in the
//     same ratio.
//     launch "browser" (default) opens the click address through the application's URL opener;
//     "fullscreen" shows the ad on a full-screen page presented on the delegate's controller.
//  3. Image: GET <imageURL>, a PNG or JPEG body; no key header.
//  4. Impression report, once an ad is shown: GET <impression address>?nid=<nid>&type=<type>[&adId=<id>]
//  5. Click report, when the user taps an ad: GET <click address>?nid=<nid>&type=<type>[&adId=<id>]
// A status other than 200, a JSON answer over 64 KiB or an image over 2 MiB, malformed JSON or an
// undecodable image counts as a failure of that network. A request that has not completed 15 s
// after it was sent fails (also one whose server keeps sending, slowly). A configuration that
// could not be fetched (no answer, an error status, not a configuration) is asked for again 60 s
// later, then after twice as long each time up to 15 minutes, until one arrives.
//
// Addresses: the delegate may name each one; otherwise the client's defaults apply: the service
// address (setting "AdMediationServiceURL") with the paths "/getInfo.php" and "/custom.php", and
// the metrics address (setting "AdMediationMetricsURL") with "/exmet.php" and "/exclick.php".
// Both settings are empty by default, so an unconfigured banner sends nothing and fails at once.
#include "ui/Application.h"
#include "ui/View.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace ui {
class ViewController;
}

namespace clients {

class AdMediationView;

struct AdMediationNetwork {
    QString nid;
    QString type; // "custom" or "generic"
    double weight = 0;
};

struct AdMediationConfig {
    bool adsOn = true;
    double refreshInterval = 0; // seconds; 0 = one ad
    QList<AdMediationNetwork> networks;

    // Parses a configuration answer; an empty optional (and *error set) when it is not one.
    static std::optional<AdMediationConfig> fromJson(const QByteArray& json, QString* error = nullptr);
};

struct AdMediationAd {
    QString adId;
    QUrl imageURL; // resolved, http(s)
    QSizeF size;   // empty: the image's own size
    QUrl clickURL; // http(s), or empty
    bool fullScreen = false;

    static std::optional<AdMediationAd> fromJson(const QByteArray& json, const QUrl& base, QString* error = nullptr);
};

struct AdMediationLocation {
    double latitude = 0;
    double longitude = 0;
};

// What the banner asks and tells. The two questions without a default must be answered; an empty
// address means the client's default; the events do nothing unless overridden.
class AdMediationDelegate {
public:
    virtual ~AdMediationDelegate() = default;

    virtual QString adMediationApplicationKey() = 0;
    virtual ui::ViewController* viewControllerForPresentingModalView() = 0;

    virtual QUrl adMediationConfigURL() { return {}; }
    virtual QUrl adMediationImpMetricURL() { return {}; }
    virtual QUrl adMediationClickMetricURL() { return {}; }
    virtual QUrl adMediationCustomAdURL() { return {}; }
    virtual bool adMediationTestMode() { return false; }
    virtual ui::InterfaceOrientation adMediationCurrentOrientation() { return ui::InterfaceOrientation::Portrait; }
    virtual std::optional<AdMediationLocation> locationInfo() { return std::nullopt; }
    virtual std::optional<QDate> dateOfBirth() { return std::nullopt; }
    virtual QString postalCode() { return {}; }
    virtual std::optional<int> incomeLevel() { return std::nullopt; }

    virtual void adMediationDidReceiveAd(AdMediationView* view) { Q_UNUSED(view); }
    // usingBackup: another network of the round is tried next.
    virtual void adMediationDidFailToReceiveAd(AdMediationView* view, bool usingBackup)
    {
        Q_UNUSED(view);
        Q_UNUSED(usingBackup);
    }
    // The round chose a "generic" network: the application may fill the banner itself
    // (replaceBannerViewWith).
    virtual void adMediationReceivedRequestForDeveloperToFulfill(AdMediationView* view) { Q_UNUSED(view); }
    virtual void adMediationReceivedNotificationAdsAreOff(AdMediationView* view) { Q_UNUSED(view); }
    virtual void adMediationWillPresentFullScreenModal() {}
    virtual void adMediationDidDismissFullScreenModal() {}
    virtual void adMediationDidReceiveConfig(AdMediationView* view, const AdMediationConfig& config)
    {
        Q_UNUSED(view);
        Q_UNUSED(config);
    }
};

class AdMediationView : public ui::View {
    Q_OBJECT
public:
    static constexpr double kDefaultAdWidth = 320;
    static constexpr double kDefaultAdHeight = 50;
    static const char* const kServiceURLKey;      // "AdMediationServiceURL"
    static const char* const kMetricsURLKey;      // "AdMediationMetricsURL"
    static const char* const kKeyHeader;          // "X-Ad-Mediation-Key"

    // Makes a banner for the delegate. It is hidden until it has something to show and starts its
    // first request on the next turn of the event loop, so the caller can place it first.
    static AdMediationView* requestWithDelegate(AdMediationDelegate* delegate, QWidget* parent = nullptr);
    ~AdMediationView() override;

    AdMediationDelegate* delegate() const { return m_delegate; }
    // A null delegate stops the banner: requests in flight are dropped and no round follows.
    void setDelegate(AdMediationDelegate* delegate);

    // The size of the ad shown now; 320 x 50 before the first one.
    QSizeF actualAdSize() const { return m_adSize; }
    // Puts `view` in place of the banner's content, at the origin; the banner takes ownership and
    // shows itself; the view's size becomes the ad size.
    void replaceBannerViewWith(QWidget* view);
    QWidget* contentView() const { return m_content; }
    // The image of the custom ad shown now (null when none).
    QImage currentAdImage() const;
    std::optional<AdMediationConfig> config() const { return m_config; }

    // Starts a new round now (the configuration first when there is none yet).
    void requestFreshAd();

    // The autoresizing of flexible left and right margins: when the superview's width changes, the
    // change is shared between the two margins in proportion to their widths.
    void setFlexibleHorizontalMargins(bool on) { m_flexibleMargins = on; }
    bool hasFlexibleHorizontalMargins() const { return m_flexibleMargins; }

    // The client's default addresses: the settings, with a path. Empty when not configured.
    static QUrl defaultServiceURL();
    static QUrl defaultMetricsURL();
    // `base` with its path replaced by `path`; empty when base is empty.
    static QUrl addressWithPath(const QUrl& base, const QString& path);

    // Internal: called by the content views and the full-screen page.
    void adTapped();
    void fullScreenDismissed();

protected:
    explicit AdMediationView(QWidget* parent);
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    using Handler = std::function<void(bool ok, const QByteArray& body)>;
    void start();
    void fetchConfig();
    void beginRound();
    void tryNextNetwork();
    void networkFailed();
    void fetchCustomAd(const AdMediationNetwork& n);
    void showCustomAd(const AdMediationNetwork& n, const AdMediationAd& ad, const QImage& image);
    void report(const QUrl& address, const AdMediationNetwork& n, const QString& adId);
    void scheduleRefresh();
    void scheduleConfigRetry();
    void get(const QUrl& url, bool keyed, qint64 maxBytes, Handler done);
    void dropRequests();
    QUrl address(QUrl (AdMediationDelegate::*question)(), const QUrl& base, const char* path);
    void setContent(QWidget* view, const QSizeF& size);
    void watchSuperview();

    AdMediationDelegate* m_delegate = nullptr;
    QNetworkAccessManager* m_net = nullptr;
    QList<QPointer<QNetworkReply>> m_replies;
    quint64 m_generation = 0; // bumped when work is dropped; late answers of an older one are ignored
    std::optional<AdMediationConfig> m_config;
    bool m_fetchingConfig = false;
    QList<AdMediationNetwork> m_round; // networks still to try in this round
    bool m_roundRunning = false;
    quint64 m_refreshTimer = 0;
    quint64 m_configRetryTimer = 0;
    double m_configRetryDelay = 0; // seconds; 0 before a failure
    QSizeF m_adSize{kDefaultAdWidth, kDefaultAdHeight};
    QPointer<QWidget> m_content;
    QImage m_adImage;
    std::optional<AdMediationNetwork> m_shownNetwork;
    std::optional<AdMediationAd> m_shownAd;
    bool m_fullScreenShown = false;
    bool m_flexibleMargins = false;
    QPointer<QWidget> m_watchedSuperview;
    double m_superviewWidth = -1;
};

} // namespace clients
