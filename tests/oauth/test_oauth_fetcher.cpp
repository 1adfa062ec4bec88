// The fetcher against the loopback HTTP server: one callback per fetch on the main thread, the
// ticket's status and success flag, connection errors, cancel, receivers that go away, time-outs.
#include "LoopbackHttpServer.h"
#include "TestSupport.h"
#include "clients/oauth/OAuthFetcher.h"
#include "foundation/Clock.h"
#include "foundation/MainThread.h"

#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using fakes::HttpRequest;
using fakes::HttpResponse;
using fakes::LoopbackHttpServer;
using oauth::Fetcher;
using oauth::Request;
using oauth::Ticket;

namespace {

// Milliseconds. qWaitFor returns as soon as its condition holds, so a passing test does not wait
// this long.
constexpr int kHang = 30000; // bounds a hang only

// What one fetch reported.
struct Outcome {
    // Counters rather than flags, so a second callback for the same fetch shows up.
    int finished = 0;
    int failed = 0;
    // Each callback ands its own result in, so one call on another thread leaves it false for
    // good. It stays true when nothing was called, so it has to be read together with calls().
    bool onMainThread = true;
    Ticket ticket;
    QByteArray body;
    fnd::Error error;
    int calls() const { return finished + failed; }
};

// The callbacks hold the outcome by shared pointer, so one that comes late, even after the test
// has let go of it, still writes to live memory. The receiver is passed on because its lifetime
// bounds the fetch.
Fetcher::FetchId start(Fetcher& fetcher, const Request& req, QObject* receiver, const std::shared_ptr<Outcome>& out)
{
    return fetcher.fetch(
        req, receiver,
        [out](const Ticket& t, const QByteArray& body) {
            ++out->finished;
            out->onMainThread = out->onMainThread && fnd::isMainThread();
            out->ticket = t;
            out->body = body;
        },
        [out](const Ticket& t, const fnd::Error& e) {
            ++out->failed;
            out->onMainThread = out->onMainThread && fnd::isMainThread();
            out->ticket = t;
            out->error = e;
        });
}

Request signedGet(const QUrl& url)
{
    return Request(url, oauth::Consumer{QStringLiteral("ck"), QStringLiteral("cs")},
                   oauth::Token{QStringLiteral("tk"), QStringLiteral("ts"), {}});
}

class FetcherTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }
    QUrl at(const QString& path) const { return QUrl(server.baseUrl().toString() + path); }
    // The server records the request but sends nothing back, which keeps a fetch open until the
    // test ends it. Tests watch requests() to know that it arrived.
    void routeUnanswered(const QString& path)
    {
        server.route(path, [](const HttpRequest&) {
            HttpResponse r;
            r.answer = false;
            return r;
        });
    }

    LoopbackHttpServer server;
    Fetcher fetcher;
    QObject receiver;
};

} // namespace

TEST_F(FetcherTest, AnswersComeOnceOnTheMainThreadWithStatusAndBody)
{
    // 399 and 400 sit on either side of the line between success and failure.
    const struct {
        int status;
        bool succeeded;
    } cases[] = {{200, true}, {201, true}, {399, true}, {400, false}, {401, false}, {404, false}, {503, false}};
    for (const auto& c : cases) {
        // The same path is routed anew in each round, replacing the last answer. The reference to
        // c is good for the round, which waits for its answer before moving on.
        server.route(QStringLiteral("/s"), [&c](const HttpRequest&) {
            return HttpResponse{c.status, "text/plain", "answer " + QByteArray::number(c.status), {}};
        });
        auto out = std::make_shared<Outcome>();
        start(fetcher, signedGet(at(QStringLiteral("/s"))), &receiver, out);
        EXPECT_EQ(out->calls(), 0) << "never from inside fetch()";
        ASSERT_TRUE(QTest::qWaitFor([&] { return out->calls() > 0; }, kHang)) << c.status;
        // A 404 or 503 still arrives through the finished callback, since the server did answer;
        // what marks it as bad is the ticket's succeeded flag.
        EXPECT_EQ(out->finished, 1) << c.status;
        EXPECT_EQ(out->ticket.status, c.status);
        EXPECT_EQ(out->ticket.succeeded, c.succeeded) << c.status;
        EXPECT_EQ(out->body, "answer " + QByteArray::number(c.status));
        EXPECT_TRUE(out->onMainThread);
        EXPECT_EQ(fetcher.runningCount(), 0);
    }
    const auto reqs = server.requestsTo(QStringLiteral("/s"));
    ASSERT_EQ(reqs.size(), 7);
    // The prefix stops before the signature, timestamp and nonce, which differ from run to run.
    EXPECT_TRUE(reqs[0].header("Authorization").startsWith("OAuth realm=\"\", oauth_consumer_key=\"ck\", oauth_token=\"tk\""))
        << "the fetcher signs the request when it starts it";
    EXPECT_TRUE(server.protocolFaults().isEmpty());
}

