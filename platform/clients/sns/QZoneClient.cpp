/*
 * Logs in to QZone in two steps and sends its calls with the token and open id that the login
 * produced. The base class runs the dialog and hands the token to tokenReceived, which asks for
 * the open id and only then reports success. getUserInfo and uploadPic need both values, build on
 * commonFields and answer through responder, which turns a result or an error into one APIResponse
 * for the delegate. Login callbacks go to the session delegate given at construction, call answers
 * to the other one.
 */
#include "QZoneClient.h"


namespace sns {

QZoneClient::QZoneClient(Settings settings, SessionDelegate* session, QZoneDelegate* delegate, QObject* parent)
    : Client({settings.authorizeUrl, settings.redirectUrl}, parent), m_settings(std::move(settings)), m_session(session),
      m_delegate(delegate)
{
}

QUrl QZoneClient::redirectUrlFor(const QString& address)
{
    const QUrl url(address);
    if (!url.scheme().isEmpty() && !url.host().isEmpty())
        return url;
    return QUrl(QStringLiteral("https://") + address + QLatin1Char('/'));
}

void QZoneClient::setRedirectURI(const QString& address)
{
    // The base class keeps its own copy, used for redirect_uri and for the dialog's match, so both
    // must change together. A dialog already open keeps the address it was created with.
    m_settings.redirectUrl = redirectUrlFor(address);
    setDialogSettings({m_settings.authorizeUrl, m_settings.redirectUrl});
}

QUrl QZoneClient::authorizeUrl(const QStringList& permissions, const QString& state) const
{
    return implicitGrantUrl(m_settings.appId, QStringLiteral("mobile"), permissions.join(QLatin1Char(',')), state);
}

bool QZoneClient::authorize(const QStringList& permissions, bool inSafari)
{
    // Refused before anything starts, so no callback follows. A true answer says only that the
    // login began: being offline is still reported later, through noNetwork.
    if (inSafari)
        return false;
    Client::authorize(permissions, m_session.get());
    return true;
}

void QZoneClient::noNetwork()
{
    if (SessionDelegate* d = sessionDelegate())
        d->didNotNetWork(this);
}

void QZoneClient::tokenReceived(const QString& token, const QDateTime& expiry, const QUrlQuery&)
{
    // The token travels in the captures because accessToken() is not set until loginSucceeded.
    const Fields form = {{QStringLiteral("access_token"), token}};
    Request* r = newRequest(QStringLiteral("oauth2.0/me"), "POST", {}, nullptr,
                            [this, token, expiry](const QVariant* result, const fnd::Error* error) {
        // On failure result is null and the map stays empty, so the checks below need no separate
        // path.
        const QVariantMap m = result ? result->toMap() : QVariantMap();
        const QString openId = m.value(QStringLiteral("openid")).toString();
        // The token must have been given to this application.
        if (error || openId.isEmpty() || m.value(QStringLiteral("client_id")).toString() != m_settings.appId) {
            loginFailed(false);
            return;
        }
        // Set before loginSucceeded, so that canCall() already holds when the delegate makes a
        // call from didLogin.
        m_openId = openId;
        loginSucceeded(token, expiry);
    });
    send(r, m_settings.apiBase.resolved(QUrl(QStringLiteral("oauth2.0/me"))), {form, std::nullopt, {}, false});
}

Fields QZoneClient::commonFields() const
{
    return {{QStringLiteral("access_token"), accessToken()},
            {QStringLiteral("oauth_consumer_key"), m_settings.appId},
            {QStringLiteral("openid"), m_openId},
            {QStringLiteral("format"), QStringLiteral("json")}};
}

Client::Completion QZoneClient::responder(Respond respond)
{
    return [this, respond](const QVariant* result, const fnd::Error* error) {
        APIResponse response;
        if (error) {
            response.errorMsg = error->localizedDescription;
        } else {
            response.jsonResponse = result->toMap();
            // {"ret": 0} gives retCode 0. A missing or non-numeric "ret" leaves ok false and gives
            // kTransportFailure, though jsonResponse still holds what came.
            bool ok = false;
            const int ret = response.jsonResponse.value(QStringLiteral("ret")).toInt(&ok);
            response.retCode = ok ? ret : APIResponse::kTransportFailure;
            response.errorMsg = response.jsonResponse.value(QStringLiteral("msg")).toString();
            if (!ok && response.errorMsg.isEmpty())
                response.errorMsg = QStringLiteral("The server's answer could not be read");
        }
        // Looked up when the answer arrives, so a delegate that is gone by then is skipped.
        if (QZoneDelegate* d = m_delegate.get())
            (d->*respond)(this, response);
    };
}

bool QZoneClient::getUserInfo()
{
    if (!canCall())
        return false;
    const QString name = QStringLiteral("user/get_user_info");
    send(newRequest(name, "POST", {}, nullptr, responder(&QZoneDelegate::getUserInfoResponse)),
         m_settings.apiBase.resolved(QUrl(name)), {commonFields(), std::nullopt, {}, false});
    return true;
}

bool QZoneClient::uploadPic(const Params& params)
{
    if (!canCall())
        return false;
    Fields fields = commonFields();
    // Of several file parameters the last is sent, under the fixed field name below whatever its
    // own name was. With none, the part goes out empty.
    const Param* picture = nullptr;
    for (const Param& p : params) {
        if (p.isFile())
            picture = &p;
        else
            fields.append({p.name, p.text});
    }
    const QString name = QStringLiteral("photo/upload_pic");
    Request* r = newRequest(name, "POST", params, nullptr, responder(&QZoneDelegate::uploadPicResponse));
    sendMultipart(r, m_settings.apiBase.resolved(QUrl(name)), fields,
                  {QStringLiteral("picture"), QStringLiteral("picture.jpg"), "image/jpeg", fnd::ImageEncoding::jpeg(0.5)},
                  picture);
    return true;
}

void QZoneClient::logout(SessionDelegate* delegate)
{
    // Cleared before the base class calls didLogout, so the delegate no longer sees the old open
    // id.
    m_openId.clear();
    Client::logout(delegate ? delegate : m_session.get());
}

bool QZoneClient::parseAnswer(const QByteArray& body, int status, QVariant* result, fnd::Error* error) const
{
    QByteArray json = body.trimmed();
    // The prefix is 9 characters long. 'callback( {"a":1} );' loses it, then the semicolon, then
    // the bracket, leaving the object with spaces around it, which the JSON parser accepts.
    if (json.startsWith("callback(")) {
        json = json.mid(9);
        if (json.endsWith(';'))
            json.chop(1);
        json = json.trimmed();
        if (json.endsWith(')'))
            json.chop(1);
    }
    return Client::parseAnswer(json, status, result, error);
}

} // namespace sns
