/*
 * Plays three web services for tests and keeps statuses, pictures and addresses for a test to read
 * back. In the Twitter part, answer() gets a request whose OAuth fields are already checked; it
 * takes a login from request token through the approving page to an access token, then serves the
 * account calls that need that token. The image host borrows the Twitter part's verifier and its
 * list of access tokens by reference, so the Twitter object must outlive it, and an upload
 * succeeds only with a token that object knows. The shortener depends on neither.
 */
#include "TwitterFake.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace fakes {

namespace {

HttpResponse jsonAnswer(int status, const QJsonObject& o)
{
    return HttpResponse{status, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), {}};
}

// QJsonObject keeps its keys sorted, so the text has "error" before "request" whatever the order
// here.
HttpResponse apiError(int status, const QString& path, const QString& error)
{
    return jsonAnswer(status, {{"request", path}, {"error", error}});
}

// The body goes in as it is, so callers must pass text from outside through xmlEscape() first.
HttpResponse xml(int status, const QByteArray& body)
{
    return HttpResponse{status, "application/xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body, {}};
}

// The HTML escaper turns <, >, & and the double quote into entities that XML predefines too, so
// its result is valid in XML text.
QByteArray xmlEscape(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

} // namespace

// ---- Twitter API -----------------------------------------------------------------------------

TwitterFake::TwitterFake(const QString& consumerKey, const QString& consumerSecret, QObject* parent)
    : OAuthServiceFake(consumerKey, consumerSecret, int(OAuthPlace::Header), parent)
{
}

// Holds each path that answer() has a case for; a new call needs an entry here and a branch there.
QStringList TwitterFake::paths() const
{
    QStringList out;
    for (const char* p : {kRequestTokenPath, kAuthorizePath, kAccessTokenPath, kVerifyPath, kFriendsPath, kUpdatePath,
                          kProfileImagePath, kFollowPath, kUnfollowPath})
        out.append(QString::fromLatin1(p));
    return out;
}

// Names the exceptions only, so a path added later counts as secure unless it is listed here.
bool TwitterFake::isSecurePath(const QString& path) const
{
    return path != QLatin1String(kProfileImagePath) && path != QLatin1String(kFollowPath)
        && path != QLatin1String(kUnfollowPath) && path != QLatin1String(kAuthorizePath);
}

HttpResponse TwitterFake::answer(const QString& path, Received& r)
{
    // A browser opens the page with the token in the query and no signed header, so this has to
    // come before the OAuth check, which would turn it away with a 401.
    if (path == QLatin1String(kAuthorizePath))
        return page(r);
    // The reason text decides the message: one that starts with "nonce used before" gives the
    // nonce message, any other fault the general one. The wording of the verifier's reason
    // therefore matters here.
    if (!r.oauth.ok)
        return apiError(401, path,
                        r.oauth.reason.startsWith(QLatin1String("nonce used before")) ? QStringLiteral("Invalid / used nonce")
                                                                                         : QStringLiteral("Could not authenticate you."));
    const bool get = path == QLatin1String(kVerifyPath) || path == QLatin1String(kFriendsPath);
    if (r.request.method != (get ? "GET" : "POST")) {
        r.refusal = QStringLiteral("wrong method ") + QString::fromLatin1(r.request.method);
        return apiError(400, path, QStringLiteral("This method requires a ") + (get ? "GET." : "POST."));
    }
    if (path == QLatin1String(kRequestTokenPath)) {
        // A client that still signs with an old token is refused here, even if its signature
        // holds.
        if (!r.oauth.token.isEmpty()) {
            r.refusal = QStringLiteral("the request-token call carries a token");
            return apiError(401, path, QStringLiteral("Could not authenticate you."));
        }
        const QString key = newRequestToken(r.oauth.value(QStringLiteral("oauth_callback")));
        return tokenAnswer(key, "&oauth_callback_confirmed=true");
    }
    if (path == QLatin1String(kAccessTokenPath)) {
        // Two different faults get the same answer, as the client is not told which it was; only
        // the recorded refusal tells a test whether the token was unknown or merely not approved.
        if (!isOpenRequestToken(r.oauth.token))
            r.refusal = QStringLiteral("oauth_token is not a request token that is still open");
        else if (!isApproved(r.oauth.token))
            r.refusal = QStringLiteral("the request token was not authorised");
        if (!r.refusal.isEmpty())
            return apiError(401, path, QStringLiteral("Invalid / expired Token"));
        // The name is encoded because the answer is a list of pairs joined by "&": a name such as
        // "A&B" would otherwise be split in two by the client.
        return tokenAnswer(exchange(r.oauth.token), "&user_id=" + QByteArray::number(m_userId) + "&screen_name="
                                                        + encodeValue(m_name));
    }
    // Everything below acts for a user. A request token does not pass here, even an approved one;
    // it must have been exchanged first.
    if (!isAccessToken(r.oauth.token)) {
        r.refusal = QStringLiteral("no valid access token");
        return apiError(401, path, QStringLiteral("Could not authenticate you."));
    }
    if (path == QLatin1String(kVerifyPath))
        return jsonAnswer(200, {{"id", m_userId}, {"name", m_name}, {"screen_name", m_name}});
    if (path == QLatin1String(kFriendsPath)) {
        // The id is compared as text, so a missing user_id, which gives an empty string, is
        // refused as well.
        if (r.oauth.value(QStringLiteral("user_id")) != QString::number(m_userId)) {
            r.refusal = QStringLiteral("user_id is not the user's id");
            return apiError(404, path, QStringLiteral("Not found"));
        }
        QJsonArray ids;
        for (qint64 id : m_friendIds)
            ids.append(id);
        // Without a cursor the service answers the bare list; with one, a page of it.
        if (!r.oauth.has(QStringLiteral("cursor")))
            return HttpResponse{200, "application/json", QJsonDocument(ids).toJson(QJsonDocument::Compact), {}};
        // The whole list goes out as one page, whatever cursor was asked for; a next_cursor of 0
        // tells the client to stop.
        return jsonAnswer(200, {{"ids", ids}, {"next_cursor", 0}, {"previous_cursor", 0}});
    }
    if (path == QLatin1String(kUpdatePath))
        return update(r);
    if (path == QLatin1String(kProfileImagePath)) {
        // The pointer looks into r.multipart, so it is valid only as long as r is. A body that did
        // not parse gives null and is refused like one without the part.
        const MultipartPart* image = r.multipart.ok ? r.multipart.part(QStringLiteral("image")) : nullptr;
        if (!image || !image->hasFileName || image->content.isEmpty()) {
            r.refusal = QStringLiteral("no file part \"image\"");
            return apiError(400, path, QStringLiteral("There was a problem with your picture."));
        }
        m_profileImages.append(image->content);
        return jsonAnswer(200, {{"id", m_userId}, {"name", m_name}});
    }
    // Only follow and unfollow are left here. The else below takes whatever is not follow, so a
    // new path must return before this point or it would be treated as an unfollow.
    const QString name = r.oauth.value(QStringLiteral("screen_name"));
    if (path == QLatin1String(kFollowPath))
        m_following.insert(name);
    else
        m_following.remove(name);
    // The names form a set: following twice leaves one entry, and unfollowing a name that is not
    // there changes nothing and still answers 200.
    return jsonAnswer(200, {{"id", 42}, {"screen_name", name}});
}

HttpResponse TwitterFake::page(Received& r)
{
    const QString token = r.request.query.queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded);
    if (!isOpenRequestToken(token)) {
        r.refusal = QStringLiteral("page asked for with a token that is not an open request token");
        return HttpResponse{403, "text/html; charset=utf-8", "<html><body><p>Invalid request token.</p></body></html>", {}};
    }
    // Asking for the page is the approval; there is no form to send. A test that wants an
    // unapproved token must not fetch the page.
    approve(token);
    // The upper bound is exclusive, so the number runs from 1000000 to 9999998 and has seven
    // digits each time.
    const QString verifier = QString::number(QRandomGenerator::global()->bounded(1000000, 9999999));
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Authorize</title>";
    const QString asked = callbackOf(token);
    // The callback sent with the request token wins; an empty one or "oob" falls back to the
    // registered one. So "oob" shows the PIN only if no callback is registered, and otherwise the
    // browser is still sent on.
    const QUrl callback = !asked.isEmpty() && asked != QLatin1String("oob") ? QUrl(asked) : m_callback;
    if (callback.isEmpty()) {
        html += "</head><body><p>Enter this PIN in the application:</p><div id=\"oauth_pin\"><code>" + verifier.toUtf8()
            + "</code></div></body></html>";
        return HttpResponse{200, "text/html; charset=utf-8", html, {}};
    }
    QUrl target = callback;
    // Starting from the callback's own query keeps its parameters: one ending in "?x=1" comes back
    // as "?x=1&oauth_token=..&oauth_verifier=..".
    QUrlQuery q(target);
    q.addQueryItem(QStringLiteral("oauth_token"), token);
    q.addQueryItem(QStringLiteral("oauth_verifier"), verifier);
    target.setQuery(q);
    // Percent-encoding makes it a valid address, and the HTML escaping after that turns the "&"
    // between the parameters into "&amp;", as the address is put into two attributes.
    const QByteArray href = target.toString(QUrl::FullyEncoded).toHtmlEscaped().toUtf8();
    // The refresh with no delay moves the browser on without a click; the link has the same target
    // for a client that reads the page itself.
    html += "<meta http-equiv=\"refresh\" content=\"0; url=" + href + "\"></head><body><a id=\"authorize\" href=\"" + href
        + "\">Authorize</a></body></html>";
    return HttpResponse{200, "text/html; charset=utf-8", html, {}};
}

