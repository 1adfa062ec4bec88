#pragma once
// The core the Facebook, Renren and QZone clients stand on: a session (access token and its
// expiry), the login dialog inside the app, and requests whose JSON answers come back parsed.
//
// Contract:
// - Main thread only. Every callback (session and request) is delivered on the main thread from the
//   event loop, never from within the call that started the work, except didLogout, which follows
//   before logout() returns.
// - A login ends in exactly one of didLogin, didNotLogin(cancelled) or, where the service has it,
//   didNotNetWork. The token is taken only from a navigation whose own address is the configured
//   redirect address (scheme, host, port and path equal) and whose state is the one this login sent;
//   the redirect is never loaded. A page whose query merely mentions the redirect address is loaded
//   like any other page.
// - A request ends in exactly one of requestDidLoad or requestDidFailWithError; it belongs to its
//   client and is deleted after its last callback (hold it in a QPointer). Requests are told apart by
//   identity. Destroying the client cancels its requests without callbacks.
// - Delegates are not retained; a QObject delegate that is gone is not called.
// - A picture parameter is encoded off the main thread; its request goes out when the encoding is
//   ready (a request cancelled meanwhile sends nothing).
// - No access token travels in an address: tokens go in request bodies or headers. Nothing here logs
//   a token or an address that carries one. TLS is verified as Qt does by default.
// - Logout clears the token and the expiry and deletes the cookies of the login dialog's host.
#include "foundation/Error.h"
#include "foundation/Image.h"
#include "foundation/ImageEncoder.h"
#include "foundation/Multipart.h"
#include "ui/DelegateRef.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>
#include <functional>
#include <optional>


namespace sns {

class Client;
class Request;
class LoginDialog;

// One request parameter: a text, a picture or raw file data.
struct Param {
    QString name;
    QString text;
    std::optional<fnd::Image> picture;
    std::optional<QByteArray> data;

    static Param value(const QString& name, const QString& text) { return {name, text, {}, {}}; }
    static Param image(const QString& name, const fnd::Image& picture) { return {name, {}, picture, {}}; }
    static Param file(const QString& name, const QByteArray& data) { return {name, {}, {}, data}; }
    bool isFile() const { return picture.has_value() || data.has_value(); }
};
using Params = QList<Param>;
// Text fields of a form or a multipart body, in order.
using Fields = QList<QPair<QString, QString>>;
// The value of the first text parameter of that name; null when absent.
QString paramValue(const Params& params, const QString& name);

class SessionDelegate {
public:
    virtual ~SessionDelegate() = default;
    virtual void didLogin(Client*) {}
    virtual void didNotLogin(Client*, bool cancelled) { Q_UNUSED(cancelled); }
    // Only clients whose service reports it apart (QZone); the others report didNotLogin(false).
    virtual void didNotNetWork(Client*) {}
    virtual void didLogout(Client*) {}
};

class RequestDelegate {
public:
    virtual ~RequestDelegate() = default;
    virtual void requestLoading(Request*) {}
    virtual void requestDidReceiveResponse(Request*, int httpStatus) { Q_UNUSED(httpStatus); }
    virtual void requestDidLoadRawResponse(Request*, const QByteArray& body) { Q_UNUSED(body); }
    virtual void requestDidLoad(Request*, const QVariant& result) { Q_UNUSED(result); }
    virtual void requestDidFailWithError(Request*, const fnd::Error& error) { Q_UNUSED(error); }
};

class Request : public QObject {
    Q_OBJECT
public:
    // What the request calls: a graph path or a REST method name, and the HTTP method asked for.
    QString name() const { return m_name; }
    QByteArray httpMethod() const { return m_httpMethod; }
    const Params& params() const { return m_params; }
    bool isLoading() const { return m_reply != nullptr; }
    // Stops the request; no callback follows.
    void cancel();

private:
    friend class Client;
    Request(Client* client, QString name, QByteArray httpMethod, Params params, RequestDelegate* delegate);
    void finished();
    void start(QNetworkReply* reply);
    void deliverFailure(const fnd::Error& error);
    void deliverResult(const QVariant& result);
    void done();

    Client* m_client;
    QString m_name;
    QByteArray m_httpMethod;
    Params m_params;
    ui::DelegateRef<RequestDelegate> m_delegate;
    std::function<void(const QVariant* result, const fnd::Error* error)> m_internal;
    QPointer<QNetworkReply> m_reply;
    bool m_ended = false;
};

class Client : public QObject {
    Q_OBJECT
public:
    // Where a client's login goes: the service's dialog and the redirect address registered for the
    // application, which ends the dialog.
    struct DialogSettings {
        QUrl dialogUrl;
        QUrl redirectUrl;
    };

    ~Client() override;

    QString accessToken() const { return m_accessToken; }
    void setAccessToken(const QString& token) { m_accessToken = token; }
    QDateTime expirationDate() const { return m_expirationDate; }
    void setExpirationDate(const QDateTime& date) { m_expirationDate = date; }
    // Both a token and an expiry date are held (the date is not compared with the clock).
    bool isSessionValid() const { return !m_accessToken.isEmpty() && m_expirationDate.isValid(); }

