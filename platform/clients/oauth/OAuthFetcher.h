#pragma once
// The asynchronous fetcher of OAuth requests (signed or not), on QNetworkAccessManager.
//
// fetch() prepares (signs) the request and sends it; the answer comes back on the main thread,
// never from inside fetch(), and every fetch ends in exactly one of its two callbacks:
// - finished(ticket, body) when an HTTP answer came, whatever its status; the ticket tells the
//   status and succeeded (status below 400);
// - failed(ticket, error) when no whole answer came: the connection failed or broke off in the
//   middle of the answer, TLS verification failed, the time-out passed, or the answer passed
//   fnd::answer_limit::kServiceAnswer (stopped there: AnswerTooLarge). ticket.succeeded is
//   false; ticket.status is 0 unless a status line came before the break. The error is null when
//   the request could not even be made (no URL, a scheme other than http or https).
// A cancelled fetch, or one whose receiver is destroyed, calls nothing. A fetch without receiver
// runs to the end and is never reported.
//
// TLS certificates are always verified; no certificate error is ever ignored. Time-outs run on
// fnd::Clock, so tests in manual mode move them on with Clock::advance.
#include "OAuthSigner.h"
#include "foundation/Error.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace oauth {

struct Ticket {
    QUrl url;          // the address answered (after redirects), else the one asked for
    int status = 0;    // HTTP status, 0 without an answer
    bool succeeded = false;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray& name) const; // case-insensitive
};

class Fetcher : public QObject {
    Q_OBJECT
public:
    using FetchId = quint64;
    using Finished = std::function<void(const Ticket& ticket, const QByteArray& body)>;
    using Failed = std::function<void(const Ticket& ticket, const fnd::Error& error)>;

    static constexpr const char* kErrorDomain = "network";
    // Codes of the errors of kErrorDomain.
    enum ErrorCode {
        OtherError = 1,
        TimedOut = 2,
        CannotConnect = 3,
        HostNotFound = 4,
        ConnectionLost = 5,
        SecureConnectionFailed = 6,
        AnswerTooLarge = 7, // the answer passed fnd::answer_limit::kServiceAnswer and was stopped
    };

    // The fetcher of the application (parented to the application object).
    static Fetcher& shared();
    explicit Fetcher(QObject* parent = nullptr);
    ~Fetcher() override;

    // Main thread only. `receiver` bounds the callbacks' lifetime: once it is destroyed the fetch
    // is cancelled.
    FetchId fetch(Request request, QObject* receiver, Finished finished, Failed failed);
    // No receiver: the answer is never read.
    FetchId fetch(Request request);
    void cancel(FetchId id);
    bool isRunning(FetchId id) const { return m_running.contains(id); }
    int runningCount() const { return static_cast<int>(m_running.size()); }

private:
    struct Running {
        QNetworkReply* reply = nullptr;
        bool hasReceiver = false;
        QPointer<QObject> receiver;
        QMetaObject::Connection receiverGone;
        Finished finished;
        Failed failed;
        QUrl url;
        quint64 timer = 0;
        bool timedOut = false;
    };

    void replyFinished(FetchId id);
    void timeOut(FetchId id);
    void failWithoutConnection(FetchId id);
    Running take(FetchId id);

    QNetworkAccessManager* m_net;
    QHash<FetchId, Running> m_running;
    FetchId m_next = 1;
};

} // namespace oauth
