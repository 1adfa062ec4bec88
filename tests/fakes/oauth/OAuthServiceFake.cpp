/*
 * Takes each request from the loopback servers through the OAuth check to the service's answer(),
 * and keeps the tokens that such answers create, approve and exchange. A token is held twice:
 * m_tokens has its state, and the verifier has the secret that signatures are checked with.
 * newToken() and exchange() update both, and a used request token stays in m_tokens while the
 * verifier forgets it. Routes depend on the derived class's virtual methods, so they are set up in
 * listen() rather than in the constructor.
 */
#include "OAuthServiceFake.h"

#include <QRandomGenerator>

namespace fakes {

OAuthServiceFake::OAuthServiceFake(const QString& consumerKey, const QString& consumerSecret, OAuthPlaces places,
                                   QObject* parent)
    : QObject(parent), m_places(places), m_consumerKey(consumerKey)
{
    m_verifier.addConsumer(consumerKey, consumerSecret);
}

OAuthServiceFake::~OAuthServiceFake() = default;

bool OAuthServiceFake::listen(Transport transport)
{
    if (transport == Transport::SecureOverTls) {
        m_tls = std::make_unique<LoopbackHttpServer>();
        if (!m_tls->listenTls())
            return false;
    }
    for (const QString& p : paths()) {
        // Without TLS m_tls is null and every path falls to the plain server. The scheme is kept
        // with the route because an OAuth 1.0a signature covers the full address, "http" or
        // "https" included.
        LoopbackHttpServer* server = m_tls && isSecurePath(p) ? m_tls.get() : &m_server;
        const QString scheme = server->isTls() ? QStringLiteral("https") : QStringLiteral("http");
        server->route(p, [this, p, scheme](const HttpRequest& req) { return handle(p, req, scheme); });
    }
    return m_server.listen();
}

QUrl OAuthServiceFake::url(const QString& path) const
{
    return QUrl((isSecurePath(path) ? secureBaseUrl() : baseUrl()).toString() + path);
}

QList<OAuthServiceFake::Received> OAuthServiceFake::received(const QString& path) const
{
    QList<Received> out;
    for (const Received& r : m_received)
        if (r.path == path)
            out.append(r);
    return out;
}

QStringList OAuthServiceFake::refusals() const
{
    QStringList out;
    for (const Received& r : m_received)
        if (!r.refusal.isEmpty())
            out.append(r.path + QStringLiteral(": ") + r.refusal);
    return out;
}

bool OAuthServiceFake::isAccessToken(const QString& key) const
{
    const auto it = m_tokens.constFind(key);
    return it != m_tokens.constEnd() && it->access;
}

bool OAuthServiceFake::isOpenRequestToken(const QString& key) const
{
    const auto it = m_tokens.constFind(key);
    return it != m_tokens.constEnd() && !it->access && !it->used;
}

QByteArray OAuthServiceFake::encodeValue(const QString& value) { return QUrl::toPercentEncoding(value); }

QString OAuthServiceFake::randomHex(int bytes)
{
    QByteArray raw(bytes, '\0');
    for (char& c : raw)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

HttpResponse OAuthServiceFake::tokenAnswer(const QString& key, const QByteArray& extra) const
{
    return HttpResponse{200, "text/plain",
                        "oauth_token=" + encodeValue(key) + "&oauth_token_secret="
                            + encodeValue(m_tokens.value(key).secret) + extra,
                        {}};
}

QString OAuthServiceFake::newToken(bool access, const QString& callback)
{
    TokenRecord t;
    t.access = access;
    // Secrets with characters that must be encoded, in the answer and in the signing key.
    t.secret = randomHex(12) + QStringLiteral("+/=") + randomHex(4);
    t.callback = callback;
    // The serial number keeps keys distinct whatever the random part is; the first request token
    // is "rt1" and 28 hex digits.
    const QString key = (access ? QStringLiteral("at") : QStringLiteral("rt")) + QString::number(++m_serial) + randomHex(14);
    m_tokens.insert(key, t);
    m_verifier.addToken(key, t.secret);
    (access ? m_lastAccessToken : m_lastRequestToken) = key;
    return key;
}

QString OAuthServiceFake::newRequestToken(const QString& callback) { return newToken(false, callback); }
QString OAuthServiceFake::newAccessToken() { return newToken(true, {}); }

QPair<QString, QString> OAuthServiceFake::grantAccessToken()
{
    // The token must be created first, since accessTokenSecret() looks up the last access token,
    // which this call sets.
    const QString key = newAccessToken();
    return {key, accessTokenSecret()};
}

QString OAuthServiceFake::exchange(const QString& requestToken)
{
    // Neither approval nor earlier use is tested here, and an unknown key would gain a record, so
    // answer() has to settle these before calling.
    m_tokens[requestToken].used = true;
    m_verifier.removeToken(requestToken);
    return newAccessToken();
}

HttpResponse OAuthServiceFake::handle(const QString& path, const HttpRequest& req, const QString& scheme)
{
    Received r;
    r.path = path;
    r.request = req;
    r.scheme = scheme;
    if (req.header("content-type").trimmed().toLower().startsWith("multipart/form-data"))
        r.multipart = MultipartMessage::parse(req.body, req.header("content-type"));
    // For a page r.oauth keeps its default values, so its `ok` says nothing about the request.
    if (!isPage(path)) {
        r.oauth = m_verifier.check(req, m_places, scheme);
        if (!r.oauth.ok)
            r.refusal = r.oauth.reason;
    }
    HttpResponse resp;
    auto next = m_next.find(path);
    // A scripted answer replaces answer() altogether: no token is created or approved for that
    // request, and `refusal` can hold only the check's reason.
    if (next != m_next.end() && !next->isEmpty())
        resp = next->takeFirst();
    else
        resp = answer(path, r);
    // Recording comes last because answer() may still set r.refusal; while it runs, received()
    // does not yet include this request.
    m_received.append(r);
    return resp;
}

} // namespace fakes
