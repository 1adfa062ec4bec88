#pragma once
// The base of the sharers whose services log in with OAuth 1.0a (RFC 5849).
//
// The three-legged login, each step a virtual operation a service sharer may replace:
//
//   tokenRequest        "Connecting..."      signed POST of requestURL (tokenRequestModifyRequest)
//   tokenAuthorize      the authorisation page (PLVOAuthView) on authorizeURL?oauth_token=<request token>
//   tokenAccess(false)  "Authenticating..."  signed POST of accessURL with the request token (tokenAccessModifyRequest)
//   requestUserInfo     "Verifying user..."  signed GET of verifyURL; {"id": .., "name": ..} becomes the user
//
// then loginVerified(user): the token in the keychain, the user record on disk, the pending share,
// authorizDidFinish (a token the keychain did not keep fails the login instead). Every failure ends in loginFailed(error): the overlay is hidden, whatever the
// login held is discarded (discardLogin: token in memory and keychain, the page's cookies, the user
// record) and authorizDidFailWithError is reported; a failed login does not report a logout, so
// the logout feedback ("Logout!") never shows for it. A cancelled page reports authorizDidCancel
// and discards nothing.
//
// A service sharer gives the endpoints and consumer credentials (settings: PLVServiceSettings) in
// its constructor, and changes single requests through the hooks, or replaces whole steps with
// requests of its own (Tencent puts the OAuth fields into the parameters), ending them with the
// step's result operations:
//
//     class PLVExample : public PLVOAuthSharer {
//         Q_OBJECT
//         PLV_SHARER_CLASS(PLVExample)
//     public:
//         explicit PLVExample(QObject* parent = nullptr);   // setConsumerKey(..), setRequestURL(..) ...
//         void tokenAccessModifyRequest(oauth::Request& r) override
//         {
//             r.setExtraOAuthParameter("oauth_verifier", authorizeResponseQueryVars().value("oauth_verifier"));
//         }
//         bool send() override;
//     };
//     PLV_DEFINE_SHARER_CLASS(PLVExample, PLVOAuthSharer, [](PLVSharerClass& c) { ... })
//
// Mended against the plain OAuth road: a login while another runs is refused (nothing happens; the
// running one reports); the pending share runs only once the user is verified, never when the
// login merely starts; the callback's oauth_token must be the request token (and, when the service
// needs one, a verifier must come), else the login fails.
//
// Keychain (PLV's credential store, service "PLV_AUTH_" + sharerId): "accessKey", "accessSecret"
// and, when the service sent one, "sessionHandle". A value that is absent is not written. No token,
// secret or answer body is ever logged.
//
// Main thread only; the fetcher answers on the main thread. The fetches are bound to the sharer:
// once it is destroyed, none of their answers is read. A fetch made while a login runs is that
// login's step, cancelled when the login is abandoned.
#include "PLVOAuthView.h"
#include "PLVSharer.h"
#include "clients/oauth/OAuthFetcher.h"
#include "clients/oauth/OAuthSigner.h"

#include <QJsonArray>
#include <QPointer>
#include <optional>

