// The login dialog every client shares, against the Facebook fake's real login page: how a login
// ends for each answer the page can give, what counts as the redirect address, cookies and logout.
#include "FacebookClient.h"
#include "FacebookFake.h"
#include "SnsClientTest.h"
#include "ui/Button.h"

using namespace snstest;
using fakes::FacebookFake;

namespace {

// Logs in through the real dialog and a fake Facebook, and checks which single event a login ends
// with, what the client keeps of it and what a logout removes. A test calls authorize(), waits for
// the page, drives it by script and then waits for the session recorder, since events arrive
// through the event loop. The client built here gets its addresses from the fake, which therefore
// has to be started first. The fake's counters and faults add up over a test, while the recorder's
// events are cleared between logins.
std::unique_ptr<sns::FacebookClient> clientFor(const FacebookFake& fake)
{
    return std::make_unique<sns::FacebookClient>(sns::FacebookClient::Settings{
        QStringLiteral("123456789012345"), fake.dialogBase(), fake.graphBase(), fake.restBase(), fake.redirectUrl()});
}

// The client is declared after the fake, so it is destroyed before the service it talks to.
class LoginDialogTest : public SnsClientTest {
protected:
    void SetUp() override
    {
        SnsClientTest::SetUp();
        ASSERT_TRUE(fake.start());
        fake.expectedClientId = QStringLiteral("123456789012345");
        // The two permissions authorize() asks for, in the same order and joined by a comma.
        fake.expectedScope = QStringLiteral("publish_stream,offline_access");
        client = clientFor(fake);
    }
    void authorize() { client->authorize({QStringLiteral("publish_stream"), QStringLiteral("offline_access")}, &session); }

