/*
 * Keeps one mixi login and runs the three kinds of exchange that depend on it: the authorisation,
 * the daily report and the requests of delegates. authorize() stores a random state and opens the
 * other application, handleOpenURL() matches that state and posts the code, and
 * tokenExchangeFinished() puts the login in memory and in the keychain. All posts go through
 * post(), which attaches the size-limited reader that readReply() later needs. The token and
 * report replies are remembered in members, and a finished reply that is no longer the remembered
 * one is ignored. setEndpoints() and setup() must come before authorize(), which refuses to start
 * without them.
 */
#include "MixiClient.h"

#include "foundation/AnswerReader.h"
#include "foundation/Defaults.h"
#include "security/Keychain.h"
#include "ui/Application.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>
#include <functional>

namespace mixi {

namespace {

const QString kLoginAccount = QStringLiteral("login");
const QString kLastReportKey = QStringLiteral("MixiClient/LastReportDay");

QNetworkAccessManager* network()
{
    static QNetworkAccessManager* manager = new QNetworkAccessManager;
    return manager;
}

// Names and values are encoded one by one, so separators inside them survive: ("a", "b c") and
// ("d", "e&f") give "a=b%20c&d=e%26f".
QByteArray formBody(const QList<QPair<QString, QString>>& fields)
{
    QByteArray out;
    for (const auto& f : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(f.first) + '=' + QUrl::toPercentEncoding(f.second);
    }
    return out;
}

fnd::Error clientError(int code, const QString& text) { return fnd::Error(Client::errorDomain(), code, text); }

// Calls once, on the main loop, unless the guarded delegate object is gone.
void deliver(RequestDelegate* delegate, QPointer<QObject> guard, bool guarded,
             const std::function<void(RequestDelegate*)>& call)
{
    if (!delegate || (guarded && !guard))
        return;
    call(delegate);
}

// The query is left out of the comparison because it carries the answer itself. Scheme and host
// ignore case, the path does not. A port that is not written reads as -1, so an address with
// ":443" differs from the same one without it.
bool sameAddress(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port() == b.port()
           && a.path() == b.path();
}

} // namespace

std::unique_ptr<Request> Request::postRequest(const QString& endpoint, const QByteArray& body,
                                              const QList<QPair<QString, QString>>& params,
                                              const QByteArray& contentType)
{
    auto r = std::make_unique<Request>();
    r->method = "POST";
    r->endpoint = endpoint;
    r->body = body;
    r->contentType = contentType;
    r->params = params;
    return r;
}

Client* Client::sharedClient()
{
    static Client* client = new Client;
    return client;
}

// Only stores the values; authorize() is where the kind of set-up and the client id are checked.
void Client::setup(int configType, const QString& clientId, const QString& secret)
{
    m_configType = configType;
    m_clientId = clientId;
    m_secret = secret;
}

// Ends a running token exchange without any signal. The member is cleared before abort() because
// abort() emits finished() at once: tokenExchangeFinished() then sees a reply that is not the
// remembered one, and only schedules its deletion.
void Client::dropTokenExchange()
{
    if (QNetworkReply* old = m_tokenReply.data()) {
        m_tokenReply = nullptr;
        old->abort();
    }
}

void Client::resetForTesting()
{
    dropTokenExchange();
    // The same order as in dropTokenExchange(): the report's handler must find the member already
    // cleared when abort() calls it.
    if (QNetworkReply* report = m_reportReply.data()) {
        m_reportReply = nullptr;
        report->abort();
    }
    m_endpoints = Endpoints();
    m_configType = 0;
    m_clientId.clear();
    m_secret.clear();
    m_accessToken.clear();
    m_refreshToken.clear();
    m_expiry = QDateTime();
    m_pendingState.clear();
}

// The members change only once a non-empty access token has been read; a missing entry or
// unreadable JSON leaves them as they were. True means that a login was stored, not that it is
// still valid: an expired one is loaded too, and isLoggedIn() then answers false.
bool Client::restore()
{
    const std::optional<QString> stored = sec::Keychain::password(keychainService(), kLoginAccount);
    if (!stored)
        return false;
    const QJsonObject o = QJsonDocument::fromJson(stored->toUtf8()).object();
    const QString token = o.value(QLatin1String("access_token")).toString();
    if (token.isEmpty())
        return false;
    m_accessToken = token;
    m_refreshToken = o.value(QLatin1String("refresh_token")).toString();
    // A missing date gives an invalid one, which isLoggedIn() takes as "does not expire".
    m_expiry = QDateTime::fromString(o.value(QLatin1String("expires_at")).toString(), Qt::ISODate);
    return true;
}

// Writes the three values as one keychain entry, so they are replaced together. It reads them from
// the members, which therefore have to be set before the call. An expiry that is not known is left
// out, which restore() reads back as invalid.
bool Client::storeLogin(fnd::Error* error)
{
    QJsonObject o;
    o.insert(QLatin1String("access_token"), m_accessToken);
    o.insert(QLatin1String("refresh_token"), m_refreshToken);
    if (m_expiry.isValid())
        o.insert(QLatin1String("expires_at"), m_expiry.toUTC().toString(Qt::ISODate));
    return sec::Keychain::setPassword(keychainService(), kLoginAccount,
                                      QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)), error);
}

