/*
 * Wraps a web engine page and its widget in a view and turns the engine's callbacks into delegate
 * calls. A navigation goes from the page's acceptNavigationRequest() to navigationRequested(),
 * where the delegate allows or refuses it; the load's progress then arrives in loadingChanged(),
 * which keeps the loading flag and reports start, finish or failure. The two are linked by
 * m_refused, which lets the start of a refused navigation be swallowed. Failures pass through
 * platformCode() and fail() to become errors in the view's own domain.
 */
#include "web/WebView.h"

#include "web/WebProfile.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QResizeEvent>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <unistd.h>

// Debug messages of this category stay off by default; a logging rule for "pano.web" turns them
// on.
Q_LOGGING_CATEGORY(lcWebView, "pano.web", QtWarningMsg)

namespace ui {

// The page asks its view about each navigation and sends script console output to the log. It is
// made without a parent, so the view has to delete it.
class WebPage : public QWebEnginePage {
public:
    WebPage(WebView* view) : QWebEnginePage(WebProfile::shared()), m_view(view)
    {
        connect(this, &QWebEnginePage::certificateError, this,
                [](QWebEngineCertificateError error) { error.rejectCertificate(); });
    }
    QPointer<WebView> m_view;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        // The view clears this pointer at the start of its destructor, so a navigation asked for
        // during teardown is refused instead of reaching a half-destroyed view.
        if (!m_view)
            return false;
        return m_view->navigationRequested(url, mapType(type), isMainFrame);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                  const QString& source) override
    {
        qCDebug(lcWebView) << "console:" << source << line << message;
    }

private:
    static WebNavigationType mapType(NavigationType type)
    {
        switch (type) {
        case NavigationTypeLinkClicked: return WebNavigationType::LinkClicked;
        case NavigationTypeTyped: return WebNavigationType::Typed;
        case NavigationTypeFormSubmitted: return WebNavigationType::FormSubmitted;
        case NavigationTypeBackForward: return WebNavigationType::BackForward;
        case NavigationTypeReload: return WebNavigationType::Reload;
        case NavigationTypeRedirect: return WebNavigationType::Redirect;
        default: return WebNavigationType::Other;
        }
    }
};

namespace {
// Adds the flags to those already in the environment, skipping exact duplicates. With "--no-pings"
// present, adding "--no-pings" and "--log-level=3" gives "--no-pings --log-level=3". Whole flags
// are compared, so the same option with another value is still appended.
void appendChromiumFlags(const QStringList& flags)
{
    QByteArray value = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QList<QByteArray> present = value.split(' ');
    for (const QString& flag : flags) {
        const QByteArray f = flag.toUtf8();
        if (present.contains(f))
            continue;
        if (!value.isEmpty())
            value += ' ';
        value += f;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", value);
}

// The engine's network error codes, as the platform's URL error codes.
int platformCode(const QWebEngineLoadingInfo& info)
{
    // The domain is looked at first, so a certificate failure gets its own code whatever its
    // number.
    if (info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain)
        return WebView::ServerCertificateUntrusted;
    // Several engine codes can share one platform code: -105 and -137 both give CannotFindHost
    // (-1003). A code not listed gives Unknown (-1).
    switch (info.errorCode()) {
    case -3: return WebView::Cancelled; // aborted
    case -6: return WebView::FileDoesNotExist;
    case -7:
    case -118: return WebView::TimedOut;
    case -100:
    case -101: return WebView::NetworkConnectionLost;
    case -102:
    case -104:
    case -109: return WebView::CannotConnectToHost;
    case -105:
    case -137: return WebView::CannotFindHost;
    case -106: return WebView::NotConnectedToInternet;
    case -300: return WebView::BadURL;
    case -301:
    case -302: return WebView::UnsupportedURL;
    case -310: return WebView::TooManyRedirects;
    default: return WebView::Unknown;
    }
}
} // namespace

QString WebView::errorDomain() { return QStringLiteral("WebErrorDomain"); }

// Both settings must be in place early: Qt reads the context sharing attribute when the
// application object is made, and the engine reads its flags from the environment when it starts.
void WebView::prepareProcess(bool quiet)
{
    // The web engine draws through OpenGL contexts shared with the application's.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QStringList flags;
    if (geteuid() == 0)
        flags << QStringLiteral("--no-sandbox"); // Chromium's sandbox refuses to run as root
    if (quiet)
        flags << QStringLiteral("--disable-background-networking") << QStringLiteral("--disable-component-update")
              << QStringLiteral("--disable-domain-reliability") << QStringLiteral("--no-pings")
              << QStringLiteral("--log-level=3");
    if (!flags.isEmpty())
        appendChromiumFlags(flags);
    // This replaces rules set by an earlier setFilterRules() call; it does not add to them.
    if (quiet)
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext=false\njs=false"));
}

WebView::WebView(QWidget* parent) : View(parent) { init(); }

WebView::WebView(const QRectF& frame, QWidget* parent) : View(frame, parent) { init(); }

void WebView::init()
{
    // The page is made first and handed to the engine view, so that navigations run through
    // WebPage's overrides. setPage() does not take ownership of it.
    m_page = new WebPage(this);
    // Keeps a navigation from pulling the keyboard focus into the page.
    m_page->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    m_engine = new QWebEngineView(this);
    m_engine->setPage(m_page);
    m_engine->setGeometry(rect());
    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebView::loadingChanged);
}