class PLVOAuthSharer : public PLVSharer, public PLVOAuthViewDelegate {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVOAuthSharer)
public:
    explicit PLVOAuthSharer(QObject* parent = nullptr);
    ~PLVOAuthSharer() override;

    // Fields.
    QString consumerKey() const { return m_consumerKey; }
    void setConsumerKey(const QString& k) { m_consumerKey = k; }
    QString secretKey() const { return m_secretKey; }
    void setSecretKey(const QString& s) { m_secretKey = s; }
    // A full address, or a host name with an optional path (see PLVOAuthView).
    void setAuthorizeCallbackURL(const QString& callback) { m_authorizeCallbackURL = callback; }
    QUrl authorizeURL() const { return m_authorizeURL; }
    void setAuthorizeURL(const QUrl& u) { m_authorizeURL = u; }
    QUrl accessURL() const { return m_accessURL; }
    void setAccessURL(const QUrl& u) { m_accessURL = u; }
    QUrl requestURL() const { return m_requestURL; }
    void setRequestURL(const QUrl& u) { m_requestURL = u; }
    QUrl verifyURL() const { return m_verifyURL; }
    void setVerifyURL(const QUrl& u) { m_verifyURL = u; }
    QUrl friendsURL() const { return m_friendsURL; }
    void setFriendsURL(const QUrl& u) { m_friendsURL = u; }
    const std::optional<oauth::Consumer>& consumer() const { return m_consumer; }
    void setConsumer(const std::optional<oauth::Consumer>& c) { m_consumer = c; }
    const std::optional<oauth::Token>& requestToken() const { return m_requestToken; }
    void setRequestToken(const std::optional<oauth::Token>& t) { m_requestToken = t; }
    const std::optional<oauth::Token>& accessToken() const { return m_accessToken; }
    void setAccessToken(const std::optional<oauth::Token>& t) { m_accessToken = t; }
    // None means the signer's default (HMAC-SHA1).
    const std::optional<oauth::SignatureMethod>& signatureProvider() const { return m_signatureProvider; }
    void setSignatureProvider(const std::optional<oauth::SignatureMethod>& m) { m_signatureProvider = m; }
    // The values of the callback's query that the page caught (the verifier, ...).
    const PLVQueryValues& authorizeResponseQueryVars() const { return m_queryVars; }
    void setAuthorizeResponseQueryVars(const PLVQueryValues& v) { m_queryVars = v; }
    // The page of the login under way, while it is up.
    PLVOAuthView* authorizeView() const { return m_view; }
    // Whether a login runs (from tokenRequest to its last report).
    bool isLoginRunning() const { return m_loginRunning; }
    // Ends the login under way without a report (its login form was cancelled or went): the
    // running step's request is cancelled and the request token dropped.
    void abandonFormCheck() override;

    // The base class's operations.
    bool isAuthorized() override;
    void promptAuthorization() override;
    void logout() override;
    void requestUserFriends() override;
    void tryPendingAction() override;

    // The login steps, in calling order.
    virtual void tokenRequest();
    virtual void tokenRequestModifyRequest(oauth::Request& request) { Q_UNUSED(request); }
    virtual void tokenRequestTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data);
    virtual void tokenRequestTicketDidFailWithError(const oauth::Ticket& ticket, const fnd::Error& error);
    virtual void tokenAuthorize();
    // The address tokenAuthorize shows: authorizeURL?oauth_token=<request token>. Services whose
    // page takes other values (Flickr's frob) replace it.
    virtual QUrl authorizePageURL() const;
    // PLVOAuthViewDelegate.
    QString authorizeCallbackURL() const override { return m_authorizeCallbackURL; }
    void tokenAuthorizeViewDidFinishWithSuccess(PLVOAuthView* view, bool success,
                                                const std::optional<PLVQueryValues>& queryParams,
                                                const fnd::Error& error) override;
    void tokenAuthorizeCancelledView(PLVOAuthView* view) override;
    // Whether the caught callback belongs to this login: its oauth_token is the request token.
    // Services whose callback carries something else replace it.
    virtual bool acceptAuthorizeResponse(const PLVQueryValues& values) const;
    void tokenAccess() { tokenAccess(false); }
    virtual void tokenAccess(bool refresh);
    virtual void tokenAccessModifyRequest(oauth::Request& request) { Q_UNUSED(request); }
    virtual void tokenAccessTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data);
    virtual void tokenAccessTicketDidFailWithError(const oauth::Ticket& ticket, const fnd::Error& error);
    virtual void requestUserInfo();
    virtual void requestUserInfoDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data);
    virtual void requestUserInfoDidFailWithError(const oauth::Ticket& ticket, const fnd::Error& error);
    // Refreshes the access token (pendingAction PLVPendingActionRefreshToken, tokenAccess(true)).
    void refreshToken();

    // Credentials. storeAccessToken answers false, with *error set, when the keychain did not keep
    // a value (what it kept before that stays until the caller removes it).
    virtual bool storeAccessToken(fnd::Error* error = nullptr);
    virtual void deleteStoredAccessToken();
    virtual bool restoreAccessToken();

    // Friends.
    virtual void requestUserFriendsModifyRequest(oauth::Request& request) { Q_UNUSED(request); }
    virtual void requestUserFriendsDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data);
    virtual void requestUserFriendsDidFailWithError(const oauth::Ticket& ticket, const fnd::Error& error);
    using PLVSharer::requestUserFriendsDidFailWithError; // the report to the delegate
    // The identifiers of a JSON list: texts as they are, numbers as their decimal text.
    static QStringList friendIdentifiers(const QJsonArray& list);

    // ---- Steps for service sharers ----------------------------------------------------------

    // A request for `url` signed with the consumer and `token` (none: unsigned by a token), the
    // signature provider and `method`; OAuth fields in the Authorization header.
    oauth::Request signedRequest(const QUrl& url, const std::optional<oauth::Token>& token,
                                 const QByteArray& method = "GET") const;
    // Fetches with this sharer as receiver: exactly one of the two runs, on the main thread,
    // unless the sharer is gone first.
    oauth::Fetcher::FetchId fetch(const oauth::Request& request, oauth::Fetcher::Finished finished,
                                  oauth::Fetcher::Failed failed);
    // Fetches with no receiver: the answer is never read (follow, unfollow).
    void fetchUnanswered(const oauth::Request& request);
    // The user is verified: token in the keychain, user record, the pending share, authorizDidFinish.
    // A token the keychain did not keep fails the login instead ("The login to %@ could not be
    // kept: %@"): no user record, nothing of the token left stored.
    void loginVerified(const PLVUser& user);
    // The login failed: overlay hidden, the login discarded (unless `discard` is false), then
    // authorizDidFailWithError with `error`, or the framework error of `fallbackText` (looked up
    // and formed with sharerTitle) when `error` is null.
    void loginFailed(const fnd::Error& error, const QString& fallbackText, bool discard = true);
    // Logout's steps without its report: the keychain values, the cookies of the authorisation
    // page, the tokens, the provider, the query values and the user record. Sharers that keep more
    // (the follow switch) add it here.
    virtual void discardLogin();
    // A framework error of a text looked up and formed with sharerTitle ("... from %@").
    fnd::Error titledError(const QString& text) const;
    // The progress overlay's activity text, and hiding it.
    static void showActivity(const QString& text);
    static void hideActivity();

    // Error texts of the login.
    static QString requestTokenErrorText() { return QStringLiteral("There was a problem requesting authorization from %@"); }
    static QString authorizeErrorText() { return QStringLiteral("There was an error while authorizing"); }
    static QString accessTokenErrorText() { return QStringLiteral("There was a problem requesting access from %@"); }
    static QString verifyErrorText() { return QStringLiteral("There was a problem verifying credentials from %@"); }
    static QString friendsErrorText() { return QStringLiteral("There was a problem getting your friends from %@"); }

    // Keychain names.
    static constexpr const char* kAccessKey = "accessKey";
    static constexpr const char* kAccessSecret = "accessSecret";
    static constexpr const char* kSessionHandle = "sessionHandle";

private:
    void endLogin();

    QString m_consumerKey;
    QString m_secretKey;
    QString m_authorizeCallbackURL;
    QUrl m_authorizeURL, m_accessURL, m_requestURL, m_verifyURL, m_friendsURL;
    std::optional<oauth::Consumer> m_consumer;
    std::optional<oauth::Token> m_requestToken;
    std::optional<oauth::Token> m_accessToken;
    std::optional<oauth::SignatureMethod> m_signatureProvider;
    PLVQueryValues m_queryVars;
    QPointer<PLVOAuthView> m_view;
    bool m_loginRunning = false;
    bool m_pageUp = false; // the login waits for its page's result
    oauth::Fetcher::FetchId m_loginFetch = 0; // the running step of the login
};
