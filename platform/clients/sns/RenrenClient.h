#pragma once
// The Renren client: the login dialog, the session key and signed REST requests.
//
// Wire format (README.md beside this file): the dialog is an OAuth 2 implicit-grant page; after it
// the client exchanges the access token for a session key and secret (a POST, answered later: the
// login reports didLogin once the key has arrived, and nothing waits on the main thread). REST calls
// are POSTs to the REST server with the call's parameters, "v", "format", "api_key", "session_key"
// and "call_id", signed with "sig" = MD5 of the sorted "key=value" pairs followed by the session
// secret. A client given a stored token fetches the session key before its first call.
//
// Pictures: a picture under "upload" is sent as the file part with the picture's PNG encoding, the
// file name no.jpg and the content type image/jpeg, as the service's published client does.
#include "SnsClient.h"

namespace sns {

class RenrenClient : public Client {
    Q_OBJECT
public:
    struct Settings {
        QString apiKey;
        QString appId;
        QUrl authorizeUrl;   // e.g. https://graph.renren.com/oauth/authorize
        QUrl sessionKeyUrl;  // e.g. https://graph.renren.com/renren_api/session_key
        QUrl restServer;     // e.g. https://api.renren.com/restserver.do
        QUrl redirectUrl;
    };

    explicit RenrenClient(Settings settings, QObject* parent = nullptr);

    QString apiKey() const { return m_settings.apiKey; }
    QString appId() const { return m_settings.appId; }
    QString sessionKey() const { return m_sessionKey; }

    // A REST call; the parameter "method" names it. The result is the JSON answer.
    Request* requestWithParams(const Params& params, RequestDelegate* delegate);

    void logout(SessionDelegate* delegate) override;

    QString errorDomain() const override { return QStringLiteral("RenrenErrDomain"); }
    // {"error_code", "error_msg"} answers are failures.
    bool parseAnswer(const QByteArray& body, int status, QVariant* result, fnd::Error* error) const override;

    // The signature of a call's parameters: MD5 (lower-case hex) of the "key=value" pairs sorted by
    // key and joined without separator, followed by the secret.
    static QString signature(const Fields& fields, const QString& secret);

protected:
    QUrl authorizeUrl(const QStringList& permissions, const QString& state) const override;
    void tokenReceived(const QString& token, const QDateTime& expiry, const QUrlQuery& answer) override;

private:
    // Fetches the session key for the token; `done` gets whether it came.
    void fetchSessionKey(const QString& token, std::function<void(const fnd::Error* error)> done);
    void sendSigned(Request* request);

    Settings m_settings;
    QString m_sessionKey;
    QString m_sessionSecret;
    QString m_keyToken; // the token the session key belongs to
    QList<QPointer<Request>> m_waiting; // calls made before the session key came
    bool m_fetching = false;
    qint64 m_callId = 0;
};

} // namespace sns
