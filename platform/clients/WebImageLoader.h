#pragma once
// The web image loader: images fetched by address, kept in a memory cache (decoded, up to a cost
// in bytes) and a disk cache (the raw answers, QNetworkDiskCache), and handed to a receiver on
// the main thread. Only http and https addresses are fetched; an answer that is not an image, a
// status other than 2xx or an answer over the size limit is a failure (a null image).
//
// An image already in memory is handed over before load() returns; others arrive later. A
// receiver that is destroyed, or a ticket that is cancelled, gets nothing. Requests for one
// address share one fetch.
#include "foundation/AnswerReader.h"
#include "foundation/Image.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkDiskCache;
class QNetworkReply;

namespace clients {

// A fetched image's bytes decoded, as the web image loader and the ad banner take them; a null
// image when they are no picture.
QImage decodeWebImage(const QByteArray& body);

class WebImageLoader : public QObject {
    Q_OBJECT
public:
    using Ticket = quint64;
    // The image, or a null image on failure.
    using Completion = std::function<void(const QUrl& url, const fnd::Image& image)>;

    static constexpr qint64 kMaxImageBytes = fnd::answer_limit::kPicture;
    static constexpr double kTimeoutSeconds = 30;

    // The loader of the application, with its disk cache in the user's cache folder (none, so
    // memory only, when there is no such folder).
    static WebImageLoader& shared();
    // A loader with its disk cache in `diskCacheDirectory` (none when empty).
    explicit WebImageLoader(const QString& diskCacheDirectory, QObject* parent = nullptr);
    ~WebImageLoader() override;

    Ticket load(const QUrl& url, QObject* receiver, Completion done);
    void cancel(Ticket ticket);

    // The decoded image in memory, or a null image.
    fnd::Image cachedImage(const QUrl& url) const;
    void clearMemoryCache();
    void setMemoryCacheCost(qint64 bytes);
    QString diskCacheDirectory() const;
    // Fetches that went to the network or the disk cache (tests).
    int fetchesStarted() const { return m_fetches; }

private:
    struct Waiter {
        Ticket ticket;
        QPointer<QObject> receiver;
        bool hasReceiver = false;
        Completion done;
    };
    void finished(QNetworkReply* reply, const QUrl& url);
    void deliver(const QUrl& url, const fnd::Image& image);

    QNetworkAccessManager* m_manager;
    QNetworkDiskCache* m_disk = nullptr;
    QCache<QString, QImage> m_memory;
    QHash<QString, QList<Waiter>> m_waiting;
    QHash<QString, QPointer<QNetworkReply>> m_running;
    QSet<Ticket> m_delivering; // tickets of the completions being handed out now
    Ticket m_next = 1;
    int m_fetches = 0;
};

} // namespace clients
