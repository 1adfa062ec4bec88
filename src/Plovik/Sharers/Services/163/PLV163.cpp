/*
 * Shares a status, a picture or a file through signed OAuth requests. The constructor hands the
 * base class the keys and the login addresses. sendStatus posts the item's text in one request;
 * sendImage and sendFile meet in sendUpload, whose answer goes to uploadAnswered, which puts the
 * picture's address into the item's text and calls sendStatus. An upload that succeeds therefore
 * ends nothing yet: the share finishes only when the status is accepted, and a failure in either
 * request ends it there.
 */
#include "PLV163.h"

#include "PLV.h"
#include "PLVPictureSize.h"
#include "PLVServiceAnswer.h"
#include "foundation/Multipart.h"

namespace {
const QByteArray kBoundary = QByteArrayLiteral("0xKhTmLbOuNdArY");
} // namespace

PLV_DEFINE_SHARER_CLASS(PLV163, PLVMicroblogSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("NetEase Weibo");
    c.titleIsLocalized = true;
    c.canShareFile = true;
    c.followingUserName = [] { return PLV163::FollowingUserName(); };
})

const PLVServiceSettings::Table& PLV163::settingsTable()
{
    static const PLVServiceSettings::Table t = {
        {QStringLiteral("TokenBase"), QStringLiteral("https://api.t.163.example")},
        {QStringLiteral("AuthorizeBase"), QStringLiteral("https://api.t.163.example")},
        {QStringLiteral("ApiBase"), QStringLiteral("http://api.t.163.example")},
        {QStringLiteral("ConsumerKey"), QStringLiteral("0000000000000000")},
        {QStringLiteral("ConsumerSecret"), QStringLiteral("00000000000000000000000000000000")},
        {QStringLiteral("Callback"), QStringLiteral("http://www.maker.example/163")},
        {QStringLiteral("FollowingUserName"), QStringLiteral("Bremix")},
        {QStringLiteral("FollowingUserId"), QStringLiteral("0000000000")},
    };
    return t;
}

PLVServiceSettings PLV163::settings() { return PLVServiceSettings(staticSharerClass().sharerId(), settingsTable()); }

QString PLV163::FollowingUserName() { return settings().value(QStringLiteral("FollowingUserName")); }

PLV163::PLV163(QObject* parent) : PLVMicroblogSharer(parent)
{
    // Keys and login addresses are read once, here, so a sharer already built keeps them when a
    // setting changes. apiURL and sendFriendship read theirs at each request.
    const PLVServiceSettings s = settings();
    // Base and path are joined as they are: the paths begin with a slash, so a base must not end
    // with one.
    const auto at = [&s](const char* base, const char* path) { return QUrl(s.value(QLatin1String(base)) + QLatin1String(path)); };
    setConsumerKey(s.value(QStringLiteral("ConsumerKey")));
    setSecretKey(s.value(QStringLiteral("ConsumerSecret")));
    setAuthorizeCallbackURL(s.value(QStringLiteral("Callback")));
    setRequestURL(at("TokenBase", kRequestTokenPath));
    setAuthorizeURL(at("AuthorizeBase", kAuthorizePath));
    setAccessURL(at("TokenBase", kAccessTokenPath));
    setVerifyURL(at("ApiBase", kVerifyPath));
    setSignatureProvider(oauth::SignatureMethod::HmacSha1);
}

QUrl PLV163::apiURL(const char* path) const { return QUrl(settings().value(QStringLiteral("ApiBase")) + QLatin1String(path)); }

// Both values go into one arg call on the literal alone. Chained calls would take an escape such
// as "%2F" in the first value for the placeholder %2. Without a request token, oauth_token is left
// empty.
QUrl PLV163::authorizePageURL() const
{
    // The callback travels escaped inside the page address, so the page is not taken for it.
    const QString address = authorizeURL().toString(QUrl::FullyEncoded)
        + QStringLiteral("?oauth_token=%1&oauth_callback=%2&client_type=mobile")
              .arg(QString::fromLatin1(oauth::percentEncode(requestToken() ? requestToken()->key : QString())),
                   PLVEncodeURL(QUrl(authorizeCallbackURL())));
    return QUrl(address, QUrl::StrictMode);
}

void PLV163::sendStatus()
{
    oauth::Request r = signedRequest(apiURL(kUpdatePath), accessToken(), "POST");
    r.setParameters({{QStringLiteral("status"), item().text()}});
    fetch(
        r,
        [this](const oauth::Ticket& t, const QByteArray& body) {
            // A success status whose body reports an error is a failure too.
            const QString error = errorMember(body);
            // A refused request posts a default error, even when the body had a message; only an
            // accepted request with an error member passes the service's words on.
            if (t.succeeded && error.isEmpty())
                postFinished();
            else
                postFailed(t.succeeded ? PLV::error(QStringLiteral("%@"), {error}) : fnd::Error());
        },
        [this](const oauth::Ticket&, const fnd::Error& e) { postFailed(e); });
}

// The upload starts in the callback, once the JPEG bytes are there. The limit of 20971520 bytes is
// 20 * 1024 * 1024.
void PLV163::sendImage()
{
    PLVPictureSize::jpegDataLater(item().image(), kPictureLimit, this, [this](const QByteArray& jpeg) {
        sendUpload(jpeg, QStringLiteral("image.jpg"), "image/jpeg");
    });
}

// The bytes go out unchanged under a fixed name and type; the item's own filename and mimeType are
// not used.
void PLV163::sendFile() { sendUpload(item().data(), QStringLiteral("Image.gif"), "Image/gif"); }

void PLV163::sendUpload(const QByteArray& data, const QString& fileName, const QByteArray& contentType)
{
    oauth::Request r = signedRequest(apiURL(kUploadPath), accessToken(), "POST");
    fnd::MultipartBody body(kBoundary, {false, fnd::MultipartBody::Ending::Close, "Content-disposition", "; "});
    body.addFile(QStringLiteral("pic"), fileName, {QByteArrayLiteral("Content-Type: ") + contentType}, data);
    r.setBody(body.body(), body.contentType()); // a multipart body: only the OAuth fields are signed
    fetch(
        r, [this](const oauth::Ticket& t, const QByteArray& b) { uploadAnswered(t, b); },
        [this](const oauth::Ticket&, const fnd::Error& e) { postFailed(e); });
}

void PLV163::uploadAnswered(const oauth::Ticket& ticket, const QByteArray& data)
{
    if (!ticket.succeeded) {
        postFailed(fnd::Error());
        return;
    }
    const std::optional<QJsonObject> o = PLVServiceAnswer::object(data);
    const QString address = o ? PLVServiceAnswer::text(o->value(QStringLiteral("upload_image_url"))) : QString();
    if (address.isEmpty()) {
        // Without the picture's address the status would carry no picture: the share failed.
        postFailed(fnd::Error());
        return;
    }
    // The item's earlier text is replaced, and the message comes from its title. Address "A" and
    // title "Sunset" give "A Sunset", which sendStatus then reads from the item.
    item().setText(QStringLiteral("%1 %2").arg(address, item().title()));
    sendStatus();
}

// No result is posted here, so the outcome of a follow request does not end or fail the share. The
// account is named by FollowingUserId, sent under the parameter name screen_name.
void PLV163::sendFriendship(bool follow)
{
    oauth::Request r = signedRequest(apiURL(follow ? kFollowPath : kUnfollowPath), accessToken(), "POST");
    r.setParameters({{QStringLiteral("screen_name"), settings().value(QStringLiteral("FollowingUserId"))}});
    fetchUnanswered(r);
}
