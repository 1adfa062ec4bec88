/*
 * Imitates a microblog service: sign-in through request token, authorisation and access token,
 * then the calls that need that access token. answer() receives each call with its signature
 * result in r.oauth, applies the tests common to the calls and branches by path. A refusal is told
 * twice: the client gets an error body, while r.refusal keeps the precise cause for the test.
 * Sign-in has an order: authorize() approves an open request token and issues its verifier, and
 * accessTokenCall() wants both. Pictures take their own way through upload(), but end in post() as
 * plain updates do.
 */
#include "SinaFake.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace fakes {

namespace {

HttpResponse jsonAnswer(int status, const QJsonObject& o)
{
    return HttpResponse{status, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), {}};
}

// error_code repeats the HTTP status as a string, such as "401"; the finer code, such as 40113, is
// the start of the error text.
HttpResponse apiError(int status, const QString& path, const QString& error)
{
    return jsonAnswer(status, {{"request", path}, {"error_code", QString::number(status)}, {"error", error}});
}

// The decoded value of a name in a raw query or form text (the first one), or a null string.
QString rawValue(const QByteArray& encoded, const QString& name)
{
    // Pairs are split while still encoded, so "passwd=a%26b" gives "a&b" and not a cut-off "a".
    for (const QByteArray& pair : encoded.split('&')) {
        const int eq = pair.indexOf('=');
        const QByteArray n = eq < 0 ? pair : pair.left(eq);
        if (QString::fromStdString(OAuthVerifier::decode(n.toStdString(), true)) == name)
            return QString::fromStdString(OAuthVerifier::decode(eq < 0 ? std::string() : pair.mid(eq + 1).toStdString(), true));
    }
    return {};
}

} // namespace

SinaFake::SinaFake(const QString& consumerKey, const QString& consumerSecret, QObject* parent)
    : OAuthServiceFake(consumerKey, consumerSecret, int(OAuthPlace::Header), parent)
{
}

// A path added here also needs its own branch in answer(), whose last part treats whatever is left
// as the friends call.
QStringList SinaFake::paths() const
{
    QStringList out;
    for (const char* p : {kRequestTokenPath, kAuthorizePath, kAccessTokenPath, kVerifyPath, kUpdatePath, kUploadPath,
                          kFollowPath, kUnfollowPath, kFriendsPath})
        out.append(QString::fromLatin1(p));
    return out;
}

// True for the three sign-in calls and false for the others.
bool SinaFake::isSecurePath(const QString& path) const
{
    return path == QLatin1String(kRequestTokenPath) || path == QLatin1String(kAuthorizePath)
        || path == QLatin1String(kAccessTokenPath);
}

HttpResponse SinaFake::answer(const QString& path, Received& r)
{
    // Has to come before the test of r.oauth, because upload() replaces that result with one
    // computed over a form-shaped copy of the request.
    if (path == QLatin1String(kUploadPath))
        return upload(r); // checks its own signature
    if (!r.oauth.ok)
        return apiError(401, path, QStringLiteral("40107:Error: invalid_signature!"));
    // Two calls are read with GET; the rest, authorisation included, must be POST.
    const bool get = path == QLatin1String(kVerifyPath) || path == QLatin1String(kFriendsPath);
    if (r.request.method != (get ? "GET" : "POST")) {
        r.refusal = QStringLiteral("wrong method ") + QString::fromLatin1(r.request.method);
        return apiError(405, path, QStringLiteral("10021:HTTP method is not suported for this request!"));
    }
    if (path == QLatin1String(kRequestTokenPath)) {
        // At this point the client has no token yet, so the call is signed with the consumer's
        // secret alone.
        if (!r.oauth.token.isEmpty()) {
            r.refusal = QStringLiteral("the request-token call carries a token");
            return apiError(401, path, QStringLiteral("40113:Error: token_rejected!"));
        }
        return tokenAnswer(newRequestToken());
    }
    // This and the next call carry a request token, so they must branch off before the
    // access-token test below, which would refuse them.
    if (path == QLatin1String(kAuthorizePath))
        return authorize(r);
    if (path == QLatin1String(kAccessTokenPath))
        return accessTokenCall(r);

    if (!isAccessToken(r.oauth.token)) {
        r.refusal = QStringLiteral("no valid access token");
        return apiError(401, path, QStringLiteral("40113:Error: token_rejected!"));
    }
    if (path == QLatin1String(kVerifyPath))
        return jsonAnswer(200, {{"id", m_userId}, {"name", m_name}, {"screen_name", m_name}});
    if (path == QLatin1String(kUpdatePath)) {
        // value() searches the signed parameters, so source counts whether it came in the query or
        // in a form body.
        if (r.oauth.value(QStringLiteral("source")) != consumerKey()) {
            r.refusal = QStringLiteral("source is not the consumer key");
            return apiError(400, path, QStringLiteral("10006:source paramter(appkey) is missing"));
        }
        return post(r.oauth.value(QStringLiteral("status")), r);
    }
    if (path == QLatin1String(kFollowPath) || path == QLatin1String(kUnfollowPath)) {
        const QString name = r.oauth.value(QStringLiteral("screen_name"));
        if (path == QLatin1String(kFollowPath))
            m_following.insert(name);
        else
            m_following.remove(name);
        // The id is a fixed number, the same for any screen name.
        return jsonAnswer(200, {{"id", 1234}, {"screen_name", name}});
    }
    // Friends identifiers.
    if (r.oauth.value(QStringLiteral("user_id")) != QString::number(m_userId)) {
        r.refusal = QStringLiteral("user_id is not the user's id");
        return apiError(400, path, QStringLiteral("20003:Error: User does not exists!"));
    }
    QJsonArray ids;
    // Without count the limit is 500. With three friends and count=2 the first two are sent; a
    // count that is not a number reads as 0 and gives an empty list. The cursors stay 0, so there
    // is no further page.
    const int count = r.oauth.has(QStringLiteral("count")) ? r.oauth.value(QStringLiteral("count")).toInt() : 500;
    for (int i = 0; i < m_friendIds.size() && i < count; ++i)
        ids.append(m_friendIds[i]);
    return jsonAnswer(200, {{"ids", ids}, {"next_cursor", 0}, {"previous_cursor", 0}});
}

