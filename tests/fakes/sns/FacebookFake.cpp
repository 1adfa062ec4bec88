/*
 * Routes the graph and REST calls on the API server and one cacheable page on the page server. The
 * REST names share method(), which reads and records a call, checks its token, then picks the
 * answer. A malformed request is noted as a fault and still answered, while a token never issued
 * gets an error body.
 */
#include "FacebookFake.h"

#include <QJsonArray>

namespace fakes {

FacebookFake::FacebookFake(QObject* parent)
    : SnsFake(QStringLiteral("/dialog/oauth"), QStringLiteral("/connect/login_success.html"), parent)
{
    api().route(QStringLiteral("/me"), [this](const HttpRequest& r) {
        ++m_me;
        checkTarget(r);
        if (r.method != "GET")
            fault(QStringLiteral("me asked with ") + QString::fromLatin1(r.method));
        const QByteArray auth = r.header("authorization");
        // "OAuth " is six characters, so "OAuth abc" yields "abc"; an empty remainder is refused
        // too, as isIssued() rejects it.
        if (!auth.startsWith("OAuth ") || !isIssued(QString::fromUtf8(auth.mid(6))))
            return scripted::json(400, R"({"error":{"message":"An active access token must be used","type":"OAuthException","code":2500}})");
        return meAnswer;
    });
    pages().route(QStringLiteral("/cached"), [this](const HttpRequest&) {
        ++m_cachedPage;
        HttpResponse page{200, "text/html; charset=utf-8",
                          "<!DOCTYPE html><html><head><title>Cached</title></head><body>Kept for an hour</body></html>", {}, true};
        page.headers.append({QByteArray("Cache-Control"), QByteArray("private, max-age=3600")});
        return page;
    });
    for (const char* m : {"photos.upload", "stream.publish", "friends.getAppUsers", "auth.expireSession"}) {
        const QString name = QString::fromLatin1(m);
        // `name` is captured by value because the handler runs long after this loop has ended.
        api().route(QStringLiteral("/method/") + name, [this, name](const HttpRequest& r) { return method(name, r); });
    }
}

HttpResponse FacebookFake::method(const QString& name, const HttpRequest& r)
{
    ReceivedCall call = readCall(name, r);
    // Recorded before the token check, so refused calls also show up in calls().
    record(call);
    if (call.field(QStringLiteral("format")) != QLatin1String("json"))
        fault(name + QStringLiteral(" without format=json"));
    if (!isIssued(call.field(QStringLiteral("access_token"))))
        return scripted::json(200, R"({"error_code":190,"error_msg":"Invalid OAuth 2.0 Access Token"})");
    if (name == QLatin1String("photos.upload"))
        checkPicture(call, QStringLiteral("picture"), QString(), "image/png", "\xFF\xD8");
    // Comes after the checks, so a scripted answer bypasses neither the token test nor the picture
    // test.
    if (methodAnswer)
        return *methodAnswer;
    if (name == QLatin1String("photos.upload"))
        return scripted::json(200, R"({"pid":"100001_300","aid":"100001_1","owner":100001})");
    if (name == QLatin1String("stream.publish"))
        return scripted::json(200, R"("100001_400")");
    if (name == QLatin1String("friends.getAppUsers"))
        return scripted::json(200, QJsonDocument(QJsonArray::fromStringList(friends)).toJson(QJsonDocument::Compact));
    // Only auth.expireSession gets this far.
    return scripted::json(200, "true");
}

} // namespace fakes
