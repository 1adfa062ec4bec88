/*
 * Builds Facebook's login address and its Graph and REST calls, and reads the errors in their
 * answers. Graph calls carry the access token in an Authorization header, REST calls carry it as a
 * form field. Both kinds resolve their address against a base from the settings, create a Request
 * and hand it to the sending methods of Client. Answers are checked for Facebook's own error forms
 * before Client parses them.
 */
#include "FacebookClient.h"


namespace sns {

// The base class is initialised before m_settings, so the settings are read here before they are
// moved away. The relative "oauth" replaces whatever follows the last slash of the base path:
// "/dialog/" gives "/dialog/oauth", but "/dialog" gives "/oauth".
FacebookClient::FacebookClient(Settings settings, QObject* parent)
    : Client({settings.dialogBase.resolved(QUrl(QStringLiteral("oauth"))), settings.redirectUrl}, parent),
      m_settings(std::move(settings))
{
}

QUrl FacebookClient::authorizeUrl(const QStringList& permissions, const QString& state) const
{
    return implicitGrantUrl(m_settings.appId, QStringLiteral("touch"), permissions.join(QLatin1Char(',')), state,
                            {{QStringLiteral("type"), QStringLiteral("user_agent")}});
}

Request* FacebookClient::requestWithGraphPath(const QString& path, RequestDelegate* delegate)
{
    // The path is resolved as a relative reference, so a leading slash would discard the path of
    // graphBase.
    const QUrl url = m_settings.graphBase.resolved(QUrl(path));
    Request* r = newRequest(path, "GET", {}, delegate);
    send(r, url, {{}, std::nullopt, {{"Authorization", "OAuth " + accessToken().toUtf8()}}, true});
    return r;
}

Request* FacebookClient::requestWithMethodName(const QString& method, const Params& params,
                                               const QByteArray& httpMethod, RequestDelegate* delegate)
{
    const QUrl url = m_settings.restBase.resolved(QUrl(method));
    Fields fields;
    const Param* file = nullptr;
    // Text parameters become form fields; a file parameter is set aside, and its presence selects
    // the multipart route below.
    for (const Param& p : params) {
        if (p.isFile())
            file = &p;
        else
            fields.append({p.name, p.text});
    }
    fields.append({QStringLiteral("format"), QStringLiteral("json")});
    if (!accessToken().isEmpty())
        fields.append({QStringLiteral("access_token"), accessToken()});
    if (file) {
        Request* r = newRequest(method, httpMethod, params, delegate);
        sendMultipart(r, url, fields, {file->name, file->name, "image/png", fnd::ImageEncoding::jpeg(0.5)}, file);
        return r;
    }
    // The REST server takes every method as POST; a GET would put the token in the address.
    Request* r = newRequest(method, httpMethod, params, delegate);
    send(r, url, {fields, std::nullopt, {}, false});
    return r;
}

void FacebookClient::logout(SessionDelegate* delegate)
{
    // Without a token there is no session to expire on the server, and only the base class's
    // logout runs. The form is filled before that call, so it holds the current token. The empty
    // callback discards both result and error.
    if (!accessToken().isEmpty()) {
        const Fields form = {{QStringLiteral("format"), QStringLiteral("json")},
                             {QStringLiteral("access_token"), accessToken()}};
        const QString method = QStringLiteral("auth.expireSession");
        send(newRequest(method, "POST", {}, nullptr, [](const QVariant*, const fnd::Error*) {}),
             m_settings.restBase.resolved(QUrl(method)), {form, std::nullopt, {}, false});
    }
    Client::logout(delegate);
}

// Looks for an "error" entry first, then for a REST error, and leaves the rest to Client. The
// status plays no part in the first two checks, so an error body counts as a failure even with
// status 200.
bool FacebookClient::parseAnswer(const QByteArray& body, int status, QVariant* result, fnd::Error* error) const
{
    const std::optional<QVariant> json = parseJson(body);
    if (json && json->typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = json->toMap();
        if (m.contains(QStringLiteral("error"))) {
            // An "error" that is not an object gives an empty map, and so the defaults: code 10000
            // and the general message. With {"message": "x"} alone, the code is 10000 and the
            // message "x".
            const QVariantMap e = m.value(QStringLiteral("error")).toMap();
            const QString message = e.value(QStringLiteral("message")).toString();
            *error = this->error(e.value(QStringLiteral("code"), 10000).toInt(),
                                 message.isEmpty() ? QStringLiteral("The request failed") : message);
            return false;
        }
    }
    if (restError(json, error))
        return false;
    return Client::parseAnswer(body, status, result, error);
}

} // namespace sns
