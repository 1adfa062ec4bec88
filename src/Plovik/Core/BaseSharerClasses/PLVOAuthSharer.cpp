#include "PLVOAuthSharer.h"

#include "PLV.h"
#include "PLVActivityIndicator.h"
#include "PLVServiceAnswer.h"
#include "web/WebCookieStore.h"
#include "web/WebProfile.h"

#include <QJsonArray>

PLV_DEFINE_SHARER_CLASS(PLVOAuthSharer, PLVSharer, [](PLVSharerClass& c) {
    // The login is the service's own web page, not the framework's form.
    c.authorizationFormFields.clear();
})

PLVOAuthSharer::PLVOAuthSharer(QObject* parent) : PLVSharer(parent) {}

// The page holds this sharer as its delegate and may outlive it, so the pointer is cleared here.
// m_view is null again once the page has reported or the login has ended.
PLVOAuthSharer::~PLVOAuthSharer()
{
    if (m_view)
        m_view->setDelegate(nullptr);
}

// ---- Shared steps ---------------------------------------------------------------------------

fnd::Error PLVOAuthSharer::titledError(const QString& text) const
{
    return PLV::error(PLVLocalizedString(text, {sharerTitle()}));
}

void PLVOAuthSharer::showActivity(const QString& text)
{
    PLVActivityIndicator::currentIndicator()->displayActivity(PLVLocalizedString(text));
}

void PLVOAuthSharer::hideActivity()
{
    // A failing step can come here twice, first from its finished handler and then from
    // loginFailed, so a missing indicator is no error.
    if (PLVActivityIndicator* overlay = PLVActivityIndicator::existingIndicator())
        overlay->hide();
}

oauth::Request PLVOAuthSharer::signedRequest(const QUrl& url, const std::optional<oauth::Token>& token,
                                             const QByteArray& method) const
{
    // The first step has no token yet and signs with an empty one. The consumer falls back to the
    // configured keys because discardLogin resets m_consumer, and a request can still be built
    // after that.
    oauth::Request request(url, m_consumer.value_or(oauth::Consumer{m_consumerKey, m_secretKey}),
                           token.value_or(oauth::Token{}));
    request.setMethod(method);
    request.setSignatureMethod(m_signatureProvider.value_or(oauth::SignatureMethod::HmacSha1));
    return request;
}

oauth::Fetcher::FetchId PLVOAuthSharer::fetch(const oauth::Request& request, oauth::Fetcher::Finished finished,
                                              oauth::Fetcher::Failed failed)
{
    const oauth::Fetcher::FetchId id = oauth::Fetcher::shared().fetch(request, this, std::move(finished), std::move(failed));
    if (m_loginRunning)
        m_loginFetch = id;
    return id;
}

void PLVOAuthSharer::fetchUnanswered(const oauth::Request& request) { oauth::Fetcher::shared().fetch(request); }

void PLVOAuthSharer::abandonFormCheck()
{
    if (!m_loginRunning)
        return;
    oauth::Fetcher::shared().cancel(m_loginFetch);
    m_requestToken.reset();
    hideActivity();
    endLogin();
}

void PLVOAuthSharer::endLogin()
{
    m_loginFetch = 0;
    m_loginRunning = false;
    m_pageUp = false;
    m_view = nullptr;
}

void PLVOAuthSharer::loginVerified(const PLVUser& user)
{
    // The token first: a login the keychain did not keep fails, with no user record written, and
    // the failure's discarding removes whatever part of the token was stored.
    fnd::Error refused;
    if (!storeAccessToken(&refused)) {
        loginFailed(notKeptError(refused), QString());
        return;
    }
    setUser(user);
    userInfoSave();
    endLogin();
    QPointer<PLVOAuthSharer> self(this);
    tryPendingAction();
    if (self)
        authorizDidFinish();
}

// Cleans up first and reports last, so whoever receives the failure finds the login ended and can
// start another at once. With discard false the stored credentials, cookies and user stay; the
// authorisation page's failures use that, while failed token requests and user checks discard. A
// null error is replaced by the fallback text with the service's title.
void PLVOAuthSharer::loginFailed(const fnd::Error& error, const QString& fallbackText, bool discard)
{
    hideActivity();
    if (discard)
        discardLogin();
    endLogin();
    authorizDidFailWithError(error.isNull() ? titledError(fallbackText) : error);
}

// ---- The base class's operations ------------------------------------------------------------

bool PLVOAuthSharer::isAuthorized() { return restoreAccessToken(); }

