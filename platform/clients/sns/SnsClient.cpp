#include "SnsClient.h"

#include "LoginDialog.h"
#include "foundation/AnswerReader.h"
#include "foundation/Reachability.h"
#include "web/WebCookieStore.h"
#include "web/WebProfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>
#include <QUuid>

namespace sns {

namespace {
// Limits the time without any transferred bytes, not the length of the whole transfer, so a slow
// upload that keeps moving is not cut off.
constexpr int kTimeoutMs = 90000;
}

QString paramValue(const Params& params, const QString& name)
{
    // File parameters are passed over even when the name matches. A missing name and an empty text
    // look the same to the caller.
    for (const Param& p : params)
        if (p.name == name && !p.isFile())
            return p.text;
    return {};
}

QDateTime expiryFromLifetime(const QString& expiresIn)
{
    bool ok = false;
    // "3600" gives one hour from now. An empty, unreadable, zero or negative lifetime gives the
    // far date, so a missing expires_in does not make the token look expired.
    const qint64 seconds = expiresIn.toLongLong(&ok);
    if (!ok || seconds <= 0)
        return QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC); // does not expire
    return QDateTime::currentDateTimeUtc().addSecs(seconds);
}

fnd::MultipartBody multipartBody(const Fields& fields, const QString& fileField, const QString& fileName,
                                 const QByteArray& contentType, const QByteArray& data)
{
    fnd::MultipartBody body(fnd::MultipartBody::uuidBoundary());
    for (const auto& [name, value] : fields)
        body.addField(name, value);
    body.addFile(fileField, fileName, {"Content-Type: " + contentType}, data);
    return body;
}

// --- Request ---

Request::Request(Client* client, QString name, QByteArray httpMethod, Params params, RequestDelegate* delegate)
    : QObject(client), m_client(client), m_name(std::move(name)), m_httpMethod(std::move(httpMethod)),
      m_params(std::move(params)), m_delegate(delegate)
{
}

void Request::cancel()
{
    // Set first, so that a queued requestLoading or fail() finds the request ended and stays
    // quiet.
    m_ended = true;
    if (m_reply) {
        QNetworkReply* r = m_reply;
        m_reply = nullptr;
        // abort() emits finished at once. Without the disconnect and the cleared m_reply, a
        // cancelled request would go on to report a failure to its delegate.
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
    deleteLater();
}

void Request::start(QNetworkReply* reply)
{
    m_reply = reply;
    fnd::AnswerReader::watch(reply, fnd::answer_limit::kServiceAnswer);
    connect(reply, &QNetworkReply::finished, this, &Request::finished);
    QTimer::singleShot(0, this, [this] {
        if (RequestDelegate* d = m_delegate.get(); d && !m_ended)
            d->requestLoading(this);
    });
}

void Request::finished()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply || m_ended)
        return;
    reply->deleteLater();
    QPointer<Request> self(this);
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    fnd::AnswerReader* reader = fnd::AnswerReader::of(reply);
    const QByteArray body = reader->takeBody();
    if (reader->tooLarge()) {
        deliverFailure(fnd::Error(m_client->errorDomain(), int(QNetworkReply::OperationCanceledError), reader->errorText()));
        return;
    }
    if (!statusAttr.isValid()) {
        deliverFailure(fnd::Error(m_client->errorDomain(), int(reply->error()), reply->errorString()));
        return;
    }
    const int status = statusAttr.toInt();
    if (RequestDelegate* d = m_delegate.get())
        d->requestDidReceiveResponse(this, status);
    if (!self)
        return;
    if (RequestDelegate* d = m_delegate.get())
        d->requestDidLoadRawResponse(this, body);
    if (!self)
        return;
    QVariant result;
    fnd::Error error;
    if (m_client->parseAnswer(body, status, &result, &error))
        deliverResult(result);
    else
        deliverFailure(error);
}

