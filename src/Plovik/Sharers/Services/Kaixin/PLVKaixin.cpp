/*
 * Logs in to Kaixin with OAuth, posts a record or an album photo, and pages through the friends
 * list. Posts run from send() through sendImage() or sendFile() to postWithItemFile(), which picks
 * the file part, and on to post(), whose callbacks report the outcome. The album class puts a
 * lookup and, if needed, a creation step before the same upload path, keeping the album's id in
 * m_albumID between the asynchronous answers. Friends paging likewise keeps its offset and the ids
 * gathered so far in members, so one sharer can follow one such run at a time.
 */
#include "PLVKaixin.h"

#include "PLV.h"
#include "PLVServiceAnswer.h"
#include "foundation/ImageEncoder.h"

#include <QJsonArray>

PLV_DEFINE_SHARER_CLASS(PLVKaixin, PLVOAuthSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("Kaixin");
    c.titleIsLocalized = true;
    c.canShareURL = false;
    c.canShareText = true;
    c.canShareImage = true;
    c.canShareOffline = false;
    c.requiresAuthentication = true;
    c.shareRequiresInternetConnection = true;
    c.skipWithAuthorizingFailed = true;
    c.haveUserInfo = true;
    c.haveFriends = true;
})

PLV_DEFINE_SHARER_CLASS(PLVKaixin2, PLVKaixin, nullptr)

const PLVServiceSettings::Table& PLVKaixin::settingsTable()
{
    static const PLVServiceSettings::Table t = {
        {QStringLiteral("ApiBase"), QStringLiteral("https://api.kaixin.example")},
        {QStringLiteral("ConsumerKey"), QStringLiteral("00000000000000000000000000000000")},
        {QStringLiteral("ConsumerSecret"), QStringLiteral("00000000000000000000000000000000")},
        {QStringLiteral("Callback"), QStringLiteral("http://www.maker.example/kaixin")},
        {QStringLiteral("AlbumTitle"), QStringLiteral("BremixJornwerk")},
    };
    return t;
}

// Both classes talk to the one service with the same settings.
PLVServiceSettings PLVKaixin::settings() const { return PLVServiceSettings(QStringLiteral("PLVKaixin"), settingsTable()); }

// The two strings are simply joined, so the path must begin with a slash and ApiBase must not end
// with one: "/records/add.json" is appended as it stands.
QUrl PLVKaixin::apiURL(const char* path) const
{
    return QUrl(settings().value(QStringLiteral("ApiBase")) + QLatin1String(path));
}

// Keys, callback and the OAuth addresses are copied into the base class once, here. apiURL() and
// the album title ask settings() again at each use.
PLVKaixin::PLVKaixin(QObject* parent) : PLVOAuthSharer(parent)
{
    const PLVServiceSettings s = settings();
    setConsumerKey(s.value(QStringLiteral("ConsumerKey")));
    setSecretKey(s.value(QStringLiteral("ConsumerSecret")));
    setAuthorizeCallbackURL(s.value(QStringLiteral("Callback")));
    const QString base = s.value(QStringLiteral("ApiBase"));
    setRequestURL(QUrl(base + QStringLiteral("/oauth/request_token")));
    setAuthorizeURL(QUrl(base + QStringLiteral("/oauth/authorize")));
    setAccessURL(QUrl(base + QStringLiteral("/oauth/access_token")));
    setVerifyURL(QUrl(base + QStringLiteral("/users/me.json")));
    setFriendsURL(QUrl(base + QStringLiteral("/friends/me.json")));
    setSignatureProvider(oauth::SignatureMethod::HmacSha1);
}

// Falls back to a consumer built from the two keys when the base class holds none. The access
// token is optional, so a request can be made before login too.
KXMutableURLRequest PLVKaixin::request(const QUrl& url) const
{
    return KXMutableURLRequest(url, consumer().value_or(oauth::Consumer{consumerKey(), secretKey()}), accessToken());
}

// ---- Login ----------------------------------------------------------------------------------

