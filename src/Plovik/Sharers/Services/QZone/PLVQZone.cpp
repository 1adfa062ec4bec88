/*
 * Shares a picture to QZone through the client library, which runs the login dialog and the calls.
 * authorizationFormShow() opens the dialog, didLogin() starts the user check, and
 * getUserInfoResponse() stores the login once a nickname has come back. A usable login has three
 * parts, token, expiry date and open id, and both resume() and isConnected() insist on them.
 * send() hands the picture to the client, and uploadPicResponse() reports how it ended.
 */
#include "PLVQZone.h"

#include "PLV.h"
#include "foundation/Defaults.h"

PLV_DEFINE_SHARER_CLASS(PLVQZone, PLVSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("QZone");
    c.canShareImage = true;
    c.requiresAuthentication = true;
    c.shareRequiresInternetConnection = true;
    c.haveUserInfo = true;
})

const PLVServiceSettings::Table& PLVQZone::settingsTable()
{
    // Placeholders of the right shape; the build's values are set under "PLVQZone/<name>".
    static const PLVServiceSettings::Table table = {
        {QStringLiteral("AppId"), QStringLiteral("100000000")},
        {QStringLiteral("AuthorizeURL"), QStringLiteral("https://graph.qq.com/oauth2.0/authorize")},
        {QStringLiteral("ApiBase"), QStringLiteral("https://graph.qq.com/")},
        {QStringLiteral("RedirectURI"), QStringLiteral("www.qq.com")},
    };
    return table;
}

PLVServiceSettings PLVQZone::settings()
{
    return PLVServiceSettings(staticSharerClass().sharerId(), settingsTable());
}

// The open id key goes in as a further key of the login, so it is removed together with the token
// and the expiry date.
PLVQZone::PLVQZone(QObject* parent)
    : PLVClientLibrarySharer({QStringLiteral("QZoneAccessToken"), QStringLiteral("QZoneExpirationDate"),
                              {QLatin1String(kOpenIdKey)}},
                             parent)
{
}

std::unique_ptr<sns::Client> PLVQZone::makeClient()
{
    const PLVServiceSettings s = settings();
    auto c = std::make_unique<sns::QZoneClient>(
        sns::QZoneClient::Settings{s.value(QStringLiteral("AppId")), s.url(QStringLiteral("AuthorizeURL")),
                                   s.url(QStringLiteral("ApiBase")), QUrl()},
        this, this);
    c->setRedirectURI(s.value(QStringLiteral("RedirectURI")));
    return c;
}

// Restores a stored login whole or not at all: one missing part, or an expiry date equal to or
// before the present, leaves the client untouched.
bool PLVQZone::resume()
{
    const QString token = storedToken();
    const QDateTime expiry = storedExpiry();
    const QString openId = fnd::Defaults::standard().value(QLatin1String(kOpenIdKey)).toString();
    if (token.isEmpty() || !expiry.isValid() || openId.isEmpty() || expiry <= QDateTime::currentDateTimeUtc())
        return false;
    tencentClient()->setAccessToken(token);
    tencentClient()->setExpirationDate(expiry);
    tencentClient()->setOpenId(openId);
    return true;
}

// Compares the expiry with the clock on each call, so a login that was good at start can lapse
// while the program runs. Before the client is made the answer is false.
bool PLVQZone::isConnected() const
{
    const sns::QZoneClient* c = tencentClient();
    return c && c->isSessionValid() && !c->openId().isEmpty() && c->expirationDate() > QDateTime::currentDateTimeUtc();
}

void PLVQZone::authorizationFormShow()
{
    isAuthorized(); // makes the client
    tencentClient()->authorize({QStringLiteral("get_user_info"), QStringLiteral("upload_pic")}, false);
    authorizDidStart();
}

// The dialog's success is not yet a login; nothing is stored until the user check passes.
void PLVQZone::didLogin(sns::Client*)
{
    requestUserInfo();
}

void PLVQZone::requestUserInfo()
{
    verifyingStarted();
    // A false return means the request did not start and no response will follow, so the check has
    // to fail here or the overlay would stay up.
    if (!tencentClient()->getUserInfo())
        userCheckFailed();
}

void PLVQZone::getUserInfoResponse(sns::QZoneClient*, const sns::APIResponse& response)
{
    if (response.retCode != 0) {
        userCheckFailed(PLV::error(response.errorMsg));
        return;
    }
    const QString nickname = PLVUser::textValue(response.jsonResponse.value(QStringLiteral("nickname")));
    if (nickname.isEmpty()) {
        userCheckFailed();
        return;
    }
    // The service's answer is used for its nickname alone, which fills both fields of the user
    // record. The open id is written after storeLogin() succeeds, so a refused token leaves no
    // open id behind.
    userCheckPassed(PLVUser(nickname, nickname), [this] {
        if (!storeLogin(tencentClient()->accessToken(), tencentClient()->expirationDate()))
            return false;
        fnd::Defaults::standard().setValue(QLatin1String(kOpenIdKey), tencentClient()->openId());
        return true;
    });
}

bool PLVQZone::validateItem()
{
    return validateItemWithTitle(false);
}

bool PLVQZone::send()
{
    // Clears the error of an earlier send before validation can set a new one.
    setLastError(fnd::Error());
    // Only image items are sent; other types end in one failure report even when they validate.
    if (!validateItem() || item().shareType() != PLVItemShareTypeImage)
        return refuseSend();
    // Called for its side effect: it makes the client if this is the first use, and the upload
    // below needs one.
    isAuthorized();
    sendDidStart();
    if (!tencentClient()->uploadPic({sns::Param::image(QStringLiteral("picture"), item().image()),
                                     sns::Param::value(QStringLiteral("title"), uploadTitle()),
                                     sns::Param::value(QStringLiteral("photodesc"), item().title())})) {
        // The client refused (no login it can use): the share ends here, in one report.
        sendDidFailWithError(PLV::error(PLVLocalizedString(QStringLiteral("Could not authenticate you. Please relogin."))));
        return false;
    }
    return true;
}

void PLVQZone::uploadPicResponse(sns::QZoneClient*, const sns::APIResponse& response)
{
    if (response.retCode == 0)
        sendDidFinish();
    else
        sendDidFailWithError(PLV::error(response.errorMsg));
}

// Empties the login the client holds in memory; the stored copy is removed separately by logout().
void PLVQZone::clientLoggedOut()
{
    tencentClient()->setAccessToken(QString());
    tencentClient()->setExpirationDate(QDateTime());
}
