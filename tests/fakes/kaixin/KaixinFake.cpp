#include "KaixinFake.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace fakes {

namespace {
// readPost() compares the whole content type with this, so another boundary, or a further
// parameter after it, is refused.
constexpr const char* kBoundary = "3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3q2f";

HttpResponse json(int status, const QJsonObject& o)
{
    HttpResponse r;
    r.status = status;
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return r;
}
HttpResponse refused(int status, const QString& why) { return json(status, {{"error", why}}); }
HttpResponse form(const QByteArray& body)
{
    HttpResponse r;
    r.contentType = "text/plain";
    r.body = body;
    return r;
}
// readPost() uses the list twice: to compare these parts with the header, and to keep them out of
// Post::fields.
const QStringList kOAuthFields = {"oauth_consumer_key", "oauth_token", "oauth_signature_method", "oauth_signature",
                                  "oauth_timestamp", "oauth_nonce", "oauth_version"};
} // namespace

// The first field of that name wins. A missing one gives a null string, which is what the isNull()
// test on a record's content looks for.
QString KaixinFake::Post::value(const QString& name) const
{
    for (const auto& f : fields)
        if (f.first == name)
            return f.second;
    return QString();
}

KaixinFake::KaixinFake(const QString& consumerKey, const QString& consumerSecret, const QString& callback,
                       QObject* parent)
    : QObject(parent), m_consumerKey(consumerKey), m_callback(callback)
{
    m_verifier.addConsumer(consumerKey, consumerSecret);
    for (const char* path : {"/oauth/request_token", "/oauth/authorize", "/oauth/access_token", "/users/me.json",
                             "/records/add.json", "/friends/me.json", "/album/show.json", "/album/create.json",
                             "/photo/upload.json"}) {
        const QString p = QString::fromLatin1(path);
        // p is captured by value because the loop's own variable is gone by the time a request
        // arrives.
        m_server.route(p, [this, p](const HttpRequest& request) { return handle(p, request); });
    }
}

bool KaixinFake::listen() { return m_server.listen(); }

QList<KaixinFake::Received> KaixinFake::receivedAt(const QString& path) const
{
    QList<Received> out;
    for (const Received& r : m_received)
        if (r.path == path)
            out << r;
    return out;
}

QStringList KaixinFake::paths() const
{
    QStringList out;
    for (const Received& r : m_received)
        out << r.path;
    return out;
}

QStringList KaixinFake::refusals() const
{
    QStringList out;
    for (const Received& r : m_received)
        if (!r.refusal.isEmpty())
            out << r.path + ": " + r.refusal;
    return out;
}

// Makes a token and enters it twice: in m_tokens for its login state, and in the verifier so that
// requests signed with its secret can be checked. With n = 1 an access token is "kxa7717" with the
// secret "s+e/c=r1". The "+", "/" and "=" in the secret mean that a client which doesn't
// percent-decode the answer ends up with the wrong signing key.
QString KaixinFake::newToken(bool access)
{
    const int n = ++m_serial;
    const QString key = QStringLiteral("%1%2").arg(access ? "kxa" : "kxr").arg(n * 7717);
    TokenRecord t;
    t.access = access;
    t.secret = QStringLiteral("s+e/c=r%1").arg(n);
    m_tokens.insert(key, t);
    m_verifier.addToken(key, t.secret);
    return key;
}

QPair<QString, QString> KaixinFake::grantAccessToken()
{
    const QString key = newToken(true);
    return {key, m_tokens.value(key).secret};
}

HttpResponse KaixinFake::handle(const QString& path, const HttpRequest& request)
{
    Received r;
    r.path = path;
    r.request = request;
    r.authorization = request.header("authorization");
    HttpResponse answer;
    if (path == QLatin1String("/oauth/authorize"))
        answer = authorizePage(r);
    else
        answer = api(path, r);
    // A scripted answer replaces the real one only after the request was fully handled, so a token
    // is still used up and a post still stored. Answers queued for a path go out in the order they
    // were added. The test reads with value() so that paths without a script get no entry in
    // m_next.
    if (!m_next.value(path).isEmpty())
        answer = m_next[path].takeFirst();
    // Appended last, since the handlers write the OAuth result, the parsed body and the refusal
    // into r.
    m_received.append(r);
    return answer;
}

