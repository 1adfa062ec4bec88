#pragma once
// The Tencent open-platform client for QZone: the login dialog, the user's open id, the user info
// and the picture upload.
//
// Wire format (README.md beside this file): the dialog is an OAuth 2 implicit-grant page; after it
// the client asks "oauth2.0/me" for the open id that goes with the token (the login reports didLogin
// once it has arrived). The calls are POSTs with access_token, oauth_consumer_key (the application
// id), openid and format=json in the body; the upload is a multipart body whose "picture" part is
// the picture's JPEG encoding at quality 0.5 (picture.jpg, image/jpeg).
//
// Each call answers through its own callback with an APIResponse: retCode 0 when the service says
// "ret" 0, the service's "ret" otherwise, or kTransportFailure when no readable answer came.
#include "SnsClient.h"

namespace sns {

class QZoneClient;

struct APIResponse {
    static constexpr int kTransportFailure = -1;
    int retCode = kTransportFailure;
    QString errorMsg;
    QVariantMap jsonResponse;
};

// The answers of the calls; the login's callbacks go to the client's session delegate.
class QZoneDelegate {
public:
    virtual ~QZoneDelegate() = default;
    virtual void getUserInfoResponse(QZoneClient*, const APIResponse&) {}
    virtual void uploadPicResponse(QZoneClient*, const APIResponse&) {}
};

class QZoneClient : public Client {
    Q_OBJECT
public:
    struct Settings {
        QString appId;
        QUrl authorizeUrl; // e.g. https://graph.qq.com/oauth2.0/authorize
        QUrl apiBase;      // e.g. https://graph.qq.com/
        QUrl redirectUrl;
    };

    QZoneClient(Settings settings, SessionDelegate* session, QZoneDelegate* delegate, QObject* parent = nullptr);

    QString appId() const { return m_settings.appId; }
    QString openId() const { return m_openId; }
    void setOpenId(const QString& id) { m_openId = id; }
    // The redirect address registered for the application: a host name stands for https://<host>/.
    void setRedirectURI(const QString& address);
    static QUrl redirectUrlFor(const QString& address);

    // The in-app login; `inSafari` must be false (no outside browser is ever used: answers false).
    bool authorize(const QStringList& permissions, bool inSafari = false);
    // Calls; false when not logged in (no callback follows then).
    bool getUserInfo();
    // The table: "picture" (an image), "title", "photodesc"; any other text entries go along.
    bool uploadPic(const Params& params);
    void logout(SessionDelegate* delegate) override;

    QString errorDomain() const override { return QStringLiteral("QZoneErrDomain"); }
    // The service's JSONP ("callback( {...} );") is read as the JSON inside.
    bool parseAnswer(const QByteArray& body, int status, QVariant* result, fnd::Error* error) const override;

protected:
    QUrl authorizeUrl(const QStringList& permissions, const QString& state) const override;
    void tokenReceived(const QString& token, const QDateTime& expiry, const QUrlQuery& answer) override;
    void noNetwork() override;

private:
    using Respond = void (QZoneDelegate::*)(QZoneClient*, const APIResponse&);
    Completion responder(Respond respond);
    Fields commonFields() const;
    bool canCall() const { return !accessToken().isEmpty() && !m_openId.isEmpty(); }

    Settings m_settings;
    ui::DelegateRef<SessionDelegate> m_session;
    ui::DelegateRef<QZoneDelegate> m_delegate;
    QString m_openId;
};

} // namespace sns
