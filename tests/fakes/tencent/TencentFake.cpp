/*
 * Plays the service side of an OAuth 1.0a login and a small microblog API, keeping its state in
 * memory. listen() routes the paths to handle(), which builds a Received record, runs the
 * signature check except for the two browser pages, picks a scripted answer or a handler, and
 * stores the record last. A login moves one entry of m_tokens along: requestToken() creates it,
 * authorizePage() or approve() gives it a verifier, and accessTokenCall() spends it and issues an
 * access token, which api() then asks for. Token secrets are held both in m_tokens and in
 * m_verifier, so the two have to change together.
 */
#include "TencentFake.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace fakes {

namespace {

// One set of places serves the form, multipart and plain GET calls alike, so handle() needs no
// choice per path.
constexpr OAuthPlaces kTencentPlaces = int(OAuthPlace::Query) | int(OAuthPlace::FormBody) | int(OAuthPlace::Multipart);

// Gives two lower-case hex digits per byte, so randomHex(4) is 8 characters long. The digits need
// no escaping in a URL, a form or a cookie.
QString randomHex(int bytes)
{
    QByteArray raw(bytes, '\0');
    for (char& c : raw)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// Needed for the token secrets: their "+", "/" and "=" become %2B, %2F and %3D, where a raw "+"
// could be read back as a space.
QByteArray formEncodeValue(const QString& value)
{
    return QUrl::toPercentEncoding(value); // keeps only - . _ ~ and alphanumerics
}

QByteArray htmlEscape(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

// The problem word goes to the client, while the detailed reason stays in Received::refusal for
// the test to read.
HttpResponse oauthProblem(const char* problem)
{
    return HttpResponse{401, "text/plain", QByteArray("oauth_problem=") + problem, {}};
}

// The success counterpart of retAnswer(): the same four keys, with data as an object instead of
// null.
HttpResponse ok(const QJsonObject& data)
{
    QJsonObject o{{"ret", 0}, {"msg", "ok"}, {"errcode", 0}, {"data", data}};
    return HttpResponse{200, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), {}};
}

} // namespace

// The consumer has to be known to the verifier before the first signed request arrives. Tokens are
// added later, as newToken() makes them.
TencentFake::TencentFake(const QString& consumerKey, const QString& consumerSecret, QObject* parent)
    : QObject(parent), m_consumerKey(consumerKey)
{
    m_verifier.addConsumer(consumerKey, consumerSecret);
}

bool TencentFake::isTokenPath(const QString& path)
{
    return path == QLatin1String(kRequestTokenPath) || path == QLatin1String(kAccessTokenPath);
}

// Returns false as soon as one of the servers fails to listen. Without TokensOverTls, m_tls stays
// null, and both the routing below and tokenBaseUrl() fall back to the plain server.
bool TencentFake::listen(Transport transport)
{
    if (transport == Transport::TokensOverTls) {
        m_tls = std::make_unique<LoopbackHttpServer>();
        if (!m_tls->listenTls())
            return false;
    }
    for (const char* path : {kRequestTokenPath, kAuthorizePath, kApprovePath, kAccessTokenPath, kUserInfoPath, kAddPath,
                             kAddPicPath, kFollowPath, kUnfollowPath, kFriendsPath}) {
        const QString p = QString::fromLatin1(path);
        // m_tls must already be set here, since it decides which server gets the two token paths.
        LoopbackHttpServer* server = m_tls && isTokenPath(p) ? m_tls.get() : &m_server;
        const QString scheme = server->isTls() ? QStringLiteral("https") : QStringLiteral("http");
        // The scheme is fixed per route because an OAuth 1.0 signature covers the request's
        // scheme, and the verifier is told it rather than finding it in the request. The lambda
        // copies p and scheme, which are gone after this loop turn.
        server->route(p, [this, p, scheme](const HttpRequest& req) { return handle(p, req, scheme); });
    }
    return m_server.listen();
}

QUrl TencentFake::url(const char* path) const
{
    const QUrl base = isTokenPath(QString::fromLatin1(path)) ? tokenBaseUrl() : baseUrl();
    return QUrl(base.toString() + QLatin1String(path));
}

void TencentFake::setUser(const QString& name, const QString& nick)
{
    m_userName = name;
    m_userNick = nick;
}

// A non-zero ret also shows in errcode as 100 + ret, so ret 3 gives 103, while ret 0 keeps errcode
// 0. The HTTP status is separate and stays 200 unless the caller passes another.
HttpResponse TencentFake::retAnswer(int ret, const QString& msg, int status)
{
    QJsonObject o{{"ret", ret}, {"msg", msg}, {"errcode", ret == 0 ? 0 : 100 + ret}, {"data", QJsonValue::Null}};
    return HttpResponse{status, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), {}};
}

