#pragma once
// A Sina-Weibo-shaped OAuth 1.0a service on the loopback server, for the sharer's tests. The OAuth
// fields travel in the Authorization header only; every signature is checked with the fakes' own
// verifier. The login needs no web page: the typed user name and password come in the query of
// the authorisation call, which answers with a verifier in JSON.
//
//   POST /oauth/request_token            no token -> oauth_token=..&oauth_token_secret=..
//   POST /oauth/authorize?oauth_token=&oauth_callback=json&display=&userId=&passwd=
//                                        signed with the request token; right name and password ->
//                                        {"oauth_token":<request token>,"oauth_verifier":".."};
//                                        wrong ones -> 403 {"error":"40302:Error: auth faild!"}
//   POST /oauth/access_token             request token + oauth_verifier (form body) -> access token
//   GET  /account/verify_credentials.json  -> {"id":<number>,"name":..,"screen_name":..}
//   POST /statuses/update.json           status, source (form body)
//   POST /statuses/upload.json           multipart: source, status, pic (image/jpeg or image/gif),
//                                        optionally lat and long; the signature covers source and
//                                        status as if they were a form body (the service's rule)
//   POST /friendships/create.json, /friendships/destroy.json   screen_name
//   GET  /friends/ids.json               user_id, count -> {"ids":[..],"next_cursor":0,...}
//
// A post whose status repeats the last posted one is refused, as the service does, with
// 400 {"error":"40025:Error: repeated weibo text!"}. OAuth failures answer 401 with an "error".
// With Transport::SecureOverTls the three token calls are served over TLS (they carry the password
// or hand back token secrets).
#include "OAuthServiceFake.h"

#include <QSet>

namespace fakes {

class SinaFake : public OAuthServiceFake {
    Q_OBJECT
public:
    static constexpr const char* kRequestTokenPath = "/oauth/request_token";
    static constexpr const char* kAuthorizePath = "/oauth/authorize";
    static constexpr const char* kAccessTokenPath = "/oauth/access_token";
    static constexpr const char* kVerifyPath = "/account/verify_credentials.json";
    static constexpr const char* kUpdatePath = "/statuses/update.json";
    static constexpr const char* kUploadPath = "/statuses/upload.json";
    static constexpr const char* kFollowPath = "/friendships/create.json";
    static constexpr const char* kUnfollowPath = "/friendships/destroy.json";
    static constexpr const char* kFriendsPath = "/friends/ids.json";

    SinaFake(const QString& consumerKey, const QString& consumerSecret, QObject* parent = nullptr);

    // The account that may log in, and its record.
    void setAccount(const QString& userName, const QString& password) { m_userName = userName, m_password = password; }
    void setUser(qint64 id, const QString& name) { m_userId = id, m_name = name; }
    qint64 userId() const { return m_userId; }
    void setFriendIds(const QList<qint64>& ids) { m_friendIds = ids; }

    // The user name and password of the last authorisation call, as the service decoded them.
    QString lastUserName() const { return m_lastUserName; }
    QString lastPassword() const { return m_lastPassword; }
    QString lastVerifier() const { return m_lastVerifier; }

    // What was posted (text posts and picture posts alike), in order.
    QStringList statuses() const { return m_statuses; }
    QList<QByteArray> pictures() const { return m_pictures; }
    QSet<QString> following() const { return m_following; }

protected:
    QStringList paths() const override;
    bool isSecurePath(const QString& path) const override;
    HttpResponse answer(const QString& path, Received& r) override;

private:
    HttpResponse authorize(Received& r);
    HttpResponse accessTokenCall(Received& r);
    HttpResponse post(const QString& status, Received& r);
    HttpResponse upload(Received& r);

    QString m_userName = QStringLiteral("jorn@example.com");
    QString m_password = QStringLiteral("secret");
    qint64 m_userId = 1734528812;
    QString m_name = QStringLiteral("Jorn Werk");
    QList<qint64> m_friendIds;
    QHash<QString, QString> m_verifiers; // request token -> verifier
    QString m_lastUserName, m_lastPassword, m_lastVerifier;
    QStringList m_statuses;
    QList<QByteArray> m_pictures;
    QSet<QString> m_following;
    qint64 m_postSerial = 3300000000LL;
};

} // namespace fakes
