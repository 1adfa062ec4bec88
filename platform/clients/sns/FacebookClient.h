#pragma once
// The Facebook client: the login dialog, graph requests and REST method requests.
//
// Wire format (README.md beside this file): the dialog is an OAuth 2 implicit-grant page; graph
// requests are GETs with the token in an "Authorization: OAuth" header; REST method requests are
// POSTs to "<rest base><method>" with the token and "format=json" in the body, a multipart body when
// a parameter is a picture or file data. A REST request asked for as GET is sent as POST as well (the
// REST server takes both), so the token never travels in an address.
//
// Pictures: a picture parameter is encoded as JPEG at quality 0.5 and sent as a file part declared
// image/png, as the service's published client does; raw data goes as it is, declared the same way.
#include "SnsClient.h"

namespace sns {

class FacebookClient : public Client {
    Q_OBJECT
public:
    struct Settings {
        QString appId;
        QUrl dialogBase;   // the dialog pages, e.g. https://m.facebook.com/dialog/
        QUrl graphBase;    // e.g. https://graph.facebook.com/
        QUrl restBase;     // e.g. https://api.facebook.com/method/
        QUrl redirectUrl;  // the address that ends the dialog
    };

    explicit FacebookClient(Settings settings, QObject* parent = nullptr);

    QString appId() const { return m_settings.appId; }
    const Settings& settings() const { return m_settings; }

    // GET <graph base><path>; the result is the JSON answer.
    Request* requestWithGraphPath(const QString& path, RequestDelegate* delegate);
    // A REST method; see above for how it is sent.
    Request* requestWithMethodName(const QString& method, const Params& params, const QByteArray& httpMethod,
                                   RequestDelegate* delegate);

    // Ends the login on the service (auth.expireSession, not waited for), then as Client::logout.
    void logout(SessionDelegate* delegate) override;

    QString errorDomain() const override { return QStringLiteral("facebookErrDomain"); }
    // Graph errors ({"error": {...}}) and REST errors ({"error_code", "error_msg"}) are failures.
    bool parseAnswer(const QByteArray& body, int status, QVariant* result, fnd::Error* error) const override;

protected:
    QUrl authorizeUrl(const QStringList& permissions, const QString& state) const override;

private:
    Settings m_settings;
};

} // namespace sns
