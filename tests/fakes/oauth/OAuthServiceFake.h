#pragma once
// The common ground of the fakes of OAuth 1.0a services (Sina Weibo, NetEase Weibo, Twitter): one
// plain loopback server and, on request, a second one over TLS for the paths that carry a password
// or hand back a token secret; the tokens the service handed out; every request received, checked
// with the fakes' own verifier (never the app's signer) and recorded with the outcome; scripted
// answers for the next request to a path.
//
// A service fake names its paths, says which of them are served over TLS and which are browser
// pages (not OAuth-checked), and answers each checked request in answer().
#include "LoopbackHttpServer.h"
#include "MultipartReader.h"
#include "OAuthVerifier.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <memory>

namespace fakes {

class OAuthServiceFake : public QObject {
    Q_OBJECT
public:
    struct Received {
        QString path;
        HttpRequest request;
        OAuthCheck oauth;           // not run for browser pages
        MultipartMessage multipart; // for multipart bodies
        QString refusal;            // why the service refused it (the OAuth check's reason or its own)
        QString scheme;             // of the server that received it
    };

    enum class Transport {
        Plain,      // every path on one plain HTTP server
        SecureOverTls, // the secure paths on a second server, over TLS with the tests' authority
                       // (testsupport::trustTestCa); the rest plain
    };

    OAuthServiceFake(const QString& consumerKey, const QString& consumerSecret, OAuthPlaces places,
                     QObject* parent = nullptr);
    ~OAuthServiceFake() override;

    bool listen(Transport transport = Transport::Plain);
    // The plain server's address.
    QUrl baseUrl() const { return m_server.baseUrl(); }
    // Where the secure paths are served (baseUrl() unless over TLS).
    QUrl secureBaseUrl() const { return m_tls ? m_tls->baseUrl() : baseUrl(); }
    // A path's full address on the server that serves it.
    QUrl url(const QString& path) const;
    QUrl url(const char* path) const { return url(QString::fromLatin1(path)); }
    LoopbackHttpServer& server() { return m_server; }
    OAuthVerifier& verifier() { return m_verifier; }
    const QString& consumerKey() const { return m_consumerKey; }

    // The next request to `path` is recorded and checked as usual, then answered with `response`.
    void answerNext(const QString& path, const HttpResponse& response) { m_next[path].append(response); }
    void answerNext(const char* path, const HttpResponse& response) { answerNext(QString::fromLatin1(path), response); }

    QList<Received> received(const QString& path) const;
    QList<Received> received(const char* path) const { return received(QString::fromLatin1(path)); }
    const QList<Received>& allReceived() const { return m_received; }
    // "path: reason" for every request the service refused.
    QStringList refusals() const;

    // Tokens.
    QString lastRequestToken() const { return m_lastRequestToken; }
    QString accessToken() const { return m_lastAccessToken; }
    QString accessTokenSecret() const { return m_tokens.value(m_lastAccessToken).secret; }
    bool isAccessToken(const QString& key) const;
    bool isOpenRequestToken(const QString& key) const;
    bool isApproved(const QString& requestToken) const { return m_tokens.value(requestToken).approved; }

    // An access token (key, secret) handed out as a finished login hands it out, for tests that start
    // logged in.
    QPair<QString, QString> grantAccessToken();

    // "text/plain" answer "oauth_token=..&oauth_token_secret=.." plus `extra` (already encoded).
    HttpResponse tokenAnswer(const QString& key, const QByteArray& extra = {}) const;

protected:
    virtual QStringList paths() const = 0;
    virtual bool isSecurePath(const QString& path) const = 0;
    virtual bool isPage(const QString& path) const { Q_UNUSED(path); return false; }
    // The answer to a request (already checked into r.oauth unless a page); set r.refusal when
    // refusing it.
    virtual HttpResponse answer(const QString& path, Received& r) = 0;

    // A new request token (with the callback it came with) or access token, known to the verifier.
    QString newRequestToken(const QString& callback = {});
    QString newAccessToken();
    void approve(const QString& requestToken) { m_tokens[requestToken].approved = true; }
    QString callbackOf(const QString& requestToken) const { return m_tokens.value(requestToken).callback; }
    // Marks the request token used and hands out an access token.
    QString exchange(const QString& requestToken);

    static QByteArray encodeValue(const QString& value);
    static QString randomHex(int bytes);

private:
    struct TokenRecord {
        bool access = false;
        QString secret;
        QString callback;
        bool approved = false;
        bool used = false;
    };
    HttpResponse handle(const QString& path, const HttpRequest& req, const QString& scheme);
    QString newToken(bool access, const QString& callback);

    LoopbackHttpServer m_server;
    std::unique_ptr<LoopbackHttpServer> m_tls;
    OAuthVerifier m_verifier;
    OAuthPlaces m_places;
    QString m_consumerKey;
    QHash<QString, QList<HttpResponse>> m_next;
    QList<Received> m_received;
    QHash<QString, TokenRecord> m_tokens;
    QString m_lastRequestToken;
    QString m_lastAccessToken;
    int m_serial = 0;
};

} // namespace fakes