void PLVOAuthSharer::promptAuthorization()
{
    if (m_loginRunning)
        return; // one login at a time: the running one reports
    if (!m_consumer)
        m_consumer = oauth::Consumer{m_consumerKey, m_secretKey};
    m_loginRunning = true;
    tokenRequest();
}

void PLVOAuthSharer::tryPendingAction()
{
    // The pending share waits for the verified user, not for the login's start.
    if (m_loginRunning)
        return;
    PLVSharer::tryPendingAction();
}

void PLVOAuthSharer::logout()
{
    discardLogin();
    sharerDidLogout();
}

void PLVOAuthSharer::discardLogin()
{
    deleteStoredAccessToken();
    if (m_authorizeURL.isValid() && !m_authorizeURL.isEmpty()) {
        ui::WebCookieStore::shared()->deleteCookiesForUrl(m_authorizeURL);
        ui::WebProfile::forgetCachedPages(m_authorizeURL);
    }
    m_consumer.reset();
    m_requestToken.reset();
    m_accessToken.reset();
    m_signatureProvider.reset();
    m_queryVars.clear();
    userInfoClean();
    setUser(std::nullopt);
}

// ---- Credentials ----------------------------------------------------------------------------

bool PLVOAuthSharer::restoreAccessToken()
{
    // Done even when a token is already in memory, so each isAuthorized call that lands here also
    // sets the consumer back to the configured keys.
    m_consumer = oauth::Consumer{m_consumerKey, m_secretKey};
    if (m_accessToken)
        return true;
    const QString id = sharerId();
    const QString key = PLV::getAuthValueForKey(QLatin1String(kAccessKey), id);
    const QString secret = PLV::getAuthValueForKey(QLatin1String(kAccessSecret), id);
    // Both halves are needed to sign, so a key without its secret counts as not logged in. The
    // session handle may be empty, as storeAccessToken skips it when the service gave none.
    if (key.isEmpty() || secret.isEmpty())
        return false;
    m_accessToken = oauth::Token{key, secret, PLV::getAuthValueForKey(QLatin1String(kSessionHandle), id)};
    return true;
}

bool PLVOAuthSharer::storeAccessToken(fnd::Error* error)
{
    if (!m_accessToken)
        return true;
    const QString id = sharerId();
    const auto store = [&id, error](const char* name, const QString& value) {
        if (value.isEmpty())
            return true; // an absent value is not written
        return PLV::setAuthValue(value, QLatin1String(name), id, error);
    };
    return store(kAccessKey, m_accessToken->key) && store(kAccessSecret, m_accessToken->secret)
           && store(kSessionHandle, m_accessToken->sessionHandle);
}


void PLVOAuthSharer::deleteStoredAccessToken()
{
    const QString id = sharerId();
    for (const char* name : {kAccessKey, kAccessSecret, kSessionHandle})
        PLV::removeAuthValueForKey(QLatin1String(name), id);
}

// ---- Request token --------------------------------------------------------------------------

void PLVOAuthSharer::tokenRequest()
{
    showActivity(QStringLiteral("Connecting..."));
    // The start report runs outside code that may delete this sharer, so no member is touched
    // afterwards until the guard has been checked.
    QPointer<PLVOAuthSharer> self(this);
    authorizDidStart();
    if (!self)
        return;
    oauth::Request request = signedRequest(m_requestURL, std::nullopt, "POST");
    tokenRequestModifyRequest(request);
    fetch(
        request, [this](const oauth::Ticket& t, const QByteArray& body) { tokenRequestTicketDidFinishWithData(t, body); },
        [this](const oauth::Ticket& t, const fnd::Error& e) { tokenRequestTicketDidFailWithError(t, e); });
}

void PLVOAuthSharer::tokenRequestTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data)
{
    hideActivity();
    if (ticket.succeeded) {
        const oauth::Token token = oauth::Token::fromFormEncoded(data);
        // A good status alone is not enough: a body without a token key, such as an error page,
        // falls through to the failure below.
        if (token.hasKey()) {
            m_requestToken = token;
            tokenAuthorize();
            return;
        }
    }
    tokenRequestTicketDidFailWithError(ticket, titledError(requestTokenErrorText()));
}

void PLVOAuthSharer::tokenRequestTicketDidFailWithError(const oauth::Ticket&, const fnd::Error& error)
{
    loginFailed(error, authorizeErrorText());
}

// ---- Authorisation page ---------------------------------------------------------------------