HttpResponse TwitterFake::update(Received& r)
{
    const QString status = r.oauth.value(QStringLiteral("status"));
    if (status.isEmpty()) {
        r.refusal = QStringLiteral("status missing");
        return apiError(403, r.path, QStringLiteral("Missing required parameter: status."));
    }
    // The service counts characters, not UTF-16 units.
    if (status.toUcs4().size() > 140) {
        // A character outside the basic plane, such as an emoji, takes two UTF-16 units but counts
        // once: 140 of them pass, although status.size() would be 280.
        r.refusal = QStringLiteral("status over 140 characters");
        return apiError(403, r.path, QStringLiteral("Status is over 140 characters."));
    }
    // Compared with every status accepted so far, not just the last, and by exact text. Refused
    // ones were never stored, so they can be sent again.
    if (m_statuses.contains(status)) {
        r.refusal = QStringLiteral("duplicate status");
        return apiError(403, r.path, QStringLiteral("Status is a duplicate."));
    }
    m_statuses.append(status);
    // The size is read after the append, so the first status gets 20000000001 and no id is given
    // twice.
    return jsonAnswer(200, {{"id", 20000000000LL + m_statuses.size()}, {"text", status}});
}

// ---- Image host ------------------------------------------------------------------------------

ImageHostFake::ImageHostFake(TwitterFake& twitter, QObject* parent) : QObject(parent), m_twitter(twitter)
{
    m_server.route(QString::fromLatin1(kUploadPath), [this](const HttpRequest& req) { return handle(req); });
}