void Request::deliverResult(const QVariant& result)
{
    // Marked before the callback. A request with an internal completion reports its result there,
    // and its delegate does not get requestDidLoad.
    m_ended = true;
    if (m_internal)
        m_internal(&result, nullptr);
    else if (RequestDelegate* d = m_delegate.get())
        d->requestDidLoad(this, result);
    done();
}

void Request::deliverFailure(const fnd::Error& error)
{
    m_ended = true;
    if (m_internal)
        m_internal(nullptr, &error);
    else if (RequestDelegate* d = m_delegate.get())
        d->requestDidFailWithError(this, error);
    done();
}

void Request::done()
{
    // Deferred because the callback just made, or the reply's signal, may still be on the stack.
    // Receivers must not keep the pointer beyond their callback.
    deleteLater();
}

// --- Client ---

Client::Client(DialogSettings dialog, QObject* parent) : QObject(parent), m_dialogSettings(std::move(dialog))
{
    m_network.setTransferTimeout(kTimeoutMs);
}

Client::~Client()
{
    // Child objects are destroyed only after the client's own members, so the requests are ended
    // here while m_network still exists. cancel() calls no delegate.
    for (Request* r : findChildren<Request*>(Qt::FindDirectChildrenOnly))
        r->cancel();
    if (m_dialog) {
        // Deleting the dialog also drops its pending end timer, whose callback would otherwise use
        // this client after its destruction.
        m_dialog->disconnect(this);
        delete m_dialog;
    }
}

LoginDialog* Client::loginDialog() const
{
    return m_dialog;
}

bool Client::isRedirect(const QUrl& url, const QUrl& redirect)
{
    if (!url.isValid() || !redirect.isValid())
        return false;
    auto path = [](const QUrl& u) { return u.path().isEmpty() ? QStringLiteral("/") : u.path(); };
    return url.scheme().compare(redirect.scheme(), Qt::CaseInsensitive) == 0
        && url.host().compare(redirect.host(), Qt::CaseInsensitive) == 0
        && url.port(-1) == redirect.port(-1) && path(url) == path(redirect)
        && url.userInfo().isEmpty();
}

QUrl Client::implicitGrantUrl(const QString& clientId, const QString& display, const QString& scope,
                              const QString& state, const Fields& extra) const
{
    QUrl url = m_dialogSettings.dialogUrl;
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("client_id"), clientId);
    q.addQueryItem(QStringLiteral("redirect_uri"), m_dialogSettings.redirectUrl.toString(QUrl::FullyEncoded));
    q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("token"));
    q.addQueryItem(QStringLiteral("display"), display);
    q.addQueryItem(QStringLiteral("scope"), scope);
    q.addQueryItem(QStringLiteral("state"), state);
    for (const auto& [k, v] : extra)
        q.addQueryItem(k, v);
    // Replaces the whole query, so parameters already present in the dialog address are lost; a
    // service that needs more passes them in extra.
    url.setQuery(q);
    return url;
}

void Client::authorize(const QStringList& permissions, SessionDelegate* delegate)
{
    m_sessionDelegate = delegate;
    // An earlier login still open ends here without a callback. Clearing m_state also makes a late
    // report from its dialog fail the comparison below.
    closeDialog();
    if (fnd::Reachability::internetStatus() == fnd::Reachability::Status::NotReachable) {
        // Deferred so that authorize has returned before the delegate is told.
        QTimer::singleShot(0, this, [this] { noNetwork(); });
        return;
    }
    // The cookie store mirrors the engine's changes from its creation on: it must be there before
    // the dialog's page sets its cookies, so that logout finds them.
    ui::WebCookieStore::shared();
    // One value does two jobs: the service must return it with the token, and the dialog's
    // callback compares its captured copy to tell whether this login is still the current one.
    m_state = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString state = m_state;
    m_dialog = new LoginDialog(m_dialogSettings.redirectUrl, [this, state](LoginDialog::Outcome outcome, const QUrlQuery& answer) {
        if (state == m_state)
            dialogEnded(int(outcome), answer);
    });
    m_dialog->show(authorizeUrl(permissions, m_state));
}

