#include "PLVQQ.h"

#include "PLV.h"
#include "PLVPictureSize.h"
#include "PLVServiceAnswer.h"
#include "QQMutableURLRequest.h"
#include "foundation/Defaults.h"
#include "foundation/Multipart.h"

#include <QJsonArray>

namespace {

// Sent as clientip with text and picture posts alike; it is a fixed value, not the address of the
// device.
const QString kClientIp = QStringLiteral("127.0.0.1");
const QString kJson = QStringLiteral("json");

} // namespace

PLV_DEFINE_SHARER_CLASS(PLVQQ, PLVMicroblogSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("Tencent Weibo");
    c.titleIsLocalized = true;
    c.haveFriends = true;
    c.followingUserName = [] { return PLVQQ::FollowingUserName(); };
})

const PLVServiceSettings::Table& PLVQQ::settingsTable()
{
    static const PLVServiceSettings::Table t = {
        {QStringLiteral("TokenBase"), QStringLiteral("https://open.t.qq.example")},
        {QStringLiteral("AuthorizeBase"), QStringLiteral("https://open.t.qq.example")},
        {QStringLiteral("ApiBase"), QStringLiteral("http://open.t.qq.example")},
        {QStringLiteral("ConsumerKey"), QStringLiteral("00000000000000000000000000000000")},
        {QStringLiteral("ConsumerSecret"), QStringLiteral("00000000000000000000000000000000")},
        {QStringLiteral("Callback"), QStringLiteral("www.maker.example")},
        {QStringLiteral("FollowingUserName"), QStringLiteral("Bremix")},
    };
    return t;
}

PLVServiceSettings PLVQQ::settings() { return PLVServiceSettings(staticSharerClass().sharerId(), settingsTable()); }

QString PLVQQ::FollowingUserName() { return settings().value(QStringLiteral("FollowingUserName")); }

PLVQQ::PLVQQ(QObject* parent) : PLVMicroblogSharer(parent)
{
    // The keys and URLs set below stay with the sharer, whereas apiURL() and FollowingUserName()
    // go back to settings() when they are called.
    const PLVServiceSettings s = settings();
    // Joins base and path as plain text. The paths begin with a slash, so a base setting has to
    // end without one.
    const auto at = [&s](const char* base, const char* path) {
        return QUrl(s.value(QLatin1String(base)) + QLatin1String(path));
    };
    setConsumerKey(s.value(QStringLiteral("ConsumerKey")));
    setSecretKey(s.value(QStringLiteral("ConsumerSecret")));
    setAuthorizeCallbackURL(s.value(QStringLiteral("Callback")));
    setRequestURL(at("TokenBase", kRequestTokenPath));
    setAuthorizeURL(at("AuthorizeBase", kAuthorizePath));
    setAccessURL(at("TokenBase", kAccessTokenPath));
    setVerifyURL(at("ApiBase", kUserInfoPath));
    setFriendsURL(at("ApiBase", kFriendsPath));
    setSignatureProvider(oauth::SignatureMethod::HmacSha1);
}

QUrl PLVQQ::apiURL(const char* path) const
{
    return QUrl(settings().value(QStringLiteral("ApiBase")) + QLatin1String(path));
}

QQMutableURLRequest PLVQQ::request(const QUrl& url, const std::optional<oauth::Token>& token,
                                   const QByteArray& method) const
{
    // With no consumer or signature method set, the request falls back to the sharer's own key
    // pair and HMAC-SHA1, so it can be built either way.
    return QQMutableURLRequest(url, consumer().value_or(oauth::Consumer{consumerKey(), secretKey()}), token,
                               signatureProvider().value_or(oauth::SignatureMethod::HmacSha1), method);
}

// ---- Login ----------------------------------------------------------------------------------

