#include "PLVSinaWeibo.h"

#include "PLV.h"
#include "PLVPictureSize.h"
#include "PLVServiceAnswer.h"
#include "PLVWeiboSendTag.h"
#include "foundation/Multipart.h"

namespace {
const QByteArray kBoundary = QByteArrayLiteral("0xKhTmLbOuNdArY");
} // namespace

const PLVServiceSettings::Table& PLVSinaWeibo::settingsTable()
{
    static const PLVServiceSettings::Table t = {
        {QStringLiteral("TokenBase"), QStringLiteral("https://api.t.sina.example")},
        {QStringLiteral("ApiBase"), QStringLiteral("http://api.t.sina.example")},
        {QStringLiteral("WebSite"), QStringLiteral("http://weibo.example")},
        {QStringLiteral("ConsumerKey"), QStringLiteral("0000000000")},
        {QStringLiteral("ConsumerSecret"), QStringLiteral("00000000000000000000000000000000")},
        {QStringLiteral("FollowingUserName"), QStringLiteral("BremixJornwerk")},
    };
    return t;
}

PLV_DEFINE_SHARER_CLASS(PLVSinaWeibo, PLVMicroblogSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("Weibo");
    c.titleIsLocalized = true;
    c.authorizationFormFields = {PLVFormFieldSettings::label(PLVLocalizedString(QStringLiteral("Username")),
                                                             QStringLiteral("username"), PLVFieldText),
                                 PLVFormFieldSettings::label(PLVLocalizedString(QStringLiteral("Password")),
                                                             QStringLiteral("password"), PLVFieldPassword)};
    c.authorizationFormCaption = PLVLocalizedString(
        QStringLiteral("Create a free account at %@"),
        {PLVServiceSettings(QStringLiteral("PLVSinaWeibo"), PLVSinaWeibo::settingsTable()).value(QStringLiteral("WebSite"))});
    c.haveFriends = true;
    c.followingUserName = [] { return PLVSinaWeibo::FollowingUserName(); };
})

PLVServiceSettings PLVSinaWeibo::settings()
{
    return PLVServiceSettings(staticSharerClass().sharerId(), settingsTable());
}

QString PLVSinaWeibo::FollowingUserName() { return settings().value(QStringLiteral("FollowingUserName")); }

PLVSinaWeibo::PLVSinaWeibo(QObject* parent) : PLVMicroblogSharer(parent)
{
    const PLVServiceSettings s = settings();
    const auto at = [&s](const char* base, const char* path) { return QUrl(s.value(QLatin1String(base)) + QLatin1String(path)); };
    setConsumerKey(s.value(QStringLiteral("ConsumerKey")));
    setSecretKey(s.value(QStringLiteral("ConsumerSecret")));
    setAuthorizeCallbackURL(QString()); // no page is shown
    setRequestURL(at("TokenBase", kRequestTokenPath));
    setAuthorizeURL(at("TokenBase", kAuthorizePath));
    setAccessURL(at("TokenBase", kAccessTokenPath));
    setVerifyURL(at("ApiBase", kVerifyPath));
    setFriendsURL(at("ApiBase", kFriendsPath));
    setSignatureProvider(oauth::SignatureMethod::HmacSha1);
}

QUrl PLVSinaWeibo::apiURL(const char* path) const
{
    // Reads ApiBase at each call, unlike the addresses fixed in the constructor. The same joining
    // rule holds: the path brings the slash.
    return QUrl(settings().value(QStringLiteral("ApiBase")) + QLatin1String(path));
}

// ---- Login ----------------------------------------------------------------------------------

void PLVSinaWeibo::promptAuthorization()
{
    // The form at once; the connection is needed only when Login is tapped.
    authorizationFormShow();
}

void PLVSinaWeibo::authorizationFormValidate(PLVFormController* form)
{
    // Kept before the request token is asked for, because tokenAuthorize() reads the typed values
    // from this form when the token has arrived.
    setPendingForm(form);
    // The qualified call passes over this class's own promptAuthorization(), which would only show
    // the form again.
    PLVOAuthSharer::promptAuthorization(); // the request token, then tokenAuthorize
}