TEST_F(FetcherTest, PostSendsTheSignedFormBody)
{
    server.route(QStringLiteral("/post"), [](const HttpRequest&) { return HttpResponse{200, "text/plain", "ok", {}}; });
    Request req(at(QStringLiteral("/post")), oauth::Consumer{QStringLiteral("ck"), QStringLiteral("cs")});
    req.setMethod("POST");
    // "ü" is C3 BC in UTF-8 and becomes %C3%BC, a blank becomes %20 rather than "+", and "&"
    // becomes %26 so that it cannot split the body into another field.
    req.setParameters({{QStringLiteral("status"), QStringLiteral("Grüße & more")}});
    req.setPlacement(Request::Placement::FormBody);
    req.setHeader("X-Extra", "1");
    auto out = std::make_shared<Outcome>();
    start(fetcher, req, &receiver, out);
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->calls() > 0; }, kHang));
    const auto reqs = server.requestsTo(QStringLiteral("/post"));
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(reqs[0].header("X-Extra"), "1");
    EXPECT_TRUE(reqs[0].body.startsWith("status=Gr%C3%BC%C3%9Fe%20%26%20more&oauth_consumer_key=ck&oauth_signature_method="))
        << reqs[0].body.constData();
    EXPECT_TRUE(reqs[0].header("Authorization").isEmpty());
}

TEST_F(FetcherTest, ConnectionFailureIsAnErrorWithoutStatus)
{
    auto out = std::make_shared<Outcome>();
    start(fetcher, signedGet(QUrl(fakes::refusedUrl().toString() + QStringLiteral("/x"))), &receiver, out);
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->calls() > 0; }, kHang));
    EXPECT_EQ(out->failed, 1);
    // Status 0 means that no HTTP answer came, so the reason has to be read from the error.
    EXPECT_EQ(out->ticket.status, 0);
    EXPECT_FALSE(out->ticket.succeeded);
    EXPECT_EQ(out->error.domain, QString::fromLatin1(Fetcher::kErrorDomain));
    EXPECT_EQ(out->error.code, Fetcher::CannotConnect);
    EXPECT_FALSE(out->error.localizedDescription.isEmpty());
    EXPECT_TRUE(out->onMainThread);
}

TEST_F(FetcherTest, AnswerCutOffInTheBodyIsAFailureNotASuccess)
{
    // The head already says 200 when the body breaks off, so success cannot be decided from the
    // status alone.
    server.route(QStringLiteral("/cut"), [](const HttpRequest&) { return fakes::scripted::cutMidBody(200); });
    auto out = std::make_shared<Outcome>();
    start(fetcher, signedGet(at(QStringLiteral("/cut"))), &receiver, out);
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->calls() > 0; }, kHang));
    // The wait goes on a little after the first callback so that a second one would be counted.
    QTest::qWait(20);
    EXPECT_EQ(out->calls(), 1);
    EXPECT_EQ(out->failed, 1) << "a partial body is never handed over as an answer";
    EXPECT_FALSE(out->ticket.succeeded);
    EXPECT_EQ(out->error.code, Fetcher::ConnectionLost) << out->error.localizedDescription.toStdString();
}

