/*
 * Supplies the service-specific half of a signed API fake on top of OAuthServiceFake: which paths
 * exist and what they answer. A login asks for a request token, opens the page, which approves
 * that token and sends the browser on to the callback, and then exchanges it for an access token.
 * After that answer() serves the account, upload, status and follow calls. Statuses, pictures and
 * followed names are kept in members, and refusals made here put their reason in r.refusal.
 */
#include "NetEase163Fake.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace fakes {

namespace {

HttpResponse jsonAnswer(int status, const QJsonObject& o)
{
    return HttpResponse{status, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), {}};
}

// error_code is sent as a string, such as "401", not as a JSON number.
HttpResponse apiError(int status, const QString& path, const QString& error)
{
    return jsonAnswer(status, {{"request", path}, {"error_code", QString::number(status)}, {"error", error}});
}

// The page is opened by a browser, so its errors are HTML rather than the JSON of the API calls.
HttpResponse htmlError(const QByteArray& text)
{
    return HttpResponse{400, "text/html; charset=utf-8", "<html><body><p id=\"error\">" + text + "</p></body></html>", {}};
}

} // namespace

NetEase163Fake::NetEase163Fake(const QString& consumerKey, const QString& consumerSecret, QObject* parent)
    : OAuthServiceFake(consumerKey, consumerSecret, int(OAuthPlace::Header), parent)
{
}

QStringList NetEase163Fake::paths() const
{
    QStringList out;
    // A path added here needs its own branch in answer(), because whatever reaches the end of that
    // method is handled as an unfollow.
    for (const char* p : {kRequestTokenPath, kAuthorizePath, kAccessTokenPath, kVerifyPath, kUploadPath, kUpdatePath,
                          kFollowPath, kUnfollowPath})
        out.append(QString::fromLatin1(p));
    return out;
}

bool NetEase163Fake::isSecurePath(const QString& path) const
{
    return path == QLatin1String(kRequestTokenPath) || path == QLatin1String(kAccessTokenPath);
}

// The order of the checks matters. The page comes first because a browser opens it without a
// signature; signature and method follow for the other paths; and the two token calls are settled
// before an access token is demanded.
HttpResponse NetEase163Fake::answer(const QString& path, Received& r)
{
    if (path == QLatin1String(kAuthorizePath))
        return page(r);
    if (!r.oauth.ok)
        return apiError(401, path, QStringLiteral("signature_invalid"));
    // Of the signed calls only the account check is a GET; the rest, the token calls included,
    // must be POST.
    const bool get = path == QLatin1String(kVerifyPath);
    if (r.request.method != (get ? "GET" : "POST")) {
        r.refusal = QStringLiteral("wrong method ") + QString::fromLatin1(r.request.method);
        return apiError(405, path, QStringLiteral("method not allowed"));
    }
    if (path == QLatin1String(kRequestTokenPath)) {
        if (!r.oauth.token.isEmpty())
            r.refusal = QStringLiteral("the request-token call carries a token");
        else if (r.oauth.has(QStringLiteral("oauth_callback")))
            r.refusal = QStringLiteral("the request-token call carries oauth_callback");
        if (!r.refusal.isEmpty())
            return apiError(401, path, QStringLiteral("parameter_rejected"));
        return tokenAnswer(newRequestToken());
    }
    // Being open and being approved are tested apart, so that the refusal shows whether the token
    // was wrong or the page was skipped. No oauth_verifier is asked for.
    if (path == QLatin1String(kAccessTokenPath)) {
        if (!isOpenRequestToken(r.oauth.token))
            r.refusal = QStringLiteral("oauth_token is not a request token that is still open");
        else if (!isApproved(r.oauth.token))
            r.refusal = QStringLiteral("the request token was not authorised");
        if (!r.refusal.isEmpty())
            return apiError(401, path, QStringLiteral("token_rejected"));
        return tokenAnswer(exchange(r.oauth.token));
    }
    if (!isAccessToken(r.oauth.token)) {
        r.refusal = QStringLiteral("no valid access token");
        return apiError(401, path, QStringLiteral("token_rejected"));
    }
    if (path == QLatin1String(kVerifyPath))
        return jsonAnswer(200, {{"id", m_userId}, {"name", m_name}, {"screen_name", m_name}});
    if (path == QLatin1String(kUploadPath))
        return upload(r);
    if (path == QLatin1String(kUpdatePath)) {
        const QString status = r.oauth.value(QStringLiteral("status"));
        if (status.isEmpty()) {
            r.refusal = QStringLiteral("status missing");
            return apiError(400, path, QStringLiteral("status is null"));
        }
        m_statuses.append(status);
        // The first status gets the id "7000000001". The sum is done in 64 bits because it doesn't
        // fit in 32, and it is sent as a string.
        return jsonAnswer(200, {{"id", QString::number(7000000000LL + m_statuses.size())}, {"text", status}});
    }
    const QString name = r.oauth.value(QStringLiteral("screen_name"));
    if (path == QLatin1String(kFollowPath))
        m_following.insert(name);
    else
        m_following.remove(name);
    // Follow and unfollow share this answer; the flag reflects the path that was called.
    return jsonAnswer(200, {{"id", name}, {"following", path == QLatin1String(kFollowPath)}});
}