void PLVSinaWeibo::tokenAuthorize()
{
    // Without a pending form the map is empty, and the user name and password are sent as empty
    // values.
    const QVariantMap values = pendingForm() ? pendingForm()->formValues() : QVariantMap();
    // Each value is encoded on its own before it enters the query. A password "a&b" becomes
    // "a%26b"; left as typed, its "&" would end the passwd field early.
    const auto enc = [](const QVariant& v) { return QString::fromLatin1(oauth::percentEncode(v.toString())); };
    // All three values go into one arg() call, which fills the markers in a single pass. With
    // chained calls a user name "a=b", encoded as "a%3Db", would bring in a new "%3" and have the
    // password put into it.
    const QString address = authorizeURL().toString(QUrl::FullyEncoded)
        + QStringLiteral("?oauth_token=%1&oauth_callback=json&display=&userId=%2&passwd=%3")
              .arg(enc(requestToken() ? requestToken()->key : QString()), enc(values.value(QStringLiteral("username"))),
                   enc(values.value(QStringLiteral("password"))));
    // The address is already fully encoded, so StrictMode takes it without the repairs that the
    // tolerant mode makes.
    oauth::Request r = signedRequest(QUrl(address, QUrl::StrictMode), requestToken(), "POST");
    r.setBody(QByteArray(), QByteArray()); // an empty body
    fetch(
        r, [this](const oauth::Ticket& t, const QByteArray& body) { tokenAuthorizeTicketDidFinishWithData(t, body); },
        [this](const oauth::Ticket& t, const fnd::Error& e) { tokenAuthorizeTicketDidFailWithError(t, e); });
}

void PLVSinaWeibo::tokenAuthorizeTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data)
{
    const fnd::Error refused = titledError(accessTokenErrorText());
    if (!ticket.succeeded) {
        tokenAuthorizeTicketDidFailWithError(ticket, refused);
        return;
    }
    const std::optional<QJsonObject> o = PLVServiceAnswer::object(data);
    const QString token = o ? PLVServiceAnswer::text(o->value(QStringLiteral("oauth_token"))) : QString();
    const QString verifier = o ? PLVServiceAnswer::text(o->value(QStringLiteral("oauth_verifier"))) : QString();
    if (token.isEmpty() || verifier.isEmpty()) {
        // A success status whose body gives no verifier cannot lead to an access token.
        tokenAuthorizeTicketDidFailWithError(ticket, refused);
        return;
    }
    hideActivity();
    setAccessToken(oauth::Token{token, QString(), QString()}); // held until the access step replaces it
    m_oauthVerifier = verifier;
    if (PLVFormController* form = pendingForm())
        form->setCancelSelector({}); // the service took the values: the login goes on and reports
    PLV::currentHelper()->hideCurrentViewControllerAnimated(true); // the login form
    setPendingForm(nullptr);
    tokenAccess();
}

void PLVSinaWeibo::tokenAuthorizeTicketDidFailWithError(const oauth::Ticket& ticket, const fnd::Error& error)
{
    // A connection failure's own description may name the address, which carries the password:
    // only the known failures, whose texts are fixed, are passed on.
    fnd::Error shown = error;
    // The error is emptied rather than reworded; credentialsRefused() then puts its fallback text
    // in place of an empty one.
    if (error.domain == QLatin1String(oauth::Fetcher::kErrorDomain) && error.code == oauth::Fetcher::OtherError)
        shown = fnd::Error();
    credentialsRefused(ticket, shown, "There was an error while aurhorizing");
}

void PLVSinaWeibo::tokenAccessModifyRequest(oauth::Request& request)
{
    // The verifier is what ties this request to the authorisation just given, so it must still be
    // the one from that answer.
    request.setParameters({{QStringLiteral("oauth_verifier"), m_oauthVerifier}});
}

void PLVSinaWeibo::tokenAccessTicketDidFailWithError(const oauth::Ticket& ticket, const fnd::Error& error)
{
    // The token held from the authorisation answer is no login of its own.
    setAccessToken(std::nullopt);
    // The request token and the verifier belong to the failed attempt and go with it, so the next
    // one begins with nothing left over.
    setRequestToken(std::nullopt);
    m_oauthVerifier.clear();
    credentialsRefused(ticket, error, "There was an error while authorizing");
}

void PLVSinaWeibo::credentialsRefused(const oauth::Ticket& ticket, const fnd::Error& error, const char* fallback)
{
    // The status decides first. A 403 shows the user name and password text even when the caller
    // passed an error of its own; otherwise that error is shown, and the fallback serves only when
    // it is null.
    const fnd::Error e = ticket.status == 403 ? textError("Invalid username or password.")
                         : error.isNull()     ? textError(fallback)
                                              : error;
    loginFailed(e, QString(), false);
}

// ---- Sharing --------------------------------------------------------------------------------

