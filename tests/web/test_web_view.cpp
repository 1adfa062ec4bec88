// The web view against the loopback HTTP server: what it asks before each navigation, what it
// reports of each load, and the shared cookie store.
#include "LoopbackHttpServer.h"
#include "TypingCheck.h"
#include "sensors/MotionController.h"
#include "web/WebCookieStore.h"
#include "web/WebView.h"

#include <QTcpServer>
#include <QTest>
#include <QKeyEvent>
#include <QWebEngineView>
#include <gtest/gtest.h>

using fakes::HttpRequest;
using fakes::HttpResponse;
using ui::WebNavigationType;
using ui::WebView;

namespace {

// In milliseconds: the limit for each polled condition and for the wait for window activation. A
// passing test ends each wait as soon as its condition holds.
constexpr int kHang = 60000; // bounds a hang only

// The final true marks an answer that completes. Only /slow passes false there, and its test
// relies on the load still being under way after the request has arrived.
HttpResponse html(const QByteArray& body, QList<QPair<QByteArray, QByteArray>> headers = {})
{
    return HttpResponse{200, "text/html; charset=utf-8", body, std::move(headers), true};
}

QByteArray page(const QByteArray& title, const QByteArray& body = {})
{
    return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// Polls every 10 ms while the Qt event loop runs, so the callbacks the condition depends on can
// arrive. The condition is evaluated many times, and once more after the loop, so it must have no
// side effects. On timeout the result is false and the caller's ASSERT_TRUE ends the test.
bool waitFor(const std::function<bool()>& done)
{
    QTRY_LOOP_IMPL(done(), kHang, 10);
    return done();
}

// Keeps one ordered log of callbacks in events, with the details in asks and errors. Tests compare
// the log to check order and use the lists to check content.
struct Recorder : ui::WebViewDelegate {
    struct Ask {
        QUrl url;
        WebNavigationType type;
        bool mainFrame;
    };
    QList<Ask> asks;
    QStringList events; // "ask <path>", "start", "finish", "fail <code>"
    QList<fnd::Error> errors;
    // Empty refuses nothing. Only the path is compared, so host and query play no part.
    QString refusePath;
    int finishes = 0;

    bool webViewShouldStartLoad(WebView*, const QUrl& url, WebNavigationType type, bool isMainFrame) override
    {
        // Recorded before the answer is worked out, so a refused navigation appears in asks and
        // events too.
        asks.append({url, type, isMainFrame});
        events << QStringLiteral("ask ") + url.path();
        return refusePath.isEmpty() || url.path() != refusePath;
    }
    void webViewDidStartLoad(WebView*) override { events << QStringLiteral("start"); }
    void webViewDidFinishLoad(WebView*) override
    {
        events << QStringLiteral("finish");
        ++finishes;
    }
    void webViewDidFailLoadWithError(WebView*, const fnd::Error& error) override
    {
        events << QStringLiteral("fail %1").arg(error.code);
        errors.append(error);
    }
    bool failedWith(int code) const
    {
        return std::any_of(errors.begin(), errors.end(), [&](const fnd::Error& e) { return e.code == code; });
    }
    // Gives the first ask for the path, or null. The pointer leads into asks and may dangle after
    // the next append, so copy the Ask before running the event loop again.
    const Ask* askFor(const QString& path) const
    {
        for (const Ask& a : asks)
            if (a.url.path() == path)
                return &a;
        return nullptr;
    }
};

// Members are destroyed in reverse order, so the view goes first, while the recorder it calls as
// its delegate and the server it loads from still exist. Keep view declared last.
class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        server.route(QStringLiteral("/next"), [](const HttpRequest&) { return html(page("Next")); });
        server.route(QStringLiteral("/sentinel"), [](const HttpRequest&) { return html(page("Sentinel")); });
        view.setFrame(QRectF(0, 0, 320, 480));
        view.setDelegate(&recorder);
        view.show();
    }
    // An absolute path such as "/next" replaces the path of the base URL and keeps its host and
    // port.
    QUrl at(const QString& path) const { return server.baseUrl().resolved(QUrl(path)); }
    // Loads a page and waits until it has finished.
    bool loadAndWait(const QString& path)
    {
        // Taken before the load, so a finish from an earlier page cannot satisfy the wait. A load
        // that fails never raises the count, so the wait then runs to its limit and gives false.
        const int before = recorder.finishes;
        view.load(at(path));
        return waitFor([&] { return recorder.finishes > before; });
    }

