#pragma once
// Flickr: uploads the panorama to the user's photo stream with the message as its description.
//
// The login is Flickr's frob-and-token web authorisation, not OAuth: a signed flickr.auth.getFrob
// call, the authorisation page (PLVOAuthView) on the web address with api_key, frob, perms=write
// and api_sig, the callback caught by the page, then flickr.auth.getToken for that frob. Every
// call is signed with Flickr's api_sig (FlickrURLGenerate) and run unsigned by the OAuth fetcher
// (FlickrURLRequest). The token is the only credential: keychain value "token" under
// PLV_AUTH_PLVFlickr.
//
// The login accepts only its own frob: a callback whose frob is not the one this sharer asked for
// ends the login as failed. A JSON answer with "stat" "fail" is a failure with the service's
// "message", also in a 200 answer, and so is an upload answer <rsp stat="fail">; a token answer
// without a token never ends the login as done.
//
// Settings (key "PLVFlickr/<name>", placeholders built in): WebBase (the authorisation page),
// ApiBase (REST and upload), ApiKey, Secret and Callback (the maker's address that the page
// watches for). They are read when the sharer is made.
#include "PLVOAuthSharer.h"
#include "PLVServiceSettings.h"

class FlickrURLGenerate;

class PLVFlickr : public PLVOAuthSharer {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVFlickr)
public:
    static constexpr qint64 kPictureLimit = 15 * 1024 * 1024; // 15728640
    static constexpr const char* kBoundary = "0xKhTmLbOuNdArY";
    static constexpr const char* kAuthPath = "/services/auth/";
    static constexpr const char* kRestPath = "/services/rest/";
    static constexpr const char* kUploadPath = "/services/upload/";
    static constexpr const char* kTokenKey = "token";

    static const PLVServiceSettings::Table& settingsTable();
    static PLVServiceSettings settings();

    explicit PLVFlickr(QObject* parent = nullptr);

    // What a successful upload answer says: none when the picture was taken, else the refusal's
    // message (empty when it gives none). The service answers <rsp stat="fail"><err msg=".."/></rsp>
    // in XML, or {"stat": "fail", "message": ".."} in JSON, with a status of 200.
    static std::optional<QString> uploadRefusal(const QByteArray& data);

    QString frob() const { return m_frob; }
    void setFrob(const QString& f) { m_frob = f; }
    QString token() const { return m_token; }
    void setToken(const QString& t) { m_token = t; }

    // Login.
    void tokenRequest() override;
    void tokenRequestTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data) override;
    void tokenRequestTicketDidFailWithError(const oauth::Ticket& ticket, const fnd::Error& error) override;
    QUrl authorizePageURL() const override;
    bool acceptAuthorizeResponse(const PLVQueryValues& values) const override;
    void tokenAccess(bool refresh) override;
    using PLVOAuthSharer::tokenAccess;
    void tokenAccessTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data) override;

    // Credentials.
    bool storeAccessToken(fnd::Error* error = nullptr) override;
    void deleteStoredAccessToken() override;
    bool restoreAccessToken() override;
    void discardLogin() override;

    // Upload.
    bool validateItem() override { return validateItemWithTitle(); }
    bool send() override;
    void sendImage();
    void sendFile();
    // The upload body for the current item and these picture bytes.
    QByteArray uploadBody(const QByteArray& picture, bool file) const;

    // Contacts.
    void requestUserFriends() override;
    void requestUserFriendsDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data) override;

    // The query of a REST call (form 0) and its address.
    QUrl restURL(const FlickrURLGenerate& call) const;

private:
    void upload(const QByteArray& picture, bool file);
    void uploadTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data);
    QString apiKey() const { return m_apiKey; }

    QString m_frob;
    QString m_token;
    QString m_apiKey;
    QString m_secret;
    QUrl m_apiBase;
};
