#pragma once
// Reads a network answer's body as it arrives and stops it once it passes the limit of its kind,
// so that a server which answers without end, or announces gigabytes, costs the app no more than
// the limit. Every client that reads an answer reads it through an AnswerReader.
//
// Contract:
// - watch() right after the request is sent, before the event loop runs again, and before the
//   client connects its own finished handler: the reader reads the last bytes first. The reader is a
//   child of the reply and goes with it; it is the reply's only reader.
// - An answer whose Content-Length, or whose bytes received, pass the limit is too large: what was
//   read is dropped and the reply is aborted, which finishes it (once, as any abort does). The
//   client's finished handler asks tooLarge() first and reports one failure with errorText().
// - Keep::Nothing reads and drops the body (a client that needs only the status), still bounded
//   by the limit so that an endless answer ends.
// - Main thread (the reply's thread) only.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkReply;

namespace fnd {

// The most an answer may carry, by kind: the one place these limits are set.
namespace answer_limit {
// An answer of a service in JSON, XML or form encoding (sharers, logins, notices, promotions,
// place search, analytics).
inline constexpr qint64 kServiceAnswer = 4 * 1024 * 1024;
// A picture loaded from the web (the web image loader).
inline constexpr qint64 kPicture = 4 * 1024 * 1024;
// The ad service's configuration and ad answers, and an ad's picture.
inline constexpr qint64 kAdAnswer = 64 * 1024;
inline constexpr qint64 kAdPicture = 2 * 1024 * 1024;
} // namespace answer_limit

class AnswerReader : public QObject {
    Q_OBJECT
public:
    enum class Keep { Body, Nothing };

    static AnswerReader* watch(QNetworkReply* reply, qint64 limit, Keep keep = Keep::Body);
    // The reader watching `reply`, or null.
    static AnswerReader* of(const QNetworkReply* reply);

    qint64 limit() const { return m_limit; }
    // Whether the answer passed the limit (the reply was then aborted).
    bool tooLarge() const { return m_tooLarge; }
    // "The server's answer is larger than 4 MiB."
    QString errorText() const { return tooLargeText(m_limit); }
    static QString tooLargeText(qint64 limit);
    // Bytes of the body read so far (kept or not).
    qint64 received() const { return m_received; }
    // The body read so far with what the reply still holds; empty when too large or not kept.
    const QByteArray& body();
    QByteArray takeBody();

signals:
    // Bytes as they are read (not after the answer turned out too large).
    void chunkRead(const QByteArray& chunk);

private:
    AnswerReader(QNetworkReply* reply, qint64 limit, Keep keep);
    void drain();
    void checkAnnouncedLength();
    void exceed();

    QPointer<QNetworkReply> m_reply;
    qint64 m_limit;
    Keep m_keep;
    qint64 m_received = 0;
    bool m_tooLarge = false;
    QByteArray m_body;
};

} // namespace fnd
