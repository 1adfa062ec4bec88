#include "LoopbackHttpServer.h"

#include <QTimer>
#include <memory>

#include <QTcpSocket>

namespace fakes {

namespace {
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            m_buffers.insert(s, {});
            connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrom(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                m_buffers.remove(s);
                s->deleteLater();
            });
        }
    });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    m_server.close();
    const auto sockets = m_buffers.keys();
    m_buffers.clear();
    for (QTcpSocket* s : sockets) {
        s->disconnect(this);
        delete s;
    }
}

bool LoopbackHttpServer::listen() { return m_server.listen(QHostAddress::LocalHost, 0); }

QUrl LoopbackHttpServer::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())); }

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
        else
            resp = HttpResponse{404, "text/plain", "not found", {}, true};
        emit requestReceived(req.path);
        if (!resp.answer)
            continue;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + ' ' + reason(resp.status) + "\r\n";
        out += "Content-Type: " + resp.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(resp.body.size()) + "\r\n";
        for (const auto& h : resp.headers)
            out += h.first + ": " + h.second + "\r\n";
        out += "Connection: keep-alive\r\n\r\n";
        if (resp.trickleMs > 0 && !resp.body.isEmpty()) {
            socket->write(out);
            // A slow server: never silent for long, never done soon.
            auto* timer = new QTimer(socket);
            auto rest = std::make_shared<QByteArray>(resp.body);
            connect(timer, &QTimer::timeout, socket, [socket, timer, rest] {
                socket->write(rest->left(1));
                rest->remove(0, 1);
                if (rest->isEmpty())
                    timer->deleteLater();
            });
            timer->start(resp.trickleMs);
            continue;
        }
        out += resp.body;
        socket->write(out);
    }
}

} // namespace fakes
