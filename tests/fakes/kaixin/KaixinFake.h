#pragma once
// A Kaixin-shaped OAuth 1.0a service on the loopback HTTP server, for the sharers' tests. It reads
// the OAuth fields from the Authorization header (percent-decoded, RFC 5849 3.5.1) and checks every
// signature with the fakes' own verifier; a multipart post must carry the same OAuth fields again
// as text parts of its body. Everything under baseUrl():
//
//   GET  /oauth/request_token ?scope=<the scope list>, oauth_callback -> oauth_token=..&oauth_token_secret=..
//   GET  /oauth/authorize     ?oauth_token=..&oauth_client=1  an HTML page that sends the browser on to the
//                             callback with oauth_token and oauth_verifier (meta refresh)
//   GET  /oauth/access_token  request token + oauth_verifier  -> oauth_token=..&oauth_token_secret=..
//   GET  /users/me.json       -> {"uid":<number>,"name":..}
//   POST /records/add.json    multipart: content, save_to_album (also signed in the header), the
//                             OAuth fields, and the picture "pic" or none -> {"rid":..}
//   GET  /friends/me.json     start (offset), num in the header -> {"users":[{"uid":..}],"next":<offset>|-1}
//   GET  /album/show.json     -> {"data":[{"albumid":..,"title":..},..]}
//   POST /album/create.json   multipart: title                 -> {"albumid":..}
//   POST /photo/upload.json   multipart: albumid, title, tag, send_news, "pic" -> {"pid":..}
//
// Multipart bodies are read byte by byte in Kaixin's framing: "--" B CR LF first, and after the
// last part the delimiter line twice, no closing delimiter. Refused requests get 401 (OAuth) or 400
// (anything else) with {"error":..}. Any path can be told to answer something else next.
#include "LoopbackHttpServer.h"
#include "MultipartReader.h"
#include "OAuthVerifier.h"

#include <QHash>
#include <QObject>
#include <QStringList>

namespace fakes {

class KaixinFake : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kScope =
        "basic user_uid user_name friends_uid friends_name create_records create_album user_photo upload_photo";
    static constexpr qint64 kUserId = 88123456;

    struct Received {
        QString path;
        HttpRequest request;
        OAuthCheck oauth;
        QByteArray authorization; // the header as it came
        MultipartMessage multipart;
        QString refusal;
    };
    struct Post {
        QString path;
        QList<QPair<QString, QString>> fields; // the multipart text parts, in order
        bool hasPicture = false;
        QByteArray picture;
        QByteArray pictureType;
        QString value(const QString& name) const;
    };

    KaixinFake(const QString& consumerKey, const QString& consumerSecret, const QString& callback,
               QObject* parent = nullptr);

    bool listen();
    QUrl baseUrl() const { return m_server.baseUrl(); }
    LoopbackHttpServer& server() { return m_server; }
    void setCallback(const QString& callback) { m_callback = callback; }
    // The page sends the browser back without the verifier.
    void setOmitVerifier(bool omit) { m_omitVerifier = omit; }
    void setFriends(const QStringList& uids) { m_friends = uids; }
    void setAlbums(const QList<QPair<QString, QString>>& idAndTitle) { m_albums = idAndTitle; }
    const QList<QPair<QString, QString>>& albums() const { return m_albums; }
    void answerNext(const QString& path, const HttpResponse& response) { m_next[path].append(response); }

    // An access token as if a login had ended (key, secret), for tests that start logged in.
    QPair<QString, QString> grantAccessToken();

    const QList<Received>& received() const { return m_received; }
    QList<Received> receivedAt(const QString& path) const;
    QStringList paths() const;
    const QList<Post>& posts() const { return m_posts; }
    QStringList refusals() const;

private:
    struct TokenRecord {
        bool access = false;
        QString secret;
        QString verifier;
        bool approved = false;
        bool used = false;
    };

    HttpResponse handle(const QString& path, const HttpRequest& request);
    HttpResponse authorizePage(Received& r);
    HttpResponse api(const QString& path, Received& r);
    bool readPost(Received& r, Post& post);
    QString newToken(bool access);

    QString m_consumerKey, m_callback;
    LoopbackHttpServer m_server;
    OAuthVerifier m_verifier;
    QHash<QString, TokenRecord> m_tokens;
    QHash<QString, QList<HttpResponse>> m_next;
    QList<Received> m_received;
    QList<Post> m_posts;
    QStringList m_friends;
    QList<QPair<QString, QString>> m_albums;
    bool m_omitVerifier = false;
    int m_serial = 0;
};

} // namespace fakes
