/*
 * Logs in to Flickr, uploads one picture and lists the user's contacts, handing each signed call
 * to fetch with a success and a failure callback. The login has a fixed order: tokenRequest
 * obtains m_frob, the authorisation page carries it, acceptAuthorizeResponse compares it with the
 * callback's, and tokenAccess trades it for m_token. The upload and the contacts call then carry
 * that token. An answer is used only when its ticket succeeded and its body reports no failure,
 * since the service can refuse a call inside a successful HTTP answer.
 */
#include "PLVFlickr.h"

#include "FlickrURLGenerate.h"
#include "FlickrURLRequest.h"
#include "PLV.h"
#include "PLVPictureSize.h"
#include "PLVServiceAnswer.h"

#include <QJsonArray>
#include <QXmlStreamReader>

PLV_DEFINE_SHARER_CLASS(PLVFlickr, PLVOAuthSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("Flickr");
    c.titleIsLocalized = true;
    c.canShareURL = false;
    c.canShareText = false;
    c.canShareImage = true;
    c.canShareOffline = false;
    c.requiresAuthentication = true;
    c.shareRequiresInternetConnection = true;
    c.skipWithAuthorizingFailed = true;
    c.haveUserInfo = true;
    c.haveFriends = true;
})

const PLVServiceSettings::Table& PLVFlickr::settingsTable()
{
    // Built on the first call and kept for the life of the program, because callers receive a
    // reference to it.
    static const PLVServiceSettings::Table t = {
        {QStringLiteral("WebBase"), QStringLiteral("https://www.flickr.example")},
        {QStringLiteral("ApiBase"), QStringLiteral("https://api.flickr.example")},
        {QStringLiteral("ApiKey"), QStringLiteral("00000000000000000000000000000000")},
        {QStringLiteral("Secret"), QStringLiteral("0000000000000000")},
        {QStringLiteral("Callback"), QStringLiteral("http://www.maker.example/flickr")},
    };
    return t;
}

PLVServiceSettings PLVFlickr::settings()
{
    return PLVServiceSettings(staticSharerClass().sharerId(), settingsTable());
}

PLVFlickr::PLVFlickr(QObject* parent) : PLVOAuthSharer(parent)
{
    const PLVServiceSettings s = settings();
    m_apiKey = s.value(QStringLiteral("ApiKey"));
    m_secret = s.value(QStringLiteral("Secret"));
    m_apiBase = s.url(QStringLiteral("ApiBase"));
    // The path is joined as plain text and kAuthPath begins with a slash, so WebBase has to be
    // given without a trailing one.
    setAuthorizeURL(QUrl(s.value(QStringLiteral("WebBase")) + QLatin1String(kAuthPath)));
    setAuthorizeCallbackURL(s.value(QStringLiteral("Callback")));
}

QUrl PLVFlickr::restURL(const FlickrURLGenerate& call) const
{
    // Works on a copy, so m_apiBase stays unchanged. setPath replaces the whole path: one written
    // into the ApiBase setting is dropped here, as it is in upload().
    QUrl url = m_apiBase;
    url.setPath(QLatin1String(kRestPath));
    url.setQuery(call.getStringWithBoundary());
    return url;
}

namespace {
// "stat" "fail" in a JSON answer: the service's message.
std::optional<QString> failMessage(const std::optional<QJsonObject>& o)
{
    // No value means "no failure reported", which also covers a body that was not a JSON object,
    // so callers still have to test the object itself. A failure without a "message" gives an
    // empty string, which still counts as a failure.
    if (!o || o->value(QStringLiteral("stat")).toString() != QLatin1String("fail"))
        return std::nullopt;
    return o->value(QStringLiteral("message")).toString();
}

QString contentOf(const QJsonObject& o, const QString& name)
{
    // Unwraps Flickr's text objects: for {"frob": {"_content": "abc"}} and the name "frob" the
    // result comes from "abc". A missing name turns into an empty object, so the lookup needs no
    // check beforehand.
    return PLVServiceAnswer::text(o.value(name).toObject().value(QStringLiteral("_content")));
}
} // namespace

// ---- Login ----------------------------------------------------------------------------------

