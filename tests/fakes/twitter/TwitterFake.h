#pragma once
// Twitter-shaped services on the loopback server, for the sharer's tests: the API with its OAuth
// 1.0a login (TwitterFake), the image host that takes pictures under OAuth Echo (ImageHostFake) and
// the URL shortener (ShortenerFake). Every signature is checked with the fakes' own verifier.
//
// TwitterFake (OAuth fields in the Authorization header only):
//   POST /oauth/request_token          no token -> oauth_token=..&oauth_token_secret=..&oauth_callback_confirmed=..
//   GET  /oauth/authorize              ?oauth_token=  an HTML page that approves the token and sends the browser
//                                      to the application's registered callback with oauth_token and
//                                      oauth_verifier; without a registered callback it shows the PIN
//                                      (<code id="oauth_pin">)
//   POST /oauth/access_token           the approved request token (no verifier needed) -> access token
//   GET  /1/account/verify_credentials.json   -> {"id":<number>,"name":..,"screen_name":..}
//   GET  /1/friends/ids.json           user_id -> [..] (the bare list of ids); with a cursor
//                                      {"ids":[..],"next_cursor":0,...}
//   POST /1/statuses/update.json       status (form body), at most 140 characters
//   POST /1/account/update_profile_image.json   multipart with the file part "image"
//   POST /1/friendships/create.json, /1/friendships/destroy.json   screen_name
// Refusals answer {"error":..,"request":..}: 401 "Invalid / used nonce" for a nonce seen before,
// 401 "Could not authenticate you." for any other OAuth fault, 403 "Status is a duplicate." and
// 403 "Status is over 140 characters.". With Transport::SecureOverTls the token calls and the
// verify-credentials, friends and status calls are served over TLS; the page stays plain, since the
// tests' web engine does not trust the tests' authority (the app's built-in page address is https).
//
// ImageHostFake: POST /api/2/upload.xml, multipart with the file part "media" and the field
// "message"; X-Auth-Service-Provider must be the Twitter fake's verify-credentials address and
// X-Verify-Credentials-Authorization an Authorization value that holds for a GET of it with a
// Twitter access token (checked against the Twitter fake's verifier, as the host asks Twitter).
// Answers <image_response> with the picture's <url>; refusals 401/400 with an <error> element.
//
// ShortenerFake: GET /v3/shorten?login=&apikey=&longUrl=&format=txt -> the short address and a line
// break as text; "ALREADY_A_BITLY_LINK" for an address on its own host name; 500 "INVALID_URI" for
// a longUrl that is no address.
#include "OAuthServiceFake.h"

#include <QSet>

namespace fakes {

class TwitterFake : public OAuthServiceFake {
    Q_OBJECT
public:
    static constexpr const char* kRequestTokenPath = "/oauth/request_token";
    static constexpr const char* kAuthorizePath = "/oauth/authorize";
    static constexpr const char* kAccessTokenPath = "/oauth/access_token";
    static constexpr const char* kVerifyPath = "/1/account/verify_credentials.json";
    static constexpr const char* kFriendsPath = "/1/friends/ids.json";
    static constexpr const char* kUpdatePath = "/1/statuses/update.json";
    static constexpr const char* kProfileImagePath = "/1/account/update_profile_image.json";
    static constexpr const char* kFollowPath = "/1/friendships/create.json";
    static constexpr const char* kUnfollowPath = "/1/friendships/destroy.json";

    TwitterFake(const QString& consumerKey, const QString& consumerSecret, QObject* parent = nullptr);

    // The callback registered for the application at the service (none: the page shows a PIN).
    void setRegisteredCallback(const QUrl& callback) { m_callback = callback; }
    void setUser(qint64 id, const QString& name) { m_userId = id, m_name = name; }
    qint64 userId() const { return m_userId; }
    void setFriendIds(const QList<qint64>& ids) { m_friendIds = ids; }

    QStringList statuses() const { return m_statuses; }
    QList<QByteArray> profileImages() const { return m_profileImages; }
    QSet<QString> following() const { return m_following; }

protected:
    QStringList paths() const override;
    bool isSecurePath(const QString& path) const override;
    bool isPage(const QString& path) const override { return path == QLatin1String(kAuthorizePath); }
    HttpResponse answer(const QString& path, Received& r) override;

private:
    HttpResponse page(Received& r);
    HttpResponse update(Received& r);

    QUrl m_callback;
    qint64 m_userId = 143201987;
    QString m_name = QStringLiteral("Jorn Werk");
    QList<qint64> m_friendIds;
    QStringList m_statuses;
    QList<QByteArray> m_profileImages;
    QSet<QString> m_following;
};

class ImageHostFake : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kUploadPath = "/api/2/upload.xml";

    struct Received {
        HttpRequest request;
        MultipartMessage multipart;
        OAuthCheck echo; // the check of X-Verify-Credentials-Authorization
        QString refusal;
    };

    explicit ImageHostFake(TwitterFake& twitter, QObject* parent = nullptr);
    bool listen() { return m_server.listen(); }
    QUrl baseUrl() const { return m_server.baseUrl(); }
    QUrl url() const { return QUrl(baseUrl().toString() + QLatin1String(kUploadPath)); }
    void answerNext(const HttpResponse& response) { m_next.append(response); }

    const QList<Received>& received() const { return m_received; }
    QStringList refusals() const;
    QList<QByteArray> pictures() const { return m_pictures; }
    QStringList messages() const { return m_messages; }
    QStringList pictureUrls() const { return m_urls; }

private:
    HttpResponse handle(const HttpRequest& req);

    TwitterFake& m_twitter;
    LoopbackHttpServer m_server;
    QList<HttpResponse> m_next;
    QList<Received> m_received;
    QList<QByteArray> m_pictures;
    QStringList m_messages;
    QStringList m_urls;
};

class ShortenerFake : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kShortenPath = "/v3/shorten";

    explicit ShortenerFake(QObject* parent = nullptr);
    bool listen() { return m_server.listen(); }
    QUrl baseUrl() const { return m_server.baseUrl(); }
    void answerNext(const HttpResponse& response) { m_next.append(response); }
    // The host name of its short addresses.
    static QString shortHost() { return QStringLiteral("bit.ly"); }
    // The long addresses asked for, decoded, and the requests.
    QStringList longUrls() const { return m_longUrls; }
    const QList<HttpRequest>& requests() const { return m_server.requests(); }

private:
    HttpResponse handle(const HttpRequest& req);

    LoopbackHttpServer m_server;
    QList<HttpResponse> m_next;
    QStringList m_longUrls;
};

} // namespace fakes
