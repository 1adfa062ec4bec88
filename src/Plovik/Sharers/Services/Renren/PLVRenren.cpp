/*
 * Logs in to Renren and uploads a picture or a file through a client object that makeClient()
 * builds from the settings. Login runs from authorizationFormShow() to didLogin(), which goes
 * straight on to the user check; userFromResult() turns that check's answer into a user or rejects
 * it. send() validates the item first and returns once the upload has been requested. The user
 * check, the upload and the friends list are each handed to the base class as a separate request.
 */
#include "PLVRenren.h"

#include "PLV.h"

PLV_DEFINE_SHARER_CLASS(PLVRenren, PLVSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("Renren");
    c.canShareImage = true;
    c.requiresAuthentication = true;
    c.shareRequiresInternetConnection = true;
    c.haveUserInfo = true;
    c.haveFriends = true;
})

const PLVServiceSettings::Table& PLVRenren::settingsTable()
{
    // Placeholders of the right shape; the build's values are set under "PLVRenren/<name>".
    static const PLVServiceSettings::Table table = {
        {QStringLiteral("ApiKey"), QStringLiteral("00000000000000000000000000000000")},
        {QStringLiteral("AppId"), QStringLiteral("100000")},
        {QStringLiteral("AuthorizeURL"), QStringLiteral("https://graph.renren.com/oauth/authorize")},
        {QStringLiteral("SessionKeyURL"), QStringLiteral("https://graph.renren.com/renren_api/session_key")},
        {QStringLiteral("RestServer"), QStringLiteral("https://api.renren.com/restserver.do")},
        {QStringLiteral("RedirectURI"), QStringLiteral("https://graph.renren.com/oauth/login_success.html")},
    };
    return table;
}

PLVServiceSettings PLVRenren::settings()
{
    return PLVServiceSettings(staticSharerClass().sharerId(), settingsTable());
}

PLVRenren::PLVRenren(QObject* parent)
    : PLVClientLibrarySharer({QStringLiteral("RRAccessToken"), QStringLiteral("RRExpirationDate"), {}}, parent)
{
}

std::unique_ptr<sns::Client> PLVRenren::makeClient()
{
    const PLVServiceSettings s = settings();
    // The values are matched by position, so their order must stay that of the members of
    // Settings; several share a type, and a swap would compile.
    return std::make_unique<sns::RenrenClient>(sns::RenrenClient::Settings{
        s.value(QStringLiteral("ApiKey")), s.value(QStringLiteral("AppId")), s.url(QStringLiteral("AuthorizeURL")),
        s.url(QStringLiteral("SessionKeyURL")), s.url(QStringLiteral("RestServer")), s.url(QStringLiteral("RedirectURI"))});
}

void PLVRenren::authorizationFormShow()
{
    // The result is not used: the dialog opens whether or not a login is already there.
    isAuthorized();
    renren()->authorize({QStringLiteral("photo_upload")}, this);
    authorizDidStart();
}

void PLVRenren::didLogin(sns::Client*)
{
    requestUserInfo();
}

void PLVRenren::requestUserInfo()
{
    verifyingStarted();
    setUserInfoRequest(renren()->requestWithParams({sns::Param::value(QStringLiteral("method"), QStringLiteral("users.getInfo")),
                                                    sns::Param::value(QStringLiteral("fields"), QStringLiteral("uid,name"))},
                                                   this));
}

bool PLVRenren::validateItem()
{
    return validateItemWithTitle(true);
}

bool PLVRenren::send()
{
    // Cleared first, so an error left by an earlier attempt is not taken for this one's.
    setLastError(fnd::Error());
    if (!validateItem())
        return refuseSend();
    const qint32 type = item().shareType();
    // A text or URL item can pass validation but has nothing to upload, so it is refused before
    // sendDidStart().
    if (type != PLVItemShareTypeImage && type != PLVItemShareTypeFile)
        return refuseSend();
    isAuthorized();
    sendDidStart();
    // Both kinds travel under the same name, "upload"; an image is handed over as a picture, a
    // file as its raw bytes.
    const sns::Param upload = type == PLVItemShareTypeImage ? sns::Param::image(QStringLiteral("upload"), item().image())
                                                            : sns::Param::file(QStringLiteral("upload"), item().data());
    setUploadImgRequest(renren()->requestWithParams({sns::Param::value(QStringLiteral("method"), QStringLiteral("photos.upload")),
                                                     upload, sns::Param::value(QStringLiteral("caption"), item().title())},
                                                    this));
    // True says only that the upload was requested; its outcome arrives later.
    return true;
}

void PLVRenren::requestUserFriends()
{
    isAuthorized();
    setAppFriendsRequest(renren()->requestWithParams(
        {sns::Param::value(QStringLiteral("method"), QStringLiteral("friends.getAppFriends"))}, this));
}

std::optional<PLVUser> PLVRenren::userFromResult(const QVariant& result)
{
    // An answer that is a map, such as an error object, and an empty list both give no user.
    if (result.typeId() != QMetaType::QVariantList || result.toList().isEmpty())
        return std::nullopt;
    const QVariantMap first = result.toList().first().toMap();
    const QString uid = PLVUser::textValue(first.value(QStringLiteral("uid")));
    // The uid is required, the name is not: an entry with uid "7" and no name still gives a user.
    if (uid.isEmpty())
        return std::nullopt;
    return PLVUser(uid, PLVUser::textValue(first.value(QStringLiteral("name"))));
}
