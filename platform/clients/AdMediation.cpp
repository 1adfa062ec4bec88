#include "clients/AdMediation.h"

#include "clients/WebImageLoader.h"
#include "foundation/AnswerReader.h"
#include "foundation/Clock.h"
#include "foundation/Defaults.h"
#include "foundation/Settings.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QUrlQuery>

namespace clients {

// Settings keys for the two base addresses, used when the delegate gives no address of its own.
const char* const AdMediationView::kServiceURLKey = "AdMediationServiceURL";
const char* const AdMediationView::kMetricsURLKey = "AdMediationMetricsURL";
const char* const AdMediationView::kKeyHeader = "X-Ad-Mediation-Key";

namespace {

constexpr qint64 kMaxJsonBytes = fnd::answer_limit::kAdAnswer;
constexpr qint64 kMaxImageBytes = fnd::answer_limit::kAdPicture;
constexpr int kTimeoutMs = 15000;
// Set on a reply by its deadline timer, so that the finished handler can tell a time-out from an
// abort for size.
constexpr const char* kTimedOutProperty = "adMediationTimedOut";
// A configuration that could not be fetched is asked for again after this long, twice as long
// after each further failure, at most kConfigRetryMax.
constexpr double kConfigRetryFirst = 60;
// With these two values the waits run 60, 120, 240, 480 and then 900 seconds, since 960 is over
// the cap.
constexpr double kConfigRetryMax = 15 * 60;
constexpr double kMaxAdSide = 2048;

// Every ad's size, stated or the picture's own, is within 1..kMaxAdSide points on each side.
bool withinAdSizeCap(const QSizeF& size)
{
    return size.width() >= 1 && size.width() <= kMaxAdSide && size.height() >= 1 && size.height() <= kMaxAdSide;
}

// Accepts absolute http(s) addresses with a host. An empty or relative address fails, which is how
// callers detect that nothing is configured.
bool isWebAddress(const QUrl& url)
{
    const QString s = url.scheme().toLower();
    return url.isValid() && (s == QLatin1String("http") || s == QLatin1String("https")) && !url.host().isEmpty();
}

std::optional<QJsonObject> jsonObject(const QByteArray& json, QString* error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    // Valid JSON whose top level is an array is refused as well, with its own message because the
    // parser reports no error for it.
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = pe.error != QJsonParseError::NoError ? pe.errorString() : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return doc.object();
}

// The picture of a custom ad, drawn at the banner's ad size; a tap goes to the banner.
class AdImageView : public ui::View {
public:
    // The banner is also the Qt parent and so owns this view; the QPointer guards the tap path
    // separately.
    AdImageView(const QImage& image, AdMediationView* banner) : ui::View(banner), m_image(image), m_banner(banner)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        ui::View::paintEvent(e);
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(rect()), m_image);
    }
    // Accepting the press makes this widget the one that gets the matching release; an ignored
    // press would go on to the parent.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A release outside the picture cancels the tap, as with a button.
        if (rect().contains(e->position().toPoint()) && m_banner)
            m_banner->adTapped();
    }

private:
    QImage m_image;
    QPointer<AdMediationView> m_banner;
};

// The full-screen page of an ad: the picture fitted on black, "Open" goes to the click address,
// "Close" dismisses the page.
class AdFullScreenController : public ui::ViewController {
public:
    AdFullScreenController(AdMediationView* banner, const QImage& image, const QUrl& click)
        : m_banner(banner), m_image(image), m_click(click)
    {
    }
    // Covers a page destroyed without having disappeared first; otherwise the banner would go on
    // believing a page is open and hold back its refreshes.
    ~AdFullScreenController() override { notifyGone(); }

protected:
    void loadView() override
    {
        auto* root = new ui::View(ui::Screen::bounds());
        root->setBackgroundColor(Qt::black);
        setView(root);
        auto* picture = new PictureView(m_image, root);
        picture->setFrame(QRectF(0, 44, 320, 380));
        auto* close = new QPushButton(QStringLiteral("Close"), root);
        close->setObjectName(QStringLiteral("adCloseButton"));
        close->setGeometry(250, 7, 62, 30);
        QObject::connect(close, &QPushButton::clicked, this, [this] { dismissViewControllerAnimated(true); });
        auto* open = new QPushButton(QStringLiteral("Open"), root);
        open->setObjectName(QStringLiteral("adOpenButton"));
        open->setGeometry(110, 436, 100, 34);
        open->setEnabled(m_click.isValid());
        QObject::connect(open, &QPushButton::clicked, this, [this] { ui::Application::shared()->openURL(m_click); });
    }
    void viewDidDisappear(bool) override { notifyGone(); }

private:
    class PictureView : public ui::View {
    public:
        PictureView(const QImage& image, QWidget* parent) : ui::View(parent), m_image(image) {}

