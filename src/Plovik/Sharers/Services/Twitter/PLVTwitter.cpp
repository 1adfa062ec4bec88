/*
 * Takes one share item from its first screen to the requests that post it. show() chooses a route
 * by share type, and the text to post travels in the item's custom value "status", which
 * validateItem() measures and the sending methods read back. Requests are answered later: each
 * handler either starts the next step or reports how the share ended. A picture or file normally
 * needs two requests in order, because the upload's answer holds the address that the status must
 * carry. Addresses are a configured base joined to a constant path.
 */
#include "PLVTwitter.h"

#include "PLV.h"
#include "PLVActivityIndicator.h"
#include "PLVCharacters.h"
#include "PLVPictureSize.h"
#include "PLVRequest.h"
#include "PLVTwitterStatus.h"
#include "foundation/Multipart.h"
#include "ui/AlertView.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
const QByteArray kBoundary = QByteArrayLiteral("0xKhTmLbOuNdArY");
// Serves twice: as the key of the item's custom value and as the parameter name in the update
// request. Changing it for one changes the other.
const QString kStatusKey = QStringLiteral("status");
} // namespace

PLV_DEFINE_SHARER_CLASS(PLVTwitter, PLVMicroblogSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("Twitter");
    c.titleIsLocalized = false;
    c.canShareURL = true;
    c.haveFriends = true;
    c.followingUserName = [] { return PLVTwitter::FollowingUserName(); };
})

const PLVServiceSettings::Table& PLVTwitter::settingsTable()
{
    static const PLVServiceSettings::Table t = {
        {QStringLiteral("WebBase"), QStringLiteral("https://api.twitter.example")},
        {QStringLiteral("AuthorizeBase"), QStringLiteral("https://api.twitter.example")},
        {QStringLiteral("ApiBase"), QStringLiteral("https://api.twitter.example")},
        {QStringLiteral("ApiPlainBase"), QStringLiteral("http://api.twitter.example")},
        {QStringLiteral("ImageHostBase"), QStringLiteral("http://img.twitpic.example")},
        {QStringLiteral("ShortenerBase"), QStringLiteral("http://api.bitly.example")},
        {QStringLiteral("ShortenerLogin"), QString()},
        {QStringLiteral("ShortenerApiKey"), QString()},
        {QStringLiteral("ConsumerKey"), QStringLiteral("0000000000000000000000")},
        {QStringLiteral("ConsumerSecret"), QStringLiteral("00000000000000000000000000000000000000000")},
        {QStringLiteral("Callback"), QStringLiteral("http://www.maker.example/twitter")},
        {QStringLiteral("FollowingUserName"), QStringLiteral("Bremix")},
    };
    return t;
}

PLVServiceSettings PLVTwitter::settings() { return PLVServiceSettings(staticSharerClass().sharerId(), settingsTable()); }

QString PLVTwitter::FollowingUserName() { return settings().value(QStringLiteral("FollowingUserName")); }

PLVTwitter::PLVTwitter(QObject* parent) : PLVMicroblogSharer(parent)
{
    const PLVServiceSettings s = settings();
    setConsumerKey(s.value(QStringLiteral("ConsumerKey")));
    setSecretKey(s.value(QStringLiteral("ConsumerSecret")));
    setAuthorizeCallbackURL(s.value(QStringLiteral("Callback")));
    setAuthorizeURL(at("AuthorizeBase", kAuthorizePath));
    setRequestURL(at("WebBase", kRequestTokenPath));
    setAccessURL(at("WebBase", kAccessTokenPath));
    setVerifyURL(at("ApiBase", kVerifyPath));
    setFriendsURL(at("ApiBase", kFriendsPath));
}

// Joins the two strings as they are, so a base must not end in a slash: the constant paths begin
// with one.
QUrl PLVTwitter::at(const char* base, const char* path) const
{
    return QUrl(settings().value(QLatin1String(base)) + QLatin1String(path));
}

QString PLVTwitter::status() const { return item().customValueForKey(kStatusKey).toString(); }
void PLVTwitter::setStatus(const QString& status) { item().setCustomValue(status, kStatusKey); }
// Decodes the whole encoded address for reading, so "a%20b" in it appears as "a b".
QString PLVTwitter::ownAddress() const { return QUrl::fromPercentEncoding(item().URL().toEncoded()); }

// ---- Preparing the status -------------------------------------------------------------------