HttpResponse KaixinFake::authorizePage(Received& r)
{
    const QString token = r.request.query.queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded);
    auto it = m_tokens.find(token);
    // Being approved already is no obstacle: asking again before the exchange gives the token a
    // new verifier, and the old one stops working.
    if (it == m_tokens.end() || it->access || it->used || r.request.query.queryItemValue("oauth_client") != "1") {
        r.refusal = QStringLiteral("no open request token, or not oauth_client=1");
        return refused(400, r.refusal);
    }
    it->approved = true;
    // For the first login of a fresh fake the request token took serial 1, so the verifier is 2 *
    // 31, "v62".
    it->verifier = QStringLiteral("v%1").arg(++m_serial * 31);
    QUrl target(m_callback);
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("oauth_token"), token);
    // The verifier stays in the token's record even when the address leaves it out, so the
    // exchange still asks for it.
    if (!m_omitVerifier)
        q.addQueryItem(QStringLiteral("oauth_verifier"), it->verifier);
    // setQuery() replaces a query the callback already had.
    target.setQuery(q);
    const QByteArray href = target.toString(QUrl::FullyEncoded).toUtf8();
    HttpResponse page;
    page.contentType = "text/html; charset=utf-8";
    page.body = "<!DOCTYPE html><html><head><meta http-equiv=\"refresh\" content=\"0; url=" + href
                + "\"></head><body><a href=\"" + href + "\">Authorize</a></body></html>";
    return page;
}

bool KaixinFake::readPost(Received& r, Post& post)
{
    const QByteArray type = r.request.header("content-type");
    if (type != QByteArray("multipart/form-data; boundary=") + kBoundary) {
        r.refusal = QStringLiteral("not Kaixin's multipart body: ") + QString::fromLatin1(type);
        return false;
    }
    const QByteArray& body = r.request.body;
    const QByteArray line = QByteArray("--") + kBoundary + "\r\n";
    r.multipart = MultipartMessage::parse(body, type);
    const MultipartMessage& m = r.multipart;
    if (!m.ok) {
        r.refusal = QStringLiteral("unreadable multipart body: ") + m.error;
        return false;
    }
    if (!body.startsWith(line) || !body.endsWith("\r\n" + line + "\r\n" + line) || m.closed || m.parts.isEmpty()
        || !m.parts.last().isEmpty()) {
        r.refusal = QStringLiteral("the body is not framed from one delimiter line to two in a row");
        return false;
    }
    // The OAuth fields again in the body, the same as in the header.
    for (const QString& name : kOAuthFields) {
        const MultipartPart* p = m.part(name);
        if (!p || QString::fromUtf8(p->content) != r.oauth.value(name)) {
            r.refusal = QStringLiteral("the body's %1 is not the header's").arg(name);
            return false;
        }
    }
    for (const auto& f : m.fields())
        if (!kOAuthFields.contains(f.first))
            post.fields.append(f);
    // Every other text part is signed: it came in the header too, with the same value (an empty
    // value as well: a part the header lacks is not signed, whatever its value).
    for (const auto& f : post.fields) {
        if (!r.oauth.has(f.first) || r.oauth.value(f.first) != f.second) {
            r.refusal = QStringLiteral("the body's %1 is not signed in the header").arg(f.first);
            return false;
        }
    }
    const MultipartPart* pic = m.part(QStringLiteral("pic"));
    if (pic) {
        if (!pic->hasFileName || pic->fileName != QLatin1String("pic") || &m.parts[m.parts.size() - 2] != pic) {
            r.refusal = QStringLiteral("the picture is not the last part, named pic");
            return false;
        }
        post.hasPicture = true;
        post.picture = pic->content;
        post.pictureType = pic->header("Content-Type");
    }
    post.path = r.path;
    return true;
}