    protected:
        void paintEvent(QPaintEvent* e) override
        {
            ui::View::paintEvent(e);
            if (m_image.isNull())
                return;
            QPainter p(this);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // Fits the picture inside the view without distortion: a 640 by 320 image in the 320
            // by 380 area becomes 320 by 160, drawn 110 below the top.
            QSizeF s = m_image.size().toSizeF().scaled(size().toSizeF(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), m_image);
        }

    private:
        QImage m_image;
    };

    // Reached from both the disappearance and the destructor, so the flag lets just the first call
    // through. It is set before the call out in case that call leads back here.
    void notifyGone()
    {
        if (m_notified)
            return;
        m_notified = true;
        if (m_banner)
            m_banner->fullScreenDismissed();
    }

    QPointer<AdMediationView> m_banner;
    QImage m_image;
    QUrl m_click;
    bool m_notified = false;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Wire records

std::optional<AdMediationConfig> AdMediationConfig::fromJson(const QByteArray& json, QString* error)
{
    // A missing or mistyped field falls back to a default, while a document that is no object, or
    // a networks value that is no list, rejects the whole configuration.
    const auto obj = jsonObject(json, error);
    if (!obj)
        return std::nullopt;
    AdMediationConfig c;
    // Ads count as on unless the answer holds an explicit false.
    c.adsOn = obj->value(QLatin1String("adsOn")).toBool(true);
    // Negative intervals become 0, which scheduleRefresh() takes as no automatic refresh.
    c.refreshInterval = std::max(0.0, obj->value(QLatin1String("refreshInterval")).toDouble(0));
    const QJsonValue networks = obj->value(QLatin1String("networks"));
    // An absent list is accepted and gives no networks; an explicit null is present but not an
    // array, so it is an error.
    if (!networks.isUndefined() && !networks.isArray()) {
        if (error)
            *error = QStringLiteral("\"networks\" is not a list");
        return std::nullopt;
    }
    for (const QJsonValue& v : networks.toArray()) {
        const QJsonObject n = v.toObject();
        AdMediationNetwork net;
        net.nid = n.value(QLatin1String("nid")).toString();
        net.type = n.value(QLatin1String("type")).toString();
        // A network of weight 0 is not drawn while another has a positive weight, but it stays in
        // the list as a backup.
        net.weight = std::max(0.0, n.value(QLatin1String("weight")).toDouble(0));
        // Other types are dropped here, and so are entries that are not objects, whose type reads
        // as empty. tryNextNetwork() relies on this when it treats whatever is not custom as
        // generic.
        if (net.type == QLatin1String("custom") || net.type == QLatin1String("generic"))
            c.networks.append(net);
    }
    return c;
}

std::optional<AdMediationAd> AdMediationAd::fromJson(const QByteArray& json, const QUrl& base, QString* error)
{
    const auto obj = jsonObject(json, error);
    if (!obj)
        return std::nullopt;
    auto fail = [error](const QString& why) -> std::optional<AdMediationAd> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    AdMediationAd ad;
    ad.adId = obj->value(QLatin1String("adId")).toString();
    ad.imageURL = base.resolved(QUrl(obj->value(QLatin1String("imageURL")).toString()));
    if (!isWebAddress(ad.imageURL))
        return fail(QStringLiteral("no http(s) image address"));
    const double w = obj->value(QLatin1String("width")).toDouble(0);
    const double h = obj->value(QLatin1String("height")).toDouble(0);
    if (obj->contains(QLatin1String("width")) || obj->contains(QLatin1String("height"))) {
        if (!withinAdSizeCap(QSizeF(w, h)))
            return fail(QStringLiteral("ad size out of range"));
        ad.size = QSizeF(w, h);
    }
    const QString click = obj->value(QLatin1String("clickURL")).toString();
    if (!click.isEmpty()) {
        ad.clickURL = QUrl(click);
        if (!isWebAddress(ad.clickURL))
            return fail(QStringLiteral("click address is not http(s)"));
    }
    ad.fullScreen = obj->value(QLatin1String("launch")).toString() == QLatin1String("fullscreen");
    return ad;
}

// ---------------------------------------------------------------------------------------------
// The banner

AdMediationView* AdMediationView::requestWithDelegate(AdMediationDelegate* delegate, QWidget* parent)
{
    auto* v = new AdMediationView(parent);
    v->setDelegate(delegate);
    // Starting from the event loop lets the caller receive the pointer before a delegate callback
    // can arrive, since fetchConfig() may report failure at once. With the banner as context, the
    // call is dropped if the banner is deleted first.
    QMetaObject::invokeMethod(v, [v] { v->start(); }, Qt::QueuedConnection);
    return v;
}

AdMediationView::AdMediationView(QWidget* parent) : ui::View(parent), m_net(new QNetworkAccessManager(this))
{
    setObjectName(QStringLiteral("adMediationView"));
    setFrame(QRectF(0, 0, kDefaultAdWidth, kDefaultAdHeight));
    // Stays hidden until setContent() has something to show.
    setHiddenView(true);
    // The override of event() does not run for a parent given at construction, so the first
    // superview is picked up here.
    watchSuperview();
}

AdMediationView::~AdMediationView()
{
    // Aborting a reply can run its finished handler at once. With the delegate cleared and the
    // generation moved on, that handler returns before it calls out.
    m_delegate = nullptr;
    dropRequests();
    fnd::Clock::cancel(m_refreshTimer);
    fnd::Clock::cancel(m_configRetryTimer);
}

void AdMediationView::setDelegate(AdMediationDelegate* delegate)
{
    m_delegate = delegate;
    if (delegate)
        return;
    // Clearing the delegate stops all activity. The configuration and the content on show are
    // kept, so a later delegate can ask for a fresh ad without a new configuration request.
    dropRequests();
    fnd::Clock::cancel(m_refreshTimer);
    m_refreshTimer = 0;
    fnd::Clock::cancel(m_configRetryTimer);
    m_configRetryTimer = 0;
    // The handlers of dropped requests return before they would reset these flags, so they are
    // reset here; left set, they would block each later fetch and round.
    m_roundRunning = false;
    m_fetchingConfig = false;
    m_round.clear();
}

QUrl AdMediationView::defaultServiceURL()
{
    return QUrl(fnd::Settings::value(QString::fromLatin1(kServiceURLKey)));
}

QUrl AdMediationView::defaultMetricsURL()
{
    return QUrl(fnd::Settings::value(QString::fromLatin1(kMetricsURLKey)));
}

QUrl AdMediationView::addressWithPath(const QUrl& base, const QString& path)
{
    if (base.isEmpty())
        return {};
    QUrl u = base;
    u.setPath(path);
    u.setQuery(QString());
    u.setFragment(QString());
    return u;
}

QUrl AdMediationView::address(QUrl (AdMediationDelegate::*question)(), const QUrl& base, const char* path)
{
    // A non-empty answer from the delegate wins even if it is unusable; callers check the result
    // before sending a request.
    QUrl u = m_delegate ? (m_delegate->*question)() : QUrl();
    if (u.isEmpty())
        u = addressWithPath(base, QString::fromLatin1(path));
    return u;
}

void AdMediationView::start()
{
    if (m_delegate && !m_config)
        fetchConfig();
}

void AdMediationView::requestFreshAd()
{
    if (!m_delegate)
        return;
    if (!m_config) {
        fetchConfig();
        return;
    }
    // If a round is already running, beginRound() does nothing and the end of that round sets the
    // timer again.
    fnd::Clock::cancel(m_refreshTimer);
    m_refreshTimer = 0;
    beginRound();
}

void AdMediationView::fetchConfig()
{
    if (m_fetchingConfig || !m_delegate)
        return;
    QUrl url = address(&AdMediationDelegate::adMediationConfigURL, defaultServiceURL(), "/getInfo.php");
    // This failure is reported at once and sets no retry timer, unlike a failed request.
    if (!isWebAddress(url) || m_delegate->adMediationApplicationKey().isEmpty()) {
        qWarning() << "AdMediation: no service address or application key configured; no ads";
        m_delegate->adMediationDidFailToReceiveAd(this, false);
        return;
    }
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("v"), QStringLiteral("1"));
    q.addQueryItem(QStringLiteral("orientation"), QString::number(int(m_delegate->adMediationCurrentOrientation())));
    q.addQueryItem(QStringLiteral("test"), m_delegate->adMediationTestMode() ? QStringLiteral("1") : QStringLiteral("0"));
    url.setQuery(q);
    m_fetchingConfig = true;
    get(url, true, kMaxJsonBytes, [this](bool ok, const QByteArray& body) {
        // Cleared before any callback, so that the delegate may cause a new fetch from inside one.
        m_fetchingConfig = false;
        QString error;
        std::optional<AdMediationConfig> cfg = ok ? AdMediationConfig::fromJson(body, &error) : std::nullopt;
        QPointer<AdMediationView> self(this);
        if (!cfg) {
            if (ok)
                qWarning() << "AdMediation: bad configuration:" << error;
            // The retry is set before the delegate is told, because the delegate may destroy the
            // banner or detach itself, and either cancels the timer again.
            scheduleConfigRetry();
            m_delegate->adMediationDidFailToReceiveAd(this, false);
            return;
        }
        // A success resets the waits, so a later series of failures would start again at the first
        // delay.
        m_configRetryDelay = 0;
        m_config = cfg;
        m_delegate->adMediationDidReceiveConfig(this, *cfg);
        // The callback may have deleted the banner or cleared its delegate; self has to be tested
        // first, since m_delegate belongs to the banner.
        if (!self || !m_delegate)
            return;
        if (!cfg->adsOn) {
            m_delegate->adMediationReceivedNotificationAdsAreOff(this);
            return;
        }
        beginRound();
    });
}

