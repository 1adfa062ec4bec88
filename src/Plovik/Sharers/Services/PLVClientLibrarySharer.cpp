#include "PLVClientLibrarySharer.h"

#include "PLV.h"
#include "PLVActivityIndicator.h"
#include "foundation/Defaults.h"

PLVClientLibrarySharer::PLVClientLibrarySharer(LoginKeys keys, QObject* parent)
    : PLVSharer(parent), m_keys(std::move(keys))
{
}

PLVClientLibrarySharer::~PLVClientLibrarySharer() = default;

// Not a plain query: the first call creates the client and answers from the stored login, while
// later calls ask the client whether its session is valid.
bool PLVClientLibrarySharer::isAuthorized()
{
    if (!m_client) {
        m_client = makeClient();
        return resume();
    }
    return isConnected();
}

// Token and expiry are needed together. With either missing the client is left untouched and the
// answer is false.
bool PLVClientLibrarySharer::resume()
{
    const QString token = storedToken();
    const QDateTime expiry = storedExpiry();
    if (token.isEmpty() || !expiry.isValid())
        return false;
    m_client->setAccessToken(token);
    m_client->setExpirationDate(expiry);
    return true;
}

bool PLVClientLibrarySharer::isConnected() const
{
    return m_client && m_client->isSessionValid();
}

void PLVClientLibrarySharer::logout()
{
    endLogin(true);
    sharerDidLogout();
}

void PLVClientLibrarySharer::discardLogin() { endLogin(false); }

void PLVClientLibrarySharer::endLogin(bool reported)
{
    if (isAuthorized() && m_client) {
        m_reportClientLogout = reported;
        m_client->logout(this); // reports sharerDidLogout through didLogout, when reported
        m_reportClientLogout = true;
        clientLoggedOut();
    }
    removeStoredLogin();
    userInfoClean();
}

void PLVClientLibrarySharer::requestDidLoad(sns::Request* request, const QVariant& result)
{
    if (request == m_userInfoRequest) {
        // Each branch clears its member before acting on the answer, so a handler that starts a
        // new request of the same kind does not have the new pointer cleared. A request that
        // matches none of the three is ignored.
        m_userInfoRequest = nullptr;
        if (const std::optional<PLVUser> user = userFromResult(result))
            userCheckPassed(*user, [this] { return storeLogin(m_client->accessToken(), m_client->expirationDate()); });
        else
            userCheckFailed();
    } else if (request == m_uploadImgRequest) {
        m_uploadImgRequest = nullptr;
        sendDidFinish();
    } else if (request == m_appFriendsRequest) {
        m_appFriendsRequest = nullptr;
        friendsResult(result);
    }
}

void PLVClientLibrarySharer::requestDidFailWithError(sns::Request* request, const fnd::Error& error)
{
    if (request == m_userInfoRequest) {
        m_userInfoRequest = nullptr;
        userCheckFailed(error);
    } else if (request == m_uploadImgRequest) {
        m_uploadImgRequest = nullptr;
        sendDidFailWithError(error);
    } else if (request == m_appFriendsRequest) {
        m_appFriendsRequest = nullptr;
        requestUserFriendsDidFailWithError(error);
    }
}

QString PLVClientLibrarySharer::storedToken() const
{
    return PLV::getAuthValueForKey(m_keys.token, sharerId());
}

// Unlike the token, the expiry is not filed under sharerId(), so its key must differ from one
// sharer to another.
QDateTime PLVClientLibrarySharer::storedExpiry() const
{
    return fnd::Defaults::standard().value(m_keys.expiry).toDateTime();
}

bool PLVClientLibrarySharer::storeLogin(const QString& token, const QDateTime& expiry)
{
    fnd::Error e;
    // The token goes first: if it cannot be kept, the expiry is not written either, and the reason
    // is left in lastError() for userCheckPassed() to pick up.
    if (!PLV::setAuthValue(token, m_keys.token, sharerId(), &e)) {
        setLastError(PLV::error(PLVLocalizedString(QStringLiteral("The login to %@ could not be kept: %@"),
                                                   {sharerTitle(), e.localizedDescription})));
        return false;
    }
    fnd::Defaults::standard().setValue(m_keys.expiry, expiry);
    return true;
}

void PLVClientLibrarySharer::removeStoredLogin()
{
    PLV::removeAuthValueForKey(m_keys.token, sharerId());
    fnd::Defaults::standard().remove(m_keys.expiry);
    for (const QString& key : m_keys.more)
        fnd::Defaults::standard().remove(key);
}

void PLVClientLibrarySharer::verifyingStarted()
{
    PLVActivityIndicator::currentIndicator()->displayActivity(PLVLocalizedString(QStringLiteral("Verifying user...")));
}

void PLVClientLibrarySharer::hideOverlay()
{
    if (PLVActivityIndicator* o = PLVActivityIndicator::existingIndicator())
        o->hide();
}

void PLVClientLibrarySharer::userCheckPassed(const PLVUser& user, const std::function<bool()>& store)
{
    setUser(user);
    userInfoSave();
    if (!store()) {
        // Nothing half-kept: the client, the record and the store forget the login.
        const fnd::Error kept = lastError();
        hideOverlay();
        discardLogin();
        authorizDidFailWithError(kept);
        return;
    }
    hideOverlay();
    authorizDidFinish();
}

void PLVClientLibrarySharer::userCheckFailed(const std::optional<fnd::Error>& error)
{
    hideOverlay();
    discardLogin();
    authorizDidFailWithError(error ? *error
                                   : PLV::error(PLVLocalizedString(QStringLiteral("There was a problem verifying credentials from %@"),
                                                                   {sharerTitle()})));
}

bool PLVClientLibrarySharer::validateItemWithTitle(bool everyType)
{
    if (!PLVSharer::validateItem())
        return false;
    const qint32 type = item().shareType();
    // Pictures and files need a title in any case; everyType extends the demand to the remaining
    // types.
    const bool needsTitle = everyType || type == PLVItemShareTypeImage || type == PLVItemShareTypeFile;
    if (needsTitle && item().title().isEmpty()) {
        setLastError(PLV::error(PLVLocalizedString(QStringLiteral("Error message to share"))));
        return false;
    }
    return true;
}

// Always returns false, so a caller can report the failure and leave with one return statement. A
// general message stands in when no last error is set.
bool PLVClientLibrarySharer::refuseSend()
{
    const fnd::Error error = lastError().isNull()
        ? PLV::error(PLVLocalizedString(QStringLiteral("There was an error while sharing")))
        : lastError();
    sendDidFailWithError(error);
    return false;
}

void PLVClientLibrarySharer::didNotLogin(sns::Client*, bool cancelled)
{
    if (cancelled)
        authorizDidCancel();
    else
        authorizDidFailWithError(fnd::Error());
}

void PLVClientLibrarySharer::didNotNetWork(sns::Client*)
{
    authorizDidFailWithError(fnd::Error());
}

void PLVClientLibrarySharer::didLogout(sns::Client*)
{
    if (m_reportClientLogout)
        sharerDidLogout();
}

void PLVClientLibrarySharer::friendsResult(const QVariant& result)
{
    // The type is compared exactly, so a map or an invalid value counts as a failure, while an
    // empty list is a good answer with no friends.
    if (result.typeId() != QMetaType::QVariantList) {
        requestUserFriendsDidFailWithError(
            PLV::error(PLVLocalizedString(QStringLiteral("There was a problem getting your friends from %@"), {sharerTitle()})));
        return;
    }
    QStringList friends;
    for (const QVariant& f : result.toList())
        friends << PLVUser::textValue(f);
    requestUserFriendsFinish(friends);
}
