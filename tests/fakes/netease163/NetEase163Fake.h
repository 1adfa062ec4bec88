#pragma once
// A NetEase-(163)-Weibo-shaped OAuth 1.0a service on the loopback server, for the sharer's tests.
// The OAuth fields travel in the Authorization header only; every signature is checked with the
// fakes' own verifier. A picture is uploaded on its own and answered with its address; the status
// that carries it is posted after.
//
//   POST /oauth/request_token      no token, no oauth_callback -> oauth_token=..&oauth_token_secret=..
//   GET  /oauth/authenticate       ?oauth_token=&oauth_callback=<percent-encoded>&client_type=mobile:
//                                  an HTML page that approves the token and sends the browser on to
//                                  the callback with oauth_token (there is no verifier)
//   POST /oauth/access_token       the approved request token -> access token
//   GET  /account/verify_credentials.json   -> {"id":"<text>","name":..,"screen_name":..}
//   POST /statuses/upload.json     multipart with the one file part "pic" -> {"upload_image_url":..}
//   POST /statuses/update.json     status (form body)
//   POST /friendships/create.json, /friendships/destroy.json   screen_name (the numeric account id)
//
// OAuth failures answer 401 {"error":..}; a page request that lacks client_type=mobile or whose
// callback is not an address answers 400. With Transport::SecureOverTls the token calls are served
// over TLS; the page stays plain, since the tests' web engine does not trust the tests' authority
// (the app's built-in page address is https).
#include "OAuthServiceFake.h"

#include <QSet>

namespace fakes {

class NetEase163Fake : public OAuthServiceFake {
    Q_OBJECT
public:
    static constexpr const char* kRequestTokenPath = "/oauth/request_token";
    static constexpr const char* kAuthorizePath = "/oauth/authenticate";
    static constexpr const char* kAccessTokenPath = "/oauth/access_token";
    static constexpr const char* kVerifyPath = "/account/verify_credentials.json";
    static constexpr const char* kUploadPath = "/statuses/upload.json";
    static constexpr const char* kUpdatePath = "/statuses/update.json";
    static constexpr const char* kFollowPath = "/friendships/create.json";
    static constexpr const char* kUnfollowPath = "/friendships/destroy.json";

    NetEase163Fake(const QString& consumerKey, const QString& consumerSecret, QObject* parent = nullptr);

    void setUser(const QString& id, const QString& name) { m_userId = id, m_name = name; }
    // Where the page sent the browser last (the decoded callback with oauth_token).
    QUrl lastRedirect() const { return m_lastRedirect; }

    QStringList statuses() const { return m_statuses; }
    // The address each uploaded picture got, and its bytes.
    QStringList pictureUrls() const { return m_pictureUrls; }
    QList<QByteArray> pictures() const { return m_pictures; }
    QSet<QString> following() const { return m_following; }

protected:
    QStringList paths() const override;
    bool isSecurePath(const QString& path) const override;
    bool isPage(const QString& path) const override { return path == QLatin1String(kAuthorizePath); }
    HttpResponse answer(const QString& path, Received& r) override;

private:
    HttpResponse page(Received& r);
    HttpResponse upload(Received& r);

    QString m_userId = QStringLiteral("-4508227941391620785");
    QString m_name = QStringLiteral("Jorn Werk");
    QUrl m_lastRedirect;
    QStringList m_statuses;
    QStringList m_pictureUrls;
    QList<QByteArray> m_pictures;
    QSet<QString> m_following;
};

} // namespace fakes