void PLVSinaWeibo::sendStatus()
{
    oauth::Request r = signedRequest(apiURL(kUpdatePath), accessToken(), "POST");
    r.setParameters({{QStringLiteral("status"), item().text()}, {QStringLiteral("source"), consumerKey()}});
    fetch(
        r,
        [this](const oauth::Ticket& t, const QByteArray& body) {
            // Three outcomes: a success status without an error member finishes the post, a
            // success status with one fails with that member's text, and any other status fails
            // with the whole body as its text.
            if (t.succeeded) {
                // A success status whose body reports an error is a failure.
                const QString error = errorMember(body);
                if (error.isEmpty())
                    postFinished();
                else
                    postFailed(fnd::Error{QString::fromLatin1(kErrorDomain), 2, error});
                return;
            }
            postFailed(fnd::Error{QString::fromLatin1(kErrorDomain), 2, QString::fromUtf8(body)});
        },
        [this](const oauth::Ticket&, const fnd::Error& e) { postFailed(e); });
}

void PLVSinaWeibo::sendImage()
{
    // The JPEG arrives in a callback, so the upload starts there and not before this method
    // returns its picture for conversion.
    PLVPictureSize::jpegDataLater(item().image(), PLVPictureSize::kSinaWeibo, this, [this](const QByteArray& jpeg) {
        sendUpload(jpeg, QStringLiteral("image.jpg"), "image/jpeg");
    });
}

// The file's bytes go up unchanged, under a GIF name and type, with no conversion or size step.
void PLVSinaWeibo::sendFile() { sendUpload(item().data(), QStringLiteral("image.gif"), "image/gif"); }

void PLVSinaWeibo::sendUpload(const QByteArray& data, const QString& fileName, const QByteArray& contentType)
{
    // Call this once for each post: every call flips the stored flag, so a post that fails later
    // has still used its turn. The result is kept because the signed parameters and the multipart
    // field must carry the same text.
    const QString status = PLVWeiboSendTag::nextPictureStatus(item().title());
    oauth::Request r = signedRequest(apiURL(kUploadPath), accessToken(), "POST");
    // Signed while status and source are still a form body, as the service checks them.
    r.setParameters({{QStringLiteral("status"), status}, {QStringLiteral("source"), consumerKey()}});
    // This must come before setBody() below, so that the signature covers status and source and
    // not the multipart body.
    r.prepare();

    fnd::MultipartBody body(kBoundary, {false, fnd::MultipartBody::Ending::Close, "Content-disposition", "; "});
    body.addField(QStringLiteral("source"), consumerKey());
    body.addField(QStringLiteral("status"), status);
    body.addFile(QStringLiteral("pic"), fileName, {QByteArrayLiteral("Content-Type: ") + contentType}, data);
    const QVariant latitude = item().customValueForKey(QStringLiteral("latitude"));
    // The position is optional: without a latitude neither field is added.
    if (latitude.isValid()) {
        body.addField(QStringLiteral("lat"), latitude.toString());
        body.addField(QStringLiteral("long"), item().customValueForKey(QStringLiteral("longitude")).toString());
    }
    // The multipart body takes the place of the form parameters, which is why source and status
    // were added to it again.
    r.setBody(body.body(), body.contentType());
    fetch(
        r,
        [this](const oauth::Ticket& t, const QByteArray& b) {
            // The error member counts only with a success status; with any other status
            // httpFailure() makes the error from the ticket and the body.
            const QString error = errorMember(b);
            if (t.succeeded && error.isEmpty())
                postFinished();
            else if (t.succeeded)
                postFailed(PLV::error(QStringLiteral("%@"), {error}));
            else
                postFailed(PLVServiceAnswer::httpFailure(t, b));
        },
        [this](const oauth::Ticket&, const fnd::Error& e) { postFailed(e); });
}

void PLVSinaWeibo::sendFriendship(bool follow)
{
    // Following and unfollowing differ only in the path; both name the account from the settings.
    // No callbacks are passed, so the outcome is not reported here.
    oauth::Request r = signedRequest(apiURL(follow ? kFollowPath : kUnfollowPath), accessToken(), "POST");
    r.setParameters({{QStringLiteral("screen_name"), FollowingUserName()}});
    fetchUnanswered(r);
}

void PLVSinaWeibo::requestUserFriendsModifyRequest(oauth::Request& request)
{
    // With no user known, user_id is sent as an empty text.
    request.setParameters({{QStringLiteral("user_id"), user() ? user()->userID() : QString()},
                           {QStringLiteral("count"), QStringLiteral("5000")}});
}
