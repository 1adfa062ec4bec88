#pragma once
// The login dialog of a service client: the service's own login page in a web view, inside the app,
// laid over the key window with a close button.
//
// It ends exactly once (the `ended` callback, then it takes itself off the window):
// - Redirected: a navigation of the main frame to the redirect address itself (Client::isRedirect),
//   which is refused and never loaded; its answer is the address's fragment and query parameters
//   (the fragment's win where both name one).
// - Cancelled: the close button.
// - Failed: the dialog page could not be loaded (a cancel of our own aside).
// Sub-frame navigations are never taken as the redirect.
#include "ui/View.h"
#include "web/WebView.h"

#include <QUrlQuery>
#include <functional>

namespace ui {
class Button;
}

namespace sns {

class LoginDialog : public ui::View, public ui::WebViewDelegate {
    Q_OBJECT
public:
    enum Outcome { Redirected, Cancelled, Failed };
    using Ended = std::function<void(Outcome, const QUrlQuery& answer)>;

    LoginDialog(const QUrl& redirect, Ended ended, QWidget* parent = nullptr);
    ~LoginDialog() override;

    // Puts the dialog over the key window (or shows it on its own without one) and loads the page.
    void show(const QUrl& page);
    // Ends the dialog as cancelled (the close button).
    void cancel();

    ui::WebView* webView() const { return m_web; }
    ui::Button* closeButton() const { return m_close; }
    bool hasEnded() const { return m_ended; }

    // What a redirect address answers: its fragment's parameters, then its query's that the
    // fragment does not name.
    static QUrlQuery redirectAnswer(const QUrl& url);

    bool webViewShouldStartLoad(ui::WebView*, const QUrl& url, ui::WebNavigationType type, bool isMainFrame) override;
    void webViewDidFailLoadWithError(ui::WebView*, const fnd::Error& error) override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void end(Outcome outcome, const QUrlQuery& answer = {});

    QUrl m_redirect;
    Ended m_onEnded;
    ui::WebView* m_web;
    ui::Button* m_close;
    bool m_ended = false;
};

} // namespace sns
