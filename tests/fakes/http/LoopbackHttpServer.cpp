#include "LoopbackHttpServer.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace fakes {

namespace {
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // A status without an entry still needs some text to keep the usual shape of the status line.
    default: return "Status";
    }
}

// An unreadable file gives empty data, which listenTls() notices as an empty chain or a null key.
QByteArray readCertFile(const char* name)
{
    QFile f(QStringLiteral(FAKE_HTTP_CERT_DIR "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
} // namespace

namespace scripted {
HttpResponse json(int status, const QByteArray& body) { return HttpResponse{status, "application/json", body, {}, true}; }
HttpResponse errorBody(int status, const QByteArray& body) { return json(status, body); }
HttpResponse clientError(int status, const QByteArray& body) { return json(status, body); }
HttpResponse serverError(int status, const QByteArray& body) { return HttpResponse{status, "text/plain", body, {}, true}; }
HttpResponse nonJson(int status)
{
    return HttpResponse{status, "text/html", "<html><body><h1>Service temporarily unavailable</h1></body></html>", {}, true};
}
HttpResponse emptyObject(int status) { return json(status, "{}"); }
// The header announces the full length but half the bytes are sent, rounded down: 15 of 31 for the
// default body.
HttpResponse cutMidBody(int status, const QByteArray& body)
{
    HttpResponse r = json(status, body);
    r.delivery = HttpResponse::Delivery::CutMidBody;
    return r;
}
HttpResponse neverAnswer()
{
    HttpResponse r;
    r.answer = false;
    return r;
}
HttpResponse stallAfterHeaders(int status)
{
    // The body is never written, but its length goes into Content-Length, so the client waits for
    // 16 bytes.
    HttpResponse r = json(status, R"({"never":"sent"})");
    r.delivery = HttpResponse::Delivery::StallAfterHeaders;
    return r;
}

HttpResponse trickle(int status, const QByteArray& body, int intervalMs)
{
    HttpResponse r = json(status, body);
    r.delivery = HttpResponse::Delivery::Trickle;
    r.trickleMs = intervalMs;
    return r;
}
HttpResponse chunked(int status, const QByteArray& body, const QByteArray& contentType)
{
    HttpResponse r{status, contentType, body, {}, true};
    r.delivery = HttpResponse::Delivery::Chunked;
    return r;
}
HttpResponse endless(int status, const QByteArray& start, const QByteArray& contentType)
{
    HttpResponse r{status, contentType, start, {}, true};
    r.delivery = HttpResponse::Delivery::Endless;
    return r;
}
HttpResponse huge(int status, const QByteArray& start, const QByteArray& contentType)
{
    HttpResponse r{status, contentType, start, {}, true};
    r.delivery = HttpResponse::Delivery::Huge;
    return r;
}
} // namespace scripted

quint16 closedPort()
{
    // A port the system just handed out and nobody listens on any more.
    QTcpServer probe;
    // Port 0 lets the system choose. A result of 0 means the probe could not listen.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QUrl refusedUrl() { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort())); }

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QObject(parent) {}

LoopbackHttpServer::~LoopbackHttpServer()
{
    if (m_server)
        m_server->close();
    // The keys are copied and the signals cut before the deletions, because deleting a connected
    // socket can emit disconnected, whose handler would change m_buffers and schedule a second
    // deletion.
    const auto sockets = m_buffers.keys();
    m_buffers.clear();
    for (QTcpSocket* s : sockets) {
        s->disconnect(this);
        delete s;
    }
    m_server.reset();
}

bool LoopbackHttpServer::listen()
{
    m_server = std::make_unique<QTcpServer>();
    m_tls = false;
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &LoopbackHttpServer::acceptPending);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

bool LoopbackHttpServer::listenTls()
{
    const QList<QSslCertificate> chain = QSslCertificate::fromData(readCertFile("server.pem"), QSsl::Pem);
    const QSslKey key(readCertFile("server.key"), QSsl::Rsa, QSsl::Pem);
    // This returns before m_server is touched, so a server that was already listening carries on.
    // The reason ends up in protocolFaults().
    if (chain.isEmpty() || key.isNull()) {
        fault(QStringLiteral("the test server certificate or key cannot be read from " FAKE_HTTP_CERT_DIR));
        return false;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone); // clients show no certificate
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(config);
    server->setHandshakeTimeout(60000); // a busy machine can be slow; this bounds a hang only
    m_server = std::move(server);
    m_tls = true;
    // Emitted once a connection's handshake is done.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &LoopbackHttpServer::acceptPending);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl LoopbackHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port()));
}

void LoopbackHttpServer::acceptPending()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
        s->setParent(nullptr); // owned through m_buffers, so the destructor can drop every one
        m_buffers.insert(s, {});
        connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrom(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            m_buffers.remove(s);
            // The socket is still emitting this signal, so it must not be deleted on the spot.
            s->deleteLater();
        });
        // Bytes may have arrived before readyRead was connected; without this call such a request
        // would wait until more data came.
        if (s->bytesAvailable() > 0)
            readFrom(s);
    }
}

void LoopbackHttpServer::route(const QString& path, Handler handler) { m_routes.insert(path, std::move(handler)); }

QList<HttpRequest> LoopbackHttpServer::requestsTo(const QString& path) const
{
    QList<HttpRequest> out;
    for (const auto& r : m_requests)
        if (r.path == path)
            out.append(r);
    return out;
}

