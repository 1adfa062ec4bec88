/*
 * Encodes a picture at falling JPEG qualities until the result fits a byte limit. There are two
 * forms, a plain loop over a given encoder and a chain of callbacks in which each finished
 * encoding starts the next, and both ask lastStep whether to stop. The last quality ends the
 * search even when its encoding is too long, so a caller that needs a hard limit must check the
 * size itself.
 */
#include "PLVPictureSize.h"

#include "foundation/ImageEncoder.h"

#include <QMetaObject>

namespace PLVPictureSize {

const QList<double>& qualities()
{
    static const QList<double> q{0.5, 0.4, 0.3, 0.2, 0.1};
    return q;
}

namespace {
// The step ends with this encoding: it fits, or it was the last quality to try.
bool lastStep(const QByteArray& data, qint64 limit, qsizetype index)
{
    // At index 4 of the five qualities, 4 + 1 >= 5 ends the step whatever the size, so index + 1
    // never runs past the list. An empty encoding fits a limit of 0 or more and ends it too.
    return data.size() <= limit || index + 1 >= qualities().size();
}

void encodeFrom(const fnd::Image& image, qint64 limit, qsizetype index, QObject* receiver,
                std::function<void(const QByteArray&)> done)
{
    fnd::encodeImage(image, fnd::ImageEncoding::jpeg(qualities().at(index)), receiver,
                     [image, limit, index, receiver, done = std::move(done)](const QByteArray& data) mutable {
                         // Runs only while the receiver lives.
                         if (lastStep(data, limit, index))
                             done(data);
                         else
                             encodeFrom(image, limit, index + 1, receiver, std::move(done));
                     });
}
} // namespace

QByteArray encode(qint64 limit, const std::function<QByteArray(double quality)>& encoder, QList<double>* tried)
{
    QByteArray data;
    for (qsizetype i = 0; i < qualities().size(); ++i) {
        if (tried)
            tried->append(qualities().at(i));
        data = encoder(qualities().at(i));
        if (lastStep(data, limit, i))
            break;
    }
    return data;
}

QByteArray jpegData(const fnd::Image& image, qint64 limit, QList<double>* tried)
{
    if (image.isNull())
        return {};
    return encode(limit, [&image](double quality) { return image.jpegData(quality); }, tried);
}

void jpegDataLater(const fnd::Image& image, qint64 limit, QObject* receiver, std::function<void(const QByteArray&)> done)
{
    if (image.isNull()) {
        // Queued, so that done does not run before jpegDataLater has returned.
        QMetaObject::invokeMethod(receiver, [done = std::move(done)] { done({}); }, Qt::QueuedConnection);
        return;
    }
    encodeFrom(image, limit, 0, receiver, std::move(done));
}

} // namespace PLVPictureSize
