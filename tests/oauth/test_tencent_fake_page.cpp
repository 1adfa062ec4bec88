// The Tencent fake's authorisation page in the real web view: by itself or after the user presses
// "Authorize", the browser is sent to the callback with the request token and the verifier.
#include "TencentFake.h"
#include "clients/oauth/OAuthFetcher.h"
#include "web/WebView.h"

#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

using fakes::TencentFake;

namespace {

constexpr int kHang = 60000; // bounds a hang only

// Runs the event loop, looking at the condition about every 10 ms. It returns the outcome instead
// of failing the test, so a helper that returns a value can use it as well. The condition is
// evaluated again at the end and must bear repeated calls.
bool waitFor(const std::function<bool()>& done)
{
    QTRY_LOOP_IMPL(done(), kHang, 10);
    return done();
}

// Stops at the first navigation to the callback address and keeps it.
struct CallbackCatcher : ui::WebViewDelegate {
    // Must be set before the view loads anything: every address starts with an empty prefix, so
    // the first page would be taken for the callback.
    QString callbackPrefix;
    QUrl caught;
    int finishes = 0;
    bool webViewShouldStartLoad(ui::WebView*, const QUrl& url, ui::WebNavigationType, bool isMainFrame) override
    {
        // A prefix is compared because the token and the verifier follow as a query. Loads in
        // subframes are let through.
        if (isMainFrame && url.toString().startsWith(callbackPrefix)) {
            caught = url;
            // Refusing the load keeps the browser from requesting the callback, which the test
            // confirms on the server at the end.
            return false;
        }
        return true;
    }
    void webViewDidFinishLoad(ui::WebView*) override { ++finishes; }
};

// Runs the same test once for each way the authorisation page can behave.
class TencentPageTest : public ::testing::TestWithParam<TencentFake::AuthorizePage> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.listen());
        callback = QStringLiteral("127.0.0.1:%1/cb").arg(fake.server().port());
        catcher.callbackPrefix = QStringLiteral("http://") + callback;
        view.setFrame(QRectF(0, 0, 320, 480));
        view.setDelegate(&catcher);
        view.show();
    }

    // The request token, asked for with the app's signer and fetcher.
    QString requestToken()
    {
        oauth::Request req(fake.url(TencentFake::kRequestTokenPath), kConsumer);
        req.setPlacement(oauth::Request::Placement::Query);
        req.setExtraOAuthParameter(QStringLiteral("oauth_callback"), callback);
        // Stays empty if the fetch fails, and so does the returned key, which the test catches
        // with an ASSERT before it loads the page.
        QByteArray body;
        bool done = false;
        fetcher.fetch(
            req, &context, [&](const oauth::Ticket&, const QByteArray& b) { body = b, done = true; },
            [&](const oauth::Ticket&, const fnd::Error&) { done = true; });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return oauth::Token::fromFormEncoded(body).key;
    }

    // Declared ahead of fake, whose initialiser reads it; members are initialised in the order of
    // declaration.
    const oauth::Consumer kConsumer{QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("secret")};
    TencentFake fake{kConsumer.key, kConsumer.secret};
    oauth::Fetcher fetcher;
    QObject context;
    QString callback;
    // Declared ahead of view, so that the delegate outlives the view that points to it.
    CallbackCatcher catcher;
    ui::WebView view;
};

} // namespace

TEST_P(TencentPageTest, PageSendsTheBrowserToTheCallback)
{
    fake.setAuthorizePage(GetParam());
    const QString token = requestToken();
    ASSERT_FALSE(token.isEmpty());
    view.load(QUrl(fake.url(TencentFake::kAuthorizePath).toString() + QStringLiteral("?oauth_token=") + token));
    if (GetParam() == TencentFake::AuthorizePage::WaitForApproval) {
        // A finished load means that the button is there to be clicked, and that a page which
        // redirects by itself would have had its chance to start.
        ASSERT_TRUE(waitFor([&] { return catcher.finishes > 0; }));
        EXPECT_TRUE(catcher.caught.isEmpty()) << "nothing happens before the user agrees";
        // Presses the page's own button, so its form and the service's redirect are both
        // exercised.
        view.evaluateJavaScript(QStringLiteral("document.getElementById('authorize').click()"));
    }
    ASSERT_TRUE(waitFor([&] { return !catcher.caught.isEmpty(); }));
    const QUrlQuery query(catcher.caught);
    EXPECT_EQ(catcher.caught.toString(QUrl::RemoveQuery), QStringLiteral("http://") + callback);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("oauth_token")), token);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("oauth_verifier")), fake.lastVerifier());
    // Without this, the comparison above would also hold for two empty strings.
    EXPECT_FALSE(fake.lastVerifier().isEmpty());
    EXPECT_TRUE(fake.server().requestsTo(QStringLiteral("/cb")).isEmpty()) << "the callback itself is never loaded";
}

INSTANTIATE_TEST_SUITE_P(Pages, TencentPageTest,
                         ::testing::Values(TencentFake::AuthorizePage::RedirectAtOnce,
                                           TencentFake::AuthorizePage::WaitForApproval),
                         [](const auto& info) {
                             // gtest allows only letters, digits and underscores in these names.
                             // They end the full test name, as in
                             // Pages/TencentPageTest.PageSendsTheBrowserToTheCallback/RedirectAtOnce.
                             return info.param == TencentFake::AuthorizePage::RedirectAtOnce ? "RedirectAtOnce"
                                                                                              : "WaitForApproval";
                         });
