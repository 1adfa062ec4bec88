// The authorisation page on its own: what reaches its delegate for the callback, for load failures
// (a cancelled load, -999, is no failure) and for Cancel, in the real web view.
#include "../plovik/PlovikFixture.h"
#include "LoopbackHttpServer.h"
#include "PLVOAuthView.h"

#include <QTest>

namespace {

// Upper limit in milliseconds for each qWaitFor below. A wait returns as soon as its condition
// holds, so a passing run doesn't spend this time.
constexpr int kHang = 60000;

// Writes each report down as one string, in order. The tests compare the whole list, so a report
// made twice fails them just as a missing one does.
struct PageDelegate : QObject, PLVOAuthViewDelegate {
    QString callback = QStringLiteral("www.maker.example/cb");
    QStringList reports;
    std::optional<PLVQueryValues> values;
    QString authorizeCallbackURL() const override { return callback; }
    // The error code is put into the failure string, as in "failure:-1003". The values are
    // overwritten with each report, so after a failure they show what that failure passed along.
    void tokenAuthorizeViewDidFinishWithSuccess(PLVOAuthView*, bool success, const std::optional<PLVQueryValues>& q,
                                                const fnd::Error& error) override
    {
        reports << (success ? QStringLiteral("success") : QStringLiteral("failure:%1").arg(error.code));
        values = q;
    }
    void tokenAuthorizeCancelledView(PLVOAuthView*) override { reports << QStringLiteral("cancelled"); }
};

struct OAuthPage : PlovikScreens {
    PageDelegate delegate;
    // Builds the error in the web view's own domain, so that the page reads the code as one of
    // ui::WebView's.
    static fnd::Error loadError(int code) { return fnd::Error(ui::WebView::errorDomain(), code, QStringLiteral("x")); }
};

} // namespace

// Puts the questions to the page directly, without a navigation. The returned bool is the page's
// answer to whether the address may load.
TEST_F(OAuthPage, CallbackEndsThePageOnceAndIsNeverLoaded)
{
    PLVOAuthView page(QUrl(QStringLiteral("about:blank")), &delegate);
    ui::WebView* web = page.webView();
    // The callback's text stands in the query here while the host is open.example. Looking for the
    // text anywhere in the address would end the login at this step.
    EXPECT_TRUE(page.webViewShouldStartLoad(web, QUrl(QStringLiteral("https://open.example/login?next=www.maker.example/cb")),
                                            ui::WebNavigationType::LinkClicked, true));
    EXPECT_TRUE(delegate.reports.isEmpty());
    EXPECT_FALSE(page.webViewShouldStartLoad(web, QUrl(QStringLiteral("http://www.maker.example/cb?oauth_token=t&oauth_verifier=9")),
                                             ui::WebNavigationType::Redirect, true));
    EXPECT_EQ(delegate.reports, QStringList{"success"});
    EXPECT_EQ(delegate.values, (PLVQueryValues{{"oauth_token", "t"}, {"oauth_verifier", "9"}}));
    // The page lets go of its delegate after the success. That is what makes the report a single
    // one, whatever the web view sends afterwards.
    EXPECT_EQ(page.delegate(), nullptr);
    // Later events reach nobody.
    page.webViewDidFailLoadWithError(web, loadError(ui::WebView::CannotConnectToHost));
    // With the delegate gone, even the callback address is answered with true and adds nothing to
    // the reports.
    EXPECT_TRUE(page.webViewShouldStartLoad(web, QUrl(QStringLiteral("http://www.maker.example/cb?oauth_token=t")),
                                            ui::WebNavigationType::Redirect, true));
    EXPECT_EQ(delegate.reports, QStringList{"success"});
}

