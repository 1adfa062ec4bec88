#pragma once
// A loopback stand-in for the maker's promotion server: GET /Loftboard/mobile.shtml with the
// common query and an "action", answered with scripted UTF-8 JSON (or any scripted response,
// or none). It records every query, decoded, and checks what it receives: the method, the seven
// common keys with deviceType 1, a known action and the parameters each action needs. It also
// serves icons under /icons/.
#include "LoopbackHttpServer.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

namespace fakes {

class PromotionServerFake : public LoopbackHttpServer {
    Q_OBJECT
public:
    static constexpr const char* kPath = "/Loftboard/mobile.shtml";

    explicit PromotionServerFake(QObject* parent = nullptr);

    // The address the client's base-address setting takes ("http://127.0.0.1:<port>").
    QString address() const { return baseUrl().toString(); }

    // Answers by action. Defaults: {"status": true} for start, startApp, adsView and adsClick;
    // {"status": 1, "appList": []} for startMore.
    void setAnswer(const QString& action, const QJsonObject& body);
    void setResponse(const QString& action, const HttpResponse& response);
    static HttpResponse json(const QJsonObject& body, int status = 200);

    // The more-apps list: app objects as the server sends them.
    static QJsonObject app(const QString& id, const QString& name, const QJsonValue& weight,
                           const QString& localUrl = QString(), const QString& iconUrl = QString(),
                           const QString& storeUrl = QString());
    void setMoreApps(const QJsonArray& apps);

    // An icon at /icons/<name>.png, a 50 x 50 square of one colour; `answer` false leaves its
    // requests unanswered.
    QString addIcon(const QString& name, const QColor& colour, bool answer = true);

    // Every query received at the server's path, decoded, in order; those of one action.
    QList<QUrlQuery> queries() const;
    QList<QUrlQuery> queriesFor(const QString& action) const;
    QStringList actions() const;
    // What was wrong in the client's requests (empty when all is well).
    QStringList violations() const { return m_violations; }

private:
    HttpResponse handle(const HttpRequest& r);
    QMap<QString, HttpResponse> m_answers;
    QStringList m_violations;
};

} // namespace fakes