// Runs the shared checks first: signature, then method, then the kind of token. The two token
// paths come before the access token check because their callers don't have one yet.
HttpResponse KaixinFake::api(const QString& path, Received& r)
{
    const bool isPost = path.endsWith(QLatin1String("add.json")) || path.endsWith(QLatin1String("create.json"))
                        || path.endsWith(QLatin1String("upload.json"));
    // The body is allowed as a place here so that a request with its fields there can be verified
    // and then refused with a reason of its own.
    r.oauth = m_verifier.check(r.request, static_cast<int>(OAuthPlace::Header) | static_cast<int>(OAuthPlace::Multipart));
    if (r.oauth.ok && r.oauth.place != OAuthPlace::Header)
        r.oauth.reason = QStringLiteral("OAuth fields only in the body"), r.oauth.ok = false;
    if (!r.oauth.ok) {
        r.refusal = r.oauth.reason;
        return refused(401, r.refusal);
    }
    if (r.request.method != (isPost ? "POST" : "GET")) {
        r.refusal = QStringLiteral("wrong method ") + QString::fromLatin1(r.request.method);
        return refused(400, r.refusal);
    }
    const QString token = r.oauth.token;
    auto tok = m_tokens.find(token);
    if (path == QLatin1String("/oauth/request_token")) {
        if (!token.isEmpty() || r.oauth.value("oauth_callback") != m_callback
            || r.request.query.queryItemValue("scope", QUrl::FullyDecoded) != QLatin1String(kScope)) {
            r.refusal = QStringLiteral("a request token is asked for with the callback and the scope, no token");
            return refused(400, r.refusal);
        }
        const QString key = newToken(false);
        // Percent-encoding is needed for the secret: "s+e/c=r1" goes out as "s%2Be%2Fc%3Dr1".
        return form("oauth_token=" + QUrl::toPercentEncoding(key) + "&oauth_token_secret="
                    + QUrl::toPercentEncoding(m_tokens.value(key).secret) + "&oauth_callback_confirmed=true");
    }
    if (path == QLatin1String("/oauth/access_token")) {
        if (tok == m_tokens.end() || tok->access || tok->used || !tok->approved
            || r.oauth.value("oauth_verifier") != tok->verifier) {
            r.refusal = QStringLiteral("not an approved request token with its verifier");
            return refused(401, r.refusal);
        }
        // Must come before newToken(), which inserts into m_tokens and can thereby invalidate tok.
        // The used token stays in the table, so a second exchange is refused.
        tok->used = true;
        const QString key = newToken(true);
        return form("oauth_token=" + QUrl::toPercentEncoding(key) + "&oauth_token_secret="
                    + QUrl::toPercentEncoding(m_tokens.value(key).secret));
    }
    if (tok == m_tokens.end() || !tok->access) {
        r.refusal = QStringLiteral("not an access token");
        return refused(401, r.refusal);
    }
    if (path == QLatin1String("/users/me.json"))
        return json(200, {{"uid", kUserId}, {"name", "Jorn Werk"}, {"gender", 0}});
    if (path == QLatin1String("/friends/me.json")) {
        bool okStart = false, okNum = false;
        const int start = r.oauth.value("start").toInt(&okStart);
        const int num = r.oauth.value("num").toInt(&okNum);
        if (!okStart || !okNum || start < 0 || num <= 0) {
            r.refusal = QStringLiteral("start and num are not numbers");
            return refused(400, r.refusal);
        }
        QJsonArray users;
        // With five friends, start=0 and num=2 give entries 0 and 1 and next=2, while start=3 and
        // num=2 give the last two and next=-1. A start past the end gives an empty list and -1.
        for (int i = start; i < qMin(start + num, int(m_friends.size())); ++i)
            users.append(QJsonObject{{"uid", m_friends[i].toLongLong()}, {"name", "friend " + m_friends[i]}});
        const int next = start + num < m_friends.size() ? start + num : -1;
        return json(200, {{"users", users}, {"total", int(m_friends.size())}, {"next", next}});
    }
    if (path == QLatin1String("/album/show.json")) {
        QJsonArray data;
        for (const auto& a : m_albums)
            data.append(QJsonObject{{"albumid", a.first.toLongLong()}, {"title", a.second}, {"privacy", 0}});
        return json(200, {{"data", data}, {"total", data.size()}});
    }
    // The GET paths have all returned by now, so what is left are the three multipart posts.
    Post post;
    if (!readPost(r, post))
        return refused(400, r.refusal);
    if (path == QLatin1String("/album/create.json")) {
        if (post.value("title").isEmpty() || post.hasPicture) {
            r.refusal = QStringLiteral("an album needs a title and no picture");
            return refused(400, r.refusal);
        }
        // The counter is shared with the tokens: after a single grantAccessToken() the first album
        // is 3002, not 3001.
        const QString id = QString::number(3000 + ++m_serial);
        m_albums.append({id, post.value("title")});
        m_posts.append(post);
        return json(200, {{"albumid", id.toLongLong()}});
    }
    if (path == QLatin1String("/photo/upload.json")) {
        bool known = false;
        for (const auto& a : m_albums)
            known = known || a.first == post.value("albumid");
        if (!known || !post.hasPicture) {
            r.refusal = QStringLiteral("an upload needs a known album and a picture");
            return refused(400, r.refusal);
        }
        m_posts.append(post);
        // m_posts counts albums, uploads and records together. An album followed by an upload
        // gives pid 9002, and a record after that gets rid 7003.
        return json(200, {{"pid", 9000 + m_posts.size()}});
    }
    // /records/add.json
    if (post.value("content").isNull() || post.value("save_to_album") != QLatin1String("1")) {
        r.refusal = QStringLiteral("a record needs content and save_to_album");
        return refused(400, r.refusal);
    }
    // The picture is optional on this path; hasPicture in the stored post tells the two cases
    // apart.
    m_posts.append(post);
    return json(200, {{"rid", 7000 + m_posts.size()}});
}

} // namespace fakes