void AdMediationView::scheduleConfigRetry()
{
    fnd::Clock::cancel(m_configRetryTimer);
    m_configRetryDelay = m_configRetryDelay <= 0 ? kConfigRetryFirst : std::min(kConfigRetryMax, m_configRetryDelay * 2);
    m_configRetryTimer = fnd::Clock::schedule(m_configRetryDelay, this, [this] {
        m_configRetryTimer = 0;
        // A configuration may have arrived by another call, such as requestFreshAd(), while the
        // timer was waiting.
        if (!m_config)
            fetchConfig();
    });
}

void AdMediationView::beginRound()
{
    // One round at a time: m_round and the replies in flight belong to a single round.
    if (!m_config || m_roundRunning || !m_delegate)
        return;
    m_roundRunning = true;
    const QList<AdMediationNetwork>& all = m_config->networks;
    double total = 0;
    for (const auto& n : all)
        total += n.weight;
    // Works on a copy, because the round uses up its list while the configuration serves later
    // rounds. With no positive weight the listed order is kept.
    m_round = all;
    if (total > 0) {
        // The chosen network first, the others after it as backups in order of priority.
        double r = QRandomGenerator::global()->generateDouble() * total;
        qsizetype chosen = 0;
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (all[i].weight <= 0)
                continue;
            // Recorded before the comparison, so if rounding lets r run past the end, the last
            // network with a positive weight is taken. With weights 1 and 3 and r = 2.5, the first
            // is passed, r becomes 1.5, and 1.5 < 3 picks the second.
            chosen = i;
            if (r < all[i].weight)
                break;
            r -= all[i].weight;
        }
        // Moves the chosen network to the front and keeps the others in their relative order: A,
        // B, C with C chosen becomes C, A, B.
        m_round.move(chosen, 0);
    }
    tryNextNetwork();
}

