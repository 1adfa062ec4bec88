#pragma once
// The in-app web page on which the user authorises the application at a service during an OAuth
// login: it loads the service's authorisation page and watches every navigation; when the service
// sends the browser to the sharer's callback address, that navigation is stopped (the callback is
// never loaded), the values of its query go to the delegate and the delegate is dropped, so later
// page events reach nobody. Load failures and Cancel are reported too.
//
// Which address is the callback: one whose own scheme, host, port and path start with the
// callback address. A callback given without a scheme (a bare host name, or host and path) stands
// for http and https alike. Only the address itself counts: the callback appearing in another
// address's query (a forged redirect, "?next=<callback>") is an ordinary navigation. An empty
// callback matches nothing. Only the main frame ends the login: a frame of the page that
// navigates to the callback is refused (never loaded) and ends nothing.
//
// The page has its own bar (the helper shows it with the navigation bar hidden): Cancel on the
// left, a spinner on the right while a page loads, the web view below.
//
// Contract: main thread only. The delegate is not retained (a QObject delegate that is destroyed is
// no longer called). The page is shown and hidden through the helper (PLV), like every framework
// screen; it tells the helper when it has disappeared.
#include "foundation/Error.h"
#include "ui/DelegateRef.h"
#include "ui/ViewController.h"
#include "web/WebView.h"

#include <QMap>
#include <QPointer>
#include <QUrl>
#include <optional>

#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/Label.h"

class PLVOAuthView;

using PLVQueryValues = QMap<QString, QString>;

// All three are required: they are sent without asking.
class PLVOAuthViewDelegate {
public:
    virtual ~PLVOAuthViewDelegate() = default;
    // The callback address to watch for (a full address, or a host name with an optional path).
    virtual QString authorizeCallbackURL() const = 0;
    // The authorisation ended: success with the callback's query values (none when it had no
    // query), or failure with the page's error (null when there is none).
    virtual void tokenAuthorizeViewDidFinishWithSuccess(PLVOAuthView* view, bool success,
                                                        const std::optional<PLVQueryValues>& queryParams,
                                                        const fnd::Error& error) = 0;
    virtual void tokenAuthorizeCancelledView(PLVOAuthView* view) = 0;
};

class PLVOAuthView : public ui::ViewController, public ui::WebViewDelegate {
    Q_OBJECT
public:
    // Starts loading the address at once.
    PLVOAuthView(const QUrl& url, PLVOAuthViewDelegate* delegate, QObject* parent = nullptr);
    ~PLVOAuthView() override;

    ui::WebView* webView();
    PLVOAuthViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(PLVOAuthViewDelegate* d) { m_delegate = d; }
    ui::ActivityIndicatorView* spinner() const { return m_spinner; }
    // The bar's parts (tests).
    ui::Button* cancelButton();
    ui::Label* titleLabel();

    void cancel();
    void startSpinner();
    void stopSpinner();

    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) const override { return true; }
    void viewDidDisappear(bool animated) override;

    // Web view callbacks.
    bool webViewShouldStartLoad(ui::WebView* view, const QUrl& url, ui::WebNavigationType type,
                                bool isMainFrame) override;
    void webViewDidStartLoad(ui::WebView* view) override;
    void webViewDidFinishLoad(ui::WebView* view) override;
    void webViewDidFailLoadWithError(ui::WebView* view, const fnd::Error& error) override;

    // Whether `address` is the callback address `callback` (see above).
    static bool isCallbackURL(const QUrl& address, const QString& callback);
    // The query of an address as values: split at every "&", each part at "="; a part of exactly
    // two pieces gives name = value, as they stand (no percent-decoding; a later name replaces an
    // earlier one); other parts are skipped. None when the address has no query.
    static std::optional<PLVQueryValues> queryValues(const QUrl& address);
    // Load errors that do not end the authorisation: -999 (a load cancelled by a newer one or by
    // us), 102 (frame load interrupted) and -1100 (file does not exist).
    static bool isIgnoredLoadError(int code);
    // The host name of the Twitter service's website, whose PIN page means a wrong application type
    // (setting "PLVTwitter/WebsiteHost").
    static QString twitterWebsiteHost();

    static constexpr double kBarHeight = 44;

protected:
    void loadView() override;

private:
    void checkForPinPage();

    ui::DelegateRef<PLVOAuthViewDelegate> m_delegate;
    QPointer<ui::WebView> m_webView;
    QPointer<ui::ActivityIndicatorView> m_spinner;
    QPointer<ui::View> m_bar;
    QPointer<ui::Button> m_cancel;
    QPointer<ui::Label> m_titleLabel;
};
