// The loopback server as a QNetworkAccessManager client sees it: HTTPS that is trusted only through
// the tests' own authority, and each scripted failure arriving as the failure it is, over plain
// HTTP and over TLS.
#include "LoopbackHttpServer.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QTimer>
#include <gtest/gtest.h>

using fakes::HttpRequest;
using fakes::HttpResponse;
using fakes::LoopbackHttpServer;
namespace scripted = fakes::scripted;

namespace {

// A copy of what the reply showed, as fetch() deletes the reply before it returns.
struct Result {
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0; // 0: no status line came
    QByteArray body;
    QList<QSslError> sslErrors;
};

// One request, waited for (the wait only bounds a hang). transferTimeoutMs is the client's own
// time-out; 0 leaves Qt's default (none).
Result fetch(QNetworkAccessManager& nam, const QUrl& url, int transferTimeoutMs = 0,
             const QByteArray& verb = "GET", const QByteArray& body = {})
{
    QNetworkRequest request(url);
    if (transferTimeoutMs > 0)
        request.setTransferTimeout(transferTimeoutMs);
    QNetworkReply* reply = nam.sendCustomRequest(request, verb, body);
    Result r;
    // The errors are only noted. Nothing calls ignoreSslErrors(), so Qt goes on to fail the
    // handshake.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [&r](const QList<QSslError>& errors) { r.sslErrors += errors; });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context, so a timer still pending when fetch() returns dies with the
    // loop.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    // A reply that is already finished will not signal again, and exec() would then sit out the
    // full 30 seconds.
    if (!reply->isFinished())
        loop.exec();
    // All of this is read before abort(), which would make a request that hung look like
    // OperationCanceledError. If the wait ran out, finished stays false and the callers'
    // ASSERT_TRUE stops the test.
    r.finished = reply->isFinished();
    r.error = reply->error();
    // Without a status line the attribute is an invalid QVariant, which converts to 0.
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    reply->abort();
    delete reply;
    return r;
}

// An array or an empty body gives false, not just broken JSON.
bool isJsonObject(const QByteArray& body)
{
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(body, &e);
    return e.error == QJsonParseError::NoError && d.isObject();
}

} // namespace

TEST(LoopbackHttps, TrustedThroughTheTestAuthorityOnly)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listenTls()) << server.protocolFaults().join("; ").toStdString();
    EXPECT_EQ(server.baseUrl().scheme(), "https");
    // Sends the method back, so the body shows that the verb given to fetch() reached the server.
    server.route("/hello", [](const HttpRequest& r) { return scripted::json(200, R"({"you":")" + r.method + R"("})"); });

    {
        SCOPED_TRACE("without the test authority the certificate is refused");
        // Set before the manager exists, and the manager goes away with this block, so no
        // connection or TLS state from the refused attempt is carried into the trusted part.
        testsupport::trustTestCa(false);
        QNetworkAccessManager nam;
        const Result r = fetch(nam, server.baseUrl().resolved(QUrl("/hello")));
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.error, QNetworkReply::SslHandshakeFailedError);
        EXPECT_EQ(r.status, 0);
        ASSERT_FALSE(r.sslErrors.isEmpty());
        // Both codes mean that the chain does not end at a known authority; which one is reported
        // first is left open.
        EXPECT_TRUE(r.sslErrors.first().error() == QSslError::UnableToGetLocalIssuerCertificate
                    || r.sslErrors.first().error() == QSslError::CertificateUntrusted)
            << r.sslErrors.first().errorString().toStdString();
        EXPECT_TRUE(server.requests().isEmpty()) << "nothing is sent over an unverified connection";
    }
    testsupport::trustTestCa();
    // The certificate has to hold for the address and for the name. Only the host is changed, so
    // the port of the running server stays in the URL.
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        SCOPED_TRACE(host.toStdString());
        QNetworkAccessManager nam;
        QUrl url = server.baseUrl().resolved(QUrl("/hello"));
        url.setHost(host);
        const Result r = fetch(nam, url, 0, "POST", "a=1");
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.error, QNetworkReply::NoError);
        EXPECT_TRUE(r.sslErrors.isEmpty());
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, R"({"you":"POST"})");
    }
    // One request for each host; the refused attempt adds none, as its handshake failed before any
    // HTTP was sent.
    ASSERT_EQ(server.requestsTo("/hello").size(), 2);
    EXPECT_EQ(server.requestsTo("/hello").last().body, "a=1");
    EXPECT_TRUE(server.protocolFaults().isEmpty());
}