void Client::closeDialog()
{
    m_state.clear();
    if (m_dialog) {
        LoginDialog* d = m_dialog;
        m_dialog = nullptr;
        // Keeps the web view from asking a dialog on its way out about further navigations.
        d->webView()->setDelegate(nullptr);
        d->removeFromSuperview();
        if (!d->parent())
            d->deleteLater();
    }
}

void Client::dialogEnded(int outcome, const QUrlQuery& answer)
{
    // The login's state is taken and reset before any delegate runs, so a delegate may call
    // authorize again from didNotLogin. The dialog removes itself after its end, which is why only
    // the pointer is dropped.
    const QString state = m_state;
    m_state.clear();
    m_dialog = nullptr;
    if (outcome == LoginDialog::Cancelled) {
        loginFailed(true);
        return;
    }
    if (outcome == LoginDialog::Failed) {
        loginFailed(false);
        return;
    }
    const auto value = [&](const char* k) { return answer.queryItemValue(QLatin1String(k), QUrl::FullyDecoded); };
    if (answer.hasQueryItem(QStringLiteral("error")) || answer.hasQueryItem(QStringLiteral("error_reason"))) {
        // A refusal on the service's page counts as a cancel by the user: error=access_denied
        // reports cancelled as true, while error=server_error reports false.
        const bool denied = value("error") == QLatin1String("access_denied") || value("error_reason") == QLatin1String("user_denied");
        loginFailed(denied);
        return;
    }
    // A redirect that another login started (or none) carries no token for this one.
    if (value("state") != state || value("access_token").isEmpty()) {
        loginFailed(false);
        return;
    }
    tokenReceived(value("access_token"), expiryFromLifetime(value("expires_in")), answer);
}

void Client::tokenReceived(const QString& token, const QDateTime& expiry, const QUrlQuery&)
{
    loginSucceeded(token, expiry);
}

void Client::loginSucceeded(const QString& token, const QDateTime& expiry)
{
    // Stored before didLogin, so the delegate can start calls from inside it.
    m_accessToken = token;
    m_expirationDate = expiry;
    if (SessionDelegate* d = m_sessionDelegate.get())
        d->didLogin(this);
}

void Client::loginFailed(bool cancelled)
{
    if (SessionDelegate* d = m_sessionDelegate.get())
        d->didNotLogin(this, cancelled);
}

void Client::clearSession()
{
    m_accessToken.clear();
    m_expirationDate = QDateTime();
    ui::WebCookieStore::shared()->deleteCookiesForUrl(m_dialogSettings.dialogUrl);
    ui::WebProfile::forgetCachedPages(m_dialogSettings.dialogUrl);
}

void Client::logout(SessionDelegate* delegate)
{
    // Closed first, so that a login still in progress cannot set a token after the session was
    // cleared.
    closeDialog();
    clearSession();
    ui::DelegateRef<SessionDelegate> d(delegate);
    if (SessionDelegate* live = d.get())
        live->didLogout(this);
}

std::optional<QVariant> parseJson(const QByteArray& body)
{
    // An object or an array is read as it is; a bare value ("123_456", true), which the JSON
    // reader does not take at the top, as the only element of an array.
    const QByteArrayView text = QByteArrayView(body).trimmed();
    QJsonParseError pe{};
    if (text.startsWith('{') || text.startsWith('[')) {
        const QJsonDocument doc = QJsonDocument::fromJson(body, &pe);
        if (pe.error != QJsonParseError::NoError)
            return std::nullopt;
        return doc.isObject() ? QVariant(doc.object().toVariantMap()) : QVariant(doc.array().toVariantList());
    }
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &pe);
    if (pe.error != QJsonParseError::NoError || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().first().toVariant();
}