// Accepted uploads are skipped, so positions here do not match those in received().
QStringList ImageHostFake::refusals() const
{
    QStringList out;
    for (const Received& r : m_received)
        if (!r.refusal.isEmpty())
            out.append(r.refusal);
    return out;
}

HttpResponse ImageHostFake::handle(const HttpRequest& req)
{
    Received r;
    r.request = req;
    r.multipart = MultipartMessage::parse(req.body, req.header("content-type"));
    // Writes the reason into r and returns the answer, so no refusal can go unrecorded. The
    // message is not escaped; callers pass fixed text.
    const auto error = [&r](int status, const QString& why, const QByteArray& message) {
        r.refusal = why;
        return xml(status, "<error><code>" + QByteArray::number(status) + "</code><message>" + message
                               + "</message></error>");
    };
    HttpResponse resp;
    const QByteArray provider = req.header("x-auth-service-provider");
    const QByteArray echo = req.header("x-verify-credentials-authorization");
    // Worked out for each request, so it follows the address the Twitter part has at that moment.
    const QUrl expected = m_twitter.url(TwitterFake::kVerifyPath);
    if (req.method != "POST") {
        resp = error(405, QStringLiteral("wrong method"), "Method not allowed");
    } else if (QUrl(QString::fromUtf8(provider)) != expected) {
        resp = error(401, QStringLiteral("X-Auth-Service-Provider is not the verify-credentials address: ")
                              + QString::fromUtf8(provider),
                     "Invalid service provider");
    } else if (echo.isEmpty()) {
        resp = error(401, QStringLiteral("no X-Verify-Credentials-Authorization"), "Could not authenticate you");
    } else {
        // The host hands the credentials to the provider, which checks them like a request of its own.
        r.echo = m_twitter.verifier().checkAuthorization("GET", expected, echo);
        const MultipartPart* media = r.multipart.ok ? r.multipart.part(QStringLiteral("media")) : nullptr;
        const MultipartPart* message = r.multipart.ok ? r.multipart.part(QStringLiteral("message")) : nullptr;
        // Credentials are judged before the body, so an upload with both faults gets 401. The type
        // must match exactly: "image/jpeg" is refused.
        if (!r.echo.ok)
            resp = error(401, QStringLiteral("echo credentials refused: ") + r.echo.reason, "Could not authenticate you");
        else if (!m_twitter.isAccessToken(r.echo.token))
            resp = error(401, QStringLiteral("echo credentials without a valid access token"), "Could not authenticate you");
        else if (!r.multipart.ok || !r.multipart.closed)
            resp = error(400, QStringLiteral("the upload is not a closed multipart body: ") + r.multipart.error, "Bad request");
        else if (!media || !media->hasFileName || media->content.isEmpty())
            resp = error(400, QStringLiteral("no file part \"media\""), "No media");
        else if (media->header("Content-Type") != "image/jpg" && media->header("Content-Type") != "image/gif")
            resp = error(400, QStringLiteral("media is not image/jpg or image/gif"), "Unsupported media");
        // An empty refusal means that no check above called error().
        if (r.refusal.isEmpty()) {
            m_pictures.append(media->content);
            // A missing message is stored as an empty string, so pictures, messages and addresses
            // keep the same index.
            m_messages.append(message ? QString::fromUtf8(message->content) : QString());
            // Base 36 of a running number: the first picture gives 4661, which is 3lh, so its id
            // is "a3lh".
            const QString id = QStringLiteral("a%1").arg(m_pictures.size() + 4660, 0, 36);
            m_urls.append(QStringLiteral("http://tp.ex/") + id); // short, as a status leaves room for it
            resp = xml(200, "<image_response><id>" + id.toUtf8() + "</id><text>" + xmlEscape(m_messages.last())
                                + "</text><URL>" + xmlEscape(m_urls.last()) + "</URL><width>1</width></image_response>");
        }
    }
    // A scripted answer replaces only what the client sees. The upload has been judged by now, so
    // a good picture is stored and a refusal recorded all the same.
    if (!m_next.isEmpty())
        resp = m_next.takeFirst();
    m_received.append(r);
    return resp;
}