void PLVQQ::tokenRequest()
{
    showActivity(QStringLiteral("Connecting..."));
    // authorizDidStart() reports to code outside this class, which may delete the sharer. The
    // guarded pointer turns null then, and the method returns before it touches a member.
    QPointer<PLVQQ> self(this);
    authorizDidStart();
    if (!self)
        return;
    // No token exists at this step, so the request is signed with an empty one.
    QQMutableURLRequest r = request(requestURL(), std::nullopt, "GET");
    r.setExtraOAuthParameter(QStringLiteral("oauth_callback"), authorizeCallbackURL());
    tokenRequestModifyRequest(r);
    fetch(
        r, [this](const oauth::Ticket& t, const QByteArray& body) { tokenRequestTicketDidFinishWithData(t, body); },
        [this](const oauth::Ticket& t, const fnd::Error& e) { tokenRequestTicketDidFailWithError(t, e); });
}

// Trades the authorised request token for an access token, or renews the access token when refresh
// is set. The verifier is decoded first because signing works on plain values: "a%2Fb" from the
// callback has to go in as "a/b", or its percent sign would be encoded a second time.
void PLVQQ::tokenAccess(bool refresh)
{
    // The verifier as the service wrote it into the callback's query.
    const QString verifier = oauth::percentDecode(
        authorizeResponseQueryVars().value(QStringLiteral("oauth_verifier")).toUtf8());
    if (!refresh && verifier.isEmpty()) {
        // Without a verifier the service cannot give an access token.
        loginFailed(titledError(accessTokenErrorText()), accessTokenErrorText());
        return;
    }
    if (!refresh)
        showActivity(QStringLiteral("Authenticating..."));
    // The token that signs depends on the case: a refresh proves itself with the access token it
    // renews, a first login with the request token.
    QQMutableURLRequest r = request(accessURL(), refresh ? accessToken() : requestToken(), "GET");
    // A refresh may run without a verifier, but one still present in the callback's variables is
    // sent along.
    if (!verifier.isEmpty())
        r.setExtraOAuthParameter(QStringLiteral("oauth_verifier"), verifier);
    tokenAccessModifyRequest(r);
    fetch(
        r, [this](const oauth::Ticket& t, const QByteArray& body) { tokenAccessTicketDidFinishWithData(t, body); },
        [this](const oauth::Ticket& t, const fnd::Error& e) { tokenAccessTicketDidFailWithError(t, e); });
}

void PLVQQ::requestUserInfo()
{
    showActivity(QStringLiteral("Verifying user..."));
    QQMutableURLRequest r = request(verifyURL(), accessToken(), "GET");
    r.setExtraOAuthParameter(QStringLiteral("Format"), kJson); // this call alone spells it with a capital F
    fetch(
        r, [this](const oauth::Ticket& t, const QByteArray& body) { requestUserInfoDidFinishWithData(t, body); },
        [this](const oauth::Ticket& t, const fnd::Error& e) { requestUserInfoDidFailWithError(t, e); });
}

void PLVQQ::requestUserInfoDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data)
{
    hideActivity();
    if (ticket.succeeded) {
        if (const auto o = PLVServiceAnswer::object(data); o && o->value(QStringLiteral("msg")).toString() == QLatin1String("ok")) {
            // A missing data member, or one that is not an object, becomes an empty object here,
            // and the name check then rejects the answer.
            const QJsonObject d = o->value(QStringLiteral("data")).toObject();
            const QString name = PLVServiceAnswer::text(d.value(QStringLiteral("name")));
            if (!name.isEmpty()) {
                loginVerified(PLVUser(name, PLVServiceAnswer::text(d.value(QStringLiteral("nick")))));
                return;
            }
        }
    }
    requestUserInfoDidFailWithError(ticket, titledError(verifyErrorText()));
}

// ---- Sharing --------------------------------------------------------------------------------

