#pragma once
// The web view: a view showing web pages on Qt WebEngine, in the app's shared web profile.
//
// Every navigation, the ones we start with load() included, is put to the delegate before it is
// loaded: typed, link, form submission, back/forward, reload and server redirects, of the main
// frame and of sub-frames. A refused navigation is never requested from the server. Loads of the
// main frame report their start, their end and their failure; a load that we stopped (a refused
// navigation of the main frame, stopLoading(), or a newer load replacing one under way) fails with
// WebView::Cancelled (-999), which callers usually ignore. An HTTP error status is not a failure:
// the page shows what the server answered. Certificate errors are never accepted. The engine makes
// no links of telephone numbers or addresses in the text, so there is no data detection to turn off.
#include "foundation/Error.h"
#include "ui/DelegateRef.h"
#include "ui/View.h"

#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <functional>

class QWebEngineView;
class QWebEnginePage;
class QWebEngineLoadingInfo;

namespace ui {

class WebView;

enum class WebNavigationType {
    LinkClicked,
    FormSubmitted,
    BackForward,
    Reload,
    Redirect, // a server redirect of a navigation under way
    Typed,    // load(), loadHTML() or an address given by the app
    Other,
};

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool webViewShouldStartLoad(WebView*, const QUrl& url, WebNavigationType type, bool isMainFrame)
    {
        Q_UNUSED(url);
        Q_UNUSED(type);
        Q_UNUSED(isMainFrame);
        return true;
    }
    virtual void webViewDidStartLoad(WebView*) {}
    virtual void webViewDidFinishLoad(WebView*) {}
    virtual void webViewDidFailLoadWithError(WebView*, const fnd::Error& error) { Q_UNUSED(error); }
};

class WebView : public View {
    Q_OBJECT
public:
    // Error codes of failed loads (domain errorDomain()).
    enum ErrorCode {
        Unknown = -1,
        Cancelled = -999,
        BadURL = -1000,
        TimedOut = -1001,
        UnsupportedURL = -1002,
        CannotFindHost = -1003,
        CannotConnectToHost = -1004,
        NetworkConnectionLost = -1005,
        TooManyRedirects = -1007,
        NotConnectedToInternet = -1009,
        FileDoesNotExist = -1100,
        ServerCertificateUntrusted = -1202,
    };
    static QString errorDomain();

    // Sets up the process for the web engine; call it before the QApplication is made. `quiet`
    // (tests) also keeps the engine off the network in the background and its logging down.
    static void prepareProcess(bool quiet = false);

    explicit WebView(QWidget* parent = nullptr);
    explicit WebView(const QRectF& frame, QWidget* parent = nullptr);
    ~WebView() override;

    WebViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(WebViewDelegate* d) { m_delegate = d; }

    void load(const QUrl& url);
    void loadHTML(const QString& html, const QUrl& baseUrl = {});
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const { return m_loading; }

    QUrl url() const;
    QString title() const;

    // Runs a script in the main frame; `done` gets its result on the main thread, unless the view
    // is gone by then.
    void evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> done = {});

    // The engine's own objects, for what this class does not wrap.
    QWebEngineView* engineView() const { return m_engine; }
    QWebEnginePage* page() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class WebPage;
    void init();
    bool navigationRequested(const QUrl& url, WebNavigationType type, bool isMainFrame);
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void fail(int code, const QString& description, const QUrl& url);

    DelegateRef<WebViewDelegate> m_delegate;
    QWebEngineView* m_engine = nullptr;
    class WebPage* m_page = nullptr;
    bool m_loading = false;
    QUrl m_refused; // a refused main-frame navigation whose start the engine has yet to announce
};

} // namespace ui