QUrl PLVOAuthSharer::authorizePageURL() const
{
    // The query is appended with its own question mark, so m_authorizeURL must not carry a query
    // already. The key is percent-encoded first: a key "a+b/c" is sent as "a%2Bb%2Fc", and strict
    // parsing then takes the address without trying to repair it.
    const QString address = m_authorizeURL.toString(QUrl::FullyEncoded) + QStringLiteral("?oauth_token=")
                            + QString::fromLatin1(oauth::percentEncode(m_requestToken ? m_requestToken->key : QString()));
    return QUrl(address, QUrl::StrictMode);
}

void PLVOAuthSharer::tokenAuthorize()
{
    auto* view = new PLVOAuthView(authorizePageURL(), this);
    view->setTitle(sharerTitle());
    // Set before the page is shown, so that the destructor can already detach it; when showing is
    // refused, loginFailed clears it again.
    m_view = view;
    fnd::Error refused;
    if (!PLV::currentHelper()->showViewController(view, &refused)) {
        loginFailed(refused, authorizeErrorText(), false);
        return;
    }
    // A page that goes without a result (it waited for its turn and another screen took its place,
    // or someone else closed it) ends the login as cancelled, so that the next login can start.
    m_pageUp = true;
    QPointer<PLVOAuthSharer> self(this);
    // Two signals can lead here for the same page, being dropped and being destroyed. The first
    // one clears m_pageUp through endLogin, so the cancel is reported once, and a page that has
    // delivered its result has cleared the flag before.
    const auto gone = [self] {
        if (!self || !self->m_pageUp)
            return;
        self->endLogin();
        self->authorizDidCancel();
    };
    connect(PLV::currentHelper(), &PLV::screenDropped, view, [view, gone](QObject* screen) {
        if (screen == view)
            gone();
    });
    connect(view, &QObject::destroyed, this, gone);
}

bool PLVOAuthSharer::acceptAuthorizeResponse(const PLVQueryValues& values) const
{
    if (!m_requestToken || !m_requestToken->hasKey() || !values.contains(QStringLiteral("oauth_token")))
        return false;
    const QString returned = values.value(QStringLiteral("oauth_token"));
    // The token may come back decoded or still encoded, and both forms are accepted: for the key
    // "a/b", "a/b" matches directly and "a%2Fb" after decoding. Any other value belongs to a
    // different request and is turned down.
    return returned == m_requestToken->key || oauth::percentDecode(returned.toUtf8()) == m_requestToken->key;
}

void PLVOAuthSharer::tokenAuthorizeViewDidFinishWithSuccess(PLVOAuthView* view, bool success,
                                                            const std::optional<PLVQueryValues>& queryParams,
                                                            const fnd::Error& error)
{
    // Comes before the check below, so the hide request is made even when the login behind the
    // page has already ended.
    PLV::currentHelper()->hideCurrentViewControllerAnimated(true);
    if (!m_loginRunning || !m_pageUp || view != m_view)
        return; // a page of a login that has already ended
    // The page will soon be destroyed while the access token request is still under way. With the
    // flag cleared, that destruction is not taken for a cancel; m_loginRunning stays set, so no
    // second login can start meanwhile.
    m_pageUp = false;
    m_view = nullptr;
    if (!success) {
        loginFailed(error, authorizeErrorText(), false);
        return;
    }
    const PLVQueryValues values = queryParams.value_or(PLVQueryValues{});
    if (!acceptAuthorizeResponse(values)) {
        m_requestToken.reset();
        loginFailed(fnd::Error(), authorizeErrorText(), false);
        return;
    }
    // Kept before tokenAccess is called, because that runs tokenAccessModifyRequest straight away
    // and the values the page returned must be in place by then.
    m_queryVars = values;
    tokenAccess();
}

void PLVOAuthSharer::tokenAuthorizeCancelledView(PLVOAuthView* view)
{
    PLV::currentHelper()->hideCurrentViewControllerAnimated(true);
    if (!m_loginRunning || !m_pageUp || view != m_view)
        return;
    endLogin();
    authorizDidCancel();
}

// ---- Access token ---------------------------------------------------------------------------

