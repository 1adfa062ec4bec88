/*
 * Trades each access token for a session key and secret, and signs REST calls with them. A login
 * is reported only after fetchSessionKey has succeeded. requestWithParams signs at once when the
 * stored key belongs to the current token; otherwise it queues the request in m_waiting and lets
 * one fetch serve the whole queue. Key, secret and m_keyToken change together, and sendSigned
 * relies on the first two being set.
 */
#include "RenrenClient.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <algorithm>

namespace sns {

RenrenClient::RenrenClient(Settings settings, QObject* parent)
    : Client({settings.authorizeUrl, settings.redirectUrl}, parent), m_settings(std::move(settings))
{
}

QUrl RenrenClient::authorizeUrl(const QStringList& permissions, const QString& state) const
{
    return implicitGrantUrl(m_settings.apiKey, QStringLiteral("touch"), permissions.join(QLatin1Char(' ')), state);
}

void RenrenClient::fetchSessionKey(const QString& token, std::function<void(const fnd::Error*)> done)
{
    const Fields form = {{QStringLiteral("oauth_token"), token}};
    Request* r = newRequest(QStringLiteral("session_key"), "POST", {}, nullptr,
                            [this, token, done](const QVariant* result, const fnd::Error* error) {
        if (error) {
            done(error);
            return;
        }
        const QVariantMap t = result->toMap().value(QStringLiteral("renren_token")).toMap();
        const QString key = t.value(QStringLiteral("session_key")).toString();
        const QString secret = t.value(QStringLiteral("session_secret")).toString();
        if (key.isEmpty() || secret.isEmpty()) {
            // The error lives on this stack frame, so done must use or copy it before returning.
            const fnd::Error e = this->error(0, QStringLiteral("No session key came with the answer"));
            done(&e);
            return;
        }
        // All three are stored before done runs, because done may sign waiting calls straight
        // away.
        m_sessionKey = key;
        m_sessionSecret = secret;
        m_keyToken = token;
        done(nullptr);
    });
    send(r, m_settings.sessionKeyUrl, {form, std::nullopt, {}, false});
}

void RenrenClient::tokenReceived(const QString& token, const QDateTime& expiry, const QUrlQuery&)
{
    fetchSessionKey(token, [this, token, expiry](const fnd::Error* error) {
        if (error)
            loginFailed(false);
        else
            loginSucceeded(token, expiry);
    });
}

QString RenrenClient::signature(const Fields& fields, const QString& secret)
{
    // The caller's order is left alone, and equal keys keep their relative order. Fields b=2 and
    // a=1 with the secret "s" give the text "a=1b=2s", which is then hashed.
    Fields sorted = fields;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray text;
    for (const auto& [k, v] : sorted)
        text += k.toUtf8() + '=' + v.toUtf8();
    text += secret.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

Request* RenrenClient::requestWithParams(const Params& params, RequestDelegate* delegate)
{
    // The request is returned even when the call cannot be made. Its failure is delivered from the
    // event loop, after the caller has the pointer.
    Request* r = newRequest(paramValue(params, QStringLiteral("method")), "POST", params, delegate);
    if (accessToken().isEmpty()) {
        fail(r, error(0, QStringLiteral("Not logged in")));
        return r;
    }
    // Comparing tokens keeps a key fetched for an earlier token from signing calls of the current
    // one.
    if (!m_sessionKey.isEmpty() && m_keyToken == accessToken()) {
        sendSigned(r);
        return r;
    }
    // Held by QPointer, since a request may be cancelled and deleted while the key is on its way.
    m_waiting.append(r);
    if (!m_fetching) {
        m_fetching = true;
        fetchSessionKey(accessToken(), [this](const fnd::Error* error) {
            m_fetching = false;
            // The queue is emptied before the loop, so each waiting call is handled once and later
            // calls start from an empty list.
            const QList<QPointer<Request>> waiting = std::exchange(m_waiting, {});
            for (const QPointer<Request>& w : waiting) {
                if (!w)
                    continue;
                if (error)
                    fail(w, *error);
                else
                    sendSigned(w);
            }
        });
    }
    return r;
}

void RenrenClient::sendSigned(Request* request)
{
    Fields fields;
    const Param* file = nullptr;
    for (const Param& p : request->params()) {
        if (p.isFile())
            file = &p;
        else
            fields.append({p.name, p.text});
    }
    fields.append({QStringLiteral("v"), QStringLiteral("1.0")});
    fields.append({QStringLiteral("format"), QStringLiteral("JSON")});
    fields.append({QStringLiteral("api_key"), m_settings.apiKey});
    fields.append({QStringLiteral("session_key"), m_sessionKey});
    // The last digit separates calls made within the same millisecond: at time 1000 with m_callId
    // at 12 the id is 10002, and the next is 10003.
    fields.append({QStringLiteral("call_id"), QString::number(QDateTime::currentMSecsSinceEpoch() * 10 + (m_callId++ % 10))});
    // Must come last, as the signature covers every field appended so far. The file is not among
    // the fields and so is not signed.
    fields.append({QStringLiteral("sig"), signature(fields, m_sessionSecret)});
    if (file) {
        sendMultipart(request, m_settings.restServer, fields,
                      {file->name, QStringLiteral("no.jpg"), "image/jpeg", fnd::ImageEncoding::png()}, file);
        return;
    }
    send(request, m_settings.restServer, {fields, std::nullopt, {}, false});
}

void RenrenClient::logout(SessionDelegate* delegate)
{
    // Dropped before the base class calls didLogout, so the delegate finds no session key.
    m_sessionKey.clear();
    m_sessionSecret.clear();
    m_keyToken.clear();
    Client::logout(delegate);
}

bool RenrenClient::parseAnswer(const QByteArray& body, int status, QVariant* result, fnd::Error* error) const
{
    // Looked at before the status, so an error answer sent with status 400 reports the service's
    // own code and message instead of 400.
    if (restError(parseJson(body), error))
        return false;
    return Client::parseAnswer(body, status, result, error);
}

} // namespace sns
