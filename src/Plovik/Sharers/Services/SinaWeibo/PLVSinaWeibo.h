#pragma once
// Sina Weibo: posts the panorama (or a text) with the user's message. The login needs no web page:
// the user types a user name and a password into the framework's login form; on Login the sharer
// asks for a request token, sends the typed values with it to the authorisation endpoint, which
// answers with a verifier, then takes the access token and checks the user. Every request carries
// the OAuth fields in the Authorization header. Every second picture post gets a "." after its
// text (PLVWeiboSendTag), since the service refuses a repeated text.
//
// Settings (key "PLVSinaWeibo/<name>", placeholders built in): TokenBase (the request-token,
// authorisation and access-token calls: https, as they carry the password or hand back a token
// secret), ApiBase (every other call), WebSite (named in the login form's caption), ConsumerKey
// (also sent as "source" with every post), ConsumerSecret and FollowingUserName.
//
// Cancel on the login form (or the form's end when another screen takes its place) while its values
// are being checked ends the running call with the form: the login reports only its cancellation.
//
// The typed password lives only in the open form and in the authorisation request's query, which
// the service reads there; it is never stored, logged or shown (a failed connection's description,
// which could name the address, is not passed on).
//
// The application registers the class at start-up: PLVSharerRegistry::add<PLVSinaWeibo>().
#include "PLVMicroblogSharer.h"
#include "PLVServiceSettings.h"

class PLVSinaWeibo : public PLVMicroblogSharer {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVSinaWeibo)
public:
    explicit PLVSinaWeibo(QObject* parent = nullptr);

    static const PLVServiceSettings::Table& settingsTable();
    static PLVServiceSettings settings();
    static QString FollowingUserName();

    QString oauthVerifier() const { return m_oauthVerifier; }
    void setOauthVerifier(const QString& v) { m_oauthVerifier = v; }

    // Login.
    void promptAuthorization() override;
    void authorizationFormValidate(PLVFormController* form) override;
    void tokenAuthorize() override;
    void tokenAuthorizeTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data);
    void tokenAuthorizeTicketDidFailWithError(const oauth::Ticket& ticket, const fnd::Error& error);
    void tokenAccessModifyRequest(oauth::Request& request) override;
    void tokenAccessTicketDidFailWithError(const oauth::Ticket& ticket, const fnd::Error& error) override;

    // Sharing.
    void sendStatus() override;
    void sendImage() override;
    void sendFile() override;
    void sendFriendship(bool follow) override;

    // Friends identifiers.
    void requestUserFriendsModifyRequest(oauth::Request& request) override;

    static constexpr const char* kRequestTokenPath = "/oauth/request_token";
    static constexpr const char* kAuthorizePath = "/oauth/authorize";
    static constexpr const char* kAccessTokenPath = "/oauth/access_token";
    static constexpr const char* kVerifyPath = "/account/verify_credentials.json";
    static constexpr const char* kFriendsPath = "/friends/ids.json";
    static constexpr const char* kUpdatePath = "/statuses/update.json";
    static constexpr const char* kUploadPath = "/statuses/upload.json";
    static constexpr const char* kFollowPath = "/friendships/create.json";
    static constexpr const char* kUnfollowPath = "/friendships/destroy.json";
    static constexpr const char* kErrorDomain = "Sina Weibo";

private:
    QUrl apiURL(const char* path) const;
    void sendUpload(const QByteArray& data, const QString& fileName, const QByteArray& contentType);
    // The end of a failed authorisation or access step: no logout; the form stays as it is.
    void credentialsRefused(const oauth::Ticket& ticket, const fnd::Error& error, const char* fallback);

    QString m_oauthVerifier;
};
