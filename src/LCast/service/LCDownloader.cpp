#include "LCast/service/LCDownloader.h"

#include "foundation/AnswerReader.h"
#include "foundation/Clock.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

const char* const LCDownloader::kEmptyUrlReason = "--Requst url is empty--";
const char* const LCDownloader::kNoConnectionReason = "--Create connection failed!--";
const char* const LCDownloader::kStatusErrorReason = "Network status error!";
const char* const LCDownloader::kTimedOutReason = "The request timed out.";

LCDownloader::LCDownloader(QObject* parent) : QObject(parent) {}

LCDownloader::~LCDownloader() { cancel(); }

QNetworkAccessManager* LCDownloader::networkManager()
{
    // The manager dies with the application object; the QPointer then turns null, and a later call
    // makes a new one.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(qApp);
    return manager;
}

void LCDownloader::dropReply(QNetworkReply* r, QObject* receiver)
{
    if (!r)
        return;
    // Must come before abort, which emits finished at once and would call back into the receiver.
    r->disconnect(receiver);
    // A reply with an error status ends by itself (aborting it would report a second error).
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (r->isRunning() && r->error() == QNetworkReply::NoError && status < 400)
        r->abort();
    r->deleteLater();
}

void LCDownloader::requestWithUrl(const QString& url, double timeout)
{
    cancel();
    if (url.isEmpty()) {
        if (auto* d = m_delegate.get())
            d->requestDidFailLoad(this, {}, QString::fromLatin1(kEmptyUrlReason));
        return;
    }
    const QUrl target = QUrl::fromEncoded(url.toUtf8(), QUrl::StrictMode);
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        if (auto* d = m_delegate.get())
            d->requestDidFailLoad(this, {}, QString::fromLatin1(kNoConnectionReason));
        return;
    }
    QNetworkRequest request(target);
    m_expectedLength = -1;
    m_status = 0;
    m_progress = 0;
    m_reply = networkManager()->get(request);
    m_isLoading = true;
    // The reader comes first: it stops an answer that announces too much before it is looked at.
    auto* reader = fnd::AnswerReader::watch(m_reply, fnd::answer_limit::kServiceAnswer);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &LCDownloader::onMetaData);
    connect(reader, &fnd::AnswerReader::chunkRead, this, &LCDownloader::onChunk);
    connect(m_reply, &QNetworkReply::finished, this, &LCDownloader::onFinished);
    if (timeout > 0)
        m_timer = fnd::Clock::schedule(timeout, this, [this] {
            m_timer = 0;
            if (m_isLoading)
                fail(QString::fromLatin1(kTimedOutReason));
        });
}

void LCDownloader::requestPaginationWithUrl(const QString& url, bool more)
{
    // A fresh downloader asks for page 1 whatever the flag; after that, more gives 2, 3 and so on.
    // The index moves before the request starts, so a failed page counts too.
    m_pageIndex = more ? m_pageIndex + 1 : 1;
    m_pageSize = 4096;
    // The arguments fill in the suffix only, so percent escapes in the url are left alone. The
    // suffix starts with "&", so the url needs a query already.
    requestWithUrl(url + QStringLiteral("&page=%1&size=%2").arg(m_pageIndex).arg(m_pageSize), kDefaultTimeout);
}

// Can be repeated without effect: the timer id and the reply are both cleared, and dropReply
// ignores null.
void LCDownloader::detach()
{
    if (m_timer) {
        fnd::Clock::cancel(m_timer);
        m_timer = 0;
    }
    dropReply(m_reply.data(), this);
    m_reply = nullptr;
}

void LCDownloader::cancel()
{
    if (m_isLoading)
        detach();
    clean();
}

QByteArray LCDownloader::receivedData() const
{
    fnd::AnswerReader* reader = fnd::AnswerReader::of(m_reply.data());
    return reader ? reader->body() : QByteArray();
}

void LCDownloader::clean()
{
    detach();
    m_expectedLength = -1;
    m_progress = 0;
    m_isLoading = false;
}

void LCDownloader::fail(const QString& reason)
{
    // Discards the bytes received so far; the delegate gets an empty array and finds isLoading()
    // already false.
    clean();
    if (auto* d = m_delegate.get())
        d->requestDidFailLoad(this, {}, reason);
}

void LCDownloader::onMetaData()
{
    if (!m_reply || m_status)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    m_status = status.toInt();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_expectedLength = length.isValid() ? length.toLongLong() : -1;
    if (m_status >= 400)
        fail(QString::fromLatin1(kStatusErrorReason));
}

void LCDownloader::onChunk(const QByteArray& chunk)
{
    if (!m_reply)
        return;
    QPointer<LCDownloader> self(this);
    onMetaData();
    if (!self || !m_reply)
        return;
    const qint64 received = fnd::AnswerReader::of(m_reply.data())->received();
    m_progress = m_expectedLength > 0 ? float(double(received) / double(m_expectedLength)) : 0.f;
    if (auto* d = m_delegate.get())
        d->requestDidReceiveData(this, chunk, m_progress);
}

void LCDownloader::onFinished()
{
    if (!m_reply)
        return;
    QPointer<LCDownloader> self(this);
    onMetaData();
    if (!self || !m_reply)
        return; // the status failed the request
    QNetworkReply* r = m_reply.data();
    fnd::AnswerReader* reader = fnd::AnswerReader::of(r);
    reader->body(); // the last bytes, told as a chunk
    if (!self || !m_reply)
        return; // its owner let it go on the last bytes
    if (reader->tooLarge()) {
        fail(reader->errorText());
        return;
    }
    // Below 400 any error is the transfer's own (refused, broken off mid-answer, ...): a failure,
    // never a finished load with part of the answer.
    if (r->error() != QNetworkReply::NoError) {
        fail(r->errorString());
        return;
    }
    const QByteArray data = reader->takeBody();
    clean();
    if (auto* d = m_delegate.get())
        d->requestDidFinishLoad(this, data);
}