// A login without a valid expiry counts until logout; one with an expiry ends at that very second,
// since the comparison is strict.
bool Client::isLoggedIn() const
{
    return !m_accessToken.isEmpty() && (!m_expiry.isValid() || QDateTime::currentDateTimeUtc() < m_expiry);
}

void Client::logout()
{
    // Dropped first, so that an exchange still under way cannot bring a login back after the user
    // has logged out.
    dropTokenExchange();
    m_pendingState.clear();
    m_accessToken.clear();
    m_refreshToken.clear();
    m_expiry = QDateTime();
    sec::Keychain::deletePassword(keychainService(), kLoginAccount);
}

bool Client::authorize(const QStringList& permissions)
{
    // These refusals come before the state is touched, so a call that fails here leaves an earlier
    // pending authorisation alone.
    if (m_configType != ConfigTypeApplication || m_clientId.isEmpty() || !m_endpoints.redirectURI.isValid())
        return false;
    // Two 64-bit random numbers in hexadecimal, up to 32 digits, fewer when a number has leading
    // zeros. A second authorize() overwrites the first state, so a late answer to the first is
    // ignored. It is set before the address is opened, so that an answer finds it in place.
    m_pendingState = QString::fromLatin1(QByteArray::number(QRandomGenerator::system()->generate64(), 16)
                                         + QByteArray::number(QRandomGenerator::system()->generate64(), 16));
    QUrl handOver;
    handOver.setScheme(m_endpoints.appScheme);
    handOver.setHost(QStringLiteral("authorize"));
    QUrlQuery q;
    // QUrlQuery expects values that are already encoded and leaves a "+" as it is, so each free
    // value is encoded here: the permissions "a" and "b" become the scope "a%20b". The state needs
    // none, being hexadecimal digits.
    q.addQueryItem(QStringLiteral("client_id"), QString::fromLatin1(QUrl::toPercentEncoding(m_clientId)));
    q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    q.addQueryItem(QStringLiteral("scope"), QString::fromLatin1(QUrl::toPercentEncoding(permissions.join(QLatin1Char(' ')))));
    q.addQueryItem(QStringLiteral("state"), m_pendingState);
    q.addQueryItem(QStringLiteral("redirect_uri"),
                   QString::fromLatin1(QUrl::toPercentEncoding(m_endpoints.redirectURI.toString(QUrl::FullyEncoded))));
    handOver.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    // Without the other application no answer can come, so the state is cleared and
    // isAuthorizing() turns false again.
    if (!ui::Application::shared()->openURL(handOver)) {
        m_pendingState.clear();
        return false;
    }
    return true;
}

// The state is cleared before the signal, so a slot may call authorize() at once without its new
// state being wiped.
void Client::failAuthorization(const QString& text)
{
    m_pendingState.clear();
    emit authorizationFailed(clientError(0, text));
}