// ---- Shortener -------------------------------------------------------------------------------

ShortenerFake::ShortenerFake(QObject* parent) : QObject(parent)
{
    m_server.route(QString::fromLatin1(kShortenPath), [this](const HttpRequest& req) { return handle(req); });
}

HttpResponse ShortenerFake::handle(const HttpRequest& req)
{
    const QString longUrl = req.query.queryItemValue(QStringLiteral("longUrl"), QUrl::FullyDecoded);
    // Noted before any check, so refused and scripted requests are listed too.
    m_longUrls.append(longUrl);
    // Unlike the image host, a scripted answer here skips all the checks.
    if (!m_next.isEmpty())
        return m_next.takeFirst();
    const auto text = [](int status, const QByteArray& body) { return HttpResponse{status, "text/plain", body, {}}; };
    if (req.query.queryItemValue(QStringLiteral("format")) != QLatin1String("txt"))
        return text(500, "INVALID_FORMAT");
    // Only their presence counts; empty values pass.
    if (!req.query.hasQueryItem(QStringLiteral("login")) || !req.query.hasQueryItem(QStringLiteral("apikey")))
        return text(500, "MISSING_ARG_LOGIN");
    const QUrl url(longUrl);
    // QUrl takes a bare word as a relative path, so scheme and host are asked for separately:
    // "example" lacks both, "mailto:a" a host.
    if (longUrl.isEmpty() || !url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return text(500, "INVALID_URI");
    if (url.host() == shortHost())
        return text(200, "ALREADY_A_BITLY_LINK\n");
    // The remainder stays below 1000000, which is at most four digits in base 36. The same long
    // address gets the same short one throughout a run.
    return text(200, "http://" + shortHost().toUtf8() + "/" + QByteArray::number(qHash(longUrl) % 1000000, 36) + "\n");
}

} // namespace fakes