void PLVKaixin::tokenRequestModifyRequest(oauth::Request& request)
{
    request.setMethod("GET");
    QUrl url = requestURL();
    // setQuery() replaces the whole query. The scope list is encoded by hand, its spaces becoming
    // %20, and StrictMode makes QUrl take the text as already encoded instead of correcting it.
    url.setQuery(QStringLiteral("scope=") + QString::fromLatin1(oauth::percentEncode(QString::fromLatin1(kScope))),
                 QUrl::StrictMode);
    request.setUrl(url);
    request.setExtraOAuthParameter(QStringLiteral("oauth_callback"), authorizeCallbackURL());
}

QUrl PLVKaixin::authorizePageURL() const
{
    QUrl url = PLVOAuthSharer::authorizePageURL();
    // The base query is read fully encoded and set back in StrictMode, so its escapes survive
    // unchanged. A query of "oauth_token=a%2Fb" becomes "oauth_token=a%2Fb&oauth_client=1".
    url.setQuery(url.query(QUrl::FullyEncoded) + QStringLiteral("&oauth_client=1"), QUrl::StrictMode);
    return url;
}

bool PLVKaixin::acceptAuthorizeResponse(const PLVQueryValues& values) const
{
    // The access-token call needs the verifier; a callback without one cannot finish the login.
    return PLVOAuthSharer::acceptAuthorizeResponse(values) && !values.value(QStringLiteral("oauth_verifier")).isEmpty();
}

void PLVKaixin::tokenAccessModifyRequest(oauth::Request& request)
{
    request.setMethod("GET");
    // The verifier is decoded before it becomes a parameter, because the request percent-encodes
    // its values itself; passing on an escaped "%2B" would turn it into "%252B".
    request.setExtraOAuthParameter(
        QStringLiteral("oauth_verifier"),
        oauth::percentDecode(authorizeResponseQueryVars().value(QStringLiteral("oauth_verifier")).toUtf8(), false));
}

// Login counts as verified only with a succeeded ticket, a body that parses as an object and a
// non-empty uid. Every other case falls through to the one failure call at the end, which is why
// the good path returns early. A missing name does not stop the login.
void PLVKaixin::requestUserInfoDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data)
{
    hideActivity();
    if (ticket.succeeded) {
        if (const auto o = PLVServiceAnswer::object(data)) {
            const QString uid = PLVServiceAnswer::text(o->value(QStringLiteral("uid")));
            if (!uid.isEmpty()) {
                loginVerified(PLVUser(uid, PLVServiceAnswer::text(o->value(QStringLiteral("name")))));
                return;
            }
        }
    }
    requestUserInfoDidFailWithError(ticket, titledError(verifyErrorText()));
}

// ---- Posting --------------------------------------------------------------------------------