// Over TLS with the tests' own authority: trusted, the answer comes; not trusted, the handshake
// fails, nothing reaches the server, and the failure is one connection error.
TEST(FetcherTls, CertificatesAreVerified)
{
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "trusted" : "not trusted");
        // The trust setting outlives the round, so it is set before each fetch and cleared after
        // the loop for the tests that follow. Server and fetcher are new in each round, so no
        // connection from the trusted one can be reused without a fresh handshake.
        testsupport::trustTestCa(trusted);
        LoopbackHttpServer secure;
        ASSERT_TRUE(secure.listenTls());
        secure.route(QStringLiteral("/s"), [](const HttpRequest&) { return HttpResponse{200, "text/plain", "secret", {}}; });
        Fetcher fetcher;
        QObject receiver;
        auto out = std::make_shared<Outcome>();
        start(fetcher, signedGet(QUrl(secure.baseUrl().toString() + QStringLiteral("/s"))), &receiver, out);
        ASSERT_TRUE(QTest::qWaitFor([&] { return out->calls() > 0; }, kHang));
        QTest::qWait(20);
        EXPECT_EQ(out->calls(), 1);
        if (trusted) {
            EXPECT_EQ(out->finished, 1) << out->error.localizedDescription.toStdString();
            EXPECT_EQ(out->body, "secret");
            EXPECT_EQ(secure.requestsTo(QStringLiteral("/s")).size(), 1);
        } else {
            EXPECT_EQ(out->failed, 1);
            EXPECT_EQ(out->error.code, Fetcher::SecureConnectionFailed) << out->error.localizedDescription.toStdString();
            EXPECT_TRUE(secure.requests().isEmpty());
        }
    }
    testsupport::trustTestCa(false);
}

TEST(FetcherTls, RedirectFromHttpsToHttpIsNotFollowed)
{
    testsupport::trustTestCa(true);
    LoopbackHttpServer plain;
    ASSERT_TRUE(plain.listen());
    // The target would answer 200 if asked, so following the redirect would show both as a success
    // and as an entry in plain.requests().
    plain.route(QStringLiteral("/open"), [](const HttpRequest&) { return HttpResponse{200, "text/plain", "open", {}}; });
    LoopbackHttpServer secure;
    ASSERT_TRUE(secure.listenTls());
    const QByteArray to = plain.baseUrl().toString().toLatin1() + "/open";
    secure.route(QStringLiteral("/moved"), [to](const HttpRequest&) {
        return HttpResponse{302, "text/plain", "moved", {{"Location", to}}};
    });
    Fetcher fetcher;
    QObject receiver;
    auto out = std::make_shared<Outcome>();
    start(fetcher, signedGet(QUrl(secure.baseUrl().toString() + QStringLiteral("/moved"))), &receiver, out);
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->calls() > 0; }, kHang));
    testsupport::trustTestCa(false);
    EXPECT_EQ(out->calls(), 1);
    EXPECT_FALSE(out->ticket.succeeded);
    EXPECT_TRUE(plain.requests().isEmpty()) << "the signed request never went out in the clear";
}

TEST_F(FetcherTest, RequestThatCannotBeMadeFailsWithoutError)
{
    for (const char* url : {"", "ftp://127.0.0.1/x", "http:///nohost"}) {
        auto out = std::make_shared<Outcome>();
        start(fetcher, Request(QUrl(QString::fromLatin1(url))), &receiver, out);
        EXPECT_EQ(out->calls(), 0) << url;
        ASSERT_TRUE(QTest::qWaitFor([&] { return out->calls() > 0; }, kHang)) << url;
        EXPECT_EQ(out->failed, 1) << url;
        // A null error separates a request that could not be made from a connection that failed,
        // which carries a domain and a code.
        EXPECT_TRUE(out->error.isNull()) << url;
    }
}

TEST_F(FetcherTest, CancelledFetchCallsNothing)
{
    routeUnanswered(QStringLiteral("/hang"));
    auto out = std::make_shared<Outcome>();
    const auto id = start(fetcher, signedGet(at(QStringLiteral("/hang"))), &receiver, out);
    EXPECT_TRUE(fetcher.isRunning(id));
    // Waiting until the server has the request makes sure that a fetch under way is cancelled, not
    // one that has yet to be sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, kHang));
    fetcher.cancel(id);
    EXPECT_FALSE(fetcher.isRunning(id));
    // A later fetch on the same server completes, and the cancelled one still says nothing.
    server.route(QStringLiteral("/ok"), [](const HttpRequest&) { return HttpResponse{200, "text/plain", "ok", {}}; });
    auto later = std::make_shared<Outcome>();
    // Completing this fetch proves that the event loop ran and delivered answers meanwhile, so the
    // silence of the cancelled one means something.
    start(fetcher, signedGet(at(QStringLiteral("/ok"))), &receiver, later);
    ASSERT_TRUE(QTest::qWaitFor([&] { return later->calls() > 0; }, kHang));
    QTest::qWait(50);
    EXPECT_EQ(out->calls(), 0);
}