    fakes::LoopbackHttpServer server;
    Recorder recorder;
    WebView view;
};

TEST_F(WebViewTest, LoadsAPageAskingFirstAndReadsItsTitle)
{
    server.route(QStringLiteral("/hello"), [](const HttpRequest&) { return html(page("Hello there")); });
    ASSERT_TRUE(loadAndWait(QStringLiteral("/hello")));
    EXPECT_EQ(view.title(), QStringLiteral("Hello there"));
    EXPECT_EQ(view.url(), at(QStringLiteral("/hello")));
    // The whole log is compared, so a second ask, a repeated start or a stray failure would break
    // the test as surely as a wrong order.
    EXPECT_EQ(recorder.events, (QStringList{"ask /hello", "start", "finish"}));
    ASSERT_EQ(recorder.asks.size(), 1);
    EXPECT_EQ(recorder.asks[0].type, WebNavigationType::Typed);
    EXPECT_TRUE(recorder.asks[0].mainFrame);
    EXPECT_FALSE(view.isLoading());
}

struct NavigationCase {
    const char* name;
    QByteArray startBody;  // the body of /start
    QString trigger;       // script run on /start; empty: load /redirect instead
    WebNavigationType type; // how /next is asked for
};

// gtest finds this by argument-dependent lookup, so a failure message shows the case's name
// instead of the struct's raw bytes.
void PrintTo(const NavigationCase& c, std::ostream* os) { *os << c.name; }

class WebNavigationTest : public WebViewTest, public ::testing::WithParamInterface<std::tuple<NavigationCase, bool>> {};

TEST_P(WebNavigationTest, AsksBeforeLoadingAndARefusalStopsTheRequest)
{
    const auto& [c, refuse] = GetParam();
    // The body is copied into the handler because a structured binding cannot be captured directly
    // in C++17.
    server.route(QStringLiteral("/start"), [body = c.startBody](const HttpRequest&) { return html(page("Start", body)); });
    server.route(QStringLiteral("/redirect"), [](const HttpRequest&) {
        return HttpResponse{302, "text/plain", "moved", {{"Location", "/next"}}, true};
    });
    if (refuse)
        recorder.refusePath = QStringLiteral("/next");

    if (c.trigger.isEmpty()) {
        view.load(at(QStringLiteral("/redirect")));
    } else {
        ASSERT_TRUE(loadAndWait(QStringLiteral("/start")));
        view.evaluateJavaScript(c.trigger);
    }
    ASSERT_TRUE(waitFor([&] { return recorder.askFor(QStringLiteral("/next")) != nullptr; }));
    // Copied because the waits below may append further asks and move the list's storage.
    const Recorder::Ask ask = *recorder.askFor(QStringLiteral("/next"));
    EXPECT_EQ(ask.type, c.type);
    EXPECT_TRUE(ask.mainFrame);

    if (!refuse) {
        // Both conditions are needed: the title can change before the load ends, and the log's
        // last entry is checked right after. The start page is titled "Start", so it cannot
        // satisfy this wait.
        ASSERT_TRUE(waitFor([&] { return view.title() == QStringLiteral("Next") && !view.isLoading(); }));
        EXPECT_EQ(server.requestsTo(QStringLiteral("/next")).size(), 1);
        EXPECT_EQ(recorder.events.last(), QStringLiteral("finish"));
        return;
    }
    ASSERT_TRUE(waitFor([&] { return recorder.failedWith(WebView::Cancelled); })) << recorder.events.join(", ").toStdString();
    EXPECT_EQ(recorder.errors.last().domain, WebView::errorDomain());
    // Nothing starts after the refusal: the cancellation is all that is reported.
    const QStringList after = recorder.events.mid(recorder.events.indexOf(QStringLiteral("ask /next")) + 1);
    // For a refused link the log is ask /start, start, finish, ask /next, fail -999. The ask is at
    // index 3, so mid(4) leaves just the failure.
    EXPECT_EQ(after, QStringList{QStringLiteral("fail -999")});
    EXPECT_FALSE(view.isLoading());
    // A later page loads, and the refused one was never asked of the server.
    ASSERT_TRUE(loadAndWait(QStringLiteral("/sentinel")));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/next")).isEmpty());
    // The refused address is asked for once, so the refusal does not set off another attempt.
    EXPECT_EQ(recorder.events.filter(QStringLiteral("ask /next")).size(), 1);
}