bool PLVKaixin::send()
{
    return startSending([this] {
        // The share type decides the route. A text takes the picture's route as well: sendImage()
        // chooses its message and postWithItemFile() then adds no file part. An unsupported type
        // reports its failure here before false is returned.
        switch (item().shareType()) {
        case PLVItemShareTypeImage:
        case PLVItemShareTypeText:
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

void PLVKaixin::postWithItemFile(const char* path, const oauth::Params& fields)
{
    switch (item().shareType()) {
    case PLVItemShareTypeImage:
        // Encoding finishes later, so the callback keeps its own copy of the fields but only the
        // pointer to the path. The path must therefore outlive this call, as the static constants
        // do; a pointer into a temporary string would dangle.
        fnd::encodeImage(item().image(), fnd::ImageEncoding::png(), this, [this, path, fields](const QByteArray& png) {
            post(path, fields, KXMutableURLRequest::File{QStringLiteral("pic"), png, true});
        });
        return;
    case PLVItemShareTypeFile:
        post(path, fields, KXMutableURLRequest::File{QStringLiteral("pic"), item().data(), false});
        return;
    default:
        post(path, fields, std::nullopt);
    }
}

void PLVKaixin::sendImage()
{
    // A picture's message is its title, while a text item carries the message in its text.
    const QString content = item().shareType() == PLVItemShareTypeImage ? item().title() : item().text();
    postWithItemFile(kRecordPath,
                     {{QStringLiteral("content"), content}, {QStringLiteral("save_to_album"), QStringLiteral("1")}});
}

void PLVKaixin::sendFile()
{
    postWithItemFile(kRecordPath,
                     {{QStringLiteral("content"), item().title()}, {QStringLiteral("save_to_album"), QStringLiteral("1")}});
}

// Common end of the posting routes of both classes. The request is complete, with body and
// signature, before fetch() gets it, and either callback leads to a single outcome report.
void PLVKaixin::post(const char* path, const oauth::Params& fields,
                     const std::optional<KXMutableURLRequest::File>& file)
{
    KXMutableURLRequest r = request(apiURL(path));
    r.setMultipartPost(fields, file);
    fetch(
        r, [this](const oauth::Ticket& t, const QByteArray& body) { sendImageTicketDidFinishWithData(t, body); },
        [this](const oauth::Ticket& t, const fnd::Error& e) { sendImageTicketDidFailWithError(t, e); });
}

// The answer's body is not looked at: the ticket alone decides. A ticket that did not succeed is
// reported with an empty error, whereas a failed fetch passes its own error on.
void PLVKaixin::sendImageTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray&)
{
    if (ticket.succeeded)
        sendDidFinish();
    else
        sendDidFailWithError(fnd::Error());
}

void PLVKaixin::sendImageTicketDidFailWithError(const oauth::Ticket&, const fnd::Error& error)
{
    sendDidFailWithError(error);
}

// ---- Friends --------------------------------------------------------------------------------

void PLVKaixin::requestUserFriends()
{
    if (!sharerClass().haveFriends)
        return;
    // Both members start afresh, so ids left from an unfinished run cannot get into the new list.
    m_uFriendsStartIndex = 0;
    m_friendsArray.reset();
    requestFriendsPage();
}

void PLVKaixin::requestFriendsPage()
{
    // start is the offset of the page's first friend; the two values travel only in the header.
    KXMutableURLRequest r = request(friendsURL());
    // The method and both extra parameters are set before fetch(), since the signature covers
    // them.
    r.setMethod("GET");
    r.setExtraOAuthParameter(QStringLiteral("start"), QString::number(m_uFriendsStartIndex));
    r.setExtraOAuthParameter(QStringLiteral("num"), QString::number(kFriendsPageSize));
    fetch(
        r, [this](const oauth::Ticket& t, const QByteArray& body) { requestUserFriendsDidFinishWithData(t, body); },
        [this](const oauth::Ticket& t, const fnd::Error& e) { requestUserFriendsDidFailWithError(t, e); });
}

// Adds one page to the list and either finishes or asks for the next. An answer that is no object
// is a failure, but an object without "users" reads as an empty page and ends the list with the
// ids gathered so far. Entries without a uid are left out.
void PLVKaixin::requestUserFriendsDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data)
{
    const auto o = PLVServiceAnswer::object(data);
    if (!ticket.succeeded || !o) {
        requestUserFriendsDidFailWithError(ticket, titledError(friendsErrorText()));
        return;
    }
    if (!m_friendsArray)
        m_friendsArray = QStringList();
    const QJsonArray users = o->value(QStringLiteral("users")).toArray();
    for (const QJsonValue& u : users)
        if (const QString uid = PLVServiceAnswer::text(u.toObject().value(QStringLiteral("uid"))); !uid.isEmpty())
            *m_friendsArray << uid;
    // A page without friends ends the list too, so a service that keeps answering empty pages
    // cannot keep the paging going for ever.
    if (PLVServiceAnswer::integer(o->value(QStringLiteral("next"))) == -1 || users.isEmpty()) {
        // The list is copied and the paging state cleared before the result is handed over, so a
        // receiver that starts a new friends request at once does not have its state wiped
        // afterwards.
        const QStringList friends = *m_friendsArray;
        m_friendsArray.reset();
        m_uFriendsStartIndex = 0;
        requestUserFriendsFinish(friends);
        return;
    }
    // The offset grows by the entries received, not by the uids kept, because it counts positions
    // in the service's list. Two pages of 50 give start values of 0, 50 and 100, even if an entry
    // had no uid.
    m_uFriendsStartIndex += quint32(users.size());
    requestFriendsPage();
}

void PLVKaixin::requestUserFriendsDidFailWithError(const oauth::Ticket& ticket, const fnd::Error& error)
{
    PLVOAuthSharer::requestUserFriendsDidFailWithError(ticket, error);
    m_uFriendsStartIndex = 0;
    m_friendsArray.reset();
}

// ---- The album variant ----------------------------------------------------------------------

PLVKaixin2::PLVKaixin2(QObject* parent) : PLVKaixin(parent) {}

// Only pictures and files can go into an album; a text fails here. For the others true means that
// the album lookup has begun, and the outcome follows from a later callback.
bool PLVKaixin2::send()
{
    return startSending([this] {
        const qint32 type = item().shareType();
        if (type == PLVItemShareTypeImage || type == PLVItemShareTypeFile) {
            checkAlbums();
            return true;
        }
        sendDidFailWithError(fnd::Error());
        return false;
    });
}

void PLVKaixin2::failWithConnectionError(const fnd::Error& error) { sendDidFailWithError(error); }

void PLVKaixin2::checkAlbums()
{
    m_albumID.clear();
    KXMutableURLRequest r = request(apiURL(kAlbumsPath));
    r.setMethod("GET");
    fetch(
        r, [this](const oauth::Ticket& t, const QByteArray& body) { checkAlbumsTicketDidFinishWithData(t, body); },
        [this](const oauth::Ticket&, const fnd::Error& e) { failWithConnectionError(e); });
}

void PLVKaixin2::checkAlbumsTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data)
{
    if (!ticket.succeeded) {
        sendDidFailWithError(fnd::Error());
        return;
    }
    m_albumID.clear();
    const QString title = settings().value(QStringLiteral("AlbumTitle"));
    if (const auto o = PLVServiceAnswer::object(data)) {
        for (const QJsonValue& a : o->value(QStringLiteral("data")).toArray()) {
            // The title must match exactly, and the first match ends the search. A match without
            // an albumid leaves m_albumID empty and so leads to createAlbum(), as does a body that
            // is no object.
            if (a.toObject().value(QStringLiteral("title")).toString() == title) {
                m_albumID = PLVServiceAnswer::text(a.toObject().value(QStringLiteral("albumid")));
                break;
            }
        }
    }
    if (m_albumID.isEmpty())
        createAlbum();
    else
        upload();
}

void PLVKaixin2::createAlbum()
{
    // Cleared first because the answer's handler takes an empty id as the sign that creation
    // failed; an old id would send the upload to the wrong album.
    m_albumID.clear();
    KXMutableURLRequest r = request(apiURL(kCreateAlbumPath));
    r.setMultipartPost({{QStringLiteral("title"), settings().value(QStringLiteral("AlbumTitle"))}}, std::nullopt);
    fetch(
        r, [this](const oauth::Ticket& t, const QByteArray& body) { createAlbumTicketDidFinishWithData(t, body); },
        [this](const oauth::Ticket&, const fnd::Error& e) { failWithConnectionError(e); });
}

// A failed ticket, an unreadable body and a missing albumid all leave m_albumID empty, so one test
// covers the three.
void PLVKaixin2::createAlbumTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data)
{
    if (ticket.succeeded)
        if (const auto o = PLVServiceAnswer::object(data))
            m_albumID = PLVServiceAnswer::text(o->value(QStringLiteral("albumid")));
    if (m_albumID.isEmpty()) {
        // No album to upload into: the share ends here, once.
        sendDidFailWithError(fnd::Error());
        return;
    }
    upload();
}

void PLVKaixin2::upload()
{
    if (item().shareType() == PLVItemShareTypeFile)
        sendFile();
    else
        sendImage();
}

// Reached from upload(), so m_albumID is already filled. The item's title is not sent; the photo
// gets a fixed one.
void PLVKaixin2::sendImage()
{
    postWithItemFile(kUploadPath, {{QStringLiteral("albumid"), m_albumID},
                                   {QStringLiteral("title"), QStringLiteral("分享图片")},
                                   {QStringLiteral("tag"), QStringLiteral("Test")},
                                   {QStringLiteral("send_news"), QStringLiteral("1")}});
}

// The fields are the same for both types, and postWithItemFile() looks at the share type itself,
// so a file still goes out as its raw data.
void PLVKaixin2::sendFile() { sendImage(); }
