// The plain request against the loopback HTTP server: what goes out on the wire, and exactly one
// completion for every way an answer can go wrong.
#include "LoopbackHttpServer.h"
#include "PLVRequest.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>

namespace {

// Polls the condition and pumps the Qt event loop between checks, because sockets and timers on
// this thread report only while the loop runs. The condition is tested before the deadline, so one
// that already holds returns true without processing any event. The result is false once ms
// milliseconds have passed, and callers wrap it in an assertion so that a hang becomes a test
// failure.
bool waitUntil(const std::function<bool()>& done, int ms = 30000)
{
    // A steady clock keeps the limit right when the system time is changed during a run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents returns early when nothing is pending, so without this pause the loop
        // would spin at full load.
        QThread::msleep(1);
    }
    return true;
}

// Lets the event loop run a little so that a second completion would show.
void drain()
{
    // Fifty rounds sleep at least 2 ms each, so a late second completion has 100 ms or more to
    // arrive. With the 5 ms event limit a round nominally takes up to 7 ms, about 350 ms in all.
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

// Holds what the completion callback saw, copied while it ran. The status starts at -1 so that a
// callback that never ran differs from one that reported 0, the value for no response.
struct Completion {
    int calls = 0;
    bool success = false;
    int status = -1;
    QByteArray data;
    QString result;
};

struct Requests : ::testing::Test {
    fakes::LoopbackHttpServer server;
    QObject owner;
    // A fatal failure here makes gtest skip the test body, so no request is sent to a server that
    // is not listening.
    void SetUp() override { ASSERT_TRUE(server.listen()); }
    // The default timeout is static and outlives the fixture. Resetting it here also covers a test
    // that an ASSERT ended early.
    void TearDown() override { PLVRequest::setDefaultTimeout(0); }

    // Builds a request, starts it, waits for the first completion and then drains, so that c.calls
    // would show a second one. The callback keeps a reference to c, so c has to outlive the
    // returned request. The request is handed back alive for tests that read its headers or error
    // afterwards.
    std::unique_ptr<PLVRequest> run(const QString& path, const QString& params, const QString& method, Completion& c,
                                    const QHash<QByteArray, QByteArray>& headers = {})
    {
        // The final false leaves the start to start() below, which gives the header fields time to
        // be set. Tests that pass true never call start().
        auto r = std::make_unique<PLVRequest>(server.baseUrl().resolved(QUrl(path)), params, &owner,
                                              [&c](PLVRequest* req) {
                                                  ++c.calls;
                                                  c.success = req->success();
                                                  c.status = req->statusCode();
                                                  c.data = req->data();
                                                  c.result = req->getResult();
                                              },
                                              method, false);
        r->setHeaderFields(headers);
        r->start();
        // EXPECT is needed because gtest's ASSERT macros return without a value, which a function
        // returning a pointer cannot do.
        EXPECT_TRUE(waitUntil([&c] { return c.calls > 0; })) << path.toStdString();
        drain();
        return r;
    }
};

} // namespace

TEST_F(Requests, BodyGoesOutAsUtf8WithTheMethod)
{
    server.route("/post", [](const fakes::HttpRequest&) { return fakes::HttpResponse{200, "text/plain", "ok", {}, true}; });
    Completion c;
    // Mixes percent escapes, which must arrive unchanged, with raw characters. The string has 24
    // characters but 27 UTF-8 bytes, since the last two characters take three and two bytes.
    const QString body = QString::fromUtf8("caption=%E5%85%A8&raw=\xE5\x85\xA8\xC3\xA9");
    auto r = run("/post", body, "POST", c, {{"X-Client", "plovik"}});
    // Fatal on purpose: the next line indexes the first request.
    ASSERT_EQ(server.requests().size(), 1);
    const fakes::HttpRequest& got = server.requests()[0];
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.body, body.toUtf8()) << "every UTF-8 byte of the body";
    // The length must count encoded bytes, 27 here; the character count of 24 would cut off the
    // last three bytes.
    EXPECT_EQ(got.header("content-length"), QByteArray::number(body.toUtf8().size()));
    EXPECT_EQ(got.header("x-client"), "plovik");
    EXPECT_EQ(c.calls, 1);
    EXPECT_TRUE(c.success);
    EXPECT_EQ(c.result, "ok");
    EXPECT_TRUE(server.protocolFaults().isEmpty());
}

TEST_F(Requests, PostWithoutABodyIsStillAPost)
{
    server.route("/empty", [](const fakes::HttpRequest&) { return fakes::HttpResponse{201, "text/plain", "", {}, true}; });
    Completion c;
    // A null body must not turn the named method into a GET.
    auto r = run("/empty", QString(), "POST", c);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_TRUE(server.requests()[0].body.isEmpty());
    EXPECT_EQ(c.calls, 1);
    EXPECT_TRUE(c.success) << "201 counts as success";

    Completion g;
    // With an empty method name and no parameters the request goes out as GET.
    auto get = run("/empty", QString(), QString(), g);
    EXPECT_EQ(server.requests().last().method, "GET");
}