    FacebookFake fake;
    std::unique_ptr<sns::FacebookClient> client;
    SessionRecorder session;
};

// Scheme, host, port, path and user part must all agree; query and fragment are ignored, because
// the answer travels in them. Comparing only the beginning would accept "login_success.html.evil",
// and searching the text would accept an address that merely carries the redirect in its query.
TEST(RedirectAddress, OnlyTheAddressItselfIsTheRedirect)
{
    const QUrl redirect(QStringLiteral("https://www.example.com/connect/login_success.html"));
    struct Case {
        const char* url;
        bool matches;
    } cases[] = {
        {"https://www.example.com/connect/login_success.html", true},
        {"https://www.example.com/connect/login_success.html#access_token=t&state=s", true},
        {"https://WWW.example.com/connect/login_success.html?x=1", true},
        {"http://www.example.com/connect/login_success.html", false},           // scheme
        {"https://www.example.com:444/connect/login_success.html", false},      // port
        {"https://www.example.com.evil.test/connect/login_success.html", false}, // host
        {"https://www.example.com/connect/login_success.html.evil", false},     // path
        {"https://www.example.com/connect/", false},
        {"https://evil.test/?next=https://www.example.com/connect/login_success.html", false}, // mentioned in a query
        {"https://evil.test/#https://www.example.com/connect/login_success.html", false},
        {"https://user@www.example.com/connect/login_success.html", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sns::Client::isRedirect(QUrl(QString::fromLatin1(c.url)), redirect), c.matches) << c.url;
}

TEST_F(LoginDialogTest, TheRealPageLogsInAndTheRedirectIsNeverLoaded)
{
    authorize();
    ASSERT_TRUE(logInThroughPage(*client));
    ASSERT_TRUE(waitFor([&] { return !session.events.isEmpty(); }));
    EXPECT_EQ(session.events, QStringList{QStringLiteral("login")});
    EXPECT_EQ(client->accessToken(), fake.issuedToken());
    // The expiry is counted from the moment the answer came, so by now slightly less than the day
    // of 86400 seconds is left. A login that took 5 seconds to get here leaves 86395; the 600
    // allow for a slow machine.
    const qint64 lifetime = QDateTime::currentDateTimeUtc().secsTo(client->expirationDate());
    EXPECT_GT(lifetime, 86400 - 600);
    EXPECT_LE(lifetime, 86400);
    EXPECT_TRUE(client->isSessionValid());
    ASSERT_EQ(fake.dialogOpenings().size(), 1);
    EXPECT_EQ(fake.dialogOpenings()[0].queryItemValue(QStringLiteral("display")), QStringLiteral("touch"));
    // The dialog takes the answer from the address alone and stops there, so the redirect page
    // itself is not requested.
    EXPECT_EQ(fake.redirectPageLoads(), 0);
    // The login event can come before the dialog is gone, hence a wait and not a direct check.
    EXPECT_TRUE(waitFor([&] { return client->loginDialog() == nullptr; }));
    expectNoFaults(fake);
}

// What the page answers at the redirect address, and how the login ends.
TEST_F(LoginDialogTest, EachAnswerOfThePageEndsTheLoginOnce)
{
    // Each case edits a default answer, and an empty function leaves it as it is. An error, or a
    // state other than the one this login sent, ends the login without a token.
    struct Case {
        const char* what;
        std::function<void(FacebookFake::DialogAnswer&)> answer;
        const char* outcome;
        bool tokenTaken;
        bool neverExpires;
    } cases[] = {
        {"token and lifetime", [](auto&) {}, "login", true, false},
        {"a lifetime of 0 does not expire", [](auto& a) { a.expiresIn = QStringLiteral("0"); }, "login", true, true},
        {"no lifetime does not expire", [](auto& a) { a.expiresIn = QString(); }, "login", true, true},
        {"the answer in the query", [](auto& a) { a.inQuery = true; }, "login", true, false},
        {"the user denied", [](auto& a) { a.error = QStringLiteral("access_denied"); a.errorReason = QStringLiteral("user_denied"); },
         "notLogin cancelled", false, false},
        {"a service error", [](auto& a) { a.error = QStringLiteral("server_error"); }, "notLogin failed", false, false},
        {"another login's state", [](auto& a) { a.state = QStringLiteral("someone-elses-state"); }, "notLogin failed", false, false},
        {"no state", [](auto& a) { a.state = QString(); }, "notLogin failed", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts again from the default answer. Otherwise the error of one case would still be set
        // in the next, and "another login's state" would fail for the wrong reason.
        fake.next = {};
        c.answer(fake.next);
        session.events.clear();
        // A new client for each case, so that a token left by an earlier login cannot pass for
        // this one's.
        client = clientFor(fake);
        authorize();
        ASSERT_TRUE(logInThroughPage(*client));
        ASSERT_TRUE(waitFor([&] { return !session.events.isEmpty(); }));
        EXPECT_EQ(session.events, QStringList{QString::fromLatin1(c.outcome)});
        EXPECT_EQ(!client->accessToken().isEmpty(), c.tokenTaken);
        if (c.tokenTaken) {
            // A login that does not expire gets a date in the far future instead of none. With the
            // default lifetime the date is about a day ahead, so the year test is false.
            EXPECT_EQ(client->expirationDate().date().year() > 4000, c.neverExpires);
        }
        EXPECT_TRUE(waitFor([&] { return client->loginDialog() == nullptr; }));
    }
    // Lets the event loop run a little longer, so that a second report of the last login would
    // have time to arrive.
    QTest::qWait(50);
    EXPECT_EQ(session.events.size(), 1); // nothing further from the last login
    // Counted over all the cases, the refused and failed ones included.
    EXPECT_EQ(fake.redirectPageLoads(), 0);
    expectNoFaults(fake);
}

TEST_F(LoginDialogTest, APageMentioningTheRedirectIsLoadedAndEndsNothing)
{
    authorize();
    ASSERT_TRUE(pageShown(*client));
    runScript(*client, QStringLiteral("document.getElementById('bait').click();"));
    // The title is awaited along with the request, so that the page is really showing before the
    // checks that nothing happened.
    ASSERT_TRUE(waitFor([&] { return fake.baitLoads() == 1 && client->loginDialog()->webView()->title() == QLatin1String("Bait"); }));
    EXPECT_TRUE(session.events.isEmpty());
    EXPECT_TRUE(client->accessToken().isEmpty());
    client->loginDialog()->cancel();
    ASSERT_TRUE(waitFor([&] { return !session.events.isEmpty(); }));
    EXPECT_EQ(session.events, QStringList{QStringLiteral("notLogin cancelled")});

    // A login redirected to a page whose query mentions the redirect takes nothing either.
    session.events.clear();
    authorize();
    ASSERT_TRUE(pageShown(*client));
    // Set once the login page is up, so it affects the submission: the service then sends the
    // browser to "/bait?next=" plus the redirect address instead of to the redirect itself.
    fake.next.redirectInstead = fake.pages().baseUrl().resolved(QUrl(QStringLiteral("/bait?next=") + fake.redirectUrl().toString()));
    runScript(*client, QStringLiteral("document.getElementById('email').value = 'a'; document.getElementById('pass').value = 'b';"
                                      "document.getElementById('submit').click();"));
    // The second load in this test, as the count still includes the click on the link above.
    ASSERT_TRUE(waitFor([&] { return fake.baitLoads() == 2; }));
    EXPECT_TRUE(session.events.isEmpty());
    EXPECT_TRUE(client->accessToken().isEmpty());

    client->loginDialog()->cancel();
    ASSERT_TRUE(waitFor([&] { return !session.events.isEmpty(); }));
    EXPECT_EQ(session.events, QStringList{QStringLiteral("notLogin cancelled")});
}

TEST_F(LoginDialogTest, TheCloseButtonCancelsAndAPageThatFailsFails)
{
    authorize();
    ASSERT_TRUE(pageShown(*client));
    QTest::mouseClick(client->loginDialog()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !session.events.isEmpty(); }));
    EXPECT_EQ(session.events, QStringList{QStringLiteral("notLogin cancelled")});

    session.events.clear();
    // A client of its own whose dialog address refuses connections; the other addresses remain the
    // fake's. The page cannot load, and that must be reported as a failure, not as the user's
    // cancellation.
    sns::FacebookClient unreachable({QStringLiteral("1"), fakes::refusedUrl().resolved(QUrl(QStringLiteral("/dialog/"))),
                                     fake.graphBase(), fake.restBase(), fake.redirectUrl()});
    unreachable.authorize({QStringLiteral("publish_stream")}, &session);
    ASSERT_TRUE(waitFor([&] { return !session.events.isEmpty(); }));
    EXPECT_EQ(session.events, QStringList{QStringLiteral("notLogin failed")});
}

TEST_F(LoginDialogTest, OfflineTheDialogIsNotShown)
{
    fnd::Reachability::setOverride(fnd::Reachability::Status::NotReachable);
    authorize();
    // Checked right after authorize(), before the event loop runs: the dialog must not appear even
    // briefly. The failure itself may come later, so it is awaited.
    EXPECT_EQ(client->loginDialog(), nullptr);
    ASSERT_TRUE(waitFor([&] { return !session.events.isEmpty(); }));
    EXPECT_EQ(session.events, QStringList{QStringLiteral("notLogin failed")});
    EXPECT_TRUE(fake.dialogOpenings().isEmpty());
}

TEST_F(LoginDialogTest, LogoutClearsTheSessionAndTheDialogsCookies)
{
    authorize();
    ASSERT_TRUE(logInThroughPage(*client));
    ASSERT_TRUE(waitFor([&] { return session.events == QStringList{QStringLiteral("login")}; }));
    // Cookies reach the store in their own time. Without this wait the check after the logout
    // could pass simply because none had arrived yet.
    ASSERT_TRUE(waitFor([&] { return !ui::WebCookieStore::shared()->cookiesForUrl(fake.dialogUrl()).isEmpty(); }));

    client->logout(&session);
    EXPECT_EQ(session.events.last(), QStringLiteral("logout")); // before logout() returned
    EXPECT_TRUE(client->accessToken().isEmpty());
    EXPECT_FALSE(client->expirationDate().isValid());
    EXPECT_FALSE(client->isSessionValid());
    EXPECT_TRUE(cookiesGone(fake.dialogUrl()));
    // The service is told to end the session.
    ASSERT_TRUE(waitFor([&] { return fake.callsTo(QStringLiteral("auth.expireSession")).size() == 1; }));
    expectNoFaults(fake);
}

// Loads an address in a web view of the login dialogs' profile, until its page is shown.
bool loadInLoginProfile(const QUrl& url, const QString& title)
{
    // A new view for each call, so a page that comes back without a request can only have come
    // from the cache the views share.
    ui::WebView view;
    view.load(url);
    // The title tells the wanted page from an error page, which also ends the loading.
    return waitFor([&] { return !view.isLoading() && view.title() == title; });
}

// A page the service lets the browser keep is kept while the user is logged in, and gone with
// the logout: the next load asks the service again, and the next login goes through as before.
TEST_F(LoginDialogTest, LogoutClearsTheServicesCachedPages)
{
    authorize();
    ASSERT_TRUE(logInThroughPage(*client));
    ASSERT_TRUE(waitFor([&] { return session.events == QStringList{QStringLiteral("login")}; }));
    const QString title = QStringLiteral("Cached");
    // The first load fills the cache and the second reads from it, which leaves the request count
    // at 1. Without that proof, the count of 2 after the logout would say nothing.
    ASSERT_TRUE(loadInLoginProfile(fake.cachedPageUrl(), title));
    ASSERT_TRUE(loadInLoginProfile(fake.cachedPageUrl(), title));
    EXPECT_EQ(fake.cachedPageRequests(), 1); // the second load came from the cache

    client->logout(&session);
    EXPECT_TRUE(cookiesGone(fake.dialogUrl()));
    ASSERT_TRUE(loadInLoginProfile(fake.cachedPageUrl(), title));
    EXPECT_EQ(fake.cachedPageRequests(), 2);

    // The logout event is still in the list, and the wait for any event would end at once if it
    // stayed.
    session.events.clear();
    authorize();
    ASSERT_TRUE(logInThroughPage(*client));
    ASSERT_TRUE(waitFor([&] { return !session.events.isEmpty(); }));
    EXPECT_EQ(session.events, QStringList{QStringLiteral("login")});
    EXPECT_EQ(client->accessToken(), fake.issuedToken());
    // Makes sure the second login set its cookies again, so that the last logout has something to
    // remove.
    ASSERT_TRUE(waitFor([&] { return !ui::WebCookieStore::shared()->cookiesForUrl(fake.dialogUrl()).isEmpty(); }));
    client->logout(&session);
    EXPECT_TRUE(cookiesGone(fake.dialogUrl()));
    expectNoFaults(fake);
}

} // namespace
