#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests: persistent connections, several
// requests per connection, Content-Length bodies, plain or over TLS with the tests' own certificate
// authority (certs/test-ca.pem; clients trust it through testsupport::trustTestCa()). Each path has a
// handler; every request is recorded, and faults of the client's HTTP (no Host header, a malformed
// request) are noted. Handlers can answer with scripted failures (see fakes::scripted), from a
// status a client must not take for success to a connection that breaks or stalls.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <memory>

class QTcpSocket;

namespace fakes {

struct HttpRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

struct HttpResponse {
    // How the answer goes out on the connection.
    enum class Delivery {
        Whole,             // status, headers and the whole body (Content-Length)
        Chunked,           // the body in several chunks (Transfer-Encoding: chunked)
        CutMidBody,        // status, headers announcing the whole body, half of it, then the
                           // connection is dropped (no TLS close, nothing more)
        StallAfterHeaders, // status and headers announcing the body, then nothing, ever
        Trickle,           // status and headers, then the body one byte every trickleMs: never
                           // silent for long, done only late
        Endless,           // status, headers and a chunked body that starts with `body` and then
                           // goes on with filler as fast as the client takes it, never ending
        Huge,              // status and headers announcing hugeLength bytes, then `body` and
                           // filler as fast as the client takes it, up to that length
    };

    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool answer = true; // false: the request is left unanswered (the client waits for its time-out)
    Delivery delivery = Delivery::Whole;
    int trickleMs = 200; // Delivery::Trickle only
    qint64 hugeLength = qint64(2) << 30; // Delivery::Huge only: 2 GiB
};

// Ready-made answers for the ways a service fails.
namespace scripted {
HttpResponse json(int status, const QByteArray& body);
// A success status whose JSON body reports an error.
HttpResponse errorBody(int status = 200, const QByteArray& body = R"({"error":"scripted failure"})");
HttpResponse clientError(int status = 400, const QByteArray& body = R"({"error":"bad request"})");
HttpResponse serverError(int status = 500, const QByteArray& body = "internal error");
// A success status with a body that is not JSON (an HTML error page).
HttpResponse nonJson(int status = 200);
HttpResponse emptyObject(int status = 200);
// Status line, headers and part of the body, then the connection drops.
HttpResponse cutMidBody(int status = 200, const QByteArray& body = R"({"id":"12345","name":"partial"})");
// Nothing at all comes back.
HttpResponse neverAnswer();
// Status line and headers come, the body never does.
HttpResponse stallAfterHeaders(int status = 200);
// The body one byte every `intervalMs` milliseconds.
HttpResponse trickle(int status, const QByteArray& body, int intervalMs = 200);
HttpResponse chunked(int status, const QByteArray& body, const QByteArray& contentType = "application/json");
// A body that never ends, starting with `start` (chunked, filler as fast as the client reads).
HttpResponse endless(int status = 200, const QByteArray& start = "{\"list\":\"",
                     const QByteArray& contentType = "application/json");
// A body of 2 GiB, announced in Content-Length and sent as fast as the client reads.
HttpResponse huge(int status = 200, const QByteArray& start = "{\"list\":\"",
                  const QByteArray& contentType = "application/json");
} // namespace scripted

// A loopback port nothing listens on: connecting to it is refused.
quint16 closedPort();
// http://127.0.0.1:<closedPort()>
QUrl refusedUrl();

class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    bool listen();    // plain HTTP on 127.0.0.1, port chosen by the system
    bool listenTls(); // HTTPS with the test authority's server certificate (127.0.0.1, localhost)
    bool isTls() const { return m_tls; }
    quint16 port() const { return m_server ? m_server->serverPort() : 0; }
    QUrl baseUrl() const; // http://127.0.0.1:<port> or https://127.0.0.1:<port>

    void route(const QString& path, Handler handler);
    // The handler of every path without a route of its own (else those get 404).
    void routeOthers(Handler handler) { m_others = std::move(handler); }
    const QList<HttpRequest>& requests() const { return m_requests; }
    QList<HttpRequest> requestsTo(const QString& path) const;
    // Faults in what the client sent.
    const QStringList& protocolFaults() const { return m_faults; }
    void clear() { m_requests.clear(); }
    // Bytes of endless and huge bodies written so far, and how many such answers are still going
    // (a client that stopped reading hangs up, which ends its answer).
    qint64 streamedBytes() const { return m_streamed; }
    int openStreams() const { return m_openStreams; }

signals:
    void requestReceived(const QString& path);

private:
    void acceptPending();
    void readFrom(QTcpSocket* socket);
    // Writes the answer; false when the connection is gone afterwards.
    bool send(QTcpSocket* socket, const HttpResponse& resp);
    void fault(const QString& what) { m_faults.append(what); }
    void stream(QTcpSocket* socket, const QByteArray& head, const HttpResponse& resp);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    QHash<QString, Handler> m_routes;
    Handler m_others;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<HttpRequest> m_requests;
    QStringList m_faults;
    qint64 m_streamed = 0;
    int m_openStreams = 0;
};

} // namespace fakes
