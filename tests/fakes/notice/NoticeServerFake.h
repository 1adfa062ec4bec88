#pragma once
// A loopback fake of the maker's notice server: GET <prefix>sys/appush/?c=update|push|other with
// appid, dt, did, lang, ver and ct. Each command answers from its own script, one answer per
// request in order (the last one repeats; without a script the answer is {"status": false}).
// Every request is recorded with its query, and what a real server would reject (another method,
// an unknown command, a missing or repeated key) is noted as a fault. Pages for the notice web
// page can be served beside it.
#include "LoopbackHttpServer.h"

#include <QJsonObject>
#include <QStringList>

namespace fakes {

class NoticeServerFake : public QObject {
    Q_OBJECT
public:
    struct Answer {
        QByteArray body;
        int status = 200;
        bool stall = false; // never answered
        static Answer json(const QJsonObject& o);
        static Answer raw(const QByteArray& body, int status = 200);
        static Answer stalled();
    };
    struct Request {
        QString command; // the value of "c"
        QUrlQuery query;
    };

    // `prefix`: the path of the base address, "/" or e.g. "/50%off/".
    explicit NoticeServerFake(const QString& prefix = QStringLiteral("/"), QObject* parent = nullptr);

    bool listen() { return m_http.listen(); }
    // The base address the app is given (the notice path is added by the app).
    QString baseURL() const;
    // The full address of the notice path, without a query.
    QString noticeURL() const;
    QString pageURL(const QString& name) const;

    void script(const QString& command, const Answer& answer) { m_scripts[command].append(answer); }
    void servePage(const QString& name, const QByteArray& html);

    const QList<Request>& requests() const { return m_requests; }
    QStringList commands() const; // the "c" of each request, in order
    QStringList pagesRequested() const { return m_pages; }
    const QStringList& faults() const { return m_faults; }
    LoopbackHttpServer& http() { return m_http; }

signals:
    void requested(const QString& command);

private:
    HttpResponse answer(const HttpRequest& r);
    QString m_prefix;
    LoopbackHttpServer m_http;
    QHash<QString, QList<Answer>> m_scripts;
    QHash<QString, int> m_served;
    QList<Request> m_requests;
    QStringList m_pages;
    QStringList m_faults;
};

} // namespace fakes
