/*
 * Plays the photo service's login, contact list and upload against a client, keeping enough state
 * to refuse steps taken out of order. The server passes requests for the three paths to handle(),
 * which collects the parameters, lets rest(), authPage() or upload() judge them, and records the
 * result. A login runs through shared sets: getFrob issues a frob, the page authorises it, and
 * getToken trades it for a token that contacts and uploads must then show. Each refusal is noted
 * twice, as the answer the client sees and as a more exact reason in the record for the test.
 */
#include "FlickrFake.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace fakes {

namespace {
HttpResponse jsonAnswer(const QJsonObject& o)
{
    HttpResponse r;
    r.contentType = "application/json";
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return r;
}
// The HTTP status stays at its default of 200, so a client has to read "stat" to notice the
// failure.
HttpResponse restFail(int code, const QString& message)
{
    return jsonAnswer({{"stat", "fail"}, {"code", code}, {"message", message}});
}
HttpResponse xmlAnswer(const QByteArray& body)
{
    HttpResponse r;
    r.contentType = "text/xml; charset=utf-8";
    r.body = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n" + body;
    return r;
}
// The message goes into the attribute as it is, so it must not contain quotes, ampersands or angle
// brackets.
HttpResponse uploadFail(int code, const QByteArray& message)
{
    return xmlAnswer("<rsp stat=\"fail\">\n\t<err code=\"" + QByteArray::number(code) + "\" msg=\"" + message
                     + "\" />\n</rsp>\n");
}
} // namespace

// The first of several equal names wins. A missing parameter gives a null string, which compares
// equal to an empty one, so use names() to tell the two apart.
QString FlickrFake::Received::value(const QString& name) const
{
    for (const auto& p : params)
        if (p.first == name)
            return p.second;
    return QString();
}

QStringList FlickrFake::Received::names() const
{
    QStringList out;
    for (const auto& p : params)
        out << p.first;
    return out;
}

FlickrFake::FlickrFake(const QString& apiKey, const QString& secret, const QString& callback, QObject* parent)
    : QObject(parent), m_apiKey(apiKey), m_secret(secret), m_callback(callback)
{
    for (const char* path : {kRestPath, kAuthPath, kUploadPath}) {
        const QString p = QString::fromLatin1(path);
        // The path is captured by value because the loop variable is gone by the time a request
        // arrives.
        m_server.route(p, [this, p](const HttpRequest& request) { return handle(p, request); });
    }
}

bool FlickrFake::listen() { return m_server.listen(); }

QList<FlickrFake::Received> FlickrFake::receivedAt(const QString& path) const
{
    QList<Received> out;
    for (const Received& r : m_received)
        if (r.path == path)
            out << r;
    return out;
}

// The token is stored under a made-up key, "granted-1" for the first, which cannot clash with a
// real frob. The counter is shared with getFrob and getToken, so each number is used once.
QString FlickrFake::grantToken()
{
    const QString token = QStringLiteral("72157%1-granted").arg(++m_counter);
    m_tokens.insert(QStringLiteral("granted-%1").arg(m_counter), token);
    return token;
}

