#pragma once
// Twitter: posts the panorama with the user's message after an OAuth 1.0a login in the in-app
// authorisation page. The picture goes to an image host that takes OAuth Echo (the sharer hands it
// a signed verify-credentials request to check with Twitter); the status then carries the message
// (cut to 119 characters and "…" when longer than 120) and the picture's address. Text items are
// posted as they are; URL items are shortened first and their status is edited in the compose form
// (PLVTwitterForm). Every Twitter request carries the OAuth fields in the Authorization header.
//
// Settings (key "PLVTwitter/<name>", placeholders built in): WebBase (the token calls, https),
// AuthorizeBase (the authorisation page on the web host, https; its host name is also the setting
// WebsiteHost that the page compares with to tell the PIN page),
// ApiBase (verify-credentials, friends and status calls, https; also the realm of the picture
// requests), ApiPlainBase (follow, unfollow and the profile picture), ImageHostBase, ShortenerBase,
// ShortenerLogin and ShortenerApiKey (empty), ConsumerKey, ConsumerSecret, Callback and
// FollowingUserName.
//
// Every share ends in exactly one report: a picture answer without an address fails the share,
// Cancel in the compose form cancels it, so does the form's end when another framework screen
// takes its place (while it waits for its turn or while it is up), and an item of no known share
// type fails it.
//
// The application registers the class at start-up: PLVSharerRegistry::add<PLVTwitter>().
#include "PLVMicroblogSharer.h"
#include "PLVServiceSettings.h"
#include "PLVTwitterForm.h"

class PLVTwitter : public PLVMicroblogSharer, public PLVTwitterFormDelegate {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVTwitter)
public:
    explicit PLVTwitter(QObject* parent = nullptr);

    static const PLVServiceSettings::Table& settingsTable();
    static PLVServiceSettings settings();
    static QString FollowingUserName();

    // Sharing.
    void show() override;
    void shortenURL();
    void shortenURLFinished(PLVRequest* request);
    void showTwitterForm();
    void sendForm(PLVTwitterForm* form) override;
    void sendFormCancelled(PLVTwitterForm* form) override;
    bool validateItem() override;
    bool send() override;
    void sendStatus() override;
    void sendImage() override;
    void sendFile() override;
    void sendFriendship(bool follow) override;

    // Friends identifiers: the answer's whole value is the list handed on, a JSON array of
    // identifiers; any other answer is no friends list.
    void requestUserFriendsModifyRequest(oauth::Request& request) override;
    void requestUserFriendsDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data) override;

    // The status being prepared (the item's custom value "status").
    QString status() const;

    static constexpr const char* kRequestTokenPath = "/oauth/request_token";
    static constexpr const char* kAuthorizePath = "/oauth/authorize";
    static constexpr const char* kAccessTokenPath = "/oauth/access_token";
    static constexpr const char* kVerifyPath = "/1/account/verify_credentials.json";
    static constexpr const char* kFriendsPath = "/1/friends/ids.json";
    static constexpr const char* kUpdatePath = "/1/statuses/update.json";
    static constexpr const char* kProfileImagePath = "/1/account/update_profile_image.json";
    static constexpr const char* kFollowPath = "/1/friendships/create.json";
    static constexpr const char* kUnfollowPath = "/1/friendships/destroy.json";
    static constexpr const char* kUploadPath = "/api/2/upload.xml";
    static constexpr const char* kShortenPath = "/v3/shorten";
    static constexpr const char* kErrorDomain = "Twitter";

    // What a status answer says: none when the status went out, else the refusal's text (of an
    // unsuccessful answer, the text after "error":" up to the next quote, or "Unknown Error").
    static std::optional<QString> statusRefusal(bool succeeded, const QByteArray& data);
    // The picture's address in the image host's answer (its <url> element); empty when none.
    static QString pictureAddress(const QByteArray& data);

private:
    QUrl at(const char* base, const char* path) const;
    void sendUpload(const QByteArray& data, const QString& fileName, const QByteArray& contentType);
    void sendProfileImage(const QByteArray& data, const QString& fileName, const QByteArray& contentType);
    void uploadAnswered(const oauth::Ticket& ticket, const QByteArray& data);
    void statusAnswered(const oauth::Ticket& ticket, const QByteArray& data);
    void setStatus(const QString& status);
    QString ownAddress() const;
};
