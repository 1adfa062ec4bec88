/*
 * Turns a dialog token into a session key and secret, then accepts REST calls signed with that
 * secret. The m_secrets table links the two steps: rest() knows just the keys that the exchange
 * has stored, so a client must make the exchange first. An unknown key or a wrong signature ends
 * the call with an error body, while wrong fixed fields are noted as faults and the call goes on.
 */
#include "RenrenFake.h"

#include <QCryptographicHash>
#include <QMap>

namespace fakes {

RenrenFake::RenrenFake(QObject* parent)
    : SnsFake(QStringLiteral("/oauth/authorize"), QStringLiteral("/oauth/login_success.html"), parent)
{
    expectedScope = QStringLiteral("photo_upload");
    expectedClientId = apiKey;
    api().route(QStringLiteral("/renren_api/session_key"), [this](const HttpRequest& r) {
        ++m_keyRequests;
        const ReceivedCall call = readCall(QStringLiteral("session_key"), r);
        const QString token = call.field(QStringLiteral("oauth_token"));
        if (!isIssued(token))
            return scripted::json(401, R"({"error":"invalid_token"})");
        // Nothing is stored on this path, so a test that clears answerSessionKey leaves the token
        // without a usable session key.
        if (!answerSessionKey)
            return scripted::serverError();
        // Both values derive from the token: tok-RenrenFake-1 gives key sk-tok-RenrenFake-1 and
        // secret secret-tok-RenrenFake-1, and repeating the exchange yields the same pair.
        const QString key = QStringLiteral("sk-") + token;
        const QString secret = QStringLiteral("secret-") + token;
        m_secrets.insert(key, secret);
        return scripted::json(200, QStringLiteral(R"({"renren_token":{"session_secret":"%1","expires_in":2592000,"session_key":"%2"},"user":{"id":300001}})")
                                       .arg(secret, key).toUtf8());
    });
    api().route(QStringLiteral("/restserver.do"), [this](const HttpRequest& r) { return rest(r); });
}

// The map puts the pairs in key order whatever order they were sent in, and they are joined
// without a separator. Fields v=1.0, format=JSON and sig=x with secret s hash the text
// "format=JSONv=1.0s". Values are the decoded ones, not their form encoding.
QString RenrenFake::expectedSignature(const QList<QPair<QString, QString>>& fields, const QString& secret)
{
    QMultiMap<QString, QString> sorted;
    for (const auto& [k, v] : fields)
        if (k != QLatin1String("sig"))
            sorted.insert(k, v);
    QByteArray text;
    for (auto it = sorted.cbegin(); it != sorted.cend(); ++it)
        text += (it.key() + QLatin1Char('=') + it.value()).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text + secret.toUtf8(), QCryptographicHash::Md5).toHex());
}

HttpResponse RenrenFake::rest(const HttpRequest& r)
{
    // All methods share one address, so the name is known only after the body is read; faults
    // raised inside readCall therefore carry an empty name.
    ReceivedCall call = readCall(QString(), r);
    call.name = call.field(QStringLiteral("method"));
    record(call);
    const QString name = call.name;
    const QString key = call.field(QStringLiteral("session_key"));
    if (!m_secrets.contains(key))
        return scripted::json(200, R"({"error_code":450,"error_msg":"Session key invalid"})");
    if (call.field(QStringLiteral("sig")) != expectedSignature(call.fields, m_secrets.value(key)))
        return scripted::json(200, R"({"error_code":104,"error_msg":"Incorrect signature"})");
    if (call.field(QStringLiteral("api_key")) != apiKey)
        fault(name + QStringLiteral(" with api_key ") + call.field(QStringLiteral("api_key")));
    if (call.field(QStringLiteral("v")) != QLatin1String("1.0") || call.field(QStringLiteral("format")) != QLatin1String("JSON"))
        fault(name + QStringLiteral(" without v=1.0 and format=JSON"));
    if (!call.has(QStringLiteral("call_id")))
        fault(name + QStringLiteral(" without call_id"));
    if (name == QLatin1String("photos.upload"))
        checkPicture(call, QStringLiteral("upload"), QStringLiteral("no.jpg"), "image/jpeg", "\x89PNG");
    // Takes precedence over userInfoAnswer and also replaces the unknown method error.
    if (methodAnswer)
        return *methodAnswer;
    if (name == QLatin1String("users.getInfo"))
        return userInfoAnswer;
    if (name == QLatin1String("photos.upload"))
        return scripted::json(200, R"({"pid":500001,"aid":1,"uid":300001})");
    if (name == QLatin1String("friends.getAppFriends"))
        return scripted::json(200, "[300002,300003]");
    return scripted::json(200, R"({"error_code":3,"error_msg":"Unknown method"})");
}

} // namespace fakes
