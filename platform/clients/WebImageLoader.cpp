/*
 * Fetches images for many callers through two tables keyed by the fully encoded address: the
 * waiters for it and the reply now running for it. load() answers from memory if it can, otherwise
 * queues a waiter and starts a fetch unless one is running. finished() decodes the answer, fills
 * the memory cache and passes the result to deliver(), which empties the waiter list and calls the
 * completions. Completions may call back into the loader, so the tables are updated before any of
 * them runs.
 */
#include "clients/WebImageLoader.h"
#include "foundation/Paths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <climits>

namespace clients {

namespace {
bool isWebUrl(const QUrl& url)
{
    const QString s = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (s == QLatin1String("http") || s == QLatin1String("https"));
}
} // namespace

QImage decodeWebImage(const QByteArray& body) { return QImage::fromData(body); }

WebImageLoader& WebImageLoader::shared()
{
    // Without a cache folder (no home) the images are kept in memory only.
    static WebImageLoader* loader =
        new WebImageLoader(fnd::appFolder(QStandardPaths::CacheLocation, QStringLiteral("WebImages")), qApp);
    return *loader;
}

WebImageLoader::WebImageLoader(const QString& diskCacheDirectory, QObject* parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    // The cost unit is one byte of decoded pixels: a 1024 x 1024 image at 4 bytes per pixel costs
    // 4 MiB, so eight of them fill the cache.
    m_memory.setMaxCost(32 * 1024 * 1024);
    if (!diskCacheDirectory.isEmpty()) {
        m_disk = new QNetworkDiskCache(this);
        m_disk->setCacheDirectory(diskCacheDirectory);
        m_disk->setMaximumCacheSize(64 * 1024 * 1024);
        m_manager->setCache(m_disk);
    }
}

WebImageLoader::~WebImageLoader()
{
    for (const auto& r : std::as_const(m_running))
        if (r) {
            // Disconnected first because abort() emits finished() at once, which would run
            // finished() on a loader being destroyed and change m_running during this loop.
            r->disconnect(this);
            r->abort();
        }
}

QString WebImageLoader::diskCacheDirectory() const { return m_disk ? m_disk->cacheDirectory() : QString(); }

void WebImageLoader::setMemoryCacheCost(qint64 bytes) { m_memory.setMaxCost(bytes); }

void WebImageLoader::clearMemoryCache() { m_memory.clear(); }

fnd::Image WebImageLoader::cachedImage(const QUrl& url) const
{
    // The cache owns the object and may delete it at a later insert, so the caller gets an image
    // of its own and not this pointer.
    const QImage* img = m_memory.object(url.toString(QUrl::FullyEncoded));
    return img ? fnd::Image(*img) : fnd::Image();
}

WebImageLoader::Ticket WebImageLoader::load(const QUrl& url, QObject* receiver, Completion done)
{
    const Ticket ticket = m_next++;
    const QString key = url.toString(QUrl::FullyEncoded);
    if (!isWebUrl(url)) {
        // Refused, and told later like any failure.
        m_waiting[key].append({ticket, receiver, receiver != nullptr, std::move(done)});
        // Queued, so the caller holds its ticket, and can still cancel it, before the failure
        // arrives.
        QMetaObject::invokeMethod(this, [this, url] { deliver(url, fnd::Image()); }, Qt::QueuedConnection);
        return ticket;
    }
    if (const QImage* img = m_memory.object(key)) {
        if (done)
            done(url, fnd::Image(*img));
        return ticket;
    }
    m_waiting[key].append({ticket, receiver, receiver != nullptr, std::move(done)});
    // A fetch for this address is under way, and its end will serve the waiter just added.
    if (m_running.value(key))
        return ticket;

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setTransferTimeout(int(kTimeoutSeconds * 1000));
    QNetworkReply* reply = m_manager->get(request);
    ++m_fetches;
    m_running.insert(key, reply);
    // The reader must be attached here, since finished() looks it up from the reply.
    fnd::AnswerReader::watch(reply, kMaxImageBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] { finished(reply, url); });
    return ticket;
}

// A waiter sits either in m_waiting or, during a delivery round, in m_delivering, so both are
// searched. The fetch itself goes on, and its image still reaches the memory cache.
void WebImageLoader::cancel(Ticket ticket)
{
    m_delivering.remove(ticket);
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it)
        it->removeIf([ticket](const Waiter& w) { return w.ticket == ticket; });
}

void WebImageLoader::finished(QNetworkReply* reply, const QUrl& url)
{
    const QString key = url.toString(QUrl::FullyEncoded);
    // Taken out before delivery, so a completion that asks for the same address after a failure
    // starts a new fetch and does not wait on this ended one.
    m_running.remove(key);
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    fnd::AnswerReader* reader = fnd::AnswerReader::of(reply);
    const QByteArray body = reader->takeBody();
    QImage image;
    if (reader->tooLarge())
        qWarning().noquote() << "Web image:" << url.adjusted(QUrl::RemoveQuery).toString() << reader->errorText();
    else if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
        image = decodeWebImage(body);
    // The cache deletes at once an object that costs more than its maximum: a 40 MiB image is not
    // kept under the 32 MiB limit. The waiters still get it, from the local copy.
    if (!image.isNull())
        m_memory.insert(key, new QImage(image), int(std::min<qint64>(image.sizeInBytes(), INT_MAX)));
    deliver(url, image.isNull() ? fnd::Image() : fnd::Image(image));
}

void WebImageLoader::deliver(const QUrl& url, const fnd::Image& image)
{
    // Taking the list out lets a completion call load() for the same address: its waiter goes into
    // a new list and not into the one being walked.
    const QList<Waiter> waiters = m_waiting.take(url.toString(QUrl::FullyEncoded));
    for (const Waiter& w : waiters)
        m_delivering.insert(w.ticket);
    // A completion may destroy the loader; the loop then must not touch m_delivering, so this
    // pointer is tested first.
    QPointer<WebImageLoader> self(this);
    for (const Waiter& w : waiters) {
        // A waiter cancelled by an earlier completion of this round is skipped too.
        if (!self || !m_delivering.remove(w.ticket))
            continue;
        // A null receiver pointer can mean "none was given" or "destroyed since"; hasReceiver
        // tells them apart, and only the second drops the call.
        if (!w.done || (w.hasReceiver && !w.receiver))
            continue;
        w.done(url, image);
    }
}

} // namespace clients