QList<TencentFake::Received> TencentFake::received(const QString& path) const
{
    QList<Received> out;
    for (const Received& r : m_received)
        if (r.path == path)
            out.append(r);
    return out;
}

// Bad tokens on the authorize and approve pages do not show up here: those handlers get the bare
// request and answer 400 without setting a refusal. A request with a failed signature is listed
// even when a scripted answer was sent for it.
QStringList TencentFake::refusals() const
{
    QStringList out;
    for (const Received& r : m_received)
        if (!r.refusal.isEmpty())
            out.append(r.path + QStringLiteral(": ") + r.refusal);
    return out;
}

bool TencentFake::isAccessToken(const QString& key) const
{
    const auto it = m_tokens.constFind(key);
    return it != m_tokens.constEnd() && it->kind == TokenRecord::Access && !it->used;
}

// Registers the new token in m_tokens and in the verifier, so requests signed with its secret can
// be checked from then on. The serial number keeps keys distinct: the first request token starts
// with "rt1", and an access token made next starts with "at2".
QString TencentFake::newToken(TokenRecord::Kind kind, const QString& callback)
{
    TokenRecord t;
    t.kind = kind;
    // Secrets with characters that must be encoded, in the answer and in the signing key.
    t.secret = randomHex(12) + QStringLiteral("+/=") + randomHex(4);
    t.callback = callback;
    const QString key = (kind == TokenRecord::Request ? QStringLiteral("rt") : QStringLiteral("at"))
        + QString::number(++m_serial) + randomHex(14);
    m_tokens.insert(key, t);
    m_verifier.addToken(key, t.secret);
    return key;
}

// A token that already has a verifier keeps it. Loading the page twice or submitting the form
// again therefore leads to the same callback, and a verifier the client already received stays
// valid.
void TencentFake::approveToken(const QString& token)
{
    auto it = m_tokens.find(token);
    if (it == m_tokens.end() || !it->verifier.isEmpty())
        return;
    // The upper bound is exclusive, so the verifier is a six-digit number from 100000 to 999999.
    it->verifier = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
    m_lastVerifier = it->verifier;
}

QUrl TencentFake::callbackFor(const QString& requestToken) const
{
    const TokenRecord t = m_tokens.value(requestToken);
    QString callback = t.callback;
    if (!callback.contains(QLatin1String("://")))
        callback.prepend(QStringLiteral("http://")); // the service's callback value is a bare host name
    QUrl url(callback);
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    QUrlQuery q(url);
    q.addQueryItem(QStringLiteral("oauth_token"), requestToken);
    q.addQueryItem(QStringLiteral("oauth_verifier"), t.verifier);
    q.addQueryItem(QStringLiteral("openid"), QStringLiteral("0A1B2C3D4E5F60718293A4B5C6D7E8F9"));
    q.addQueryItem(QStringLiteral("openkey"), QStringLiteral("9F8E7D6C5B4A39281706F5E4D3C2B1A0"));
    url.setQuery(q);
    return url;
}