void AdMediationView::tryNextNetwork()
{
    // A configuration that lists no networks ends here, as a failure without a backup.
    if (m_round.isEmpty()) {
        networkFailed();
        return;
    }
    const AdMediationNetwork n = m_round.takeFirst();
    if (n.type == QLatin1String("custom")) {
        fetchCustomAd(n);
        return;
    }
    // A generic slot: the application fills it.
    m_roundRunning = false;
    m_round.clear();
    m_shownNetwork = n;
    // With no custom ad on record, adTapped() ignores taps while the application's own view fills
    // the slot.
    m_shownAd.reset();
    report(address(&AdMediationDelegate::adMediationImpMetricURL, defaultMetricsURL(), "/exmet.php"), n, {});
    QPointer<AdMediationView> self(this);
    m_delegate->adMediationReceivedRequestForDeveloperToFulfill(this);
    if (self)
        scheduleRefresh();
}

void AdMediationView::networkFailed()
{
    // Tells the delegate whether another network is still to be tried in this round.
    const bool backup = !m_round.isEmpty();
    // Cleared before the callback, so the delegate can begin a new round from inside it.
    if (!backup)
        m_roundRunning = false;
    QPointer<AdMediationView> self(this);
    m_delegate->adMediationDidFailToReceiveAd(this, backup);
    if (!self || !m_delegate)
        return;
    if (backup)
        tryNextNetwork();
    else
        scheduleRefresh();
}