// True means that the address was taken, not that the login worked: a stray answer and a refused
// one also return true. The outcome of a matching answer comes through the two authorisation
// signals.
bool Client::handleOpenURL(const QUrl& url)
{
    if (!m_endpoints.redirectURI.isValid() || !sameAddress(url, m_endpoints.redirectURI))
        return false;
    const QUrlQuery q(url);
    const QString state = q.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    if (m_pendingState.isEmpty() || state != m_pendingState) {
        // Not the answer to an authorisation of ours: ignored, and a pending one stays pending.
        qWarning("mixi: an authorisation answer without a matching request was ignored");
        return true;
    }
    // Looked at only after the state has matched, so an unrelated address with an "error" item
    // cannot end a pending authorisation.
    if (q.hasQueryItem(QStringLiteral("error"))) {
        failAuthorization(q.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded));
        return true;
    }
    const QString code = q.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty()) {
        failAuthorization(QStringLiteral("The mixi application sent no authorisation."));
        return true;
    }
    // A state serves once: if the same callback address is opened again, it finds no pending state
    // and is ignored.
    m_pendingState.clear();
    const QByteArray body = formBody({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                      {QStringLiteral("client_id"), m_clientId},
                                      {QStringLiteral("client_secret"), m_secret},
                                      {QStringLiteral("code"), code},
                                      {QStringLiteral("redirect_uri"), m_endpoints.redirectURI.toString(QUrl::FullyEncoded)}});
    // Only the newest exchange may set the login, so an older one still running is dropped before
    // its place is taken.
    dropTokenExchange();
    // Sent without a bearer token: the client id and secret in the form identify the client here.
    QNetworkReply* reply = post(m_endpoints.tokenURL, body, "application/x-www-form-urlencoded", false);
    m_tokenReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { tokenExchangeFinished(reply); });
    return true;
}

// Turns the token answer into a login. Past the check on the remembered reply, each way out emits
// exactly one of the two authorisation signals.
void Client::tokenExchangeFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (m_tokenReply != reply)
        return; // replaced, or the user logged out meanwhile
    m_tokenReply = nullptr;
    QJsonValue json;
    fnd::Error error;
    if (!readReply(reply, &json, &error)) {
        emit authorizationFailed(error);
        return;
    }
    const std::optional<TokenAnswer> login = tokenAnswer(json);
    if (!login) {
        emit authorizationFailed(clientError(0, QStringLiteral("mixi sent no access token.")));
        return;
    }
    m_accessToken = login->accessToken;
    m_refreshToken = login->refreshToken;
    m_expiry = login->expiry;
    fnd::Error stored;
    // Memory is filled first because storeLogin() writes what the members hold; if the keychain
    // refuses, they are cleared again.
    if (!storeLogin(&stored)) {
        // A login that cannot be kept is no login.
        m_accessToken.clear();
        m_refreshToken.clear();
        m_expiry = QDateTime();
        emit authorizationFailed(stored);
        return;
    }
    emit authorizationFinished();
}

// The one place where requests leave the client. The reader has to be attached here because
// readReply() fetches it from the reply. Deleting the reply is left to the caller's finished
// handler.
QNetworkReply* Client::post(const QUrl& url, const QByteArray& body, const QByteArray& contentType, bool bearer)
{
    QNetworkRequest req(url);
    req.setTransferTimeout(kTimeoutMs);
    req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (bearer)
        req.setRawHeader("Authorization", "Bearer " + m_accessToken.toUtf8());
    QNetworkReply* reply = network()->post(req, body);
    fnd::AnswerReader::watch(reply, fnd::answer_limit::kServiceAnswer);
    return reply;
}

// Does nothing while a report is still running, so calls close together send one. The day is noted
// only after a good answer, so a failed report is tried again at the next call on the same day.
void Client::reportOncePerDay()
{
    if (!isLoggedIn() || m_reportReply || !m_endpoints.apiBase.isValid())
        return;
    // The local calendar day, fixed when the report is sent: one sent at 23:59 and answered at
    // 00:01 counts for the day before, and the new day still gets its own.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    if (fnd::Defaults::standard().stringForKey(kLastReportKey) == today)
        return;
    QUrl url = m_endpoints.apiBase;
    // Paths are joined as plain text: a base path of "/2" gives "/2/apps/daily_report". send()
    // joins in the same way, so an endpoint brings its own leading slash.
    url.setPath(url.path() + QStringLiteral("/apps/daily_report"));
    QNetworkReply* reply = post(url, formBody({{QStringLiteral("client_id"), m_clientId}}),
                                "application/x-www-form-urlencoded", true);
    m_reportReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, today] {
        reply->deleteLater();
        if (m_reportReply != reply)
            return;
        m_reportReply = nullptr;
        QJsonValue json;
        fnd::Error error;
        if (readReply(reply, &json, &error))
            fnd::Defaults::standard().setValue(kLastReportKey, today);
    });
}