void PLVFlickr::tokenRequest()
{
    showActivity(QStringLiteral("Connecting..."));
    // authorizDidStart can lead to this sharer being deleted. The guarded pointer notices that,
    // and the return keeps the code below from touching members of a destroyed object.
    QPointer<PLVFlickr> self(this);
    authorizDidStart();
    if (!self)
        return;
    // Drops the frob of an earlier attempt. Until the new one arrives acceptAuthorizeResponse
    // refuses every callback, because it never accepts while m_frob is empty.
    m_frob.clear();
    const FlickrURLGenerate call(QStringLiteral("flickr.auth.getFrob"), m_apiKey, m_secret, QString(),
                                 FlickrURLGenerate::QueryString, FlickrURLGenerate::Json);
    fetch(
        FlickrURLRequest(restURL(call)),
        [this](const oauth::Ticket& t, const QByteArray& body) { tokenRequestTicketDidFinishWithData(t, body); },
        [this](const oauth::Ticket& t, const fnd::Error& e) { tokenRequestTicketDidFailWithError(t, e); });
}

void PLVFlickr::tokenRequestTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data)
{
    hideActivity();
    if (!ticket.succeeded) {
        tokenRequestTicketDidFailWithError(ticket, titledError(requestTokenErrorText()));
        return;
    }
    const std::optional<QJsonObject> o = PLVServiceAnswer::object(data);
    if (const auto message = failMessage(o)) {
        tokenRequestTicketDidFailWithError(ticket, PLV::error(*message));
        return;
    }
    // A body that is not a JSON object gives an empty frob as well, and so ends in the same
    // failure as an answer that lacks one.
    const QString frob = o ? contentOf(*o, QStringLiteral("frob")) : QString();
    if (frob.isEmpty()) {
        tokenRequestTicketDidFailWithError(ticket, titledError(requestTokenErrorText()));
        return;
    }
    // Must be set before tokenAuthorize, since authorizePageURL signs m_frob into the page's
    // address.
    m_frob = frob;
    tokenAuthorize();
}

void PLVFlickr::tokenRequestTicketDidFailWithError(const oauth::Ticket&, const fnd::Error& error)
{
    // Ends the login without logging out: nothing of it was kept.
    m_frob.clear();
    loginFailed(error, authorizeErrorText(), false);
}

QUrl PLVFlickr::authorizePageURL() const
{
    // An empty method and NoResultType leave method, format and nojsoncallback out of the query:
    // this address is a page for the user, not a REST call. Both parameters below have to be set
    // before the query is generated, because the signature covers them.
    FlickrURLGenerate call(QString(), m_apiKey, m_secret, QString(), FlickrURLGenerate::QueryString,
                           FlickrURLGenerate::NoResultType);
    call.setParameterName(QStringLiteral("perms"), QStringLiteral("write"));
    call.setParameterName(QStringLiteral("frob"), m_frob);
    QUrl url = authorizeURL();
    url.setQuery(call.getStringWithBoundary());
    return url;
}

bool PLVFlickr::acceptAuthorizeResponse(const PLVQueryValues& values) const
{
    // Only the frob this sharer asked for: another one would log the user in to someone else's
    // account (a forged callback).
    return !m_frob.isEmpty() && values.value(QStringLiteral("frob")) == m_frob;
}

// The refresh flag is ignored: either way the call exchanges the current m_frob, so it needs a
// frob that the user has already authorised.
void PLVFlickr::tokenAccess(bool)
{
    showActivity(QStringLiteral("Authenticating..."));
    FlickrURLGenerate call(QStringLiteral("flickr.auth.getToken"), m_apiKey, m_secret, QString(),
                           FlickrURLGenerate::QueryString, FlickrURLGenerate::Json);
    call.setParameterName(QStringLiteral("frob"), m_frob);
    fetch(
        FlickrURLRequest(restURL(call)),
        [this](const oauth::Ticket& t, const QByteArray& body) { tokenAccessTicketDidFinishWithData(t, body); },
        [this](const oauth::Ticket& t, const fnd::Error& e) { tokenAccessTicketDidFailWithError(t, e); });
}