void AdMediationView::fetchCustomAd(const AdMediationNetwork& n)
{
    QUrl url = address(&AdMediationDelegate::adMediationCustomAdURL, defaultServiceURL(), "/custom.php");
    if (!isWebAddress(url)) {
        networkFailed();
        return;
    }
    const QUrl base = url;
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("nid"), n.nid);
    q.addQueryItem(QStringLiteral("orientation"), QString::number(int(m_delegate->adMediationCurrentOrientation())));
    q.addQueryItem(QStringLiteral("test"), m_delegate->adMediationTestMode() ? QStringLiteral("1") : QStringLiteral("0"));
    if (const auto dob = m_delegate->dateOfBirth(); dob && dob->isValid())
        q.addQueryItem(QStringLiteral("dob"), dob->toString(Qt::ISODate));
    if (const QString postal = m_delegate->postalCode(); !postal.isEmpty())
        q.addQueryItem(QStringLiteral("postal"), postal);
    if (const auto income = m_delegate->incomeLevel())
        q.addQueryItem(QStringLiteral("income"), QString::number(*income));
    if (const auto loc = m_delegate->locationInfo()) {
        q.addQueryItem(QStringLiteral("lat"), QString::number(loc->latitude, 'f', 6));
        q.addQueryItem(QStringLiteral("lon"), QString::number(loc->longitude, 'f', 6));
    }
    url.setQuery(q);
    get(url, true, kMaxJsonBytes, [this, n, base](bool ok, const QByteArray& body) {
        QString error;
        const std::optional<AdMediationAd> ad = ok ? AdMediationAd::fromJson(body, base, &error) : std::nullopt;
        if (!ad) {
            if (ok)
                qWarning() << "AdMediation: bad ad:" << error;
            networkFailed();
            return;
        }
        get(ad->imageURL, false, kMaxImageBytes, [this, n, ad](bool ok, const QByteArray& body) {
            QBuffer buffer;
            buffer.setData(body);
            QImageReader reader(&buffer);
            // Without a size of its own the ad takes the picture's, which the header tells
            // before anything is decoded.
            if (ok && ad->size.isEmpty() && reader.size().isValid() && !withinAdSizeCap(QSizeF(reader.size()))) {
                qWarning() << "AdMediation: bad ad: ad size out of range";
                networkFailed();
                return;
            }
            const QImage image = ok ? decodeWebImage(body) : QImage();
            if (image.isNull()) {
                if (ok)
                    qWarning() << "AdMediation: the ad's image cannot be decoded";
                networkFailed();
                return;
            }
            showCustomAd(n, *ad, image);
        });
    });
}