void PLVQQ::sendStatus()
{
    QQMutableURLRequest r = request(apiURL(kAddPath), accessToken(), "POST");
    // The parameters must be set before prepare(), which signs them together with the OAuth
    // fields; a later change would not match the signature.
    r.setParameters({{QStringLiteral("content"), item().text()},
                     {QStringLiteral("format"), kJson},
                     {QStringLiteral("clientip"), kClientIp}});
    r.prepare();
    fetch(
        r, [this](const oauth::Ticket& t, const QByteArray& body) { sendStatusTicketDidFinishWithData(t, body); },
        [this](const oauth::Ticket& t, const fnd::Error& e) { sendStatusTicketDidFailWithError(t, e); });
}

void PLVQQ::sendImage()
{
    // The upload starts when the JPEG data is ready, not in this call. sendUpload() reads the
    // item's title at that later moment, so the item must still be the one being shared.
    PLVPictureSize::jpegDataLater(item().image(), PLVPictureSize::kTencentWeibo, this,
                                  [this](const QByteArray& jpeg) { sendUpload(jpeg, QStringLiteral("image.jpg")); });
}

// Sends the item's bytes unchanged, under a fixed file name whatever the item's own name is.
void PLVQQ::sendFile() { sendUpload(item().data(), QStringLiteral("image.gif")); }

// Signs the fields as a form, then swaps in a multipart body holding the same fields and the
// picture. The picture bytes take no part in the signature.
void PLVQQ::sendUpload(const QByteArray& data, const QString& fileName)
{
    const oauth::Params params{{QStringLiteral("content"), item().title()},
                               {QStringLiteral("clientip"), kClientIp},
                               {QStringLiteral("format"), kJson}};
    QQMutableURLRequest r = request(apiURL(kAddPicPath), accessToken(), "POST");
    r.setParameters(params); // signed while still a form body
    // Must come before prepare(): the flag turns the placement from form body to none, so the
    // OAuth fields are computed but not appended to a body that is about to be replaced.
    r.setBUpload(true);
    r.prepare();

    // Each OAuth field and parameter as a field of its own, then the picture; the body begins with
    // CR LF and ends with an open delimiter, as the service takes it.
    fnd::MultipartBody body(fnd::MultipartBody::uuidBoundary(), {true, fnd::MultipartBody::Ending::OpenDelimiter});
    for (const auto& [name, value] : r.oauthParameters() + params)
        body.addField(name, value);
    body.addFile(QStringLiteral("pic"), fileName, {QByteArrayLiteral("Content-Type: \"application/octet-stream\"")}, data);
    // Replaces the form body left by setParameters(), so it has to follow prepare().
    r.setBody(body.body(), body.contentType());
    fetch(
        r, [this](const oauth::Ticket& t, const QByteArray& b) { sendImageTicketDidFinishWithData(t, b); },
        [this](const oauth::Ticket& t, const fnd::Error& e) { sendImageTicketDidFailWithError(t, e); });
}

// A delivered answer may still be a refusal by the service, so the ret answer in the body decides
// between the two reports.
void PLVQQ::readPostAnswer(const oauth::Ticket& ticket, const QByteArray& data)
{
    const PLVServiceAnswer::PostOutcome outcome = PLVServiceAnswer::readRetAnswer(ticket, data);
    if (outcome.finished)
        sendDidFinish();
    else
        sendDidFailWithError(outcome.error);
}

// The finish handlers pass the answer on to be read; the fail handlers below have no answer to
// read and hand the error straight to postFailed().
void PLVQQ::sendStatusTicketDidFinishWithData(const oauth::Ticket& t, const QByteArray& d) { readPostAnswer(t, d); }
void PLVQQ::sendStatusTicketDidFailWithError(const oauth::Ticket&, const fnd::Error& e) { postFailed(e); }
void PLVQQ::sendImageTicketDidFinishWithData(const oauth::Ticket& t, const QByteArray& d) { readPostAnswer(t, d); }
void PLVQQ::sendImageTicketDidFailWithError(const oauth::Ticket&, const fnd::Error& e) { postFailed(e); }

// ---- Follow switch --------------------------------------------------------------------------