bool Client::restError(const std::optional<QVariant>& json, fnd::Error* error) const
{
    // False means only that no REST error was recognised, which includes unreadable JSON; error is
    // then left untouched.
    if (!json || json->typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap m = json->toMap();
    if (!m.contains(QStringLiteral("error_code")))
        return false;
    *error = this->error(m.value(QStringLiteral("error_code")).toInt(), m.value(QStringLiteral("error_msg")).toString());
    return true;
}

bool Client::parseAnswer(const QByteArray& body, int status, QVariant* result, fnd::Error* error) const
{
    // The body is ignored for a status outside 200 to 299, so a subclass that wants the service's
    // own error must read it before calling this. A 2xx answer with an empty body also fails, as
    // unreadable.
    if (status < 200 || status >= 300) {
        *error = this->error(status, QStringLiteral("The server answered with status %1").arg(status));
        return false;
    }
    const std::optional<QVariant> json = parseJson(body);
    if (!json) {
        *error = this->error(status, QStringLiteral("The server's answer could not be read"));
        return false;
    }
    *result = *json;
    return true;
}

Request* Client::newRequest(const QString& name, const QByteArray& httpMethod, const Params& params,
                            RequestDelegate* delegate, Completion done)
{
    // Parented to the client, which therefore must outlive the request. Nothing is sent yet: the
    // caller goes on to send, sendMultipart or fail.
    auto* request = new Request(this, name, httpMethod, params, delegate);
    request->m_internal = std::move(done);
    return request;
}

void Client::send(Request* request, const QUrl& url, Body body)
{
    QNetworkRequest nr(url);
    // Redirects are followed, but not from https to http.
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // HTTP/1.1: with HTTP/2 allowed over TLS, a request cancelled while the connection is still
    // choosing its protocol leaves every other request to that host waiting (seen with Qt 6.4).
    nr.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto& [k, v] : body.headers)
        nr.setRawHeader(k, v);
    QNetworkReply* reply = nullptr;
    // A multipart body takes precedence over both the get flag and the form.
    if (body.multipart) {
        nr.setHeader(QNetworkRequest::ContentTypeHeader, body.multipart->contentType());
        reply = m_network.post(nr, body.multipart->body());
    } else if (body.get) {
        QUrl u = url;
        // With no form the address keeps its own query; otherwise the form replaces it. The text
        // is already percent-escaped, and strict mode keeps Qt from reinterpreting it.
        if (!body.form.isEmpty())
            u.setQuery(QString::fromLatin1(formBody(body.form)), QUrl::StrictMode);
        nr.setUrl(u);
        reply = m_network.get(nr);
    } else {
        nr.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply = m_network.post(nr, formBody(body.form));
    }
    request->start(reply);
}

void Client::sendMultipart(Request* request, const QUrl& url, const Fields& fields, const FilePart& part,
                           const Param* file)
{
    // Captures copies, because encoding a picture may finish after this method has returned and
    // its reference arguments are gone.
    const auto post = [this, request, url, fields, part](const QByteArray& data) {
        send(request, url, {{}, multipartBody(fields, part.field, part.fileName, part.contentType, data), {}, false});
    };
    // Raw data needs no encoding and is posted right away. Without a file the part is still sent,
    // with no content.
    if (!file || !file->picture) {
        post(file && file->data ? *file->data : QByteArray());
        return;
    }
    // The request is the receiver: a client's requests go with it.
    fnd::encodeImage(*file->picture, part.encoding, request, [request, post](const QByteArray& data) {
        // The request may have been cancelled while the picture was being encoded; nothing is
        // posted then.
        if (!request->m_ended)
            post(data);
    });
}

void Client::fail(Request* request, const fnd::Error& error)
{
    // Lets a method return its request before the failure arrives. The timer goes with the
    // request, and one cancelled in the meantime reports nothing.
    QTimer::singleShot(0, request, [request, error] {
        if (!request->m_ended)
            request->deliverFailure(error);
    });
}

QByteArray formBody(const Fields& form)
{
    // Every reserved character of a value is escaped ("+" would otherwise read as a space).
    QByteArray out;
    // Fields a="1+1" and b="x y" give "a=1%2B1&b=x%20y". The order of the fields is kept, and an
    // empty form gives an empty body.
    for (const auto& [k, v] : form) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
    }
    return out;
}

} // namespace sns