void AdMediationView::showCustomAd(const AdMediationNetwork& n, const AdMediationAd& ad, const QImage& image)
{
    QSizeF size = ad.size.isEmpty() ? QSizeF(image.size()) : ad.size;
    if (!withinAdSizeCap(size)) { // a picture whose header told another size than it decoded to
        qWarning() << "AdMediation: bad ad: ad size out of range";
        networkFailed();
        return;
    }
    // Never larger than the view that hosts the banner.
    QSizeF host = parentWidget() ? QSizeF(parentWidget()->size()) : QSizeF();
    if (host.isEmpty())
        host = ui::Screen::bounds().size();
    if (size.width() > host.width() || size.height() > host.height())
        size = size.scaled(host, Qt::KeepAspectRatio);
    setContent(new AdImageView(image, this), size);
    m_adImage = image;
    m_shownNetwork = n;
    m_shownAd = ad;
    m_roundRunning = false;
    m_round.clear();
    report(address(&AdMediationDelegate::adMediationImpMetricURL, defaultMetricsURL(), "/exmet.php"), n, ad.adId);
    QPointer<AdMediationView> self(this);
    m_delegate->adMediationDidReceiveAd(this);
    if (self && m_delegate)
        scheduleRefresh();
}

void AdMediationView::report(const QUrl& address, const AdMediationNetwork& n, const QString& adId)
{
    // Metrics are optional: without a usable address nothing is sent, and the outcome of a report
    // is ignored.
    if (!isWebAddress(address))
        return;
    QUrl url = address;
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("nid"), n.nid);
    q.addQueryItem(QStringLiteral("type"), n.type);
    if (!adId.isEmpty())
        q.addQueryItem(QStringLiteral("adId"), adId);
    url.setQuery(q);
    get(url, true, kMaxJsonBytes, [](bool, const QByteArray&) {});
}

void AdMediationView::scheduleRefresh()
{
    if (!m_config || m_config->refreshInterval <= 0 || !m_delegate)
        return;
    fnd::Clock::cancel(m_refreshTimer);
    m_refreshTimer = fnd::Clock::schedule(m_config->refreshInterval, this, [this] {
        m_refreshTimer = 0;
        // While the page is open the timer is set again for a whole interval, so the ad behind the
        // page stays the one that was tapped.
        if (m_fullScreenShown) // no new ad under an open ad page
            scheduleRefresh();
        else
            beginRound();
    });
}

void AdMediationView::get(const QUrl& url, bool keyed, qint64 maxBytes, Handler done)
{
    QNetworkRequest req(url);
    req.setTransferTimeout(kTimeoutMs);
    if (keyed) {
        req.setRawHeader(kKeyHeader, m_delegate ? m_delegate->adMediationApplicationKey().toUtf8() : QByteArray());
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    }
    QNetworkReply* reply = m_net->get(req);
    m_replies.append(reply);
    // The time-out bounds the whole request: a server that keeps trickling is cut off too.
    const fnd::Clock::TimerId deadline = fnd::Clock::schedule(kTimeoutMs / 1000.0, reply, [reply] {
        reply->setProperty(kTimedOutProperty, true);
        reply->abort();
    });
    const quint64 generation = m_generation;
    auto* reader = fnd::AnswerReader::watch(reply, maxBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, reader, generation, deadline, done = std::move(done)] {
        fnd::Clock::cancel(deadline);
        reply->deleteLater();
        m_replies.removeAll(reply);
        if (generation != m_generation || !m_delegate)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QByteArray body = reader->takeBody();
        const bool ok = reply->error() == QNetworkReply::NoError && status == 200 && !reader->tooLarge();
        if (!ok) {
            body.clear();
            const QString why = reply->property(kTimedOutProperty).toBool()
                                    ? QStringLiteral("no complete answer within %1 s").arg(kTimeoutMs / 1000)
                                : reader->tooLarge() ? reader->errorText()
                                : status && status != 200 ? QStringLiteral("status %1").arg(status)
                                                          : reply->errorString();
            qWarning().noquote() << "AdMediation: request to" << reply->url().adjusted(QUrl::RemoveQuery).toString()
                                 << "failed:" << why;
        }
        done(ok, body);
    });
}

void AdMediationView::dropRequests()
{
    // Moved on before the aborts, so handlers that run during them already see themselves as
    // outdated.
    ++m_generation;
    const auto replies = m_replies;
    // The loop runs over a copy because each finished handler removes its reply from m_replies.
    m_replies.clear();
    for (const auto& r : replies)
        if (r)
            r->abort();
}