TEST_F(FetcherTest, ReceiverThatGoesAwayIsNeverCalled)
{
    server.route(QStringLiteral("/slow"), [](const HttpRequest&) { return HttpResponse{200, "text/plain", "late", {}}; });
    auto out = std::make_shared<Outcome>();
    // Held by pointer so that the receiver can be destroyed at a chosen moment. No events are
    // processed between start() and reset(), so the answer cannot have been delivered before the
    // receiver went.
    auto owner = std::make_unique<QObject>();
    const auto id = start(fetcher, signedGet(at(QStringLiteral("/slow"))), owner.get(), out);
    owner.reset();
    EXPECT_FALSE(fetcher.isRunning(id));
    auto later = std::make_shared<Outcome>();
    start(fetcher, signedGet(at(QStringLiteral("/slow"))), &receiver, later);
    ASSERT_TRUE(QTest::qWaitFor([&] { return later->calls() > 0; }, kHang));
    QTest::qWait(50);
    EXPECT_EQ(out->calls(), 0);
}

TEST_F(FetcherTest, FetchWithoutReceiverIsSentAndNotReported)
{
    int answered = 0;
    server.route(QStringLiteral("/follow"), [&](const HttpRequest&) {
        ++answered;
        return HttpResponse{200, "application/json", "{}", {}};
    });
    Request req = signedGet(at(QStringLiteral("/follow")));
    req.setMethod("POST");
    req.setParameters({{QStringLiteral("name"), QStringLiteral("someone")}});
    fetcher.fetch(req);
    // The handler counts the request before the answer has travelled back, so the count alone
    // could hold while the fetch is still open; runningCount() shows its end, as there is no
    // callback to wait for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered == 1 && fetcher.runningCount() == 0; }, kHang));
    const HttpRequest sent = server.requestsTo(QStringLiteral("/follow")).value(0);
    EXPECT_EQ(sent.body, "name=someone");
    EXPECT_TRUE(sent.header("Authorization").startsWith("OAuth "));
}

TEST_F(FetcherTest, TimeOutEndsTheFetchOnceWithATimeOutError)
{
    routeUnanswered(QStringLiteral("/hang"));
    // Under the manual clock time moves by advance(), so 90 seconds pass without waiting. It is
    // switched on before the fetch starts so that the deadline is set on that clock.
    fnd::Clock::setManual(true);
    Request req = signedGet(at(QStringLiteral("/hang")));
    req.setTimeout(90);
    auto out = std::make_shared<Outcome>();
    start(fetcher, req, &receiver, out);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, kHang));
    fnd::Clock::advance(89.5);
    QTest::qWait(20);
    EXPECT_EQ(out->calls(), 0) << "not before its time";
    // 89.5 + 1.0 = 90.5 seconds, just past the limit of 90.
    fnd::Clock::advance(1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->calls() > 0; }, kHang));
    // Far enough for a second period of 90 seconds to run out, so a time-out that fired twice
    // would show.
    fnd::Clock::advance(100);
    QTest::qWait(20);
    // The clock setting is shared by the whole process, so it goes back before the checks.
    fnd::Clock::setManual(false);
    EXPECT_EQ(out->calls(), 1);
    EXPECT_EQ(out->failed, 1);
    EXPECT_EQ(out->error.code, Fetcher::TimedOut);
    EXPECT_EQ(out->ticket.status, 0);
    EXPECT_EQ(fetcher.runningCount(), 0);
}

TEST_F(FetcherTest, FetcherGoingAwayCallsNothing)
{
    routeUnanswered(QStringLiteral("/hang"));
    auto out = std::make_shared<Outcome>();
    {
        // The inner scope destroys the fetcher with its request still open, while the receiver and
        // the outcome live on; a callback made from its destructor or after it would be counted.
        Fetcher shortLived;
        start(shortLived, signedGet(at(QStringLiteral("/hang"))), &receiver, out);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, kHang));
    }
    QTest::qWait(50);
    EXPECT_EQ(out->calls(), 0);
}
