#include "ImageEncoder.h"

#include "HandOff.h"
#include "MainThread.h"

#include <QFutureWatcher>
#include <QList>
#include <QPromise>
#include <QThreadPool>
#include <algorithm>
#include <memory>

namespace fnd {

namespace {

constexpr int kKeptCount = 4;
constexpr qint64 kKeptBytes = 64 * 1024 * 1024;

struct Key {
    qint64 pixels = 0;
    int orientation = 0;
    int format = 0;
    int quality = 0; // percent, as the JPEG writer is given it; 0 for PNG

    bool operator==(const Key&) const = default;
};

Key keyOf(const Image& image, const ImageEncoding& encoding)
{
    const int quality = encoding.format == ImageEncoding::Jpeg ? std::clamp(int(encoding.quality * 100 + 0.5), 0, 100) : 0;
    return {image.bitmap().cacheKey(), int(image.orientation()), int(encoding.format), quality};
}

struct Kept {
    Key key;
    QFuture<QByteArray> bytes;
};

// Latest first. Main thread only.
QList<Kept>& kept()
{
    static QList<Kept> list;
    return list;
}

void trim()
{
    QList<Kept>& list = kept();
    qint64 total = 0;
    for (qsizetype i = 0; i < list.size();) {
        const qint64 size = list[i].bytes.isFinished() ? list[i].bytes.result().size() : 0;
        if (i >= kKeptCount || total + size > kKeptBytes) {
            list.removeAt(i);
            continue;
        }
        total += size;
        ++i;
    }
}

QFuture<QByteArray> startOrJoin(const Image& image, const ImageEncoding& encoding)
{
    const Key key = keyOf(image, encoding);
    QList<Kept>& list = kept();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].key == key) {
            Kept found = list.takeAt(i);
            list.prepend(found);
            return found.bytes;
        }
    }
    // The worker holds its own copy of the image: the pixels are shared, read only, and any
    // change the main thread makes to its copy detaches from them first. The copy is made here
    // and read on the pool's thread: the whole job is handed over, so that nothing of it is read
    // there before the hand-off is taken.
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> bytes = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start(handedOff([image, encoding, promise] {
        promise->addResult(encoding.format == ImageEncoding::Jpeg ? image.jpegData(encoding.quality) : image.pngData());
        promise->finish();
    }));
    list.prepend({key, bytes});
    trim();
    return bytes;
}

} // namespace

void encodeImage(const Image& image, const ImageEncoding& encoding, QObject* receiver,
                 std::function<void(const QByteArray& bytes)> done)
{
    Q_ASSERT(isMainThread() && receiver);
    // The watcher belongs to the receiver: once the receiver is gone, so is the watcher, and the
    // finished encoding reaches nobody.
    auto* watcher = new QFutureWatcher<QByteArray>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)]() mutable {
        const QByteArray bytes = watcher->result();
        const auto deliver = std::move(done);
        watcher->deleteLater();
        trim(); // the finished size now counts
        deliver(bytes);
    });
    watcher->setFuture(startOrJoin(image, encoding));
}

void forgetImageEncodings() { kept().clear(); }

} // namespace fnd