void LoopbackHttpServer::readFrom(QTcpSocket* socket)
{
    if (!m_buffers.contains(socket))
        return;
    QByteArray& buf = m_buffers[socket];
    buf += socket->readAll();
    for (;;) {
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        if (start.size() != 3 || !start[2].startsWith("HTTP/1.")) {
            fault(QStringLiteral("malformed request line: ") + QString::fromLatin1(lines.value(0)));
            socket->disconnectFromHost();
            return;
        }
        HttpRequest req;
        req.method = start[0];
        const QUrl target(QString::fromLatin1(start[1]));
        req.path = target.path();
        req.query = QUrlQuery(target);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                fault(QStringLiteral("malformed header line"));
                continue;
            }
            req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const qsizetype length = req.headers.value("content-length", "0").toLongLong();
        if (buf.size() < end + 4 + length)
            return; // the body is still coming
        req.body = buf.mid(end + 4, length);
        buf.remove(0, end + 4 + length);
        if (start[2] == "HTTP/1.1" && !req.headers.contains("host"))
            fault(QStringLiteral("HTTP/1.1 request without Host: ") + req.path);
        m_requests.append(req);

        HttpResponse resp;
        if (auto it = m_routes.constFind(req.path); it != m_routes.constEnd())
            resp = (*it)(req);
        else if (m_others)
            resp = m_others(req);
        else
            resp = HttpResponse{404, "text/plain", "not found", {}, true};
        emit requestReceived(req.path);
        if (!resp.answer)
            continue;
        if (!send(socket, resp))
            return; // the socket is gone, and its buffer with it
    }
}

bool LoopbackHttpServer::send(QTcpSocket* socket, const HttpResponse& resp)
{
    using Delivery = HttpResponse::Delivery;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + ' ' + reason(resp.status) + "\r\n";
    out += "Content-Type: " + resp.contentType + "\r\n";
    if (resp.delivery == Delivery::Chunked || resp.delivery == Delivery::Endless)
        out += "Transfer-Encoding: chunked\r\n";
    else if (resp.delivery == Delivery::Huge)
        out += "Content-Length: " + QByteArray::number(resp.hugeLength) + "\r\n";
    else
        out += "Content-Length: " + QByteArray::number(resp.body.size()) + "\r\n";
    for (const auto& h : resp.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";

    switch (resp.delivery) {
    case Delivery::Whole:
        out += resp.body;
        break;
    case Delivery::Chunked: {
        // Three chunks (fewer for a short body), then the last, empty one.
        const qsizetype piece = std::max<qsizetype>(1, (resp.body.size() + 2) / 3);
        for (qsizetype at = 0; at < resp.body.size(); at += piece) {
            const QByteArray chunk = resp.body.mid(at, piece);
            out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        }
        out += "0\r\n\r\n";
        break;
    }
    case Delivery::CutMidBody:
        out += resp.body.left(resp.body.size() / 2);
        socket->write(out);
        socket->flush();
        // Everything written so far is on its way; the connection ends without a TLS close or
        // the rest of the body. abort() reports the disconnection at once, which deletes it.
        socket->abort();
        return false;
    case Delivery::StallAfterHeaders:
        break;
    case Delivery::Endless:
    case Delivery::Huge:
        stream(socket, out, resp);
        return true;
    case Delivery::Trickle: {
        socket->write(out);
        auto* timer = new QTimer(socket);
        auto rest = std::make_shared<QByteArray>(resp.body);
        connect(timer, &QTimer::timeout, socket, [socket, timer, rest] {
            if (rest->isEmpty()) {
                timer->deleteLater();
                return;
            }
            socket->write(rest->left(1));
            rest->remove(0, 1);
        });
        timer->start(std::max(1, resp.trickleMs));
        return true;
    }
    }
    socket->write(out);
    return true;
}

void LoopbackHttpServer::stream(QTcpSocket* socket, const QByteArray& head, const HttpResponse& resp)
{
    // The body goes out as the client takes it: more is written only while little waits in the
    // socket, so the fake itself holds a few hundred KiB at most however long it goes on.
    static constexpr qint64 kPiece = 64 * 1024, kQueued = 256 * 1024;
    const bool chunked = resp.delivery == HttpResponse::Delivery::Endless;
    auto left = std::make_shared<qint64>(chunked ? -1 : resp.hugeLength); // -1: without end
    auto start = std::make_shared<QByteArray>(resp.body);
    ++m_openStreams;
    socket->write(head);
    const auto more = [this, socket, left, start, chunked] {
        while (*left != 0 && socket->bytesToWrite() < kQueued && socket->state() == QAbstractSocket::ConnectedState) {
            qint64 n = *left < 0 ? kPiece : std::min(kPiece, *left);
            QByteArray piece = start->left(n);
            start->remove(0, piece.size());
            piece.append(QByteArray(n - piece.size(), 'x'));
            if (*left > 0)
                *left -= n;
            m_streamed += n;
            socket->write(chunked ? QByteArray::number(n, 16) + "\r\n" + piece + "\r\n" : piece);
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, this, more);
    connect(socket, &QTcpSocket::disconnected, this, [this] { --m_openStreams; });
    more();
}

} // namespace fakes
