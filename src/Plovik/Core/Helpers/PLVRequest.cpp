/*
 * Sends one HTTP request through a shared network manager and reports its end through a single
 * hook. start() clears the previous response, builds the request and stores the reply in m_reply,
 * which marks the request as running and lets handlers recognise the current reply. finish() then
 * takes the body, decides success and runs the hook, after which getResult() decodes the body on
 * demand. Header fields, body and time-out are read in start(), so they must be set before it.
 */
#include "PLVRequest.h"

#include "foundation/AnswerReader.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

namespace {
double& defaultTimeoutSlot()
{
    static double t = PLVRequest::kDefaultTimeout;
    return t;
}
} // namespace

void PLVRequest::setDefaultTimeout(double seconds)
{
    defaultTimeoutSlot() = seconds > 0 ? seconds : kDefaultTimeout;
}

double PLVRequest::defaultTimeout() { return defaultTimeoutSlot(); }

QNetworkAccessManager* PLVRequest::networkAccessManager()
{
    // The manager is a child of the application object; the QPointer turns null when that object
    // deletes it, and the next call makes a new one.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

PLVRequest::PLVRequest(const QUrl& url, const QString& params, QObject* delegate,
                       FinishedSelector isFinishedSelector, const QString& method, bool autostart,
                       QObject* parent)
    : QObject(parent), m_url(url), m_params(params), m_method(method), m_delegate(delegate),
      m_hasDelegate(delegate != nullptr), m_selector(std::move(isFinishedSelector)), m_timeout(defaultTimeout())
{
    // With autostart the request leaves before the caller can set header fields, raw body or
    // time-out; pass false when those are needed.
    if (autostart)
        start();
}

PLVRequest::~PLVRequest()
{
    if (m_reply) {
        // abort() emits finished at once, so disconnecting first keeps finish() from running on a
        // half-destroyed object.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void PLVRequest::start()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    m_data.clear();
    m_headers.clear();
    m_result.clear();
    m_resultMade = false;
    m_success = false;
    m_statusCode = 0;
    m_connectionError.clear();

    QNetworkRequest req(m_url);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are not followed: a 302 ends the request with that status and success() false.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(int(m_timeout * 1000));
    for (auto it = m_headerFields.cbegin(); it != m_headerFields.cend(); ++it)
        req.setRawHeader(it.key(), it.value());

    const QByteArray verb = m_method.isEmpty() ? QByteArrayLiteral("GET") : m_method.toUpper().toLatin1();
    // Null, not empty, means no body: empty but non-null params still get the form Content-Type.
    const bool hasBody = !m_bodyData.isNull() || !m_params.isNull();
    const QByteArray body = !m_bodyData.isNull() ? m_bodyData : m_params.isNull() ? QByteArray() : m_params.toUtf8();
    if (hasBody && !m_headerFields.contains("Content-Type") && !m_headerFields.contains("content-type"))
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkAccessManager* nam = networkAccessManager();
    QNetworkReply* reply = nullptr;
    if (verb == "GET" && body.isEmpty())
        reply = nam->get(req);
    else if (verb == "HEAD" && body.isEmpty())
        reply = nam->head(req);
    else
        reply = nam->sendCustomRequest(req, verb, body);
    m_reply = reply;
    fnd::AnswerReader::watch(reply, fnd::answer_limit::kServiceAnswer);

    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply != m_reply)
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        m_statusCode = status.toInt();
        m_headers.clear();
        for (const auto& pair : reply->rawHeaderPairs())
            m_headers.insert(QString::fromLatin1(pair.first), QString::fromLatin1(pair.second));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == m_reply)
            finish();
    });
}

void PLVRequest::finish()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    fnd::AnswerReader* reader = fnd::AnswerReader::of(reply);
    m_data = reader->takeBody();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        m_statusCode = status.toInt();
    // An HTTP error status is not a broken connection; anything else reported as an error is.
    const QNetworkReply::NetworkError e = reply->error();
    // A 404 or 500 falls in these ranges, so it is not broken, yet it still fails the 200/201 test
    // below.
    const bool protocolStatus = (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError)
                                || (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError);
    const bool broken = e != QNetworkReply::NoError && !protocolStatus;
    if (reader->tooLarge())
        m_connectionError = reader->errorText();
    else if (e != QNetworkReply::NoError)
        m_connectionError = reply->errorString();
    m_success = !broken && (m_statusCode == 200 || m_statusCode == 201);
    reply->disconnect(this);
    reply->deleteLater();
    // m_hasDelegate tells a delegate that was destroyed from one never given; in the latter case
    // the hook still runs.
    if (m_hasDelegate && !m_delegate)
        return; // the delegate is gone: nobody to tell
    if (m_selector) {
        // The hook may call cancel() or setDelegate(), which replace m_selector, so a copy is run.
        // It stays the last step because the hook may also restart or delete this request.
        FinishedSelector hook = m_selector;
        hook(this);
    }
}

void PLVRequest::cancel()
{
    m_delegate = nullptr;
    m_hasDelegate = true;
    m_selector = nullptr;
    if (m_reply) {
        QNetworkReply* r = m_reply;
        m_reply = nullptr;
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
}

QString PLVRequest::getResult()
{
    // A flag is needed because a null m_result is also a valid outcome, for bytes that are not
    // UTF-8.
    if (!m_resultMade) {
        m_resultMade = true;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() converts only when assigned to a QString, so hasError() means something only
        // after this line.
        QString s = decoder.decode(m_data);
        if (decoder.hasError())
            m_result = QString();
        else
            m_result = s.isNull() ? QStringLiteral("") : s;
    }
    return m_result;
}