void PLVTwitter::show()
{
    switch (item().shareType()) {
    case PLVItemShareTypeURL:
        shortenURL();
        return;
    case PLVItemShareTypeImage:
    case PLVItemShareTypeFile:
        // An untitled picture gets a default title, since the title becomes the status. The status
        // must be set before tryToSend(), because validateItem() rejects these types without it.
        if (item().title().isEmpty())
            item().setTitle(PLVLocalizedString(QStringLiteral("Share an image")));
        setStatus(item().title());
        tryToSend();
        return;
    case PLVItemShareTypeText:
        tryToSend();
        return;
    default:
        // Nothing can be posted, and the share must still end.
        sendDidFailWithError(fnd::Error());
        return;
    }
}

void PLVTwitter::shortenURL()
{
    if (!PLV::connected()) {
        setStatus(QStringLiteral("%1 %2").arg(item().title(), ownAddress()));
        showTwitterForm();
        return;
    }
    if (!quiet())
        PLVActivityIndicator::currentIndicator()->displayActivity(PLVLocalizedString(QStringLiteral("Shortening URL...")));
    const PLVServiceSettings s = settings();
    // All values go into one arg() call because encoded text such as "%2F" contains what looks
    // like a place marker; with chained calls a later one would replace its "%2".
    const QString address = s.value(QStringLiteral("ShortenerBase")) + QLatin1String(kShortenPath)
        + QStringLiteral("?login=%1&apikey=%2&longUrl=%3&format=txt")
              .arg(PLVEncode(s.value(QStringLiteral("ShortenerLogin"))), PLVEncode(s.value(QStringLiteral("ShortenerApiKey"))),
                   PLVEncodeURL(item().URL()));
    setRequest(new PLVRequest(QUrl(address, QUrl::StrictMode), QString(), this,
                              [this](PLVRequest* r) { shortenURLFinished(r); }, QStringLiteral("GET"), true));
}

// Every outcome leads to the compose form, so a failed shortening does not end the share. A null
// request counts as an empty answer and takes the alert branch.
void PLVTwitter::shortenURLFinished(PLVRequest* request)
{
    hideActivity();
    QString answer = request ? request->getResult() : QString();
    while (answer.endsWith(u'\n') || answer.endsWith(u'\r'))
        answer.chop(1);
    while (answer.startsWith(u'\n') || answer.startsWith(u'\r'))
        answer.remove(0, 1);
    // isValid() alone is not enough, because a bare word such as "ERROR" parses as a relative
    // address. Requiring a scheme and a host keeps such answers out of the status.
    const QUrl shortened(answer, QUrl::StrictMode);
    QString address;
    if (answer == QLatin1String("ALREADY_A_BITLY_LINK")) {
        address = ownAddress();
    } else if (!answer.isEmpty() && shortened.isValid() && !shortened.scheme().isEmpty() && !shortened.host().isEmpty()) {
        address = answer;
    } else {
        auto* alert = new ui::AlertView(PLVLocalizedString(QStringLiteral("Shorten URL Error")),
                                        PLVLocalizedString(QStringLiteral("We could not shorten the URL.")), nullptr,
                                        PLVLocalizedString(QStringLiteral("Continue")));
        alert->show();
        address = ownAddress();
    }
    // Only a null text falls back to the title; an empty but non-null one is kept, and the status
    // then starts with the space before the address.
    setStatus(QStringLiteral("%1 %2").arg(item().text().isNull() ? item().title() : item().text(), address));
    showTwitterForm();
}

void PLVTwitter::showTwitterForm()
{
    // One form, made for the first URL share and filled again for each later one.
    auto* form = qobject_cast<PLVTwitterForm*>(topViewController());
    if (!form) {
        form = new PLVTwitterForm;
        form->setDelegate(this);
        pushViewController(form, false);
    }
    // textView() builds the view if needed, so the text can be set before the form is on screen.
    // The attachment flag below selects the limit, 115 characters with a picture and 140 without.
    form->textView()->setText(status());
    form->setHasAttachment(!item().image().isNull());
    // A form that never shows (dropped while it waits) or is displaced ends the share cancelled.
    showForShare();
}

// Called from the form's save() while the form still exists, so its text can be read here. The
// edited text replaces the prepared status before sending starts.
void PLVTwitter::sendForm(PLVTwitterForm* form)
{
    shareScreenDone();
    setStatus(form->textView()->text());
    tryToSend();
}

void PLVTwitter::sendFormCancelled(PLVTwitterForm*)
{
    shareScreenDone();
    sendDidCancel();
}