TEST_F(OAuthPage, LoadFailuresEndThePageExceptTheIgnoredOnes)
{
    PLVOAuthView page(QUrl(QStringLiteral("about:blank")), &delegate);
    for (int code : {-999, 102, -1100})
        page.webViewDidFailLoadWithError(page.webView(), loadError(code));
    EXPECT_TRUE(delegate.reports.isEmpty());
    // Two different failures, so the list shows both codes in order: CannotFindHost is -1003 and
    // TimedOut is -1001.
    page.webViewDidFailLoadWithError(page.webView(), loadError(ui::WebView::CannotFindHost));
    page.webViewDidFailLoadWithError(page.webView(), loadError(ui::WebView::TimedOut));
    // The delegate stays after a failure, so a later one reports again.
    EXPECT_EQ(delegate.reports, (QStringList{"failure:-1003", "failure:-1001"}));
    EXPECT_FALSE(delegate.values.has_value());
}

TEST_F(OAuthPage, CancelledLoadDoesNotEndThePage)
{
    fakes::LoopbackHttpServer server;
    fakes::HttpResponse stall{200, "text/html", "<html>never</html>", {}};
    stall.answer = false; // the page never comes
    // The route holds the request open, so the load is still running when the test stops it.
    server.route(QStringLiteral("/slow"), [stall](const fakes::HttpRequest&) { return stall; });
    server.route(QStringLiteral("/next"), [](const fakes::HttpRequest&) {
        return fakes::HttpResponse{200, "text/html", "<html><body>next</body></html>", {}};
    });
    ASSERT_TRUE(server.listen());

    auto* page = new PLVOAuthView(QUrl(server.baseUrl().toString() + QStringLiteral("/slow")), &delegate);
    ASSERT_TRUE(PLV::currentHelper()->showViewController(page));
    afterTransition();
    // The stop further down has to meet a load in flight. The request having reached the server
    // proves that there is one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requestsTo(QStringLiteral("/slow")).isEmpty(); }, kHang));
    ASSERT_TRUE(page->spinner() && page->spinner()->isAnimating()) << "the spinner turns while the page loads";
    // Stands between the web view and the page: it notes the failure code and passes every call
    // on. A failure the page ignores leaves no trace in the delegate's reports, so this is how the
    // test learns that it arrived.
    struct Failures : ui::WebViewDelegate {
        PLVOAuthView* page;
        QList<int> codes;
        bool webViewShouldStartLoad(ui::WebView* v, const QUrl& u, ui::WebNavigationType t, bool m) override
        {
            return page->webViewShouldStartLoad(v, u, t, m);
        }
        void webViewDidStartLoad(ui::WebView* v) override { page->webViewDidStartLoad(v); }
        void webViewDidFinishLoad(ui::WebView* v) override { page->webViewDidFinishLoad(v); }
        void webViewDidFailLoadWithError(ui::WebView* v, const fnd::Error& e) override
        {
            codes << e.code;
            page->webViewDidFailLoadWithError(v, e);
        }
    } watch;
    // Must be set before the web view gets this delegate, because each forwarded call goes through
    // the pointer.
    watch.page = page;
    page->webView()->setDelegate(&watch);
    // The slow load is stopped (as when the user taps another link): -999, which ends nothing.
    page->webView()->stopLoading();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.codes.isEmpty(); }, kHang));
    EXPECT_EQ(watch.codes, QList<int>{ui::WebView::Cancelled});
    EXPECT_TRUE(delegate.reports.isEmpty());
    page->webView()->load(QUrl(server.baseUrl().toString() + QStringLiteral("/next")));
    // Both conditions are needed: isLoading() alone could be false because the new load has not
    // begun yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->webView()->isLoading() && !server.requestsTo("/next").isEmpty(); }, kHang));
    EXPECT_TRUE(delegate.reports.isEmpty());
    EXPECT_FALSE(page->spinner()->isAnimating());
    // The watch is a local of this test, so the web view is given back to the page before the page
    // is closed.
    page->webView()->setDelegate(page);

    // Cancel: reported once, the page goes.
    page->cancelButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    // A second cancel right after the button's. The list below still holds a single "cancelled".
    page->cancel();
    afterTransition();
    settle(1);
    EXPECT_EQ(delegate.reports, QStringList{"cancelled"});
    EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr);
}

