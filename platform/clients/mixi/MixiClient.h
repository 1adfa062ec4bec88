#pragma once
// The mixi client library: the app's one shared client of mixi's web interface.
//
// Authorisation (OAuth 2.0 authorisation code, handed over to the installed mixi application):
// - authorize() opens "mixi-connect://authorize?client_id=..&response_type=code&scope=..&state=..
//   &redirect_uri=.." through the application's URL opener; the mixi application asks the user and
//   comes back by opening the callback address (redirect_uri) with "code" and "state", or "error".
// - The application hands every address it is asked to open to handleOpenURL(); the client takes
//   the ones that begin with its callback address. An answer is accepted only while an
//   authorisation is pending and only with the state that authorisation sent, so an address made
//   up by another application cannot log the user in to an account of its choice.
// - The code is exchanged at the token address (POST, form body with the client id and secret);
//   the access token, refresh token and expiry date are kept together in the keychain (service
//   "MixiClient", account "login") and nowhere else. restore() reads them back at start-up.
//
// Requests: made with postRequest() and sent with send(); they go to the API base with the
// access token as a bearer token, and end in exactly one callback to their delegate: success
// with the reply's JSON for a 2xx status with a JSON body, failure with an error otherwise
// (domain "mixi"; the HTTP status as code, or 0 for a connection failure or no login). A request
// that hears nothing for 90 s fails.
//
// Main thread only; answers arrive on the main event loop. No token or secret is ever logged.
#include "foundation/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <optional>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <memory>

class QNetworkReply;

namespace mixi {

class Client;

// The kinds of set-up; the installed-application kind is the one this client implements.
enum ConfigType : int {
    ConfigTypeServer = 1,
    ConfigTypeApplication = 2,
};

// Where the client talks to: set from the app's settings before setup().
struct Endpoints {
    QUrl apiBase;       // requests and the daily report go below it
    QUrl tokenURL;      // the code and refresh exchange
    QUrl redirectURI;   // the callback address the mixi application opens to come back
    QString appScheme = QStringLiteral("mixi-connect"); // the installed mixi application
};

class RequestDelegate {
public:
    virtual ~RequestDelegate() = default;
    virtual void mixiDidSuccessWithJson(Client* client, const QJsonValue& json) = 0;
    virtual void mixiDidFailWithError(Client* client, const fnd::Error& error) = 0;
};

class Request {
public:
    // A POST to the endpoint path (below the API base) with the bytes as body and the text
    // parameters in the query.
    static std::unique_ptr<Request> postRequest(const QString& endpoint, const QByteArray& body,
                                                const QList<QPair<QString, QString>>& params,
                                                const QByteArray& contentType = "image/jpeg");
    QByteArray method;
    QString endpoint;
    QByteArray body;
    QByteArray contentType;
    QList<QPair<QString, QString>> params;
};

class Client : public QObject {
    Q_OBJECT
public:
    static Client* sharedClient();

    static QString errorDomain() { return QStringLiteral("mixi"); }
    static QString keychainService() { return QStringLiteral("MixiClient"); }
    static constexpr int kTimeoutMs = 90000;

    void setEndpoints(const Endpoints& endpoints) { m_endpoints = endpoints; }
    const Endpoints& endpoints() const { return m_endpoints; }
    void setup(int configType, const QString& clientId, const QString& secret);
    int configType() const { return m_configType; }
    QString clientId() const { return m_clientId; }

    // Reads the stored login; true when there is one.
    bool restore();
    // Tells the API base once per calendar day that the app is in use (only while logged in;
    // the day of the last report that went through is kept in the defaults store).
    void reportOncePerDay();
    // An access token that has not expired.
    bool isLoggedIn() const;
    // Hands over to the mixi application; false when it could not be opened.
    bool authorize(const QStringList& permissions);
    bool isAuthorizing() const { return !m_pendingState.isEmpty(); }
    // The return from the mixi application. True when the address was the client's callback.
    bool handleOpenURL(const QUrl& url);
    // Forgets the login (keychain included) and any pending authorisation.
    void logout();

    // Sends the request; its result goes to the delegate (not retained: a QObject delegate that
    // is gone is not called).
    void send(std::unique_ptr<Request> request, RequestDelegate* delegate);

    // The login in memory (tests and diagnostics read whether it is there, never print it).
    QString accessToken() const { return m_accessToken; }
    QDateTime expiry() const { return m_expiry; }
    // Forgets the in-memory state and set-up without touching the keychain (tests).
    void resetForTesting();

signals:
    void authorizationFinished();
    void authorizationFailed(const fnd::Error& error);

private:
    Client() = default;
    QNetworkReply* post(const QUrl& url, const QByteArray& body, const QByteArray& contentType, bool bearer);
    void tokenExchangeFinished(QNetworkReply* reply);
    bool storeLogin(fnd::Error* error);
    void failAuthorization(const QString& text);
    void dropTokenExchange();

    Endpoints m_endpoints;
    int m_configType = 0;
    QString m_clientId;
    QString m_secret;
    QString m_accessToken;
    QString m_refreshToken;
    QDateTime m_expiry;
    QString m_pendingState;
    QPointer<QNetworkReply> m_tokenReply;
    QPointer<QNetworkReply> m_reportReply;
};

// A reply's JSON, or an error for a failed one (status, connection, body that is not JSON, body
// over its limit). The reply is one the client sent, read by its fnd::AnswerReader.
bool readReply(QNetworkReply* reply, QJsonValue* json, fnd::Error* error);
// The same for an answer that came (a status other than 0), from its status, whether the transfer
// ended without error, and its body.
bool readAnswer(int status, bool transferred, const QByteArray& body, QJsonValue* json, fnd::Error* error);

// A login the token address answered: none when the answer names no access token; an expiry
// only when it gives a positive lifetime ("expires_in", seconds from now).
struct TokenAnswer {
    QString accessToken;
    QString refreshToken;
    QDateTime expiry;
};
std::optional<TokenAnswer> tokenAnswer(const QJsonValue& json);

} // namespace mixi
