#include "AnswerReader.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace fnd {

namespace {
constexpr qint64 kReadBufferBytes = 1024 * 1024;
}

AnswerReader* AnswerReader::watch(QNetworkReply* reply, qint64 limit, Keep keep)
{
    return new AnswerReader(reply, limit, keep);
}

AnswerReader* AnswerReader::of(const QNetworkReply* reply)
{
    return reply ? reply->findChild<AnswerReader*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

AnswerReader::AnswerReader(QNetworkReply* reply, qint64 limit, Keep keep)
    : QObject(reply), m_reply(reply), m_limit(limit), m_keep(keep)
{
    // Without a read buffer of bounded size the network thread takes all the server sends and
    // queues it for this thread, however much that is; with one, it reads only as this reader
    // takes the bytes.
    reply->setReadBufferSize(std::min<qint64>(limit + 1, kReadBufferBytes));
    connect(reply, &QNetworkReply::metaDataChanged, this, &AnswerReader::checkAnnouncedLength);
    connect(reply, &QNetworkReply::readyRead, this, &AnswerReader::drain);
    // The last bytes are read as the reply finishes, before the client's own finished handler
    // (connected after this one), so tooLarge() is final by then.
    connect(reply, &QNetworkReply::finished, this, &AnswerReader::drain);
}

QString AnswerReader::tooLargeText(qint64 limit)
{
    const QString size = limit % (1024 * 1024) == 0 ? QStringLiteral("%1 MiB").arg(limit / (1024 * 1024))
                         : limit % 1024 == 0        ? QStringLiteral("%1 KiB").arg(limit / 1024)
                                                    : QStringLiteral("%1 bytes").arg(limit);
    return QStringLiteral("The server's answer is larger than %1.").arg(size);
}

void AnswerReader::checkAnnouncedLength()
{
    if (m_tooLarge || !m_reply)
        return;
    // Told again now that the answer has begun: a request sent with a body (a POST) has its
    // network side made only once the body is out, and a size given before is not applied to it.
    m_reply->setReadBufferSize(m_reply->readBufferSize());
    bool ok = false;
    const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    if (ok && announced > m_limit)
        exceed();
}

void AnswerReader::drain()
{
    if (m_tooLarge || !m_reply)
        return;
    const qint64 available = m_reply->bytesAvailable();
    if (available <= 0)
        return;
    if (available > m_limit - m_received) {
        exceed();
        return;
    }
    m_received += available;
    if (m_keep == Keep::Nothing) {
        m_reply->skip(available);
        return;
    }
    const QByteArray chunk = m_reply->read(available);
    m_body += chunk;
    emit chunkRead(chunk);
}

void AnswerReader::exceed()
{
    m_tooLarge = true;
    m_body = QByteArray();
    // Aborting finishes the reply, and its finished handlers may delete it (and this reader with
    // it): nothing of this object is touched afterwards.
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
}

const QByteArray& AnswerReader::body()
{
    drain();
    return m_body;
}

QByteArray AnswerReader::takeBody()
{
    drain();
    return std::exchange(m_body, QByteArray());
}

} // namespace fnd
