#include "PLVOAuthView.h"

#include "PLV.h"
#include "PLVServiceSettings.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Window.h"
#include "web/WebCookieStore.h"

namespace {

const PLVServiceSettings::Table& twitterSettings()
{
    static const PLVServiceSettings::Table t = {{QStringLiteral("WebsiteHost"), QStringLiteral("api.twitter.example")}};
    return t;
}

// The callback as an address: a value without a scheme is a host name with an optional path.
struct Callback {
    QStringList schemes;
    QString host;
    // Stays -1 when the callback names no port, which is also what QUrl::port returns then.
    int port = -1;
    QString path;
    bool valid = false;
};

// For "Host:8080/cb" this gives the schemes http and https, host "host", port 8080 and path "/cb".
// Blank, malformed or hostless text leaves valid false, which isCallbackURL treats as no match.
Callback parseCallback(const QString& text)
{
    Callback c;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return c;
    const bool hasScheme = trimmed.contains(QLatin1String("://"));
    const QUrl url(hasScheme ? trimmed : QStringLiteral("http://") + trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return c;
    c.schemes = hasScheme ? QStringList{url.scheme().toLower()} : QStringList{QStringLiteral("http"), QStringLiteral("https")};
    c.host = url.host().toLower();
    c.port = url.port();
    c.path = url.path(QUrl::FullyEncoded);
    c.valid = true;
    return c;
}

} // namespace

PLVOAuthView::PLVOAuthView(const QUrl& url, PLVOAuthViewDelegate* delegate, QObject* parent)
    : ui::ViewController(parent)
{
    m_delegate = delegate;
    // The shared cookie store mirrors the engine's cookies from its making on (the engine does not
    // hand over its session cookies later), so it must watch before the service's page sets any:
    // logout deletes them through it.
    ui::WebCookieStore::shared();
    m_webView = new ui::WebView(QRectF());
    // Set before load, so that the first navigation can already reach webViewShouldStartLoad.
    m_webView->setDelegate(this);
    m_webView->load(url);
}

// The web view has no parent until loadView puts it under the root, so a page whose view was never
// loaded has to delete it here. Its delegate is detached first, so that it cannot call into an
// object being destroyed.
PLVOAuthView::~PLVOAuthView()
{
    if (m_webView) {
        m_webView->setDelegate(nullptr);
        if (!m_webView->parentWidget())
            delete m_webView;
    }
}

void PLVOAuthView::loadView()
{
    const QRectF bounds = ui::Screen::bounds();
    auto* root = new ui::View(bounds);
    root->setBackgroundColor(Qt::white);
    setView(root);

    const bool black = PLV::barStyle() != 0;
    m_bar = new ui::View(QRectF(0, 0, bounds.width(), kBarHeight));
    m_bar->setBackgroundColor(black ? QColor(20, 20, 20) : QColor(109, 132, 162));
    root->addSubview(m_bar);

    m_titleLabel = new ui::Label(QRectF(80, 0, bounds.width() - 160, kBarHeight));
    m_titleLabel->setFont(ui::boldSystemFont(20));
    m_titleLabel->setTextColor(Qt::white);
    m_titleLabel->setTextAlignment(Qt::AlignCenter);
    m_titleLabel->setAdjustsFontSizeToFitWidth(true);
    m_titleLabel->setText(title());
    m_bar->addSubview(m_titleLabel);

    m_cancel = new ui::Button(QRectF(5, 7, 60, 30));
    m_cancel->setTitle(PLVLocalizedString(QStringLiteral("Cancel")));
    m_cancel->setTitleColor(Qt::white);
    m_cancel->setTitleColor(QColor(220, 220, 220), ui::ControlState::Highlighted);
    m_cancel->titleLabel()->setFont(ui::boldSystemFont(12));
    m_cancel->setBackgroundColor(black ? QColor(60, 60, 60) : QColor(80, 103, 135));
    m_cancel->layer()->setCornerRadius(5);
    m_cancel->addTarget(this, [this] { cancel(); }, ui::ControlEvent::TouchUpInside);
    m_bar->addSubview(m_cancel);

    m_webView->setFrame(QRectF(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight));
    root->addSubview(m_webView);
    // Loading may have begun before the bar existed, in which case startSpinner made the spinner
    // without adding it to a view.
    if (m_spinner)
        m_bar->addSubview(m_spinner);
}

ui::WebView* PLVOAuthView::webView() { return m_webView; }

ui::Button* PLVOAuthView::cancelButton()
{
    view();
    return m_cancel;
}

ui::Label* PLVOAuthView::titleLabel()
{
    view();
    return m_titleLabel;
}

void PLVOAuthView::viewDidDisappear(bool animated)
{
    ui::ViewController::viewDidDisappear(animated);
    PLV::currentHelper()->viewWasDismissed(this);
}

void PLVOAuthView::cancel()
{
    // Reported once: the page has no one to tell after that.
    if (PLVOAuthViewDelegate* d = m_delegate.get()) {
        // Cleared before the call, so a cancel from within the delegate does not report again. The
        // delegate may also destroy the page, hence the guard.
        m_delegate = nullptr;
        QPointer<PLVOAuthView> self(this);
        d->tokenAuthorizeCancelledView(this);
        if (!self)
            return;
    }
    PLV::currentHelper()->hideCurrentViewControllerAnimated(true);
}

void PLVOAuthView::startSpinner()
{
    if (!m_spinner) {
        m_spinner = new ui::ActivityIndicatorView(ui::ActivityIndicatorViewStyle::White);
        m_spinner->setHidesWhenStopped(true);
        const QSizeF size = m_spinner->frame().size();
        // Before loadView the screen width stands in for the bar's, which loadView makes equally
        // wide. At 320 with a spinner 20 by 20, the frame starts at x 290, y 12.
        const double barWidth = m_bar ? m_bar->frame().width() : ui::Screen::bounds().width();
        m_spinner->setFrame(QRectF(QPointF(barWidth - 10 - size.width(), (kBarHeight - size.height()) / 2), size));
        if (m_bar)
            m_bar->addSubview(m_spinner);
    }
    m_spinner->startAnimating();
}

void PLVOAuthView::stopSpinner()
{
    if (m_spinner)
        m_spinner->stopAnimating();
}

bool PLVOAuthView::webViewShouldStartLoad(ui::WebView*, const QUrl& url, ui::WebNavigationType, bool isMainFrame)
{
    PLVOAuthViewDelegate* d = m_delegate.get();
    if (!d || !isCallbackURL(url, d->authorizeCallbackURL()))
        return true;
    if (!isMainFrame)
        return false; // a frame of the page is never where the login ends, nor is it loaded there
    // The callback: its values go to the delegate, and the address itself is never loaded.
    m_delegate = nullptr;
    d->tokenAuthorizeViewDidFinishWithSuccess(this, true, queryValues(url), fnd::Error());
    return false;
}

void PLVOAuthView::webViewDidStartLoad(ui::WebView*) { startSpinner(); }

void PLVOAuthView::webViewDidFinishLoad(ui::WebView* view)
{
    stopSpinner();
    // Only a page on the configured host is searched for the PIN element.
    if (view && view->url().host().compare(twitterWebsiteHost(), Qt::CaseInsensitive) == 0)
        checkForPinPage();
}

void PLVOAuthView::checkForPinPage()
{
    QPointer<PLVOAuthView> self(this);
    m_webView->evaluateJavaScript(
        QStringLiteral("(function(){var e=document.getElementById('oauth_pin');return e?e.innerHTML:'';})()"),
        [self](const QVariant& result) {
            // The result arrives through a callback, by which time the page may be gone; an empty
            // one means the element is absent or has no content.
            if (!self || result.toString().isEmpty())
                return;
            // The delegate is read at this point, so a page cancelled in the meantime reports
            // nothing.
            if (PLVOAuthViewDelegate* d = self->m_delegate.get())
                d->tokenAuthorizeViewDidFinishWithSuccess(
                    self, false, std::nullopt,
                    PLV::error(QStringLiteral("%@"),
                               {QStringLiteral("Your PLVTwitter config is incorrect.  You must set your application "
                                               "type to Browser and define a callback url.  See PLVConfig for more "
                                               "details")}));
        });
}

void PLVOAuthView::webViewDidFailLoadWithError(ui::WebView*, const fnd::Error& error)
{
    // Returns before stopSpinner, so an ignored error leaves the spinner as it is.
    if (isIgnoredLoadError(error.code))
        return;
    stopSpinner();
    if (PLVOAuthViewDelegate* d = m_delegate.get())
        d->tokenAuthorizeViewDidFinishWithSuccess(this, false, std::nullopt, error);
}

bool PLVOAuthView::isIgnoredLoadError(int code)
{
    return code == ui::WebView::Cancelled || code == 102 || code == ui::WebView::FileDoesNotExist;
}

QString PLVOAuthView::twitterWebsiteHost()
{
    return PLVServiceSettings(QStringLiteral("PLVTwitter"), twitterSettings()).value(QStringLiteral("WebsiteHost"));
}

bool PLVOAuthView::isCallbackURL(const QUrl& address, const QString& callback)
{
    const Callback c = parseCallback(callback);
    if (!c.valid || !address.isValid())
        return false;
    if (!c.schemes.contains(address.scheme().toLower()) || address.host().toLower() != c.host)
        return false;
    // The port: as the callback names it, else the scheme's own.
    const int defaultPort = address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    // An https address without a port agrees with a callback that names 443. For a custom scheme
    // with no port on either side both count as 80, so they agree too.
    if (address.port(defaultPort) != (c.port == -1 ? defaultPort : c.port))
        return false;
    // The path starts with the callback's, on a segment boundary ("/cb" takes "/cb" and "/cb/x",
    // not "/cbx").
    const QString path = address.path(QUrl::FullyEncoded);
    // A callback without a path of its own accepts every path on its host.
    if (c.path.isEmpty() || c.path == QLatin1String("/"))
        return true;
    if (!path.startsWith(c.path))
        return false;
    // The path starts with the callback's here, so if the sizes differ it is the longer one and
    // at() stays in range. A callback path "/cb/" takes "/cb/x" but not "/cb".
    return path.size() == c.path.size() || c.path.endsWith(QLatin1Char('/')) || path.at(c.path.size()) == QLatin1Char('/');
}

std::optional<PLVQueryValues> PLVOAuthView::queryValues(const QUrl& address)
{
    if (!address.hasQuery())
        return std::nullopt;
    PLVQueryValues values;
    const QString query = address.query(QUrl::FullyEncoded);
    for (const QString& part : query.split(QLatin1Char('&'))) {
        const QStringList pieces = part.split(QLatin1Char('='));
        // "a=1&b=&c&d=x=y" gives a = "1" and b = ""; c has one piece and d three, so both are
        // skipped. An address ending in a bare "?" has an empty query and gives an empty map, not
        // none.
        if (pieces.size() == 2)
            values.insert(pieces[0], pieces[1]);
    }
    return values;
}
