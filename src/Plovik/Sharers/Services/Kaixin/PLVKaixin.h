#pragma once
// Kaixin: posts the panorama with the user's message as a record (a status with a picture that the
// service also files in the user's album), after an OAuth 1.0a login in the in-app authorisation
// page. PLVKaixin2 instead uploads the picture into an album of a fixed name, finding or making
// the album first.
//
// Every call but the user check is a KXMutableURLRequest (fields in the Authorization header, the
// call's own values signed as extra parameters, multipart posts with the fields in the body too).
// The login asks for the scope list in the request-token query, sends oauth_callback and, with the
// access-token call, the verifier the page caught; a callback without a verifier ends the login.
//
// Settings of both classes (key "PLVKaixin/<name>", placeholders built in): ApiBase (every call), ConsumerKey,
// ConsumerSecret, Callback (the maker's address, sent as oauth_callback and watched for by the
// page) and, for the album variant, AlbumTitle. They are read when the sharer is made.
#include "KXMutableURLRequest.h"
#include "PLVOAuthSharer.h"
#include "PLVServiceSettings.h"

#include <optional>

class PLVKaixin : public PLVOAuthSharer {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVKaixin)
public:
    static constexpr const char* kScope =
        "basic user_uid user_name friends_uid friends_name create_records create_album user_photo upload_photo";
    static constexpr const char* kRecordPath = "/records/add.json";
    static constexpr int kFriendsPageSize = 50;

    static const PLVServiceSettings::Table& settingsTable();

    explicit PLVKaixin(QObject* parent = nullptr);

    // Login.
    void tokenRequestModifyRequest(oauth::Request& request) override;
    QUrl authorizePageURL() const override;
    bool acceptAuthorizeResponse(const PLVQueryValues& values) const override;
    void tokenAccessModifyRequest(oauth::Request& request) override;
    void requestUserInfoDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data) override;

    // Posting.
    bool validateItem() override { return validateItemWithTitle(); }
    bool send() override;
    virtual void sendImage();
    virtual void sendFile();

    // Friends, 50 a page, until "next" is -1.
    void requestUserFriends() override;
    void requestUserFriendsDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data) override;
    void requestUserFriendsDidFailWithError(const oauth::Ticket& ticket, const fnd::Error& error) override;
    using PLVOAuthSharer::requestUserFriendsDidFailWithError;
    const std::optional<QStringList>& friendsArray() const { return m_friendsArray; }
    quint32 friendsStartIndex() const { return m_uFriendsStartIndex; }

protected:
    PLVServiceSettings settings() const;
    QUrl apiURL(const char* path) const;
    KXMutableURLRequest request(const QUrl& url) const;
    // A multipart post of the fields (and the file as "pic", when given) that ends in one outcome
    // report.
    void post(const char* path, const oauth::Params& fields, const std::optional<KXMutableURLRequest::File>& file);
    // The post with the item's file: its picture as PNG (encoded off the main thread, the post
    // following once it is ready, while the sharer lives), its data, or none for a text.
    void postWithItemFile(const char* path, const oauth::Params& fields);
    void sendImageTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data);
    void sendImageTicketDidFailWithError(const oauth::Ticket& ticket, const fnd::Error& error);

private:
    void requestFriendsPage();

    quint32 m_uFriendsStartIndex = 0;
    std::optional<QStringList> m_friendsArray;
};

class PLVKaixin2 : public PLVKaixin {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVKaixin2)
public:
    static constexpr const char* kAlbumsPath = "/album/show.json";
    static constexpr const char* kCreateAlbumPath = "/album/create.json";
    static constexpr const char* kUploadPath = "/photo/upload.json";

    explicit PLVKaixin2(QObject* parent = nullptr);

    QString albumID() const { return m_albumID; }
    void setAlbumID(const QString& id) { m_albumID = id; }

    bool send() override;
    void sendImage() override;
    void sendFile() override;
    void checkAlbums();
    void createAlbum();

private:
    void checkAlbumsTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data);
    void createAlbumTicketDidFinishWithData(const oauth::Ticket& ticket, const QByteArray& data);
    void failWithConnectionError(const fnd::Error& error);
    void upload();

    QString m_albumID;
};
