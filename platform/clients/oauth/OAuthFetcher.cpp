/*
 * Keeps one Running entry per fetch in m_running, keyed by id, and ends each fetch by removing
 * that entry. fetch() prepares the request, sends it and starts a timer; the reply's finished
 * signal leads to replyFinished(), which sorts the outcome into one of the two callbacks. A
 * time-out takes the same path by aborting the reply, while a URL that cannot be fetched goes
 * through a queued call to failWithoutConnection(). These exits and cancel() all go through
 * take(), so whichever comes first wins and later ones find no entry.
 */
#include "OAuthFetcher.h"

#include "foundation/AnswerReader.h"
#include "foundation/Clock.h"
#include "foundation/MainThread.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace oauth {

namespace {

// The detail text is used in the default case alone; the other codes carry a fixed text of their
// own.
fnd::Error errorFor(QNetworkReply::NetworkError code, const QString& detail)
{
    const QString domain = QString::fromLatin1(Fetcher::kErrorDomain);
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        return {domain, Fetcher::CannotConnect, QStringLiteral("Could not connect to the server.")};
    case QNetworkReply::HostNotFoundError:
        return {domain, Fetcher::HostNotFound, QStringLiteral("A server with the specified hostname could not be found.")};
    case QNetworkReply::RemoteHostClosedError:
        return {domain, Fetcher::ConnectionLost, QStringLiteral("The network connection was lost.")};
    case QNetworkReply::TimeoutError:
        return {domain, Fetcher::TimedOut, QStringLiteral("The request timed out.")};
    case QNetworkReply::SslHandshakeFailedError:
        return {domain, Fetcher::SecureConnectionFailed,
                QStringLiteral("An SSL error has occurred and a secure connection to the server cannot be made.")};
    default:
        return {domain, Fetcher::OtherError, detail};
    }
}

} // namespace

// Answers the first header of that name; an absent header and an empty one both give an empty
// value.
QByteArray Ticket::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

Fetcher& Fetcher::shared()
{
    // The QPointer turns null when the application object deletes its child, so a later call makes
    // a new fetcher instead of using a dead one.
    static QPointer<Fetcher> instance;
    if (!instance)
        instance = new Fetcher(QCoreApplication::instance());
    return *instance;
}

Fetcher::Fetcher(QObject* parent) : QObject(parent), m_net(new QNetworkAccessManager(this))
{
    // Redirects are followed unless they go from https to http.
    m_net->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

Fetcher::~Fetcher()
{
    // The keys are copied first because cancel() removes entries from m_running.
    const auto ids = m_running.keys();
    for (FetchId id : ids)
        cancel(id);
}

Fetcher::FetchId Fetcher::fetch(Request request) { return fetch(std::move(request), nullptr, {}, {}); }

Fetcher::FetchId Fetcher::fetch(Request request, QObject* receiver, Finished finished, Failed failed)
{
    Q_ASSERT(fnd::isMainThread());
    const FetchId id = m_next++;
    Running run;
    run.hasReceiver = receiver != nullptr;
    run.receiver = receiver;
    run.finished = std::move(finished);
    run.failed = std::move(failed);
    // The connection is kept so that take() can undo it; otherwise a long-lived receiver would
    // gather one per fetch.
    if (receiver)
        run.receiverGone = connect(receiver, &QObject::destroyed, this, [this, id] { cancel(id); });

    // This must come before the URL and headers are read, since signing may change either. It
    // works on this function's own copy of the request.
    request.prepare();
    const QUrl url = request.url();
    run.url = url;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // The entry is stored before the call is queued, so isRunning() and cancel() work for this
        // id in the meantime.
        m_running.insert(id, std::move(run));
        QMetaObject::invokeMethod(this, [this, id] { failWithoutConnection(id); }, Qt::QueuedConnection);
        return id;
    }

    const QNetworkRequest req = request.networkRequest();
    const QByteArray method = request.method();
    QNetworkReply* reply = nullptr;
    // The body is not passed on for GET and HEAD. A DELETE that has a body goes through
    // sendCustomRequest, as deleteResource takes none.
    if (method == "GET")
        reply = m_net->get(req);
    else if (method == "HEAD")
        reply = m_net->head(req);
    else if (method == "DELETE" && request.body().isEmpty())
        reply = m_net->deleteResource(req);
    else
        reply = m_net->sendCustomRequest(req, method, request.body());
    run.reply = reply;
    fnd::AnswerReader::watch(reply, fnd::answer_limit::kServiceAnswer);
    // Certificate errors are never ignored: the reply then fails with a handshake error.
    connect(reply, &QNetworkReply::finished, this, [this, id] { replyFinished(id); });
    // One timer spans the whole exchange; arriving data does not restart it here.
    run.timer = fnd::Clock::schedule(request.timeout(), this, [this, id] { timeOut(id); });
    m_running.insert(id, std::move(run));
    return id;
}