// The handlers take the record by reference and may fill in its refusal, so it is stored after
// they have run. A test that reads received() sees the final outcome.
HttpResponse TencentFake::handle(const QString& path, const HttpRequest& req, const QString& scheme)
{
    Received r;
    r.path = path;
    r.request = req;
    const bool page = path == QLatin1String(kAuthorizePath) || path == QLatin1String(kApprovePath);
    // Parsed before dispatch because api() takes the picture from r.multipart. For other bodies
    // the field keeps its default value.
    if (req.header("content-type").trimmed().toLower().startsWith("multipart/form-data"))
        r.multipart = MultipartMessage::parse(req.body, req.header("content-type"));
    if (!page) {
        r.oauth = m_verifier.check(req, kTencentPlaces, scheme);
        if (!r.oauth.ok)
            r.refusal = r.oauth.reason;
    }

    HttpResponse resp;
    auto next = m_next.find(path);
    // A scripted answer replaces the handler altogether: no token is issued or spent and no post
    // is stored. After a scripted failure on the access-token path, the request token is still
    // open for another try. Answers queued for one path are used up in the order they were added.
    if (next != m_next.end() && !next->isEmpty()) {
        resp = next->takeFirst();
    } else if (path == QLatin1String(kAuthorizePath)) {
        resp = authorizePage(req);
    } else if (path == QLatin1String(kApprovePath)) {
        resp = approve(req);
    } else if (path == QLatin1String(kRequestTokenPath)) {
        resp = requestToken(r);
    } else if (path == QLatin1String(kAccessTokenPath)) {
        resp = accessTokenCall(r);
    } else {
        resp = api(path, r);
    }
    m_received.append(r);
    return resp;
}

HttpResponse TencentFake::requestToken(Received& r)
{
    // handle() has already put the verifier's reason into r.refusal, so nothing needs to be set
    // here.
    if (!r.oauth.ok)
        return oauthProblem("signature_invalid");
    // The chain stops at the first mismatch, so r.refusal names one cause even when several apply.
    if (r.request.method != "GET")
        r.refusal = QStringLiteral("the request token is asked for with GET, not ") + QString::fromLatin1(r.request.method);
    else if (!r.oauth.token.isEmpty())
        r.refusal = QStringLiteral("the request-token call carries a token");
    else if (r.oauth.value(QStringLiteral("oauth_callback")).isEmpty())
        r.refusal = QStringLiteral("oauth_callback missing");
    if (!r.refusal.isEmpty())
        return oauthProblem("parameter_rejected");
    // The callback is stored with the token, and callbackFor() later reads it from there. The
    // browser's requests need to carry nothing but the token.
    const QString key = newToken(TokenRecord::Request, r.oauth.value(QStringLiteral("oauth_callback")));
    m_lastRequestToken = key;
    return HttpResponse{200, "text/plain",
                        "oauth_token=" + formEncodeValue(key) + "&oauth_token_secret="
                            + formEncodeValue(m_tokens.value(key).secret) + "&oauth_callback_confirmed=true",
                        {}};
}

