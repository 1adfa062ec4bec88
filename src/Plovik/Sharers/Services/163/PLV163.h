#pragma once
// NetEase (163) Weibo: posts the panorama (or a text) with the user's message after an OAuth 1.0a
// login in the in-app authorisation page. A picture is uploaded on its own; the service answers
// with its address, and a status made of that address, a blank and the message is posted after.
// Every request carries the OAuth fields in the Authorization header. No friends list.
//
// Settings (key "PLV163/<name>", placeholders built in): TokenBase (the request-token and
// access-token calls, https: they hand back token secrets), AuthorizeBase (the authorisation page,
// where the user types the password: https),
// ApiBase (every other call), ConsumerKey, ConsumerSecret, Callback (an address on the maker's web
// site that the page watches for; it goes to the service percent-escaped inside the page address),
// FollowingUserName (mentioned after "@") and FollowingUserId (the numeric account the follow
// requests name).
//
// The application registers the class at start-up: PLVSharerRegistry::add<PLV163>().
#include "PLVMicroblogSharer.h"
#include "PLVPictureSize.h"
#include "PLVServiceSettings.h"

class PLV163 : public PLVMicroblogSharer {
    Q_OBJECT
    PLV_SHARER_CLASS(PLV163)
public:
    explicit PLV163(QObject* parent = nullptr);

    static const PLVServiceSettings::Table& settingsTable();
    static PLVServiceSettings settings();
    static QString FollowingUserName();

    // The authorisation page's address: the request token, the escaped callback, client_type=mobile.
    QUrl authorizePageURL() const override;
    void requestUserFriends() override {}

    void sendStatus() override;
    void sendImage() override;
    void sendFile() override;
    void sendFriendship(bool follow) override;

    static constexpr const char* kRequestTokenPath = "/oauth/request_token";
    static constexpr const char* kAuthorizePath = "/oauth/authenticate";
    static constexpr const char* kAccessTokenPath = "/oauth/access_token";
    static constexpr const char* kVerifyPath = "/account/verify_credentials.json";
    static constexpr const char* kUpdatePath = "/statuses/update.json";
    static constexpr const char* kUploadPath = "/statuses/upload.json";
    static constexpr const char* kFollowPath = "/friendships/create.json";
    static constexpr const char* kUnfollowPath = "/friendships/destroy.json";
    static constexpr qint64 kPictureLimit = PLVPictureSize::kNetEaseWeibo; // 20971520 bytes

private:
    QUrl apiURL(const char* path) const;
    void sendUpload(const QByteArray& data, const QString& fileName, const QByteArray& contentType);
    void uploadAnswered(const oauth::Ticket& ticket, const QByteArray& data);
};