QString FlickrFake::signatureOf(const QString& secret, const QList<QPair<QString, QString>>& params, QString* input)
{
    QList<QPair<QByteArray, QByteArray>> sorted;
    for (const auto& p : params)
        sorted.append({p.first.toUtf8(), p.second.toUtf8()});
    // Names are compared as UTF-8 bytes, since QString order can differ outside the basic plane.
    // With secret "S" and the parameters b=2, a=1 the text becomes "Sa1b2". The sort is not
    // stable, so repeated names have no fixed order.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray text = secret.toUtf8();
    for (const auto& p : sorted)
        text += p.first + p.second;
    if (input)
        *input = QString::fromUtf8(text);
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

bool FlickrFake::checkSignature(Received& r, const QList<QPair<QString, QString>>& signedParams)
{
    QList<QPair<QString, QString>> others;
    for (const auto& p : signedParams)
        if (p.first != QLatin1String("api_sig"))
            others.append(p);
    // The signed text is stored before any check, so a test can compare it with the client's even
    // after a refusal.
    const QString expected = signatureOf(m_secret, others, &r.signatureInput);
    // The key is checked first, so a request with both a wrong key and a wrong signature is
    // reported as a wrong key. rest() picks its error code by the start of this refusal text.
    if (r.value(QStringLiteral("api_key")) != m_apiKey) {
        r.refusal = QStringLiteral("invalid api key");
        return false;
    }
    if (r.value(QStringLiteral("api_sig")) != expected) {
        r.refusal = QStringLiteral("invalid signature");
        return false;
    }
    return true;
}

HttpResponse FlickrFake::handle(const QString& path, const HttpRequest& request)
{
    Received r;
    r.path = path;
    r.request = request;
    HttpResponse answer;
    if (path == QLatin1String(kUploadPath)) {
        r.multipart = MultipartMessage::parse(request.body, request.header("content-type"));
        r.params = r.multipart.fields();
        answer = upload(r);
    } else {
        // Signatures cover decoded values, so the pairs are decoded here before anything is
        // checked.
        for (const auto& item : request.query.queryItems(QUrl::FullyDecoded))
            r.params.append(item);
        answer = path == QLatin1String(kRestPath) ? rest(r) : authPage(r);
    }
    // The real handler has already run, so a scripted answer replaces just the reply: a frob is
    // still issued or an upload still stored. Scripted answers are used up in the order they were
    // added. Looking with value() first avoids creating an empty entry for the path.
    if (!m_next.value(path).isEmpty())
        answer = m_next[path].takeFirst();
    m_received.append(r);
    return answer;
}

HttpResponse FlickrFake::rest(Received& r)
{
    if (r.request.method != "GET") {
        r.refusal = QStringLiteral("REST calls here are GETs");
        return restFail(112, r.refusal);
    }
    if (!checkSignature(r, r.params))
        return r.refusal.startsWith("invalid api") ? restFail(100, QStringLiteral("Invalid API Key (Key not found)"))
                                                   : restFail(96, QStringLiteral("Invalid signature"));
    if (r.value("format") != "json" || r.value("nojsoncallback") != "1") {
        r.refusal = QStringLiteral("not asked for plain JSON");
        return restFail(111, QStringLiteral("Format not found"));
    }
    const QString method = r.value(QStringLiteral("method"));
    if (method == QLatin1String("flickr.auth.getFrob")) {
        const int n = ++m_counter;
        // The first frob, with n = 1, is "721571-frob7919".
        const QString frob = QStringLiteral("72157%1-frob%2").arg(n).arg(n * 7919);
        m_frobs.insert(frob);
        return jsonAnswer({{"frob", QJsonObject{{"_content", frob}}}, {"stat", "ok"}});
    }
    if (method == QLatin1String("flickr.auth.getToken")) {
        const QString frob = r.value(QStringLiteral("frob"));
        // Both sets are needed: the first says the frob is still unused, the second that the page
        // accepted it. Removing it from the first set below is enough to make a second exchange
        // fail.
        if (!m_frobs.contains(frob) || !m_authorisedFrobs.contains(frob)) {
            r.refusal = QStringLiteral("invalid frob");
            return restFail(108, QStringLiteral("Invalid frob"));
        }
        m_frobs.remove(frob);
        const int n = ++m_counter;
        const QString token = QStringLiteral("72157%1-tok%2").arg(n).arg(n * 104729);
        m_tokens.insert(frob, token);
        return jsonAnswer({{"auth", QJsonObject{{"token", QJsonObject{{"_content", token}}},
                                                {"perms", QJsonObject{{"_content", "write"}}},
                                                {"user", QJsonObject{{"nsid", kUserNsid},
                                                                     {"username", kUserName},
                                                                     {"fullname", ""}}}}},
                           {"stat", "ok"}});
    }
    if (method == QLatin1String("flickr.contacts.getList")) {
        // Tokens are stored as values keyed by frob, so the check searches the values; those from
        // grantToken() pass as well.
        if (!m_tokens.values().contains(r.value(QStringLiteral("auth_token")))) {
            r.refusal = QStringLiteral("invalid token");
            return restFail(98, QStringLiteral("Invalid auth token"));
        }
        QJsonArray list;
        for (const QString& nsid : m_contacts)
            list.append(QJsonObject{{"nsid", nsid}, {"username", "contact " + nsid}});
        return jsonAnswer({{"contacts", QJsonObject{{"page", 1}, {"total", list.size()}, {"contact", list}}},
                           {"stat", "ok"}});
    }
    r.refusal = QStringLiteral("method not found");
    return restFail(112, QStringLiteral("Method \"%1\" not found").arg(method));
}

HttpResponse FlickrFake::authPage(Received& r)
{
    auto page = [](int status, const QByteArray& body) {
        HttpResponse resp;
        resp.status = status;
        resp.contentType = "text/html; charset=utf-8";
        resp.body = body;
        return resp;
    };
    // Refusals are pages with status 200 too, so the status does not tell the client that the
    // login failed.
    if (!checkSignature(r, r.params))
        return page(200, "<html><body><p id=\"error\">Oops! Flickr can't find a valid callback URL.</p></body></html>");
    const QString frob = r.value(QStringLiteral("frob"));
    if (r.value(QStringLiteral("perms")) != QLatin1String("write") || !m_frobs.contains(frob)) {
        r.refusal = QStringLiteral("unknown frob or perms");
        return page(200, "<html><body><p id=\"error\">Invalid frob</p></body></html>");
    }
    // Serving the page is what authorises the frob; no click has to come back to the server.
    m_authorisedFrobs.insert(frob);
    QUrl target(m_callback);
    // A substitute frob changes just the redirect, while the real one stays authorised. setQuery()
    // replaces any query the callback address already had.
    target.setQuery(QStringLiteral("frob=") + (m_callbackFrob.isEmpty() ? frob : m_callbackFrob));
    const QByteArray href = target.toString(QUrl::FullyEncoded).toUtf8();
    return page(200, "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" content=\"0; url="
                         + href + "\"></head><body><a id=\"authorize\" href=\"" + href
                         + "\">OK, I'll authorize it</a></body></html>");
}

HttpResponse FlickrFake::upload(Received& r)
{
    const MultipartMessage& m = r.multipart;
    if (r.request.method != "POST") {
        r.refusal = QStringLiteral("uploads are POSTs");
        return uploadFail(99, "Insufficient permissions");
    }
    if (!m.ok) {
        r.refusal = QStringLiteral("unreadable multipart body: ") + m.error;
        return uploadFail(2, "No photo specified");
    }
    // Nothing may stand before the first delimiter, the closing one must be present, and exactly
    // one line break must follow it.
    if (!m.preamble.isEmpty() || !m.closed || m.epilogue != "\r\n") {
        r.refusal = QStringLiteral("the body is not framed from its first delimiter to its closing one");
        return uploadFail(2, "No photo specified");
    }
    const MultipartPart* photo = m.part(QStringLiteral("photo"));
    // Comparing addresses shows that the photo is the last part. The message is const here, so
    // last() does not detach the list and move its parts.
    if (!photo || !photo->hasFileName || &m.parts.last() != photo) {
        r.refusal = QStringLiteral("no file part \"photo\" at the end");
        return uploadFail(2, "No photo specified");
    }
    // The parameters hold the text parts alone, so the photo's bytes play no part in the
    // signature.
    if (!checkSignature(r, r.params))
        return uploadFail(96, "Invalid signature");
    if (!m_tokens.values().contains(r.value(QStringLiteral("auth_token")))) {
        r.refusal = QStringLiteral("invalid token");
        return uploadFail(98, "Invalid auth token");
    }
    m_uploads.append({r.value(QStringLiteral("description")), photo->fileName, photo->header("Content-Type"),
                      photo->content});
    // The upload is already in the list, so the first photo gets the id 5000000001.
    return xmlAnswer("<rsp stat=\"ok\">\n<photoid>" + QByteArray::number(5000000000LL + m_uploads.size())
                     + "</photoid>\n</rsp>\n");
}

} // namespace fakes