void PLVFlickr::tokenAccessTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data)
{
    hideActivity();
    if (!ticket.succeeded) {
        tokenAccessTicketDidFailWithError(ticket, titledError(accessTokenErrorText()));
        return;
    }
    const std::optional<QJsonObject> o = PLVServiceAnswer::object(data);
    if (const auto message = failMessage(o)) {
        tokenRequestTicketDidFailWithError(ticket, PLV::error(*message));
        return;
    }
    // The expected shape is {"auth": {"token": {"_content": "t1"}, "user": {"nsid": "12",
    // "username": "u"}}}. Any missing level becomes an empty object, so the token check below
    // catches every malformed answer.
    const QJsonObject auth = o ? o->value(QStringLiteral("auth")).toObject() : QJsonObject();
    const QString token = contentOf(auth, QStringLiteral("token"));
    if (token.isEmpty()) {
        // No token, no login: never reported as done.
        tokenAccessTicketDidFailWithError(ticket, titledError(accessTokenErrorText()));
        return;
    }
    const QJsonObject user = auth.value(QStringLiteral("user")).toObject();
    // The token is in place before loginVerified runs, as storeAccessToken writes whatever m_token
    // holds. The frob is spent by now; clearing it makes a repeated callback fail in
    // acceptAuthorizeResponse.
    m_token = token;
    m_frob.clear();
    loginVerified(PLVUser(PLVServiceAnswer::text(user.value(QStringLiteral("nsid"))),
                          PLVServiceAnswer::text(user.value(QStringLiteral("username")))));
}

// ---- Credentials ----------------------------------------------------------------------------

bool PLVFlickr::storeAccessToken(fnd::Error* error)
{
    // With no token in memory this reports success, writes nothing and leaves the error untouched;
    // a value already in the keychain stays there.
    return m_token.isEmpty() || PLV::setAuthValue(m_token, QLatin1String(kTokenKey), sharerId(), error);
}

// Removes the keychain value only. m_token keeps its value until discardLogin, and
// restoreAccessToken answers true as long as it does.
void PLVFlickr::deleteStoredAccessToken() { PLV::removeAuthValueForKey(QLatin1String(kTokenKey), sharerId()); }

bool PLVFlickr::restoreAccessToken()
{
    // A token in memory wins; the keychain is read only when there is none.
    if (m_token.isEmpty())
        m_token = PLV::getAuthValueForKey(QLatin1String(kTokenKey), sharerId());
    return !m_token.isEmpty();
}

void PLVFlickr::discardLogin()
{
    PLVOAuthSharer::discardLogin();
    m_frob.clear();
    m_token.clear();
}

// ---- Upload ---------------------------------------------------------------------------------


bool PLVFlickr::send()
{
    // True means that the upload was set going, not that it succeeded; the outcome arrives later
    // through sendDidFinish or sendDidFailWithError. An unsupported share type reports its failure
    // before returning false.
    return startSending([this] {
        switch (item().shareType()) {
        case PLVItemShareTypeImage:
            sendImage();
            return true;
        case PLVItemShareTypeFile:
            sendFile();
            return true;
        default:
            sendDidFailWithError(fnd::Error());
            return false;
        }
    });
}

void PLVFlickr::sendImage()
{
    // The upload starts from the callback, once the JPEG bytes exist. Only this path passes
    // kPictureLimit; sendFile sends the item's data as it is, whatever its size.
    PLVPictureSize::jpegDataLater(item().image(), kPictureLimit, this, [this](const QByteArray& jpeg) { upload(jpeg, false); });
}

void PLVFlickr::sendFile() { upload(item().data(), true); }

QByteArray PLVFlickr::uploadBody(const QByteArray& picture, bool file) const
{
    FlickrURLGenerate call(QString(), m_apiKey, m_secret, m_token, FlickrURLGenerate::MultipartParts,
                           FlickrURLGenerate::NoResultType);
    // The description has to be set before addFieldsTo, which computes api_sig over the parameters
    // present at that moment. The picture is added afterwards and is not part of the signature.
    call.setParameterName(QStringLiteral("description"), item().title());
    fnd::MultipartBody body(kBoundary, FlickrURLGenerate::multipartFraming());
    call.addFieldsTo(body);
    body.addFile(QStringLiteral("photo"), file ? QStringLiteral("image.gif") : QStringLiteral("image.jpg"),
                 {file ? QByteArrayLiteral("Content-Type: image/gif") : QByteArrayLiteral("Content-Type: image/jpeg")},
                 picture);
    return body.body();
}