TEST_F(Requests, OnlyWholeAnswersWith200Or201Succeed)
{
    struct Case { int status; QByteArray body; bool success; };
    const Case cases[] = {
        {200, R"({"error":"bad"})", true}, // a 2xx with an error body is for the caller to read
        {200, "not json", true},
        {201, "{}", true},
        {204, "", false},
        {302, "moved", false},
        {403, "denied", false},
        {404, "missing", false},
        {500, "oops", false},
        {503, "later", false},
    };
    for (const Case& k : cases) {
        // The handler takes its own copy of the case, and setting the route again replaces the
        // answer of the previous round. The Location header goes out with every status, so the 302
        // row also shows that a redirect is reported as it came and not followed.
        server.route("/s", [k](const fakes::HttpRequest&) {
            return fakes::HttpResponse{k.status, "text/plain", k.body, {{"Location", "/elsewhere"}}, true};
        });
        Completion c;
        auto r = run("/s", QString(), QString(), c);
        EXPECT_EQ(c.calls, 1) << k.status;
        EXPECT_EQ(c.status, k.status);
        EXPECT_EQ(c.success, k.success) << k.status;
        // HTTP allows no content in a 204 answer, so there is no body to compare.
        if (k.status != 204) {
            EXPECT_EQ(c.data, k.body) << k.status;
        }
        EXPECT_EQ(r->headers().value("Content-Type"), "text/plain");
    }
}

TEST_F(Requests, AnUnansweredRequestTimesOutOnce)
{
    // Set before the request is built, in seconds. At 0.3 the request gives up long before the 30
    // second limit of waitUntil.
    PLVRequest::setDefaultTimeout(0.3);
    server.route("/stall", [](const fakes::HttpRequest&) { fakes::HttpResponse r; r.answer = false; return r; });
    Completion c;
    auto r = run("/stall", QString(), QString(), c);
    EXPECT_EQ(c.calls, 1);
    EXPECT_FALSE(c.success);
    EXPECT_EQ(c.status, 0) << "no response arrived";
    EXPECT_FALSE(r->connectionError().isEmpty());
    // A request that is never started still shows the default that was set above.
    EXPECT_DOUBLE_EQ(PLVRequest(QUrl(), QString(), nullptr, {}, QString(), false).timeout(), 0.3);
    PLVRequest::setDefaultTimeout(0);
    // Zero is not kept as a limit: it brings back the built-in default of 90 seconds.
    EXPECT_DOUBLE_EQ(PLVRequest::defaultTimeout(), 90.0);
}

TEST_F(Requests, ARefusedConnectionCompletesOnceWithoutResponse)
{
    // Listening without a port number lets the system pick a free one. Once the probe is closed
    // nothing listens there, so connecting to that port is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    Completion c;
    PLVRequest r(QUrl(QString("http://127.0.0.1:%1/x").arg(port)), QString(), &owner,
                 [&c](PLVRequest* req) { ++c.calls; c.success = req->success(); c.status = req->statusCode(); },
                 QString(), true);
    ASSERT_TRUE(waitUntil([&c] { return c.calls > 0; }));
    drain();
    EXPECT_EQ(c.calls, 1);
    EXPECT_FALSE(c.success);
    EXPECT_EQ(c.status, 0);
    EXPECT_FALSE(r.hasResponse());
}

TEST_F(Requests, AConnectionThatBreaksAfterA200IsAFailure)
{
    // Both success codes are tried, because here the status alone would count as success and only
    // the broken transfer makes the request fail.
    for (const QByteArray& status : {QByteArray("200 OK"), QByteArray("201 Created")}) {
        QTcpServer raw;
        ASSERT_TRUE(raw.listen(QHostAddress::LocalHost));
        // The status is captured by value, since the slots run later from the event loop.
        QObject::connect(&raw, &QTcpServer::newConnection, &raw, [&raw, status] {
            QTcpSocket* s = raw.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, status] {
                s->readAll();
                // Announces 100 bytes but sends the 7 of "partial", so the client can tell that
                // the body is incomplete.
                s->write("HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\npartial");
                s->flush();
                // Qt writes out pending data before it closes the socket, so the headers and the 7
                // bytes still go out ahead of the break.
                s->disconnectFromHost();
            });
        });
        Completion c;
        PLVRequest r(QUrl(QString("http://127.0.0.1:%1/broken").arg(raw.serverPort())), QString(), &owner,
                     [&c](PLVRequest* req) {
                         ++c.calls;
                         c.success = req->success();
                         c.status = req->statusCode();
                         c.data = req->data();
                     },
                     QString(), true);
        ASSERT_TRUE(waitUntil([&c] { return c.calls > 0; }));
        drain();
        EXPECT_EQ(c.calls, 1);
        EXPECT_FALSE(c.success) << status.constData();
        // The first three characters hold the code: "201 Created" gives 201.
        EXPECT_EQ(c.status, status.left(3).toInt());
        EXPECT_EQ(c.data, "partial") << "what arrived stays readable";
    }
}