const NavigationCase kNavigations[] = {
    {"Link", "<a id='go' href='/next'>next</a>", "document.getElementById('go').click()",
     WebNavigationType::LinkClicked},
    {"FormSubmit", "<form id='f' action='/next' method='post'><input name='a' value='b'></form>",
     "document.getElementById('f').submit()", WebNavigationType::FormSubmitted},
    {"ServerRedirect", "", "", WebNavigationType::Redirect},
};

// Three navigations times allowed and refused give six tests.
INSTANTIATE_TEST_SUITE_P(Navigations, WebNavigationTest,
                         ::testing::Combine(::testing::ValuesIn(kNavigations), ::testing::Bool()),
                         [](const auto& info) {
                             // Gives names such as LinkRefused and ServerRedirectAllowed. gtest
                             // requires them to be unique and free of spaces and punctuation.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Refused" : "Allowed");
                         });

TEST_F(WebViewTest, StopLoadingReportsCancelled)
{
    server.route(QStringLiteral("/slow"), [](const HttpRequest&) { return HttpResponse{200, "text/html", {}, {}, false}; });
    view.load(at(QStringLiteral("/slow")));
    // Waits until the server has the request and the view is loading, so that the stop interrupts
    // a real load rather than one that has not begun.
    ASSERT_TRUE(waitFor([&] { return !server.requestsTo(QStringLiteral("/slow")).isEmpty() && view.isLoading(); }));
    view.stopLoading();
    ASSERT_TRUE(waitFor([&] { return !recorder.errors.isEmpty(); }));
    EXPECT_EQ(recorder.errors.last().code, WebView::Cancelled);
    EXPECT_FALSE(view.isLoading());
    EXPECT_EQ(recorder.finishes, 0);
}

TEST_F(WebViewTest, ARefusedPortIsALoadFailure)
{
    // Listening on port 0 makes the system pick a free port. Once closed, nothing listens there,
    // so the connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    view.load(QUrl(QStringLiteral("http://127.0.0.1:%1/nothing").arg(port)));
    ASSERT_TRUE(waitFor([&] { return !recorder.errors.isEmpty(); }));
    EXPECT_EQ(recorder.errors.last().code, WebView::CannotConnectToHost);
    EXPECT_FALSE(recorder.errors.last().localizedDescription.isEmpty());
    EXPECT_EQ(recorder.finishes, 0);
}

TEST_F(WebViewTest, AnErrorStatusStillShowsThePage)
{
    server.route(QStringLiteral("/missing"), [](const HttpRequest&) {
        return HttpResponse{404, "text/html", page("Not here"), {}, true};
    });
    // An HTTP error status still counts as a finished load, which is why loadAndWait succeeds and
    // no error is recorded.
    ASSERT_TRUE(loadAndWait(QStringLiteral("/missing")));
    EXPECT_EQ(view.title(), QStringLiteral("Not here"));
    EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST_F(WebViewTest, LoadsHtmlAndRunsScripts)
{
    view.loadHTML(QString::fromUtf8(page("Inline", "<p id='pin'>1234</p>")), at(QStringLiteral("/base/")));
    ASSERT_TRUE(waitFor([&] { return recorder.finishes == 1; }));
    EXPECT_EQ(view.title(), QStringLiteral("Inline"));
    // The script's result comes back later through the callback. An invalid QVariant means it has
    // not arrived yet, which the wait below uses as its signal.
    QVariant pin;
    view.evaluateJavaScript(QStringLiteral("document.getElementById('pin').innerHTML"),
                            [&](const QVariant& v) { pin = v; });
    ASSERT_TRUE(waitFor([&] { return pin.isValid(); }));
    EXPECT_EQ(pin.toString(), QStringLiteral("1234"));
}

// The app watches every key for the motion simulator. While a page has the focus (a login page's
// e-mail or password field) every key goes on to the page: none is taken for the phone. What
// reaches the page's own widget is seen by a watcher the keys pass after the app's filter.
struct KeyWatcher : QObject {
    QWidget* target = nullptr;
    QString text;
    QList<int> keys;
    // Always returns false, so it observes keys without consuming them. The target check keeps out
    // the same key press when it passes through other objects, which would record it twice.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == target && e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            keys << k->key();
            text += k->text();
        }
        return false;
    }
};