// Turns an open request token into an approved one when the user name and password in the query
// are right. The client gets the verifier straight in the JSON answer.
HttpResponse SinaFake::authorize(Received& r)
{
    const QString token = r.oauth.token;
    if (!isOpenRequestToken(token)) {
        r.refusal = QStringLiteral("oauth_token is not a request token that is still open");
        return apiError(401, QString::fromLatin1(kAuthorizePath), QStringLiteral("40113:Error: token_rejected!"));
    }
    const QByteArray query = r.request.query.query(QUrl::FullyEncoded).toUtf8();
    // Looks at the query itself and not at r.oauth, so the token must be there even if the
    // Authorization header already carries it, and both must agree.
    if (rawValue(query, QStringLiteral("oauth_token")) != token || rawValue(query, QStringLiteral("oauth_callback")) != QLatin1String("json")) {
        r.refusal = QStringLiteral("the query lacks oauth_token or oauth_callback=json");
        return apiError(400, QString::fromLatin1(kAuthorizePath), QStringLiteral("40001:Error: parameter missing!"));
    }
    // Stored before the comparison, so the last values received are kept even when they are wrong.
    m_lastUserName = rawValue(query, QStringLiteral("userId"));
    m_lastPassword = rawValue(query, QStringLiteral("passwd"));
    if (m_lastUserName != m_userName || m_lastPassword != m_password) {
        r.refusal = QStringLiteral("wrong user name or password");
        return apiError(403, QString::fromLatin1(kAuthorizePath), QStringLiteral("40302:Error: auth faild!"));
    }
    approve(token);
    // The upper bound is exclusive, so this gives 100000 to 999999, six digits each time.
    m_lastVerifier = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
    // Filed under its token, so the verifier of one sign-in does not fit another.
    m_verifiers.insert(token, m_lastVerifier);
    return jsonAnswer(200, {{"oauth_token", token}, {"oauth_verifier", m_lastVerifier}});
}

HttpResponse SinaFake::accessTokenCall(Received& r)
{
    const QString token = r.oauth.token;
    // Approval is tested before the verifier: an unapproved token has no stored verifier, and a
    // request without oauth_verifier would then compare two null strings as equal. The client sees
    // the same error for all three causes.
    if (!isOpenRequestToken(token))
        r.refusal = QStringLiteral("oauth_token is not a request token that is still open");
    else if (!isApproved(token))
        r.refusal = QStringLiteral("the request token was not authorised");
    else if (r.oauth.value(QStringLiteral("oauth_verifier")) != m_verifiers.value(token))
        r.refusal = QStringLiteral("oauth_verifier does not match");
    if (!r.refusal.isEmpty())
        return apiError(401, QString::fromLatin1(kAccessTokenPath), QStringLiteral("40113:Error: token_rejected!"));
    // The answer carries the user's id besides the token, the one the friends call later expects
    // as user_id.
    return tokenAnswer(exchange(token), "&user_id=" + QByteArray::number(m_userId));
}