    // Shows the login dialog on the key window for these permissions. A login under way is dropped
    // without a callback.
    void authorize(const QStringList& permissions, SessionDelegate* delegate);
    // Clears the session and the dialog's cookies, then tells the delegate, before returning.
    virtual void logout(SessionDelegate* delegate);

    // The dialog while it is up (tests drive its page).
    LoginDialog* loginDialog() const;
    const DialogSettings& dialogSettings() const { return m_dialogSettings; }
    // The redirect address matches: same scheme, host, port and path (query and fragment aside).
    static bool isRedirect(const QUrl& url, const QUrl& redirect);

    // The domain of the errors this client makes.
    virtual QString errorDomain() const = 0;
    QNetworkAccessManager* network() { return &m_network; }

    // A request's answer (body, HTTP status) as a result or a service error. The default takes any
    // JSON value as the result and a status outside 200-299 as a failure.
    virtual bool parseAnswer(const QByteArray& body, int status, QVariant* result, fnd::Error* error) const;
    // A REST error answer ({"error_code", "error_msg"}) as an error of this client.
    bool restError(const std::optional<QVariant>& json, fnd::Error* error) const;

protected:
    Client(DialogSettings dialog, QObject* parent);

    // The dialog address for this login.
    virtual QUrl authorizeUrl(const QStringList& permissions, const QString& state) const = 0;
    // An OAuth 2 implicit-grant dialog address: the dialog page with client_id, redirect_uri,
    // response_type=token, display, scope and state, then `extra`.
    QUrl implicitGrantUrl(const QString& clientId, const QString& display, const QString& scope,
                          const QString& state, const Fields& extra = {}) const;
    // The redirect arrived with a token (and its lifetime, invalid when none was given). The default
    // takes it and reports didLogin; a client that must fetch more first overrides it and calls
    // loginSucceeded or loginFailed when done.
    virtual void tokenReceived(const QString& token, const QDateTime& expiry, const QUrlQuery& answer);
    void loginSucceeded(const QString& token, const QDateTime& expiry);
    void loginFailed(bool cancelled);
    virtual void noNetwork() { loginFailed(false); }
    SessionDelegate* sessionDelegate() const { return m_sessionDelegate.get(); }
    void setDialogSettings(DialogSettings settings) { m_dialogSettings = std::move(settings); }
    void clearSession();

    // What a request sends: a form (the body of a POST, or the query of a GET, which never carries a
    // token), or a multipart body (a POST), and extra headers. The
    // request's httpMethod() is what its caller asked for; `get` is what goes on the wire.
    struct Body {
        Fields form;
        std::optional<fnd::MultipartBody> multipart;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool get = false; // a GET with the form as its query; otherwise a POST
    };
    using Completion = std::function<void(const QVariant* result, const fnd::Error* error)>;
    // A request that reports to the delegate, or, with a completion, to the client's own step.
    Request* newRequest(const QString& name, const QByteArray& httpMethod, const Params& params,
                        RequestDelegate* delegate, Completion done = {});
    // Sends it; its answer goes through parseAnswer.
    void send(Request* request, const QUrl& url, Body body);
    // The file part of a multipart POST, and how a picture parameter is encoded into it.
    struct FilePart {
        QString field;
        QString fileName;
        QByteArray contentType;
        fnd::ImageEncoding encoding;
    };
    // Sends a multipart POST of the fields and the file part, whose content is the file
    // parameter's data or its picture (none: empty). A picture is encoded off the main thread and
    // the request goes out once it is ready, unless it was cancelled (or the client destroyed) first.
    void sendMultipart(Request* request, const QUrl& url, const Fields& fields, const FilePart& part, const Param* file);
    // Ends it with this failure from the event loop.
    void fail(Request* request, const fnd::Error& error);
    fnd::Error error(int code, const QString& description) const { return {errorDomain(), code, description}; }

private:
    friend class Request;
    void dialogEnded(int outcome, const QUrlQuery& answer);
    void closeDialog();

    QNetworkAccessManager m_network;
    DialogSettings m_dialogSettings;
    QString m_accessToken;
    QDateTime m_expirationDate;
    ui::DelegateRef<SessionDelegate> m_sessionDelegate;
    QPointer<LoginDialog> m_dialog;
    QString m_state;
};

// A multipart/form-data body: the fields, then one file part with its file name and content type.
fnd::MultipartBody multipartBody(const Fields& fields, const QString& fileField, const QString& fileName,
                                 const QByteArray& contentType, const QByteArray& data);
// A form-encoded body: every reserved character of a key or value is escaped.
QByteArray formBody(const Fields& form);
// Any JSON value (an object, an array or a bare value); nothing when the text is not JSON.
std::optional<QVariant> parseJson(const QByteArray& body);
// An expiry from a lifetime in seconds; a missing or zero lifetime means a login that does not expire.
QDateTime expiryFromLifetime(const QString& expiresIn);

} // namespace sns