TEST_F(Requests, CancelledOrOrphanedRequestsReportNothing)
{
    server.route("/slow", [](const fakes::HttpRequest&) { fakes::HttpResponse r; r.answer = false; return r; });
    server.route("/ok", [](const fakes::HttpRequest&) { return fakes::HttpResponse{200, "text/plain", "ok", {}, true}; });
    int calls = 0;
    PLVRequest cancelled(server.baseUrl().resolved(QUrl("/slow")), QString(), &owner, [&](PLVRequest*) { ++calls; },
                         QString(), true);
    // Waits until the server has the request, so that cancel() meets one that is under way and not
    // one still connecting.
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("/slow").size() == 1; }));
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isRunning());

    auto gone = std::make_unique<QObject>();
    PLVRequest orphan(server.baseUrl().resolved(QUrl("/ok")), QString(), gone.get(), [&](PLVRequest*) { ++calls; },
                      QString(), true);
    // No events are processed between building the request and deleting its owner, so the answer
    // finds the owner already gone.
    gone.reset();
    // The orphaned request must still come to its end by itself; only its callback stays silent.
    ASSERT_TRUE(waitUntil([&] { return !orphan.isRunning(); }));
    drain();
    EXPECT_EQ(calls, 0);
}

TEST_F(Requests, UndecodableBodyGivesNoResult)
{
    // The bytes FF and FE never occur in UTF-8, so this body cannot be decoded as text.
    server.route("/bin", [](const fakes::HttpRequest&) { return fakes::HttpResponse{200, "application/octet-stream", "\xff\xfe\xfd", {}, true}; });
    Completion c;
    auto r = run("/bin", QString(), QString(), c);
    // Tests for null, not merely empty. The raw bytes compared next prove that the callback ran
    // and filled the record.
    EXPECT_TRUE(c.result.isNull());
    EXPECT_EQ(c.data, "\xff\xfe\xfd");
}

TEST(RequestsOverTls, EachAnswerOfTheTestAuthoritysServerCompletesOnce)
{
    fakes::LoopbackHttpServer server;
    ASSERT_TRUE(server.listenTls());
    testsupport::trustTestCa(true);
    // Bounds the two rows whose answers stall; each of them takes about a second.
    PLVRequest::setDefaultTimeout(1.0);
    struct Case { const char* name; fakes::HttpResponse answer; bool success; int status; };
    // Success needs a good status and a complete body. The cut and the stalled rows therefore
    // expect status 200 together with failure, while a server that never answers leaves status 0.
    const Case cases[] = {
        {"whole", fakes::scripted::json(200, R"({"ok":1})"), true, 200},
        {"chunked", fakes::scripted::chunked(201, "created"), true, 201},
        {"error body", fakes::scripted::errorBody(), true, 200},
        {"client error", fakes::scripted::clientError(403), false, 403},
        {"server error", fakes::scripted::serverError(502), false, 502},
        {"cut mid-body", fakes::scripted::cutMidBody(200), false, 200},
        {"stall after headers", fakes::scripted::stallAfterHeaders(200), false, 200},
        {"never answers", fakes::scripted::neverAnswer(), false, 0},
    };
    QObject owner;
    for (const Case& c : cases) {
        // The reference stays valid because the table outlives the loop, and the route is replaced
        // before the next row is used.
        server.route("/t", [&c](const fakes::HttpRequest&) { return c.answer; });
        int calls = 0;
        bool success = false;
        int status = -1;
        PLVRequest r(server.baseUrl().resolved(QUrl("/t")), "a=1", &owner,
                     [&](PLVRequest* req) { ++calls; success = req->success(); status = req->statusCode(); },
                     "POST", true);
        ASSERT_TRUE(waitUntil([&] { return calls > 0; })) << c.name;
        drain();
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_EQ(success, c.success) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
    }
    // These tests have no fixture to reset the static default, so it is done by hand.
    PLVRequest::setDefaultTimeout(0);
}

TEST(RequestsOverTls, AServerOutsideTheTrustedAuthoritiesIsRefused)
{
    fakes::LoopbackHttpServer server;
    ASSERT_TRUE(server.listenTls());
    testsupport::trustTestCa(false);
    server.route("/t", [](const fakes::HttpRequest&) { return fakes::scripted::json(200, "{}"); });
    int calls = 0;
    // Starts as true so that the false expected below can only come from the callback.
    bool success = true;
    QObject owner;
    PLVRequest r(server.baseUrl().resolved(QUrl("/t")), QString(), &owner,
                 [&](PLVRequest* req) { ++calls; success = req->success(); }, QString(), true);
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    drain();
    // Trust is switched back on before the results are checked, because the setting outlasts this
    // test.
    testsupport::trustTestCa(true);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(success);
    EXPECT_FALSE(r.hasResponse());
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing is sent to an unverified server";
}

TEST(RequestsOverTls, ARefusedPortCompletesOnce)
{
    int calls = 0;
    QObject owner;
    PLVRequest r(fakes::refusedUrl(), QString(), &owner, [&](PLVRequest*) { ++calls; }, QString(), true);
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    // Gives a second report the chance to arrive; the count alone is checked here.
    drain();
    EXPECT_EQ(calls, 1);
}