// ---- Sending --------------------------------------------------------------------------------

bool PLVTwitter::validateItem()
{
    if (!PLVOAuthSharer::validateItem())
        return false;
    const qint32 type = item().shareType();
    // A picture's status of 140 characters passes and 141 fails. One of 130 also passes, but
    // uploadAnswered() later cuts it to 119 and "…". URL text is measured in the form's save()
    // instead.
    if ((type == PLVItemShareTypeImage || type == PLVItemShareTypeFile)
        && (!item().customValueForKey(kStatusKey).isValid()
            || PLVCharacters::count(status()) > PLVTwitterStatus::kMaxLength)) {
        setLastError(textError("Error message to share"));
        return false;
    }
    return true;
}

bool PLVTwitter::send()
{
    return startSending([this] {
        if (item().shareType() == PLVItemShareTypeImage)
            sendImage();
        else if (item().shareType() == PLVItemShareTypeFile)
            sendFile();
        else
            sendStatus();
        return true;
    });
}

void PLVTwitter::sendStatus()
{
    oauth::Request r = signedRequest(at("ApiBase", kUpdatePath), accessToken(), "POST");
    // Only URL items post the custom value. Picture and file items reach this point after
    // uploadAnswered() has written the finished message into the item's text, so they share the
    // path of text items.
    r.setParameters({{kStatusKey, item().shareType() == PLVItemShareTypeURL ? status() : item().text()}});
    fetch(
        r, [this](const oauth::Ticket& t, const QByteArray& body) { statusAnswered(t, body); },
        [this](const oauth::Ticket&, const fnd::Error& e) { postFailed(e); });
}

std::optional<QString> PLVTwitter::statusRefusal(bool succeeded, const QByteArray& data)
{
    const QString error = errorMember(data);
    if (succeeded && error.isEmpty())
        return std::nullopt;
    if (succeeded)
        return error;
    // The text after "error":" up to the next quote, as the service writes it.
    const QString body = QString::fromUtf8(data);
    const QString marker = QStringLiteral("\"error\":\"");
    const qsizetype at = body.indexOf(marker);
    // For the body {"error":"Over limit"} the marker starts at 1 and is 9 long, the closing quote
    // is at 20, and mid(10, 10) gives "Over limit". A missing marker or closing quote leaves -1,
    // hence "Unknown Error".
    const qsizetype end = at < 0 ? -1 : body.indexOf(u'"', at + marker.size());
    return end < 0 ? QStringLiteral("Unknown Error") : body.mid(at + marker.size(), end - at - marker.size());
}

QString PLVTwitter::pictureAddress(const QByteArray& data)
{
    const QString body = QString::fromUtf8(data);
    const qsizetype open = body.indexOf(QLatin1String("<url>"), 0, Qt::CaseInsensitive);
    // With the opening tag at 5 and the closing one at 15, mid(10, 5) takes the text between them;
    // 5 is the opening tag's length.
    const qsizetype close = open < 0 ? -1 : body.indexOf(QLatin1String("</url>"), open + 5, Qt::CaseInsensitive);
    return close < 0 ? QString() : body.mid(open + 5, close - open - 5).trimmed();
}

void PLVTwitter::statusAnswered(const oauth::Ticket& ticket, const QByteArray& data)
{
    const std::optional<QString> refusal = statusRefusal(ticket.succeeded, data);
    if (!refusal) {
        postFinished();
        return;
    }
    const QString& message = *refusal;
    if (message == QLatin1String("Invalid / used nonce")) {
        sendDidFailShouldRelogin();
        return;
    }
    postFailed(fnd::Error{QString::fromLatin1(kErrorDomain), 2, message});
}

void PLVTwitter::sendImage()
{
    // The JPEG arrives in a callback, so the choice of endpoint is made only then. The mere
    // presence of "profile_update" decides; its value is not looked at.
    PLVPictureSize::jpegDataLater(item().image(), PLVPictureSize::kTwitter, this, [this](const QByteArray& jpeg) {
        if (item().customValueForKey(QStringLiteral("profile_update")).isValid())
            sendProfileImage(jpeg, QStringLiteral("upload.jpg"), "image/jpg");
        else
            sendUpload(jpeg, QStringLiteral("upload.jpg"), "image/jpg");
    });
}

void PLVTwitter::sendFile()
{
    if (item().customValueForKey(QStringLiteral("profile_update")).isValid())
        sendProfileImage(item().data(), QStringLiteral("upload.gif"), "image/gif");
    else
        sendUpload(item().data(), QStringLiteral("upload.gif"), "image/gif");
}

