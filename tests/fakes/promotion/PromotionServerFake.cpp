/*
 * Plays a server that is told what to say and notes what it was asked. The constructor stores one
 * answer per known action and routes the path to handle(), which compares each query with two key
 * tables, collects deviations as text and returns the stored answer. A faulty request is still
 * answered normally unless its action is unknown, so a test has to look at violations() to notice
 * it.
 */
#include "PromotionServerFake.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QPainter>

namespace fakes {

namespace {
const QStringList& commonKeys()
{
    static const QStringList k = {"appId", "appVersion", "deviceMAC", "deviceID", "deviceType", "language", "country"};
    return k;
}
// Doubles as the list of known actions, which is why startApp and startMore are here with no keys
// of their own. An action added here also needs an answer in m_answers.
const QMap<QString, QStringList>& actionKeys()
{
    static const QMap<QString, QStringList> k = {
        {"start", {"startTimes"}},
        {"startApp", {}},
        {"adsView", {"viewAppId", "viewBeginTime", "viewShowTimes", "viewShowTypes"}},
        {"adsClick", {"alertType", "clickAppId"}},
        {"startMore", {}},
    };
    return k;
}
} // namespace

PromotionServerFake::PromotionServerFake(QObject* parent) : LoopbackHttpServer(parent)
{
    for (const char* a : {"start", "startApp", "adsView", "adsClick"})
        m_answers.insert(QString::fromLatin1(a), json(QJsonObject{{"status", true}}));
    // Stores the startMore default, an empty list; with the loop above, each action of
    // actionKeys() then has an answer.
    setMoreApps({});
    route(QString::fromLatin1(kPath), [this](const HttpRequest& r) { return handle(r); });
}

// The last value says whether the response is sent at all; addIcon() uses the same place for its
// answer flag.
HttpResponse PromotionServerFake::json(const QJsonObject& body, int status)
{
    return HttpResponse{status, "application/json; charset=utf-8", QJsonDocument(body).toJson(QJsonDocument::Compact), {}, true};
}

void PromotionServerFake::setAnswer(const QString& action, const QJsonObject& body) { m_answers.insert(action, json(body)); }

void PromotionServerFake::setResponse(const QString& action, const HttpResponse& response) { m_answers.insert(action, response); }

// The weight is a raw JSON value, so a test can send a number, a string or null. Empty local and
// icon addresses leave their keys out, while an empty store address is filled in from the id.
QJsonObject PromotionServerFake::app(const QString& id, const QString& name, const QJsonValue& weight,
                                     const QString& localUrl, const QString& iconUrl, const QString& storeUrl)
{
    QJsonObject o{{"appID", id}, {"appName", name}, {"appWeight", weight}};
    if (!localUrl.isEmpty())
        o.insert("appLocalUrl", localUrl);
    if (!iconUrl.isEmpty())
        o.insert("moreIconUrl", iconUrl);
    o.insert("appAddress", storeUrl.isEmpty() ? QStringLiteral("https://apps.store.example/app/%1").arg(id) : storeUrl);
    return o;
}

void PromotionServerFake::setMoreApps(const QJsonArray& apps)
{
    setAnswer("startMore", QJsonObject{{"status", 1}, {"appList", apps}});
}

QString PromotionServerFake::addIcon(const QString& name, const QColor& colour, bool answer)
{
    QImage img(50, 50, QImage::Format_ARGB32);
    img.fill(colour);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    const QString path = QStringLiteral("/icons/%1.png").arg(name);
    // The image bytes are captured by value, because png and its buffer are gone when a request
    // comes.
    route(path, [png, answer](const HttpRequest&) {
        return HttpResponse{200, "image/png", png, {{"Cache-Control", "max-age=86400"}}, answer};
    });
    return baseUrl().toString() + path;
}

QList<QUrlQuery> PromotionServerFake::queries() const
{
    QList<QUrlQuery> out;
    for (const HttpRequest& r : requestsTo(QString::fromLatin1(kPath)))
        out << r.query;
    return out;
}

QList<QUrlQuery> PromotionServerFake::queriesFor(const QString& action) const
{
    QList<QUrlQuery> out;
    for (const QUrlQuery& q : queries())
        if (q.queryItemValue("action", QUrl::FullyDecoded) == action)
            out << q;
    return out;
}

QStringList PromotionServerFake::actions() const
{
    QStringList out;
    for (const QUrlQuery& q : queries())
        out << q.queryItemValue("action", QUrl::FullyDecoded);
    return out;
}

// Keeps testing after a deviation, so one request can add several entries. A missing deviceType
// adds two: the key is absent, and its value is not 1.
HttpResponse PromotionServerFake::handle(const HttpRequest& r)
{
    if (r.method != "GET")
        m_violations << QStringLiteral("method %1").arg(QString::fromLatin1(r.method));
    const QString action = r.query.queryItemValue("action", QUrl::FullyDecoded);
    for (const QString& k : commonKeys())
        if (!r.query.hasQueryItem(k))
            m_violations << QStringLiteral("%1: no %2").arg(action, k);
    if (r.query.queryItemValue("deviceType") != QLatin1String("1"))
        m_violations << QStringLiteral("%1: deviceType %2").arg(action, r.query.queryItemValue("deviceType"));
    // Without a known action there is no key list to compare with, so the remaining tests are
    // skipped.
    if (!actionKeys().contains(action)) {
        m_violations << QStringLiteral("unknown action '%1'").arg(action);
        return HttpResponse{400, "text/plain", "unknown action", {}, true};
    }
    for (const QString& k : actionKeys().value(action))
        if (!r.query.hasQueryItem(k))
            m_violations << QStringLiteral("%1: no %2").arg(action, k);
    // Each known key once and no other: a value with an unescaped '&' would show up as more keys.
    const QStringList known = commonKeys() + actionKeys().value(action) + QStringList{"action"};
    QStringList seen;
    for (const auto& item : r.query.queryItems(QUrl::FullyDecoded)) {
        // An unexpected key is reported as such each time it occurs; "twice" is kept for known
        // keys.
        if (!known.contains(item.first))
            m_violations << QStringLiteral("%1: unexpected key '%2'").arg(action, item.first);
        else if (seen.contains(item.first))
            m_violations << QStringLiteral("%1: %2 twice").arg(action, item.first);
        seen << item.first;
    }
    // The stored answer goes out even if violations were just noted.
    return m_answers.value(action);
}

} // namespace fakes