// Stands in for the user as well: opening the page with valid parameters approves the token at
// once, and the refresh leads straight to the callback. The checks come before approve(), so a
// refused page leaves the token unapproved.
HttpResponse NetEase163Fake::page(Received& r)
{
    const QUrlQuery& q = r.request.query;
    const QString token = q.queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded);
    if (!isOpenRequestToken(token)) {
        r.refusal = QStringLiteral("page asked for with a token that is not an open request token");
        return htmlError("Invalid oauth_token");
    }
    if (q.queryItemValue(QStringLiteral("client_type")) != QLatin1String("mobile")) {
        r.refusal = QStringLiteral("page asked for without client_type=mobile");
        return htmlError("client_type missing");
    }
    // The callback must arrive as one value, escaped: its own query or slashes left bare would
    // break the page address apart.
    const QString raw = q.queryItemValue(QStringLiteral("oauth_callback"), QUrl::FullyEncoded);
    const QUrl callback(q.queryItemValue(QStringLiteral("oauth_callback"), QUrl::FullyDecoded));
    if (raw.contains(u'/') || raw.contains(u':') || !callback.isValid() || callback.scheme().isEmpty()
        || callback.host().isEmpty()) {
        r.refusal = QStringLiteral("oauth_callback is not a percent-encoded address: ") + raw;
        return htmlError("Invalid oauth_callback");
    }
    approve(token);
    QUrl target = callback;
    // Starts from the callback's own query so that it survives: "?a=1" becomes "?a=1&oauth_token="
    // and the token.
    QUrlQuery tq(target);
    tq.addQueryItem(QStringLiteral("oauth_token"), token);
    target.setQuery(tq);
    m_lastRedirect = target;
    // Escaped twice for two readers: first as an address, then for the HTML attribute, where an
    // "&" between query items must be written as "&amp;".
    const QByteArray href = target.toString(QUrl::FullyEncoded).toHtmlEscaped().toUtf8();
    return HttpResponse{200, "text/html; charset=utf-8",
                        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Authorize</title>"
                        "<meta http-equiv=\"refresh\" content=\"0; url=" + href + "\"></head><body><p>Signed in as "
                            + m_name.toHtmlEscaped().toUtf8() + "</p><a id=\"authorize\" href=\"" + href
                            + "\">Authorize</a></body></html>",
                        {}};
}

// Takes a body that starts directly with its first delimiter, is properly closed and holds one
// non-empty file part.
HttpResponse NetEase163Fake::upload(Received& r)
{
    if (!r.multipart.ok || !r.multipart.closed || !r.multipart.preamble.isEmpty()) {
        r.refusal = QStringLiteral("the upload is not a multipart body framed as the service reads it: ") + r.multipart.error;
        return apiError(400, r.path, QStringLiteral("bad multipart body"));
    }
    const MultipartPart* pic = r.multipart.part(QStringLiteral("pic"));
    // The comparison of names comes first on purpose: pic may be null, and it is followed only
    // once the list is known to be exactly "pic".
    if (r.multipart.names() != QStringList{QStringLiteral("pic")} || !pic->hasFileName || pic->content.isEmpty()) {
        r.refusal = QStringLiteral("the upload must hold the one file part \"pic\", it holds: ")
            + r.multipart.names().join(QStringLiteral(", "));
        return apiError(400, r.path, QStringLiteral("pic is null"));
    }
    m_pictures.append(pic->content);
    // The count is taken after the append and written in base 36, so the first picture's 1001
    // gives an address ending in "rt".
    m_pictureUrls.append(QStringLiteral("http://126.fm/%1").arg(m_pictures.size() + 1000, 0, 36));
    return jsonAnswer(200, {{"upload_image_url", m_pictureUrls.last()}});
}

} // namespace fakes