// Posts the request with its parameters in the query, since the body holds the caller's bytes. The
// request object is needed only during the call; the reply's handler keeps just the delegate and
// its guard.
void Client::send(std::unique_ptr<Request> request, RequestDelegate* delegate)
{
    // RequestDelegate is not a QObject, so its lifetime can be followed only if the object behind
    // it is one as well. Any other delegate has to outlive the answer.
    QObject* object = delegate ? dynamic_cast<QObject*>(delegate) : nullptr;
    QPointer<QObject> guard = object;
    const bool guarded = object != nullptr;
    if (!isLoggedIn() || !m_endpoints.apiBase.isValid()) {
        // Put off to the event loop, so a delegate is not called back from inside its own send(),
        // just as with a real answer.
        QTimer::singleShot(0, this, [this, delegate, guard, guarded] {
            deliver(delegate, guard, guarded, [this](RequestDelegate* d) {
                d->mixiDidFailWithError(this, clientError(0, QStringLiteral("Not logged in to mixi.")));
            });
        });
        return;
    }
    QUrl url = m_endpoints.apiBase;
    url.setPath(url.path() + request->endpoint);
    QUrlQuery q;
    for (const auto& p : request->params)
        q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(p.first)),
                       QString::fromLatin1(QUrl::toPercentEncoding(p.second)));
    if (!q.isEmpty())
        url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    QNetworkReply* reply = post(url, request->body, request->contentType, true);
    connect(reply, &QNetworkReply::finished, this, [this, reply, delegate, guard, guarded] {
        reply->deleteLater();
        QJsonValue json;
        fnd::Error error;
        if (readReply(reply, &json, &error))
            deliver(delegate, guard, guarded, [this, json](RequestDelegate* d) { d->mixiDidSuccessWithJson(this, json); });
        else
            deliver(delegate, guard, guarded, [this, error](RequestDelegate* d) { d->mixiDidFailWithError(this, error); });
    });
}

// Sorts out the failures that have no usable body, then leaves the rest to readAnswer(). On false,
// error is set and json is untouched.
bool readReply(QNetworkReply* reply, QJsonValue* json, fnd::Error* error)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    fnd::AnswerReader* reader = fnd::AnswerReader::of(reply);
    const QByteArray body = reader->takeBody();
    // Asked before the status, so an answer over the limit gets its own message and is not
    // reported as a lost connection or bad JSON.
    if (reader->tooLarge()) {
        *error = clientError(status, reader->errorText());
        return false;
    }
    // The attribute is absent when no HTTP answer came, and reads as 0. A 404 also sets an error
    // on the reply but has a status, so it goes on to readAnswer(), which can use the text in its
    // body.
    if (status == 0) {
        *error = clientError(0, reply->errorString());
        return false;
    }
    return readAnswer(status, reply->error() == QNetworkReply::NoError, body, json, error);
}

// Needs no reply object, only the values taken from one. The body is parsed before the status is
// judged, because a failed answer may explain itself in JSON.
bool readAnswer(int status, bool transferred, const QByteArray& body, QJsonValue* json, fnd::Error* error)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    // Status 400 with {"error":"invalid_grant"} gives code 400 and the text "invalid_grant";
    // without either field the text is "mixi answered with status 400." A transfer that broke off
    // after a 200 fails here too, even if its body happens to parse.
    if (status < 200 || status >= 300 || !transferred) {
        QString text = doc.object().value(QLatin1String("error_description")).toString();
        if (text.isEmpty())
            text = doc.object().value(QLatin1String("error")).toString();
        if (text.isEmpty())
            text = QStringLiteral("mixi answered with status %1.").arg(status);
        *error = clientError(status, text);
        return false;
    }
    // An empty body with a 2xx status ends here as well, since it does not parse as JSON.
    if (parse.error != QJsonParseError::NoError) {
        *error = clientError(status, QStringLiteral("mixi sent an answer that is not JSON."));
        return false;
    }
    *json = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    return true;
}

// JSON that is not an object reads as an empty one, so it yields no login.
std::optional<TokenAnswer> tokenAnswer(const QJsonValue& json)
{
    const QJsonObject o = json.toObject();
    TokenAnswer login;
    login.accessToken = o.value(QLatin1String("access_token")).toString();
    if (login.accessToken.isEmpty())
        return std::nullopt;
    login.refreshToken = o.value(QLatin1String("refresh_token")).toString();
    // Going through a variant accepts the lifetime as a number or as text: 3600 and "3600" both
    // mean an hour from now. A missing, unreadable, zero or negative value leaves the expiry
    // invalid, which isLoggedIn() reads as no expiry.
    const qint64 expiresIn = o.value(QLatin1String("expires_in")).toVariant().toLongLong();
    login.expiry = expiresIn > 0 ? QDateTime::currentDateTimeUtc().addSecs(expiresIn) : QDateTime();
    return login;
}

} // namespace mixi