// Removes the entry and undoes its connections and timer. An unknown id gives a default Running,
// for which every step is skipped. The reply is deleted later, not at once, because this may run
// inside its finished signal and replyFinished() still reads from it.
Fetcher::Running Fetcher::take(FetchId id)
{
    Running run = m_running.take(id);
    if (run.receiverGone)
        disconnect(run.receiverGone);
    if (run.timer)
        fnd::Clock::cancel(run.timer);
    if (run.reply) {
        run.reply->disconnect(this);
        run.reply->deleteLater();
    }
    return run;
}

void Fetcher::cancel(FetchId id)
{
    if (!m_running.contains(id))
        return;
    // The pointer is saved before take() removes the entry. take() also cuts the signal, so the
    // finished signal that abort() emits does not reach replyFinished().
    QNetworkReply* reply = m_running.value(id).reply;
    take(id);
    if (reply)
        reply->abort();
}

void Fetcher::timeOut(FetchId id)
{
    auto it = m_running.find(id);
    if (it == m_running.end())
        return;
    // This timer has already fired, so take() must not cancel it.
    it->timer = 0;
    // Set before abort(), which emits finished at once: replyFinished() then reads the flag and
    // removes the entry. The iterator must not be used after that.
    it->timedOut = true;
    if (it->reply)
        it->reply->abort(); // finishes the reply, which reports the time-out
}

void Fetcher::failWithoutConnection(FetchId id)
{
    if (!m_running.contains(id))
        return;
    Running run = take(id);
    if (run.hasReceiver && run.receiver && run.failed) {
        Ticket ticket;
        ticket.url = run.url;
        run.failed(ticket, fnd::Error{});
    }
}

void Fetcher::replyFinished(FetchId id)
{
    if (!m_running.contains(id))
        return;
    const bool timedOut = m_running.value(id).timedOut;
    // Taken out before any callback runs, so a callback may start or cancel fetches freely and
    // sees this id as no longer running.
    Running run = take(id);
    QNetworkReply* reply = run.reply;

    Ticket ticket;
    ticket.url = reply->url().isValid() ? reply->url() : run.url;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    ticket.status = status.isValid() ? status.toInt() : 0;
    if (ticket.status > 0) {
        ticket.succeeded = ticket.status < 400;
        ticket.headers = reply->rawHeaderPairs();
    }
    // Errors of the connection or of a proxy, and a breach of the protocol, mean the answer did
    // not come whole (a connection dropped in the middle of the body, say), even when its status
    // line came; the other errors only restate an HTTP error status (400 included, which Qt calls
    // an invalid operation).
    const QNetworkReply::NetworkError code = reply->error();
    // For example, a 404 comes with ContentNotFoundError, is not broken and goes to finished()
    // with succeeded false. A 200 whose connection drops in the body gives RemoteHostClosedError
    // and goes to failed() with status 200.
    const bool broken = timedOut
        || (code != QNetworkReply::NoError
            && (code < QNetworkReply::ContentAccessDenied || code == QNetworkReply::ProtocolFailure));
    if (!run.hasReceiver || !run.receiver)
        return;
    fnd::AnswerReader* reader = fnd::AnswerReader::of(reply);
    if (!broken && ticket.status > 0 && !reader->tooLarge()) {
        if (run.finished)
            run.finished(ticket, reader->takeBody());
        return;
    }
    // A status such as 200 has already set this to true above.
    ticket.succeeded = false;
    // When several causes hold, size comes before time-out, and time-out before the reply's own
    // code. The time-out is mapped by hand because an aborted reply reports a cancelled operation,
    // which errorFor() would turn into OtherError.
    const fnd::Error error = reader->tooLarge()
        ? fnd::Error{QString::fromLatin1(kErrorDomain), AnswerTooLarge, reader->errorText()}
        : timedOut ? errorFor(QNetworkReply::TimeoutError, {}) : errorFor(code, reply->errorString());
    if (run.failed)
        run.failed(ticket, error);
}

} // namespace oauth