void PLVQQ::sendFriendship(bool follow)
{
    QQMutableURLRequest r = request(apiURL(follow ? kFollowPath : kUnfollowPath), accessToken(), "POST");
    r.setParameters({{QStringLiteral("name"), FollowingUserName()}, {QStringLiteral("format"), kJson}});
    r.prepare();
    // No handlers are passed, so the result of the follow or unfollow call does not come back to
    // this class.
    fetchUnanswered(r);
}

// ---- Friends --------------------------------------------------------------------------------

void PLVQQ::requestUserFriends()
{
    // A class without friends support returns here with no request and no report.
    if (!sharerClass().haveFriends)
        return;
    if (!m_friendsArray)
        m_friendsArray = QStringList();
    // Counts pages from 1, while startindex counts entries from 0: the first call sends 0, the
    // second 30, the third 60. The 64-bit product below keeps a large page number from wrapping.
    ++m_uFriendsStartIndex;
    QQMutableURLRequest r = request(friendsURL(), accessToken(), "GET");
    r.setExtraOAuthParameter(QStringLiteral("format"), kJson);
    r.setExtraOAuthParameter(QStringLiteral("reqnum"), QString::number(kFriendsPageSize));
    r.setExtraOAuthParameter(QStringLiteral("startindex"),
                             QString::number(qint64(m_uFriendsStartIndex - 1) * kFriendsPageSize));
    requestUserFriendsModifyRequest(r);
    fetch(
        r, [this](const oauth::Ticket& t, const QByteArray& body) { requestUserFriendsDidFinishWithData(t, body); },
        [this](const oauth::Ticket& t, const fnd::Error& e) { requestUserFriendsDidFailWithError(t, e); });
}

// Resets list and counter together; a counter left behind would make the next listing skip its
// first pages.
void PLVQQ::endFriendsListing()
{
    m_friendsArray.reset();
    m_uFriendsStartIndex = 0;
}

// Adds one page to the list, then either finishes or asks for the next page. With 30 new names and
// hasnext unset, the next request starts at entry 30; if that page repeats known names, the
// listing finishes with the 30.
void PLVQQ::requestUserFriendsDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data)
{
    const std::optional<QJsonObject> o = ticket.succeeded ? PLVServiceAnswer::object(data) : std::nullopt;
    if (!o || o->value(QStringLiteral("msg")).toString() != QLatin1String("ok")) {
        requestUserFriendsDidFailWithError(ticket, titledError(friendsErrorText()));
        return;
    }
    const QJsonObject d = o->value(QStringLiteral("data")).toObject();
    if (!m_friendsArray)
        m_friendsArray = QStringList();
    bool newNames = false;
    // Names already in the list are skipped, so pages that overlap leave no duplicates and do not
    // count as progress.
    for (const QJsonValue& entry : d.value(QStringLiteral("info")).toArray())
        if (const QString name = PLVServiceAnswer::text(entry.toObject().value(QStringLiteral("name")));
            !name.isNull() && !m_friendsArray->contains(name)) {
            m_friendsArray->append(name);
            newNames = true;
        }
    // data.hasnext set means this was the last page; a page with no new name ends the listing too,
    // so a service that never sets it cannot keep the sharer asking for ever.
    if (PLVServiceAnswer::truth(d.value(QStringLiteral("hasnext"))) || !newNames) {
        // The copy is taken before the reset empties the list, and the reset comes before the
        // report, so a listing started from that report begins at page one.
        const QStringList friends = *m_friendsArray;
        endFriendsListing();
        requestUserFriendsFinish(friends);
        return;
    }
    requestUserFriends();
}

// Drops the names gathered so far, so a failure on a later page reports no partial list. A null
// error is replaced by the standard friends text.
void PLVQQ::requestUserFriendsDidFailWithError(const oauth::Ticket&, const fnd::Error& error)
{
    endFriendsListing();
    requestUserFriendsDidFailWithError(error.isNull() ? titledError(friendsErrorText()) : error);
}