TEST_F(WebViewTest, EveryLetterAndArrowTypedIntoAPageGoesToThePage)
{
    sensors::MotionSimulator::resetShared();
    KeyWatcher watcher;
    // Must come before the controller is installed. The later filter runs first, so a key it
    // consumed would never reach the watcher and would be missing from the text below.
    qApp->installEventFilter(&watcher); // application filters run last installed first
    sensors::MotionController::install(&view);
    view.loadHTML(QString::fromUtf8(page("Login", "<input id='mail' type='text' autofocus>")), at(QStringLiteral("/login/")));
    ASSERT_TRUE(waitFor([&] { return recorder.finishes == 1; }));
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view, kHang));
    // The web view hands its focus to an inner widget that receives the keys, so that widget is
    // the one to watch and type into. It is looked up after the page has loaded.
    watcher.target = view.engineView()->focusProxy();
    ASSERT_TRUE(watcher.target);
    watcher.target->setFocus();
    ASSERT_TRUE(waitFor([&] { return watcher.target->hasFocus(); }));
    testsupport::typeEveryLetterAndArrow(watcher.target);
    qApp->removeEventFilter(&watcher);
    EXPECT_EQ(watcher.text, testsupport::everyLetter() + QStringLiteral("vE"));
    // Arrow keys carry no text, so the text comparison cannot show that they arrived. The key
    // codes do.
    for (const int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Q, Qt::Key_E, Qt::Key_V})
        EXPECT_TRUE(watcher.keys.contains(key)) << key;
    // The simulator was reset at the start, so a pose still at zero shows that no key moved it.
    const sensors::Pose pose = sensors::MotionSimulator::shared().pose();
    EXPECT_EQ(pose.heading, 0);
    EXPECT_EQ(pose.elevation, 0);
    EXPECT_EQ(pose.twist, 0);
}

// The delegate may end the page from inside a callback, as a login page does once it has seen
// the address it waits for.
TEST_F(WebViewTest, ADelegateMayDeleteTheViewWhileItIsAsked)
{
    struct Closer : ui::WebViewDelegate {
        // Turns null when the view is destroyed, so the test can see the deletion without touching
        // the dead object.
        QPointer<WebView> view;
        bool asked = false;
        bool webViewShouldStartLoad(WebView* v, const QUrl& url, WebNavigationType, bool) override
        {
            if (url.path() != QStringLiteral("/next"))
                return true;
            asked = true;
            // The view is destroyed while its own call to the delegate is still on the stack, so
            // the view's code must not touch its members once this returns.
            delete v;
            return false;
        }
    } closer;
    server.route(QStringLiteral("/start"), [](const HttpRequest&) {
        return html(page("Start", "<a id='go' href='/next'>next</a>"));
    });
    // On the heap because the delegate deletes it.
    auto* doomed = new WebView(QRectF(0, 0, 320, 480));
    closer.view = doomed;
    recorder.finishes = 0;
    doomed->setDelegate(&recorder);
    doomed->load(at(QStringLiteral("/start")));
    ASSERT_TRUE(waitFor([&] { return recorder.finishes == 1; }));
    // Swapped only after /start has finished, so the click is put to the closer and the recorder
    // hears nothing of it.
    doomed->setDelegate(&closer);
    doomed->evaluateJavaScript(QStringLiteral("document.getElementById('go').click()"));
    ASSERT_TRUE(waitFor([&] { return closer.asked; }));
    EXPECT_TRUE(closer.view.isNull());
    // The fixture's own view still works afterwards.
    ASSERT_TRUE(loadAndWait(QStringLiteral("/sentinel")));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/next")).isEmpty());
}

// Sorted, so comparisons do not depend on the order in which the store lists cookies.
QStringList names(const QList<QNetworkCookie>& cookies)
{
    QStringList out;
    for (const QNetworkCookie& c : cookies)
        out << QString::fromUtf8(c.name());
    out.sort();
    return out;
}