HttpResponse TencentFake::authorizePage(const HttpRequest& req)
{
    const QString token = req.query.queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded);
    const auto it = m_tokens.constFind(token);
    // Access tokens and spent request tokens are turned away like unknown ones, so a finished
    // login cannot be approved again.
    if (it == m_tokens.constEnd() || it->kind != TokenRecord::Request || it->used)
        return HttpResponse{400, "text/html; charset=utf-8",
                            "<html><body><p id=\"error\">Invalid oauth_token</p></body></html>", {}};
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Authorize</title>";
    if (m_page == AuthorizePage::RedirectAtOnce) {
        // Approval has to come before callbackFor(), which copies the verifier into the address.
        approveToken(token);
        QUrl target = callbackFor(token);
        if (m_redirect)
            target = m_redirect(target);
        // The address holds "&" between its query items, which must become "&amp;" inside the
        // attribute. The same value serves the refresh and the link.
        const QByteArray href = htmlEscape(target.toString(QUrl::FullyEncoded));
        html += "<meta http-equiv=\"refresh\" content=\"0; url=" + href + "\"></head><body>"
                "<p>Signed in as " + htmlEscape(m_userNick) + "</p><a id=\"authorize\" href=\"" + href
            + "\">Authorize</a></body></html>";
    } else {
        html += "</head><body><p>Allow this application to use your account " + htmlEscape(m_userNick)
            + "?</p><form method=\"post\" action=\"" + kApprovePath
            + "\"><input type=\"hidden\" name=\"oauth_token\" value=\"" + htmlEscape(token)
            + "\"><button id=\"authorize\" type=\"submit\">Authorize</button></form></body></html>";
    }
    // The service's web login remembers the user in a cookie of its own host.
    return HttpResponse{200, "text/html; charset=utf-8", html,
                        {{"Set-Cookie", QByteArray(kSessionCookie) + "=" + randomHex(8).toLatin1() + "; Path=/; HttpOnly"}}};
}

// The form carries the token in its body, so the checks of authorizePage() are made again on what
// was posted. The page may have been open while the token was spent.
HttpResponse TencentFake::approve(const HttpRequest& req)
{
    const QString token = QUrlQuery(QString::fromUtf8(req.body)).queryItemValue(QStringLiteral("oauth_token"),
                                                                               QUrl::FullyDecoded);
    const auto it = m_tokens.constFind(token);
    if (it == m_tokens.constEnd() || it->kind != TokenRecord::Request || it->used)
        return HttpResponse{400, "text/html; charset=utf-8", "<html><body>Invalid oauth_token</body></html>", {}};
    approveToken(token);
    QUrl target = callbackFor(token);
    if (m_redirect)
        target = m_redirect(target);
    // The address goes out fully encoded because a header value cannot carry raw spaces or
    // non-ASCII characters.
    return HttpResponse{302, "text/html; charset=utf-8", "<html><body>Redirecting</body></html>",
                        {{"Location", target.toString(QUrl::FullyEncoded).toUtf8()}}};
}

// Exchanges an approved request token for an access token, once. A refused attempt leaves the
// token as it was, so a client that sent a wrong verifier can still try again with the right one.
HttpResponse TencentFake::accessTokenCall(Received& r)
{
    if (!r.oauth.ok)
        return oauthProblem("signature_invalid");
    auto it = m_tokens.find(r.oauth.token);
    if (r.request.method != "GET")
        r.refusal = QStringLiteral("the access token is asked for with GET, not ") + QString::fromLatin1(r.request.method);
    else if (it == m_tokens.end() || it->kind != TokenRecord::Request || it->used)
        r.refusal = QStringLiteral("oauth_token is not a request token that is still open");
    else if (it->verifier.isEmpty())
        r.refusal = QStringLiteral("the request token was not authorised");
    else if (r.oauth.value(QStringLiteral("oauth_verifier")) != it->verifier)
        r.refusal = QStringLiteral("oauth_verifier does not match");
    if (!r.refusal.isEmpty())
        return oauthProblem("token_rejected");
    // Set before newToken() runs, because that inserts into m_tokens and may invalidate the
    // iterator. The record itself stays in the hash, marked as used, while the verifier drops the
    // token.
    it->used = true;
    m_verifier.removeToken(r.oauth.token);
    const QString key = newToken(TokenRecord::Access, {});
    m_lastAccessToken = key;
    return HttpResponse{200, "text/plain",
                        "oauth_token=" + formEncodeValue(key) + "&oauth_token_secret="
                            + formEncodeValue(m_tokens.value(key).secret) + "&name=" + formEncodeValue(m_userName),
                        {}};
}

