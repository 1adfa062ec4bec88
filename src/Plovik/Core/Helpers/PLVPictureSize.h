#pragma once
// The picture-size step of the picture-posting sharers: the image is encoded as JPEG at quality
// 0.5 and, while the encoding is longer than the service's limit, again at 0.4, 0.3, 0.2 and last
// 0.1 (at most five encodings). The last encoding made is sent whatever its length; the picture is
// never scaled. Each service has its own limit in bytes:
//
//     PLVPictureSize::jpegDataLater(item().image(), PLVPictureSize::kTencentWeibo, this,
//                                   [this](const QByteArray& jpeg) { sendUpload(jpeg); });
//
// Main thread; every encoding is of the whole image. jpegDataLater encodes off the main thread
// (fnd::encodeImage: an encoding another service has just made of the same picture is reused).
#include "foundation/Image.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <functional>

namespace PLVPictureSize {

constexpr qint64 kTencentWeibo = 5 * 1024 * 1024; // 5242880
constexpr qint64 kSinaWeibo = 5 * 1024 * 1024;    // 5242880
constexpr qint64 kNetEaseWeibo = 20 * 1024 * 1024; // 20971520
constexpr qint64 kTwitter = 700000;

// The qualities tried, in order.
const QList<double>& qualities();

// The step over any encoder (the image's own JPEG encoding below; tests give encoders of known
// lengths). `tried`, when given, receives the qualities asked for, in order.
QByteArray encode(qint64 limit, const std::function<QByteArray(double quality)>& encoder,
                  QList<double>* tried = nullptr);

// The image as JPEG within the limit, by the step above; empty when the image cannot be encoded.
QByteArray jpegData(const fnd::Image& image, qint64 limit, QList<double>* tried = nullptr);

// The same bytes, each encoding made off the main thread; `done` runs on the main thread from the
// event loop, unless `receiver` is destroyed first (then it never runs).
void jpegDataLater(const fnd::Image& image, qint64 limit, QObject* receiver,
                   std::function<void(const QByteArray& jpeg)> done);

} // namespace PLVPictureSize