void PLVTwitter::sendUpload(const QByteArray& data, const QString& fileName, const QByteArray& contentType)
{
    const oauth::Consumer c = consumer().value_or(oauth::Consumer{consumerKey(), secretKey()});
    const oauth::Token token = accessToken().value_or(oauth::Token{});
    const QString realm = settings().value(QStringLiteral("ApiBase"));
    // The echo credentials: a verify-credentials request, signed now, whose Authorization the image
    // host hands to Twitter.
    const QUrl verify = at("ApiBase", kVerifyPath);
    // This request is never fetched; only its Authorization header is used. The method must be set
    // before prepare(), since an OAuth signature covers it, and prepare() must run before the
    // header is read.
    oauth::Request echo(verify, c, token, realm);
    echo.setMethod("GET");
    echo.prepare();

    oauth::Request r(at("ImageHostBase", kUploadPath), c, token, realm);
    r.setMethod("POST");
    // Must be the same address the echo was signed for, as the signature covers that too.
    r.setHeader("X-Auth-Service-Provider", verify.toString(QUrl::FullyEncoded).toUtf8());
    r.setHeader("X-Verify-Credentials-Authorization", echo.authorizationHeaderValue());
    fnd::MultipartBody body(kBoundary);
    body.addFile(QStringLiteral("media"), fileName, {QByteArrayLiteral("Content-Type: ") + contentType}, data);
    body.addField(QStringLiteral("message"), status());
    r.setBody(body.body(), body.contentType());
    fetch(
        r, [this](const oauth::Ticket& t, const QByteArray& b) { uploadAnswered(t, b); },
        [this](const oauth::Ticket&, const fnd::Error& e) { postFailed(e); });
}

void PLVTwitter::uploadAnswered(const oauth::Ticket& ticket, const QByteArray& data)
{
    if (!ticket.succeeded) {
        postFailed(fnd::Error());
        return;
    }
    const QString address = pictureAddress(data);
    if (address.isEmpty()) {
        // Without the picture's address there is nothing to post.
        postFailed(fnd::Error());
        return;
    }
    // sendStatus() posts the item's text for pictures, so the message is stored there. A status of
    // 125 characters becomes its first 119, "…", a space and the address.
    item().setText(QStringLiteral("%1 %2").arg(PLVTwitterStatus::pictureMessage(status()), address));
    sendStatus();
}

void PLVTwitter::sendProfileImage(const QByteArray& data, const QString& fileName, const QByteArray& contentType)
{
    oauth::Request r = signedRequest(at("ApiPlainBase", kProfileImagePath), accessToken(), "POST");
    fnd::MultipartBody body(kBoundary);
    body.addFile(QStringLiteral("image"), fileName, {QByteArrayLiteral("Content-Type: ") + contentType}, data);
    r.setBody(body.body(), body.contentType());
    fetch(
        r,
        [this](const oauth::Ticket& t, const QByteArray& b) {
            // An error member fails the share even on a successful ticket. Without one, a failed
            // ticket reports a default error.
            const QString error = errorMember(b);
            if (t.succeeded && error.isEmpty())
                postFinished();
            else
                postFailed(error.isEmpty() ? fnd::Error() : fnd::Error{QString::fromLatin1(kErrorDomain), 2, error});
        },
        [this](const oauth::Ticket&, const fnd::Error& e) { postFailed(e); });
}

void PLVTwitter::sendFriendship(bool follow)
{
    oauth::Request r = signedRequest(at("ApiPlainBase", follow ? kFollowPath : kUnfollowPath), accessToken(), "POST");
    r.setParameters({{QStringLiteral("screen_name"), FollowingUserName()}});
    fetchUnanswered(r);
}

void PLVTwitter::requestUserFriendsModifyRequest(oauth::Request& request)
{
    request.setParameters({{QStringLiteral("user_id"), user() ? user()->userID() : QString()}});
}

void PLVTwitter::requestUserFriendsDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data)
{
    // Malformed JSON gives a null document, for which isArray() is false, so it fails like an
    // object or a failed ticket. An empty array counts as success.
    const QJsonDocument answer = QJsonDocument::fromJson(data);
    if (ticket.succeeded && answer.isArray()) {
        requestUserFriendsFinish(friendIdentifiers(answer.array()));
        return;
    }
    requestUserFriendsDidFailWithError(ticket, titledError(friendsErrorText()));
}