WebView::~WebView()
{
    // The order matters: the page is first cut off from this view, so that stopping a load during
    // teardown calls neither navigationRequested() nor loadingChanged(). Then the widget showing
    // the page goes, and the page last.
    m_page->m_view = nullptr;
    m_page->disconnect(this);
    delete m_engine;
    m_engine = nullptr;
    delete m_page;
}

void WebView::resizeEvent(QResizeEvent* e)
{
    View::resizeEvent(e);
    // The engine view is null before init() has made it and again once the destructor has deleted
    // it.
    if (m_engine)
        m_engine->setGeometry(rect());
}

QWebEnginePage* WebView::page() const { return m_page; }

void WebView::load(const QUrl& url) { m_page->load(url); }

void WebView::loadHTML(const QString& html, const QUrl& baseUrl) { m_page->setHtml(html, baseUrl); }

void WebView::stopLoading() { m_page->triggerAction(QWebEnginePage::Stop); }

void WebView::reload() { m_page->triggerAction(QWebEnginePage::Reload); }

void WebView::goBack() { m_page->triggerAction(QWebEnginePage::Back); }

void WebView::goForward() { m_page->triggerAction(QWebEnginePage::Forward); }

// The engine enables and disables this action along with its history, so no history is kept here.
bool WebView::canGoBack() const { return m_page->action(QWebEnginePage::Back)->isEnabled(); }

bool WebView::canGoForward() const { return m_page->action(QWebEnginePage::Forward)->isEnabled(); }

QUrl WebView::url() const { return m_page->url(); }

QString WebView::title() const { return m_page->title(); }

void WebView::evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> done)
{
    // The result arrives later, when the view may have been deleted; the guarded pointer then
    // reads null, where a captured `this` would dangle.
    QPointer<WebView> self(this);
    m_page->runJavaScript(script, [self, done = std::move(done)](const QVariant& result) {
        if (self && done)
            done(result);
    });
}

bool WebView::navigationRequested(const QUrl& url, WebNavigationType type, bool isMainFrame)
{
    // Only the address without its query and fragment is logged: a login redirect carries a token there.
    qCDebug(lcWebView) << "navigation" << url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) << int(type)
                       << isMainFrame;
    WebViewDelegate* d = m_delegate.get();
    if (!d)
        return true;
    // Taken before the delegate is called, because afterwards `this` may no longer exist and
    // m_refused must not be touched.
    QPointer<WebView> self(this);
    const bool allow = d->webViewShouldStartLoad(this, url, type, isMainFrame);
    if (!self)
        return false; // the delegate has deleted the view, and its page with it
    // The engine still announces the start of a refused main-frame navigation, then stops it.
    // The start is not passed on: nothing starts; the stop is, as a cancelled load.
    if (!allow && isMainFrame)
        m_refused = url;
    return allow;
}

void WebView::loadingChanged(const QWebEngineLoadingInfo& info)
{
    qCDebug(lcWebView) << "loading" << info.status()
                       << info.url().adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) << info.errorDomain() << info.errorCode()
                       << info.errorString();
    WebViewDelegate* d = m_delegate.get();
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        // For a refused address X, navigationRequested() has stored X; the start of X ends here,
        // with no delegate call and m_loading unchanged. The stop that follows takes the
        // LoadStoppedStatus branch and reports Cancelled.
        if (!m_refused.isEmpty() && info.url() == m_refused) {
            m_refused.clear();
            break;
        }
        // A start for another address drops an outstanding refusal, so that a later, allowed load
        // of the refused address is not swallowed.
        m_refused.clear();
        // The flag is changed before the delegate is called, here and in the cases below, so
        // isLoading() already gives the new state inside the callback.
        m_loading = true;
        if (d)
            d->webViewDidStartLoad(this);
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_loading = false;
        if (d)
            d->webViewDidFinishLoad(this);
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        m_loading = false;
        fail(Cancelled, info.errorString(), info.url());
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        m_loading = false;
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            // The server answered; an error status is the page's own business.
            if (d)
                d->webViewDidFinishLoad(this);
        } else {
            fail(platformCode(info), info.errorString(), info.url());
        }
        break;
    }
}

void WebView::fail(int code, const QString& description, const QUrl& url)
{
    WebViewDelegate* d = m_delegate.get();
    if (!d)
        return;
    // An engine description may be empty; a general sentence then takes its place, so the error
    // carries a text either way.
    QString text = description;
    if (text.isEmpty())
        text = code == Cancelled ? QStringLiteral("The load was cancelled.") : QStringLiteral("The page could not be loaded.");
    Q_UNUSED(url);
    d->webViewDidFailLoadWithError(this, fnd::Error(errorDomain(), code, text));
}

} // namespace ui