namespace {

// What a client must see for each scripted answer.
struct Scripted {
    const char* what;
    HttpResponse response;
    // Error and status are checked apart, since a request can fail after its status has arrived:
    // the cut body has status 200 and RemoteHostClosedError.
    QNetworkReply::NetworkError error;
    int status;                                  // 0: no status reaches the client
    std::function<bool(const QByteArray&)> body; // the body the client got, when it matters
    // 0 has the same meaning as in fetch(): no time-out is set.
    int clientTimeoutMs = 0;
};

// The client's own time-out in the stall cases. Qt counts it from the request's start, TLS handshake
// included, so it is long enough for a handshake on a loaded machine under the sanitizers.
constexpr int kClientTimeoutMs = 3000;

// The lambdas capture the two texts by value because they run after this function has returned. A
// nullptr in the body column makes an empty std::function, and the test then skips that check.
std::vector<Scripted> scriptedCases()
{
    const QByteArray longJson = R"({"id":"4711","name":"a user with a name long enough for three chunks"})";
    const QByteArray partial = R"({"id":"12345","name":"partial"})";
    // Qt judges by the status alone, so an error text under 200 or 201 arrives as NoError and only
    // the body shows it. In the cut case just the length is compared, as how much gets through
    // before the cut is not fixed. The two stalls differ in status: 0 if nothing came, 200 if the
    // headers did.
    return {
        {"2xx with an error body", scripted::errorBody(200, R"({"error":"token expired"})"), QNetworkReply::NoError, 200,
         [](const QByteArray& b) { return b == R"({"error":"token expired"})"; }},
        {"201 with an error body", scripted::errorBody(201), QNetworkReply::NoError, 201, isJsonObject},
        {"400", scripted::clientError(400), QNetworkReply::ProtocolInvalidOperationError, 400, isJsonObject},
        {"401", scripted::clientError(401), QNetworkReply::AuthenticationRequiredError, 401, nullptr},
        {"403", scripted::clientError(403), QNetworkReply::ContentAccessDenied, 403, isJsonObject},
        {"404", scripted::clientError(404), QNetworkReply::ContentNotFoundError, 404, isJsonObject},
        {"500", scripted::serverError(500), QNetworkReply::InternalServerError, 500,
         [](const QByteArray& b) { return b == "internal error"; }},
        {"503", scripted::serverError(503), QNetworkReply::ServiceUnavailableError, 503, nullptr},
        {"non-JSON", scripted::nonJson(), QNetworkReply::NoError, 200,
         [](const QByteArray& b) { return !b.isEmpty() && !isJsonObject(b); }},
        {"empty object", scripted::emptyObject(), QNetworkReply::NoError, 200,
         [](const QByteArray& b) { return b == "{}"; }},
        {"chunked body arrives whole", scripted::chunked(200, longJson), QNetworkReply::NoError, 200,
         [longJson](const QByteArray& b) { return b == longJson; }},
        {"connection cut mid-body", scripted::cutMidBody(200, partial), QNetworkReply::RemoteHostClosedError, 200,
         [partial](const QByteArray& b) { return b.size() < partial.size(); }},
        {"never answered, past the client's time-out", scripted::neverAnswer(), QNetworkReply::OperationCanceledError, 0,
         [](const QByteArray& b) { return b.isEmpty(); }, kClientTimeoutMs},
        {"headers, then a stall past the client's time-out", scripted::stallAfterHeaders(200),
         QNetworkReply::OperationCanceledError, 200, [](const QByteArray& b) { return b.isEmpty(); }, kClientTimeoutMs},
    };
}

class ScriptedFailures : public ::testing::TestWithParam<bool> {}; // true: over TLS

} // namespace

TEST_P(ScriptedFailures, EachIsSeenAsWhatItIs)
{
    testsupport::trustTestCa();
    LoopbackHttpServer server;
    ASSERT_TRUE(GetParam() ? server.listenTls() : server.listen());
    // The vector made here lives until the loop ends, so c stays valid during each pass.
    for (const Scripted& c : scriptedCases()) {
        SCOPED_TRACE(c.what);
        // The same path gets a new handler for each case. It refers to c, and fetch() is done with
        // the request before the pass ends.
        server.route("/script", [&c](const HttpRequest&) { return c.response; });
        // A new manager for each case, so none starts on a connection that the case before it cut
        // or left stalled.
        QNetworkAccessManager nam;
        const Result r = fetch(nam, server.baseUrl().resolved(QUrl("/script")), c.clientTimeoutMs);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.status, c.status);
        if (c.body) {
            EXPECT_TRUE(c.body(r.body)) << r.body.toStdString();
        }
        EXPECT_TRUE(r.sslErrors.isEmpty());
    }
    // One request for each of the 14 cases, the unanswered one included; a client that quietly
    // tried again after a cut would raise the number.
    EXPECT_EQ(server.requestsTo("/script").size(), qsizetype(scriptedCases().size()));
    EXPECT_TRUE(server.protocolFaults().isEmpty());
}

// The generator gives readable endings: the runs are called EachIsSeenAsWhatItIs/Http and
// EachIsSeenAsWhatItIs/Https.
INSTANTIATE_TEST_SUITE_P(, ScriptedFailures, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

TEST(ConnectionFailures, ARefusedPortIsRefused)
{
    QNetworkAccessManager nam;
    const QUrl url = fakes::refusedUrl();
    // Port 0 cannot be connected to, so a failure there would say nothing about a refused
    // connection.
    ASSERT_NE(url.port(), 0);
    const Result r = fetch(nam, url.resolved(QUrl("/anything")));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.error, QNetworkReply::ConnectionRefusedError);
    // No connection means no status line, which separates this from a server that answers with an
    // error.
    EXPECT_EQ(r.status, 0);
}

TEST(ConnectionFailures, TheConnectionServesTheNextRequestAfterAnError)
{
    // Error answers keep the connection; the client's next request on it gets its own answer.
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    server.route("/bad", [](const HttpRequest&) { return scripted::serverError(500); });
    server.route("/good", [](const HttpRequest&) { return scripted::emptyObject(); });
    // Both requests share this manager, unlike in the tests above, since a kept connection can
    // only be used again by the manager that opened it.
    QNetworkAccessManager nam;
    EXPECT_EQ(fetch(nam, server.baseUrl().resolved(QUrl("/bad"))).status, 500);
    // A leftover of the first answer on the connection would show here as a wrong body or a
    // protocol error.
    const Result r = fetch(nam, server.baseUrl().resolved(QUrl("/good")));
    EXPECT_EQ(r.error, QNetworkReply::NoError);
    EXPECT_EQ(r.body, "{}");
}