HttpResponse TencentFake::api(const QString& path, Received& r)
{
    if (!r.oauth.ok)
        return retAnswer(3, QStringLiteral("check sign error"));
    // A correctly signed call can still carry a request token or no token at all. The client gets
    // the same answer as for a bad signature, and the refusal text tells the two apart.
    if (!isAccessToken(r.oauth.token)) {
        r.refusal = QStringLiteral("no valid access token");
        return retAnswer(3, QStringLiteral("check sign error"));
    }
    const QString method = QString::fromLatin1(r.request.method);
    const bool get = path == QLatin1String(kUserInfoPath) || path == QLatin1String(kFriendsPath);
    // The user info and friends paths are read with GET; the other API paths expect POST.
    if (method != (get ? QLatin1String("GET") : QLatin1String("POST"))) {
        r.refusal = QStringLiteral("wrong method ") + method;
        return retAnswer(1, QStringLiteral("method not allowed"));
    }
    if (path == QLatin1String(kUserInfoPath)) {
        return ok(QJsonObject{{"name", m_userName}, {"nick", m_userNick}, {"head", ""}, {"isvip", 0}});
    }
    if (path == QLatin1String(kAddPath) || path == QLatin1String(kAddPicPath)) {
        QString content = r.oauth.value(QStringLiteral("content"));
        if (path == QLatin1String(kAddPicPath)) {
            // Checked before part() is asked for the picture, so a broken body is reported as such
            // and not as a missing picture. Nothing is stored on either refusal.
            if (!r.multipart.ok) {
                r.refusal = QStringLiteral("the picture post is not a readable multipart body: ") + r.multipart.error;
                return retAnswer(1, QStringLiteral("bad request"));
            }
            const MultipartPart* pic = r.multipart.part(QStringLiteral("pic"));
            if (!pic || !pic->hasFileName || pic->content.isEmpty()) {
                r.refusal = QStringLiteral("no picture in the part \"pic\"");
                return retAnswer(1, QStringLiteral("no pic"));
            }
            m_pictures.append(pic->content);
        }
        // Text posts and picture posts share this list, while m_pictures grows with picture posts
        // alone. The same index in both lists need not mean the same post.
        m_statuses.append(content);
        // The id is taken after the append, so the first post gets "1000001".
        return ok(QJsonObject{{"id", QString::number(1000000 + m_statuses.size())}, {"time", 1300000000}});
    }
    if (path == QLatin1String(kFollowPath) || path == QLatin1String(kUnfollowPath)) {
        const QString name = r.oauth.value(QStringLiteral("name"));
        // The names form a set, so following twice or unfollowing an unknown name changes nothing
        // and still answers ok.
        if (path == QLatin1String(kFollowPath))
            m_following.insert(name);
        else
            m_following.remove(name);
        return ok(QJsonObject{});
    }
    // Friends, a page at a time.
    const int reqnum = r.oauth.has(QStringLiteral("reqnum")) ? r.oauth.value(QStringLiteral("reqnum")).toInt() : 30;
    // A missing or non-numeric startindex becomes 0, the first page. A negative one fails the
    // loop's first test and gives an empty page.
    const int start = r.oauth.value(QStringLiteral("startindex")).toInt();
    QJsonArray info;
    for (int i = start; i >= 0 && i < m_friends.size() && i < start + reqnum; ++i)
        info.append(QJsonObject{{"name", m_friends[i]}, {"nick", m_friends[i].toUpper()}});
    // With 70 names and reqnum 30, start 0 serves 0 to 29 and 30 < 70, so hasnext is 0. Start 60
    // serves 60 to 69 and 90 >= 70, so hasnext is 1. A list that ends exactly at a page's end also
    // counts as last there.
    const bool last = start + reqnum >= m_friends.size();
    return ok(QJsonObject{{"hasnext", last ? 1 : 0}, {"info", info}, {"nextstartpos", start + reqnum}});
}

} // namespace fakes