TEST_F(WebViewTest, CookiesOfTheServerAreListedAndDeletedHostByHost)
{
    ui::WebCookieStore* store = ui::WebCookieStore::shared();
    server.route(QStringLiteral("/set"), [](const HttpRequest& r) {
        // The query splits at its first equals sign: "/set?c=alpha=1" gives "alpha=1", sent as
        // "alpha=1; Path=/; Max-Age=3600". With no Domain attribute the cookie belongs to that
        // exact host.
        const QByteArray cookie = r.query.queryItemValue(QStringLiteral("c")).toUtf8();
        return html(page("Set"), {{"Set-Cookie", cookie + "; Path=/; Max-Age=3600"}});
    });
    server.route(QStringLiteral("/echo"), [](const HttpRequest&) { return html(page("Echo")); });
    // Two host names of the one loopback server: cookies belong to hosts, not ports.
    const QUrl numeric = server.baseUrl();
    QUrl named = numeric;
    named.setHost(QStringLiteral("localhost"));
    auto loadAt = [&](QUrl base, const QString& pathAndQuery) {
        const int before = recorder.finishes;
        view.load(base.resolved(QUrl(pathAndQuery)));
        return waitFor([&] { return recorder.finishes > before; });
    };

    ASSERT_TRUE(loadAt(numeric, QStringLiteral("/set?c=alpha=1")));
    ASSERT_TRUE(loadAt(named, QStringLiteral("/set?c=beta=2")));
    // The store may learn of a cookie after the page has finished, so the list is polled rather
    // than read once.
    ASSERT_TRUE(waitFor([&] { return names(store->cookiesForUrl(named)) == QStringList{"beta"}; }));
    ASSERT_TRUE(waitFor([&] { return names(store->cookiesForUrl(numeric)) == QStringList{"alpha"}; }));
    EXPECT_EQ(store->cookiesForUrl(numeric).value(0).value(), QByteArray("1"));

    // The path differs from /set, but the cookie's Path=/ covers it. The result counts the deleted
    // cookies: beta alone.
    EXPECT_EQ(store->deleteCookiesForUrl(named.resolved(QUrl(QStringLiteral("/any/page")))), 1);
    ASSERT_TRUE(waitFor([&] { return store->cookiesForUrl(named).isEmpty(); }));
    EXPECT_EQ(names(store->cookiesForUrl(numeric)), QStringList{"alpha"});

    // What the engine sends agrees with the list.
    server.clear();
    ASSERT_TRUE(loadAt(named, QStringLiteral("/echo")));
    ASSERT_TRUE(loadAt(numeric, QStringLiteral("/echo")));
    const QList<HttpRequest> echoes = server.requestsTo(QStringLiteral("/echo"));
    ASSERT_EQ(echoes.size(), 2);
    // Confirms which host each request went to, so the cookie checks below cannot pass with the
    // two swapped.
    EXPECT_TRUE(echoes[0].header("host").startsWith("localhost:"));
    EXPECT_EQ(echoes[0].header("cookie"), QByteArray());
    EXPECT_EQ(echoes[1].header("cookie"), QByteArray("alpha=1"));

    // The store is shared, so emptying it also keeps these cookies away from other tests in the
    // process.
    store->deleteAllCookies();
    ASSERT_TRUE(waitFor([&] { return store->cookies().isEmpty(); }));
}

TEST(WebCookieStore, MatchesHostsAsABrowserDoes)
{
    // A leading dot extends the match to subdomains, and the dot itself must line up:
    // "badexample.com" ends in "example.com" but not in ".example.com". Case is ignored, and an
    // empty host matches nothing.
    struct Case {
        const char* domain;
        const char* host;
        bool matches;
    } cases[] = {
        {"example.com", "example.com", true},      // host-only
        {"example.com", "www.example.com", false}, // host-only: not for subdomains
        {".example.com", "example.com", true},
        {".example.com", "login.www.example.com", true},
        {".example.com", "badexample.com", false},
        {".example.com", "example.com.evil.net", false},
        {".Example.COM", "WWW.example.com", true},
        {"example.com", "", false},
    };
    for (const Case& c : cases) {
        QNetworkCookie cookie("n", "v");
        cookie.setDomain(QString::fromLatin1(c.domain));
        EXPECT_EQ(ui::WebCookieStore::domainMatches(cookie, QString::fromLatin1(c.host)), c.matches)
            << c.domain << " for " << c.host;
    }
}

} // namespace