TEST_F(OAuthPage, OnlyTheMainFrameEndsTheLogin)
{
    fakes::LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    delegate.callback = QStringLiteral("127.0.0.1:%1/cb").arg(server.port());
    const QString callback = server.baseUrl().toString() + QStringLiteral("/cb?oauth_token=t&oauth_verifier=9");
    // The callback gets a real answer, so a load let through by mistake would succeed and show up
    // in requestsTo("/cb").
    server.route(QStringLiteral("/cb"), [](const fakes::HttpRequest&) {
        return fakes::HttpResponse{200, "text/html", "<html><body>callback</body></html>", {}};
    });
    // A page of the service (or one it embeds) whose frame goes to the callback, and a link the
    // main frame follows there.
    server.route(QStringLiteral("/authorize"), [callback](const fakes::HttpRequest&) {
        return fakes::HttpResponse{200, "text/html",
                                   "<html><head><title>Authorize</title></head><body>"
                                   "<iframe id=\"f\" src=\"/frame\"></iframe>"
                                   "<a id=\"approve\" href=\"" + callback.toUtf8() + "\">Approve</a></body></html>",
                                   {}};
    });
    // The script moves the frame to the callback by itself, with no click.
    server.route(QStringLiteral("/frame"), [callback](const fakes::HttpRequest&) {
        return fakes::HttpResponse{200, "text/html",
                                   "<html><body><script>location.href = '" + callback.toUtf8() + "';</script></body></html>",
                                   {}};
    });

    auto* page = new PLVOAuthView(QUrl(server.baseUrl().toString() + QStringLiteral("/authorize")), &delegate);
    // Sees the questions the page answers: the frame's navigation to the callback is asked too.
    struct Watch : QObject, ui::WebViewDelegate {
        PLVOAuthView* page;
        int frameCallbacks = 0;
        bool webViewShouldStartLoad(ui::WebView* v, const QUrl& u, ui::WebNavigationType t, bool main) override
        {
            // Counted before the page answers, so the count shows that the page was asked,
            // whatever it decides.
            if (!main && u.path() == QLatin1String("/cb"))
                ++frameCallbacks;
            return page->webViewShouldStartLoad(v, u, t, main);
        }
        void webViewDidStartLoad(ui::WebView* v) override { page->webViewDidStartLoad(v); }
        void webViewDidFinishLoad(ui::WebView* v) override { page->webViewDidFinishLoad(v); }
        void webViewDidFailLoadWithError(ui::WebView* v, const fnd::Error& e) override { page->webViewDidFailLoadWithError(v, e); }
    } watch;
    watch.page = page;
    page->webView()->setDelegate(&watch);
    ASSERT_TRUE(PLV::currentHelper()->showViewController(page));
    afterTransition();
    // Without this wait the empty report list below would prove nothing, as the frame might not
    // have tried yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.frameCallbacks > 0; }, kHang));
    // The title tells the finished authorisation page from a view that has loaded nothing yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->webView()->isLoading() && page->webView()->title() == "Authorize"; }, kHang));
    QTest::qWait(100); // a late report would show
    EXPECT_TRUE(delegate.reports.isEmpty()) << "the frame ended the login";
    // A success would have cleared the delegate, so its presence is a second sign that the login
    // is still open.
    EXPECT_EQ(page->delegate(), &delegate);
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/cb")).isEmpty()) << "the frame loaded the callback";

    // The main frame's navigation to the callback ends it, and is not loaded either.
    page->webView()->evaluateJavaScript(QStringLiteral("document.getElementById('approve').click()"));
    // The click runs inside the main frame's document, so the same address that was refused to the
    // frame now ends the login.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.reports.isEmpty(); }, kHang));
    EXPECT_EQ(delegate.reports, QStringList{"success"});
    EXPECT_EQ(delegate.values, (PLVQueryValues{{"oauth_token", "t"}, {"oauth_verifier", "9"}}));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/cb")).isEmpty());
    page->webView()->setDelegate(page);
    PLV::currentHelper()->hideCurrentViewControllerAnimated(false);
    afterTransition();
}
