/*
 * Logs the user in through the Facebook client's dialog and posts either a picture with a caption
 * or a plain message. Login runs from authorizationFormShow() to didLogin(), which asks for "me";
 * userFromResult() turns that answer into the user. The requests name this object as their
 * receiver, so results arrive later through callbacks and the methods here only start work. The
 * client has to exist before facebook() is used, which is why isAuthorized() comes first in the
 * entry points.
 */
#include "PLVFacebook.h"

#include "PLV.h"

PLV_DEFINE_SHARER_CLASS(PLVFacebook, PLVSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("Facebook");
    c.titleIsLocalized = false;
    c.canShareImage = true;
    c.canShareText = true;
    c.requiresAuthentication = true;
    c.shareRequiresInternetConnection = true;
    c.haveUserInfo = true;
    c.haveFriends = true;
})

const PLVServiceSettings::Table& PLVFacebook::settingsTable()
{
    // Placeholders of the right shape; the build's values are set under "PLVFacebook/<name>".
    static const PLVServiceSettings::Table table = {
        {QStringLiteral("AppId"), QStringLiteral("100000000000000")},
        {QStringLiteral("SessionKey"), QStringLiteral("00000000000000000000000000000000")},
        {QStringLiteral("DialogBase"), QStringLiteral("https://m.facebook.com/dialog/")},
        {QStringLiteral("GraphBase"), QStringLiteral("https://graph.facebook.com/")},
        {QStringLiteral("RestBase"), QStringLiteral("https://api.facebook.com/method/")},
        {QStringLiteral("RedirectURI"), QStringLiteral("https://www.facebook.com/connect/login_success.html")},
    };
    return table;
}

PLVServiceSettings PLVFacebook::settings()
{
    return PLVServiceSettings(staticSharerClass().sharerId(), settingsTable());
}

QStringList PLVFacebook::loginPermissions()
{
    return {QStringLiteral("publish_stream"), QStringLiteral("offline_access")};
}

// The token and expiry names under which a login is kept; changing either one leaves existing
// logins unfound.
PLVFacebook::PLVFacebook(QObject* parent)
    : PLVClientLibrarySharer({QStringLiteral("FBAccessToken"), QStringLiteral("FBExpirationDate"), {}}, parent)
{
}

// Has to return a FacebookClient: facebook() casts client() to that type with static_cast, which
// checks nothing at run time.
std::unique_ptr<sns::Client> PLVFacebook::makeClient()
{
    const PLVServiceSettings s = settings();
    return std::make_unique<sns::FacebookClient>(sns::FacebookClient::Settings{
        s.value(QStringLiteral("AppId")), s.url(QStringLiteral("DialogBase")), s.url(QStringLiteral("GraphBase")),
        s.url(QStringLiteral("RestBase")), s.url(QStringLiteral("RedirectURI"))});
}

void PLVFacebook::authorizationFormShow()
{
    // The result is ignored on purpose. facebook() only casts client() and creates nothing, so
    // this call has to stay ahead of it.
    isAuthorized(); // makes the client
    facebook()->authorize(loginPermissions(), this);
    authorizDidStart();
}

void PLVFacebook::didLogin(sns::Client*)
{
    requestUserInfo();
}

void PLVFacebook::requestUserInfo()
{
    verifyingStarted();
    setUserInfoRequest(facebook()->requestWithGraphPath(QStringLiteral("me"), this));
}

bool PLVFacebook::validateItem()
{
    return validateItemWithTitle(false);
}

bool PLVFacebook::send()
{
    // Clears the error of an earlier attempt, so that it cannot be taken for the outcome of this
    // one.
    setLastError(fnd::Error());
    if (!validateItem())
        return refuseSend();
    isAuthorized(); // makes the client
    switch (item().shareType()) {
    case PLVItemShareTypeImage:
    case PLVItemShareTypeFile: {
        sendDidStart();
        // An image item is handed over as an image object, a file item as its raw bytes; both
        // travel under the same parameter name, "picture".
        const sns::Param picture = item().shareType() == PLVItemShareTypeImage
            ? sns::Param::image(QStringLiteral("picture"), item().image())
            : sns::Param::file(QStringLiteral("picture"), item().data());
        setUploadImgRequest(facebook()->requestWithMethodName(
            QStringLiteral("photos.upload"), {picture, sns::Param::value(QStringLiteral("caption"), item().title())}, "POST", this));
        // True means that the request was started, not that the picture has arrived.
        return true;
    }
    case PLVItemShareTypeText:
        sendDidStart();
        // Asked for as GET; the client sends it as POST, so the token stays out of the address.
        setUploadImgRequest(facebook()->requestWithMethodName(
            QStringLiteral("stream.publish"), {sns::Param::value(QStringLiteral("message"), item().text())}, "GET", this));
        return true;
    default:
        // Other kinds are refused before sendDidStart(), so no start is announced for them.
        return refuseSend();
    }
}

void PLVFacebook::requestUserFriends()
{
    isAuthorized();
    setAppFriendsRequest(facebook()->requestWithMethodName(
        QStringLiteral("friends.getAppUsers"),
        {sns::Param::value(QStringLiteral("session_key"), settings().value(QStringLiteral("SessionKey")))}, "GET", this));
}

std::optional<PLVUser> PLVFacebook::userFromResult(const QVariant& result)
{
    // A result that is not a map becomes an empty map, so it ends in the missing-id case below. An
    // empty name, by contrast, does not reject the user.
    const QVariantMap me = result.toMap();
    const QString id = PLVUser::textValue(me.value(QStringLiteral("id")));
    if (id.isEmpty())
        return std::nullopt;
    return PLVUser(id, PLVUser::textValue(me.value(QStringLiteral("name"))));
}
