#pragma once
// Tencent Weibo: posts the panorama (or a text) with the user's message after an OAuth 1.0a login
// in the in-app authorisation page, reads the user's record, follows and unfollows the maker's
// account, and can fetch the accounts the user follows.
//
// Every request is a QQMutableURLRequest (the OAuth fields as parameters). Settings (key
// "PLVQQ/<name>", placeholders built in): TokenBase (request-token and access-token calls, https),
// AuthorizeBase (the authorisation page, https), ApiBase (every other call, http), ConsumerKey,
// ConsumerSecret, Callback (the maker's web host name, sent as oauth_callback and watched for by
// the page) and FollowingUserName (the maker's account). They are read when the sharer is made.
//
// The application registers the class at start-up: PLVSharerRegistry::add<PLVQQ>().
#include "PLVMicroblogSharer.h"
#include "PLVServiceSettings.h"

#include <optional>

class QQMutableURLRequest;

class PLVQQ : public PLVMicroblogSharer {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVQQ)
public:
    explicit PLVQQ(QObject* parent = nullptr);

    static const PLVServiceSettings::Table& settingsTable();
    static PLVServiceSettings settings();
    // The maker's account name on the service (mentioned after "@" by the share service).
    static QString FollowingUserName();

    // Login.
    void tokenRequest() override;
    void tokenAccess(bool refresh) override;
    using PLVOAuthSharer::tokenAccess;
    void requestUserInfo() override;
    void requestUserInfoDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data) override;

    // Sharing.
    void sendStatus() override;
    void sendImage() override;
    void sendFile() override;
    void sendStatusTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data);
    void sendStatusTicketDidFailWithError(const oauth::Ticket& ticket, const fnd::Error& error);
    void sendImageTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data);
    void sendImageTicketDidFailWithError(const oauth::Ticket& ticket, const fnd::Error& error);

    // Follow switch: the follow and unfollow requests (PLVMicroblogSharer keeps the switch).
    void sendFriendship(bool follow) override;

    // Friends: pages of 30 until data.hasnext says the last one came, or a page brings no new name.
    void requestUserFriends() override;
    void requestUserFriendsDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data) override;
    void requestUserFriendsDidFailWithError(const oauth::Ticket& ticket, const fnd::Error& error) override;
    using PLVOAuthSharer::requestUserFriendsDidFailWithError;
    const std::optional<QStringList>& friendsArray() const { return m_friendsArray; }
    void setFriendsArray(const std::optional<QStringList>& f) { m_friendsArray = f; }
    quint32 friendsStartIndex() const { return m_uFriendsStartIndex; }

    // Paths.
    static constexpr const char* kRequestTokenPath = "/cgi-bin/request_token";
    static constexpr const char* kAuthorizePath = "/cgi-bin/authorize";
    static constexpr const char* kAccessTokenPath = "/cgi-bin/access_token";
    static constexpr const char* kUserInfoPath = "/api/user/info";
    static constexpr const char* kFriendsPath = "/api/friends/idollist";
    static constexpr const char* kAddPath = "/api/t/add";
    static constexpr const char* kAddPicPath = "/api/t/add_pic";
    static constexpr const char* kFollowPath = "/api/friends/add";
    static constexpr const char* kUnfollowPath = "/api/friends/del";
    static constexpr int kFriendsPageSize = 30;

private:
    // A request of this service with the consumer, the token and the signature provider.
    QQMutableURLRequest request(const QUrl& url, const std::optional<oauth::Token>& token,
                                const QByteArray& method) const;
    QUrl apiURL(const char* path) const;
    // The picture post with `data` as the file part "pic".
    void sendUpload(const QByteArray& data, const QString& fileName);
    void readPostAnswer(const oauth::Ticket& ticket, const QByteArray& data);
    void endFriendsListing();

    quint32 m_uFriendsStartIndex = 0;
    std::optional<QStringList> m_friendsArray;
};