void PLVFlickr::upload(const QByteArray& picture, bool file)
{
    QUrl url = m_apiBase;
    url.setPath(QLatin1String(kUploadPath));
    FlickrURLRequest request(url);
    request.setMethod("POST");
    // The second MultipartBody serves only to produce the Content-Type value. Its boundary must
    // equal the one uploadBody uses, or the service could not split the body into parts.
    request.setBody(uploadBody(picture, file), fnd::MultipartBody(kBoundary).contentType());
    fetch(
        request, [this](const oauth::Ticket& t, const QByteArray& body) { uploadTicketDidFinishWithData(t, body); },
        [this](const oauth::Ticket&, const fnd::Error& e) { sendDidFailWithError(e); });
}

void PLVFlickr::uploadTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data)
{
    if (!ticket.succeeded) {
        sendDidFailWithError(PLVServiceAnswer::httpFailure(ticket, data));
        return;
    }
    const std::optional<QString> refusal = uploadRefusal(data);
    if (refusal) {
        // A refusal may come without a message; the user then gets the general sharing error
        // instead of an empty text.
        sendDidFailWithError(refusal->isEmpty() ? PLV::error(PLVLocalizedString(QStringLiteral("There was an error while sharing")))
                                                : PLV::error(*refusal));
        return;
    }
    sendDidFinish();
}

std::optional<QString> PLVFlickr::uploadRefusal(const QByteArray& data)
{
    // Tries XML first, then JSON. For <rsp stat="fail"><err msg="too big"/></rsp> the result is
    // "too big"; with stat="ok" failed stays false and the JSON test finds no object, so there is
    // no refusal. A JSON body makes the reader stop with an error at its first character, which
    // also ends the loop through atEnd().
    QXmlStreamReader xml(data);
    bool failed = false;
    QString message;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("rsp"))
            failed = xml.attributes().value(QLatin1String("stat")) == QLatin1String("fail");
        else if (failed && xml.name() == QLatin1String("err"))
            message = xml.attributes().value(QLatin1String("msg")).toString();
    }
    if (failed)
        return message;
    return failMessage(PLVServiceAnswer::object(data));
}

// ---- Contacts -------------------------------------------------------------------------------

void PLVFlickr::requestUserFriends()
{
    if (!sharerClass().haveFriends)
        return;
    // The contacts may be requested before anything has loaded the stored token. The result is not
    // checked: without a login the call goes out with no auth_token.
    restoreAccessToken();
    const FlickrURLGenerate call(QStringLiteral("flickr.contacts.getList"), m_apiKey, m_secret, m_token,
                                 FlickrURLGenerate::QueryString, FlickrURLGenerate::Json);
    fetch(
        FlickrURLRequest(restURL(call)),
        [this](const oauth::Ticket& t, const QByteArray& body) { requestUserFriendsDidFinishWithData(t, body); },
        [this](const oauth::Ticket& t, const fnd::Error& e) { requestUserFriendsDidFailWithError(t, e); });
}

void PLVFlickr::requestUserFriendsDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data)
{
    const std::optional<QJsonObject> o = PLVServiceAnswer::object(data);
    if (ticket.succeeded) {
        if (const auto message = failMessage(o)) {
            PLVSharer::requestUserFriendsDidFailWithError(PLV::error(*message));
            return;
        }
        if (o) {
            QStringList friends;
            // A missing "contacts" or "contact" gives an empty array, so the request finishes with
            // an empty list rather than an error. Entries without an nsid are skipped.
            const QJsonArray list =
                o->value(QStringLiteral("contacts")).toObject().value(QStringLiteral("contact")).toArray();
            for (const QJsonValue& v : list)
                if (const QString nsid = PLVServiceAnswer::text(v.toObject().value(QStringLiteral("nsid")));
                    !nsid.isEmpty())
                    friends << nsid;
            requestUserFriendsFinish(friends);
            return;
        }
    }
    // Reached when the ticket failed or the body was not a JSON object; a failure the service
    // describes itself has already returned above.
    requestUserFriendsDidFailWithError(ticket, titledError(friendsErrorText()));
}