void PLVOAuthSharer::tokenAccess(bool refresh)
{
    if (!refresh)
        showActivity(QStringLiteral("Authenticating..."));
    // A refresh signs with the access token it wants to replace, a login with the request token
    // the user has just approved. Both share the handlers below, so a refreshed token also passes
    // the user check, and a failed refresh discards the stored login.
    oauth::Request request = signedRequest(m_accessURL, refresh ? m_accessToken : m_requestToken, "POST");
    tokenAccessModifyRequest(request);
    fetch(
        request, [this](const oauth::Ticket& t, const QByteArray& body) { tokenAccessTicketDidFinishWithData(t, body); },
        [this](const oauth::Ticket& t, const fnd::Error& e) { tokenAccessTicketDidFailWithError(t, e); });
}

void PLVOAuthSharer::tokenAccessTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data)
{
    hideActivity();
    if (ticket.succeeded) {
        const oauth::Token token = oauth::Token::fromFormEncoded(data);
        if (token.hasKey()) {
            // Held only in memory for now. loginVerified stores it once the user check succeeds;
            // if the check fails, loginFailed discards it.
            m_accessToken = token;
            requestUserInfo();
            return;
        }
    }
    tokenAccessTicketDidFailWithError(ticket, titledError(accessTokenErrorText()));
}

void PLVOAuthSharer::tokenAccessTicketDidFailWithError(const oauth::Ticket&, const fnd::Error& error)
{
    loginFailed(error, authorizeErrorText());
}

void PLVOAuthSharer::refreshToken()
{
    // Recorded before the request because loginVerified runs the pending action once the new token
    // has passed the user check.
    setPendingAction(PLVPendingActionRefreshToken);
    tokenAccess(true);
}

// ---- User check -----------------------------------------------------------------------------

void PLVOAuthSharer::requestUserInfo()
{
    showActivity(QStringLiteral("Verifying user..."));
    const oauth::Request request = signedRequest(m_verifyURL, m_accessToken, "GET");
    fetch(
        request, [this](const oauth::Ticket& t, const QByteArray& body) { requestUserInfoDidFinishWithData(t, body); },
        [this](const oauth::Ticket& t, const fnd::Error& e) { requestUserInfoDidFailWithError(t, e); });
}

void PLVOAuthSharer::requestUserInfoDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data)
{
    hideActivity();
    if (ticket.succeeded) {
        if (const auto o = PLVServiceAnswer::object(data)) {
            const QString id = PLVUser::textValue(o->value(QStringLiteral("id")).toVariant());
            // The id is what proves the login, so an answer without one fails even with a good
            // status. A missing name does not stop the login.
            if (!id.isEmpty()) {
                loginVerified(PLVUser(id, PLVUser::textValue(o->value(QStringLiteral("name")).toVariant())));
                return;
            }
        }
    }
    requestUserInfoDidFailWithError(ticket, titledError(verifyErrorText()));
}

void PLVOAuthSharer::requestUserInfoDidFailWithError(const oauth::Ticket&, const fnd::Error& error)
{
    loginFailed(error, verifyErrorText());
}

// ---- Friends --------------------------------------------------------------------------------

void PLVOAuthSharer::requestUserFriends()
{
    if (!sharerClass().haveFriends)
        return;
    oauth::Request request = signedRequest(m_friendsURL, m_accessToken, "GET");
    requestUserFriendsModifyRequest(request);
    fetch(
        request, [this](const oauth::Ticket& t, const QByteArray& body) { requestUserFriendsDidFinishWithData(t, body); },
        [this](const oauth::Ticket& t, const fnd::Error& e) { requestUserFriendsDidFailWithError(t, e); });
}

void PLVOAuthSharer::requestUserFriendsDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data)
{
    if (ticket.succeeded) {
        if (const auto o = PLVServiceAnswer::object(data)) {
            const QJsonValue ids = o->value(QStringLiteral("ids"));
            if (ids.isArray()) {
                requestUserFriendsFinish(friendIdentifiers(ids.toArray()));
                return;
            }
        }
    }
    requestUserFriendsDidFailWithError(ticket, titledError(friendsErrorText()));
}

QStringList PLVOAuthSharer::friendIdentifiers(const QJsonArray& list)
{
    QStringList friends;
    for (const QJsonValue& v : list)
        if (const QString id = PLVServiceAnswer::text(v); !id.isNull())
            friends << id;
    return friends;
}

void PLVOAuthSharer::requestUserFriendsDidFailWithError(const oauth::Ticket&, const fnd::Error& error)
{
    // Only the list could not be fetched, so this reports through the base class and not through
    // loginFailed, which would discard the login.
    PLVSharer::requestUserFriendsDidFailWithError(error.isNull() ? titledError(friendsErrorText()) : error);
}
