#pragma once
// A Tencent-Weibo-shaped OAuth 1.0a service on the loopback HTTP server, for the sharer's tests.
//
// Every path lives under baseUrl(), or, with Transport::TokensOverTls, the request-token and
// access-token paths under tokenBaseUrl() (https); the sharer takes those addresses as its host
// settings. The service reads the OAuth fields only from the query, the form body or the fields of
// a multipart body, never from an Authorization header, and checks every signature with the fakes'
// own verifier (not the app's signer). What it received is recorded with the outcome of that check.
//
//   GET  /cgi-bin/request_token   oauth_callback; no token  -> oauth_token=..&oauth_token_secret=..&oauth_callback_confirmed=true
//   GET  /cgi-bin/authorize       ?oauth_token=  an HTML page that sends the browser to the callback with
//                                 oauth_token and oauth_verifier (at once, or when "Authorize" is pressed);
//                                 it sets the session cookie kSessionCookie
//   POST /cgi-bin/authorize/approve  the page's form -> 302 to the callback
//   GET  /cgi-bin/access_token    request token + oauth_verifier -> oauth_token=..&oauth_token_secret=..&name=..
//   GET  /api/user/info           Format=json  -> {"ret":0,"msg":"ok","data":{"name":..,"nick":..}}
//   POST /api/t/add               content, format, clientip (form body)
//   POST /api/t/add_pic           the same as multipart fields with the OAuth fields, and the picture "pic"
//   POST /api/friends/add, /api/friends/del   name, format
//   GET  /api/friends/idollist    format, reqnum, startindex -> data.info[{name,nick}], data.hasnext (1 on the last page)
//
// OAuth failures: the token paths answer 401 with "oauth_problem=..."; the API paths answer 200 with
// {"ret":3,"msg":"check sign error",...}. Any path can be told to answer something else next.
// Token secrets carry "+", "/" and "=" so that clients must decode and encode them properly.
#include "LoopbackHttpServer.h"
#include "MultipartReader.h"
#include "OAuthVerifier.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>

namespace fakes {

class TencentFake : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kRequestTokenPath = "/cgi-bin/request_token";
    static constexpr const char* kAuthorizePath = "/cgi-bin/authorize";
    static constexpr const char* kApprovePath = "/cgi-bin/authorize/approve";
    static constexpr const char* kAccessTokenPath = "/cgi-bin/access_token";
    static constexpr const char* kUserInfoPath = "/api/user/info";
    static constexpr const char* kAddPath = "/api/t/add";
    static constexpr const char* kAddPicPath = "/api/t/add_pic";
    static constexpr const char* kFollowPath = "/api/friends/add";
    static constexpr const char* kUnfollowPath = "/api/friends/del";
    static constexpr const char* kFriendsPath = "/api/friends/idollist";

    // The cookie the authorisation page sets on the fake's host, as the service's web login does.
    static constexpr const char* kSessionCookie = "tw_session";

    enum class AuthorizePage {
        RedirectAtOnce,  // the page moves on to the callback by itself (meta refresh) and links to it
        WaitForApproval, // the page shows an "Authorize" button (id "authorize") posting to the approve path
    };

    struct Received {
        QString path;
        HttpRequest request;
        OAuthCheck oauth;            // not run for the browser's pages
        MultipartMessage multipart;  // for multipart bodies
        QString refusal;             // why the service refused it (the OAuth check's reason or its own)
    };

    enum class Transport {
        Plain,         // every path on one plain HTTP server
        TokensOverTls, // the request-token and access-token paths on a second server, over TLS with
                       // the tests' authority (testsupport::trustTestCa); the rest plain
    };

    TencentFake(const QString& consumerKey, const QString& consumerSecret, QObject* parent = nullptr);

    bool listen(Transport transport = Transport::Plain);
    // The plain server: the authorisation page and the API.
    QUrl baseUrl() const { return m_server.baseUrl(); }
    // Where the request-token and access-token paths are served (baseUrl() unless over TLS).
    QUrl tokenBaseUrl() const { return m_tls ? m_tls->baseUrl() : baseUrl(); }
    // A path's full address on the server that serves it.
    QUrl url(const char* path) const;
    LoopbackHttpServer& server() { return m_server; }
    OAuthVerifier& verifier() { return m_verifier; }

    // The account that authorises: its name (the user id) and its nick (the display name).
    void setUser(const QString& name, const QString& nick);
    // The names the account follows, served reqnum at a time from startindex.
    void setFriends(const QStringList& names) { m_friends = names; }
    void setAuthorizePage(AuthorizePage page) { m_page = page; }
    // Where the page sends the browser instead of the callback address it was going to use.
    void setRedirectOverride(std::function<QUrl(const QUrl& callback)> override) { m_redirect = std::move(override); }

    // The next request to `path` is recorded and checked as usual, then answered with `response`.
    void answerNext(const QString& path, const HttpResponse& response) { m_next[path].append(response); }
    // {"ret":ret,"msg":msg,"errcode":..,"data":null}; other shapes: fakes::scripted.
    static HttpResponse retAnswer(int ret, const QString& msg, int status = 200);

    QList<Received> received(const QString& path) const;
    QList<Received> received(const char* path) const { return received(QString::fromLatin1(path)); }
    const QList<Received>& allReceived() const { return m_received; }
    // "path: reason" for every request the service refused.
    QStringList refusals() const;

    // The tokens handed out, and where the login stands.
    QString lastRequestToken() const { return m_lastRequestToken; }
    QString lastVerifier() const { return m_lastVerifier; }
    QString accessToken() const { return m_lastAccessToken; }
    QString accessTokenSecret() const { return m_tokens.value(m_lastAccessToken).secret; }
    bool isAccessToken(const QString& key) const;
    // What was posted.
    QStringList statuses() const { return m_statuses; }
    QList<QByteArray> pictures() const { return m_pictures; }
    QSet<QString> following() const { return m_following; }

    // The callback address with the verifier, as the page sends the browser there.
    QUrl callbackFor(const QString& requestToken) const;

private:
    struct TokenRecord {
        enum Kind { Request, Access } kind = Request;
        QString secret;
        QString callback;
        QString verifier; // set once the user approved
        bool used = false;
    };

    static bool isTokenPath(const QString& path);
    HttpResponse handle(const QString& path, const HttpRequest& req, const QString& scheme);
    HttpResponse requestToken(Received& r);
    HttpResponse authorizePage(const HttpRequest& req);
    HttpResponse approve(const HttpRequest& req);
    HttpResponse accessTokenCall(Received& r);
    HttpResponse api(const QString& path, Received& r);
    QString newToken(TokenRecord::Kind kind, const QString& callback);
    void approveToken(const QString& token);

    LoopbackHttpServer m_server;
    std::unique_ptr<LoopbackHttpServer> m_tls;
    OAuthVerifier m_verifier;
    QString m_consumerKey;
    QString m_userName = QStringLiteral("jornwerk");
    QString m_userNick = QStringLiteral("Jorn Werk");
    QStringList m_friends;
    AuthorizePage m_page = AuthorizePage::RedirectAtOnce;
    std::function<QUrl(const QUrl&)> m_redirect;
    QHash<QString, QList<HttpResponse>> m_next;
    QList<Received> m_received;
    QHash<QString, TokenRecord> m_tokens;
    QString m_lastRequestToken;
    QString m_lastVerifier;
    QString m_lastAccessToken;
    QStringList m_statuses;
    QList<QByteArray> m_pictures;
    QSet<QString> m_following;
    int m_serial = 0;
};

} // namespace fakes
