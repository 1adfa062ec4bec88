/*
 * Turns each request under the notice path into a record, fault notes where due and the next
 * scripted answer of its command. The constructor registers that route, and servePage() adds pages
 * beside it. A fault does not change the answer, so a test has to look at faults() itself.
 * Addresses are built from the port at the moment of the call, so they are to be asked for after
 * listen().
 */
#include "NoticeServerFake.h"

#include <QJsonDocument>

namespace fakes {

NoticeServerFake::Answer NoticeServerFake::Answer::json(const QJsonObject& o)
{
    return Answer{QJsonDocument(o).toJson(QJsonDocument::Compact), 200, false};
}

NoticeServerFake::Answer NoticeServerFake::Answer::raw(const QByteArray& body, int status)
{
    return Answer{body, status, false};
}

NoticeServerFake::Answer NoticeServerFake::Answer::stalled() { return Answer{{}, 200, true}; }

NoticeServerFake::NoticeServerFake(const QString& prefix, QObject* parent) : QObject(parent), m_prefix(prefix)
{
    // The route and noticeURL() append "sys/appush/" directly, so "/50%off" has to become
    // "/50%off/" first.
    if (!m_prefix.endsWith(QLatin1Char('/')))
        m_prefix += QLatin1Char('/');
    m_http.route(m_prefix + QStringLiteral("sys/appush/"), [this](const HttpRequest& r) { return answer(r); });
}

QString NoticeServerFake::baseURL() const
{
    // The prefix goes as it is: a "%" in it is for the app to carry as data.
    return QStringLiteral("http://127.0.0.1:%1").arg(m_http.port()) + m_prefix;
}

QString NoticeServerFake::noticeURL() const { return baseURL() + QStringLiteral("sys/appush/"); }

QString NoticeServerFake::pageURL(const QString& name) const
{
    return QStringLiteral("http://127.0.0.1:%1/pages/").arg(m_http.port()) + name;
}

void NoticeServerFake::servePage(const QString& name, const QByteArray& html)
{
    const QString path = QStringLiteral("/pages/") + name;
    m_http.route(path, [this, html, path](const HttpRequest&) {
        m_pages.append(path);
        return HttpResponse{200, "text/html; charset=utf-8", html, {}, true};
    });
}

QStringList NoticeServerFake::commands() const
{
    QStringList out;
    for (const Request& r : m_requests)
        out.append(r.command);
    return out;
}

HttpResponse NoticeServerFake::answer(const HttpRequest& r)
{
    Request rec{r.query.queryItemValue(QStringLiteral("c")), r.query};
    m_requests.append(rec);
    if (r.method != "GET")
        m_faults.append(QStringLiteral("method ") + QString::fromLatin1(r.method));
    if (rec.command != QLatin1String("update") && rec.command != QLatin1String("push") &&
        rec.command != QLatin1String("other"))
        m_faults.append(QStringLiteral("unknown command: ") + rec.command);
    // Counting the values catches a missing key ("did given 0 times") as well as a repeated one
    // ("did given 2 times").
    for (const char* key : {"c", "appid", "dt", "did", "lang", "ver", "ct"}) {
        const int n = int(r.query.allQueryItemValues(QString::fromLatin1(key)).size());
        if (n != 1)
            m_faults.append(QStringLiteral("%1 given %2 times").arg(QString::fromLatin1(key)).arg(n));
    }
    // A directly connected slot runs here, before the script is read, so it can still add the
    // answer to this very request.
    emit requested(rec.command);

    const QList<Answer>& script = m_scripts.value(rec.command);
    Answer a = Answer::raw("{\"status\":false}");
    if (!script.isEmpty()) {
        const int i = m_served.value(rec.command);
        // With two answers, successive requests take index 0, 1, 1 and so on.
        a = script.value(std::min(i, int(script.size()) - 1));
    }
    // This also counts requests that found no script, so answers scripted later are entered at the
    // index already reached.
    m_served[rec.command] += 1;
    if (a.stall)
        return HttpResponse{200, "application/json", {}, {}, false};
    return HttpResponse{a.status, "application/json; charset=utf-8", a.body, {}, true};
}

} // namespace fakes
