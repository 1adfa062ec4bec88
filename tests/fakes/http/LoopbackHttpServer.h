#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests: persistent connections, several
// requests per connection, Content-Length bodies. Each path has a handler; every request is
// recorded, and faults of the client's HTTP (no Host header, a malformed request) are noted.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>
#include <functional>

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
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool answer = true; // false: the request is left unanswered
    int trickleMs = 0;  // > 0: the body goes out one byte every trickleMs milliseconds
};

class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    bool listen(); // 127.0.0.1, port chosen by the system
    quint16 port() const { return m_server.serverPort(); }
    QUrl baseUrl() const; // http://127.0.0.1:<port>

    void route(const QString& path, Handler handler);
    const QList<HttpRequest>& requests() const { return m_requests; }
    QList<HttpRequest> requestsTo(const QString& path) const;
    // Faults in what the client sent.
    const QStringList& protocolFaults() const { return m_faults; }
    void clear() { m_requests.clear(); }

signals:
    void requestReceived(const QString& path);

private:
    void readFrom(QTcpSocket* socket);
    void fault(const QString& what) { m_faults.append(what); }

    QTcpServer m_server;
    QHash<QString, Handler> m_routes;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<HttpRequest> m_requests;
    QStringList m_faults;
};

} // namespace fakes