HttpResponse SinaFake::post(const QString& status, Received& r)
{
    // Only the latest text counts: "a", "b", "a" is accepted, "a", "a" is not. A refused text is
    // not stored.
    if (!m_statuses.isEmpty() && m_statuses.last() == status) {
        r.refusal = QStringLiteral("repeated text");
        return apiError(400, r.path, QStringLiteral("40025:Error: repeated weibo text!"));
    }
    m_statuses.append(status);
    // Each accepted post gets the next id; the date is fixed.
    return jsonAnswer(200, {{"id", ++m_postSerial}, {"text", status}, {"created_at", "Sat Dec 19 06:00:00 +0800 2026"}});
}

// Framing is tested first, since the signature check needs the parts. Token, source and picture
// follow once the signature holds.
HttpResponse SinaFake::upload(Received& r)
{
    if (!r.multipart.ok) {
        r.refusal = QStringLiteral("the picture post is not a readable multipart body: ") + r.multipart.error;
        return apiError(400, r.path, QStringLiteral("10008:param error"));
    }
    if (!r.multipart.closed || !r.multipart.preamble.isEmpty()) {
        r.refusal = QStringLiteral("the multipart body is not framed as the service reads it");
        return apiError(400, r.path, QStringLiteral("10008:param error"));
    }
    // The service signs source and status as if they had come form-encoded.
    const MultipartPart* source = r.multipart.part(QStringLiteral("source"));
    const MultipartPart* status = r.multipart.part(QStringLiteral("status"));
    // Works on a copy, leaving the recorded request as it arrived. Method, path, query and
    // Authorization header stay the same, so only the body's parameters change for the signature;
    // the picture is not among them.
    HttpRequest asForm = r.request;
    asForm.headers.insert("content-type", "application/x-www-form-urlencoded");
    // An absent part is signed as an empty value here; if the signature holds even so, the tests
    // for source and status below refuse it.
    asForm.body = "source=" + encodeValue(source ? QString::fromUtf8(source->content) : QString()) + "&status="
        + encodeValue(status ? QString::fromUtf8(status->content) : QString());
    // An accepted check uses up the nonce, so a second one on the same request would be refused by
    // default.
    r.oauth = verifier().check(asForm, int(OAuthPlace::Header), r.scheme);
    // Overwrites whatever refusal was set earlier, clearing it when this check passes.
    r.refusal = r.oauth.ok ? QString() : r.oauth.reason;
    if (!r.oauth.ok)
        return apiError(401, r.path, QStringLiteral("40107:Error: invalid_signature!"));
    if (!isAccessToken(r.oauth.token)) {
        r.refusal = QStringLiteral("no valid access token");
        return apiError(401, r.path, QStringLiteral("40113:Error: token_rejected!"));
    }
    const MultipartPart* pic = r.multipart.part(QStringLiteral("pic"));
    if (!source || QString::fromUtf8(source->content) != consumerKey()) {
        r.refusal = QStringLiteral("source is not the consumer key");
        return apiError(400, r.path, QStringLiteral("10006:source paramter(appkey) is missing"));
    }
    // An empty status text is allowed as long as the part exists; the picture needs a file name
    // and content.
    if (!status || !pic || !pic->hasFileName || pic->content.isEmpty()) {
        r.refusal = QStringLiteral("status or pic missing");
        return apiError(400, r.path, QStringLiteral("10008:param error"));
    }
    const QByteArray type = pic->header("Content-Type");
    // An exact comparison: image/png is refused, and so is image/jpeg with a parameter after it.
    if (type != "image/jpeg" && type != "image/gif") {
        r.refusal = QStringLiteral("pic is not image/jpeg or image/gif: ") + QString::fromLatin1(type);
        return apiError(400, r.path, QStringLiteral("20006:image type not supported"));
    }
    // Shares the repeated-text rule with plain updates, so a picture with the same text as the
    // last post is refused.
    HttpResponse resp = post(QString::fromUtf8(status->content), r);
    // Pictures are kept for accepted posts only. Their positions do not line up with m_statuses,
    // which holds text-only posts too.
    if (resp.status == 200)
        m_pictures.append(pic->content);
    return resp;
}

} // namespace fakes