void AdMediationView::setContent(QWidget* view, const QSizeF& size)
{
    if (m_content && m_content != view) {
        // Hidden at once, because deleteLater() waits for the event loop and the old content would
        // show until then.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = view;
    view->setParent(this);
    view->setGeometry(QRect(QPoint(0, 0), size.toSize()));
    // Qt hides a widget when its parent is changed, so it has to be shown again.
    view->show();
    m_adSize = size;
    setHiddenView(false);
}

void AdMediationView::replaceBannerViewWith(QWidget* view)
{
    // The view passed in becomes a child of the banner, which from then on deletes it when the
    // content is replaced.
    if (!view)
        return;
    auto* v = qobject_cast<ui::View*>(view);
    const QSizeF size = v ? v->frame().size() : QSizeF(view->size());
    setContent(view, size);
    // Forgets the custom ad, so that its picture is no longer reported as current and a tap cannot
    // open its address.
    m_adImage = QImage();
    m_shownAd.reset();
}

QImage AdMediationView::currentAdImage() const { return m_content ? m_adImage : QImage(); }

void AdMediationView::adTapped()
{
    if (!m_shownAd || !m_shownNetwork)
        return;
    // A copy, because the delegate calls below may replace the content and reset m_shownAd.
    const AdMediationAd ad = *m_shownAd;
    report(address(&AdMediationDelegate::adMediationClickMetricURL, defaultMetricsURL(), "/exclick.php"),
           *m_shownNetwork, ad.adId);
    ui::ViewController* presenter = m_delegate ? m_delegate->viewControllerForPresentingModalView() : nullptr;
    // Without a presenter, or with a page already open, a full-screen ad acts like a plain one and
    // opens its click address directly.
    if (!ad.fullScreen || !presenter || m_fullScreenShown) {
        if (ad.clickURL.isValid())
            ui::Application::shared()->openURL(ad.clickURL);
        return;
    }
    QPointer<AdMediationView> self(this);
    // Set before the delegate is told, so a second tap or a refresh during the callback already
    // finds the page marked as open.
    m_fullScreenShown = true;
    m_delegate->adMediationWillPresentFullScreenModal();
    if (!self)
        return;
    presenter->presentViewController(new AdFullScreenController(this, m_adImage, ad.clickURL), true);
}

void AdMediationView::fullScreenDismissed()
{
    // Keeps the dismissal callback paired with an earlier presentation.
    if (!m_fullScreenShown)
        return;
    m_fullScreenShown = false;
    if (m_delegate)
        m_delegate->adMediationDidDismissFullScreenModal();
}

// ---------------------------------------------------------------------------------------------
// Flexible left and right margins

bool AdMediationView::event(QEvent* e)
{
    if (e->type() == QEvent::ParentChange)
        watchSuperview();
    return ui::View::event(e);
}

void AdMediationView::watchSuperview()
{
    // The filter must leave the old superview before it goes on the new one, or resizes of a
    // former parent would still arrive here.
    if (m_watchedSuperview)
        m_watchedSuperview->removeEventFilter(this);
    m_watchedSuperview = parentWidget();
    if (m_watchedSuperview)
        m_watchedSuperview->installEventFilter(this);
}

bool AdMediationView::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_watchedSuperview && e->type() == QEvent::Resize && m_flexibleMargins) {
        auto* re = static_cast<QResizeEvent*>(e);
        const double oldW = re->oldSize().width(), newW = re->size().width();
        // A resize event may carry no valid old size, given as -1; there are then no old margins
        // to share out.
        if (oldW >= 0 && oldW != newW) {
            QRectF f = frame();
            const double left = f.x(), right = oldW - f.right();
            // The change in width is shared in proportion to the margins. A 300 wide banner at x =
            // 10 in a 320 wide superview has margins 10 and 10, so growing to 480 moves it to 10 +
            // 160 * 0.5 = 90. With no margins to compare, the change is split evenly.
            const double share = (left + right) > 0 ? left / (left + right) : 0.5;
            f.moveLeft(left + (newW - oldW) * share);
            setFrame(f);
        }
    }
    return ui::View::eventFilter(watched, e);
}

} // namespace clients
