#pragma once
// Image encodings made off the main thread, for the posts that carry a picture:
//
//     fnd::encodeImage(item().image(), fnd::ImageEncoding::jpeg(0.5), this,
//                      [this](const QByteArray& jpeg) { post(jpeg); });
//
// - Called on the main thread; `receiver` lives there. The encoding runs on a worker thread and
//   `done` runs on the main thread from the event loop (never from within encodeImage) with the
//   bytes of Image::jpegData / Image::pngData of the same image (empty when it cannot be encoded),
//   unless `receiver` is destroyed first: then `done` is dropped without being called.
// - The few latest encodings are kept, told apart by the image's pixels (QImage::cacheKey, which
//   changes whenever the pixels do), its orientation, the format and the quality: services posting
//   one picture one after another encode it once, and an encoding still running is joined rather
//   than repeated. What is kept is bounded in count and in bytes.
#include "Image.h"

#include <QByteArray>
#include <QObject>
#include <functional>

namespace fnd {

struct ImageEncoding {
    enum Format { Jpeg, Png };
    Format format = Png;
    double quality = 1.0; // JPEG only, 0..1 as Image::jpegData takes it

    static ImageEncoding jpeg(double quality) { return {Jpeg, quality}; }
    static ImageEncoding png() { return {Png, 1.0}; }
};

void encodeImage(const Image& image, const ImageEncoding& encoding, QObject* receiver,
                 std::function<void(const QByteArray& bytes)> done);

// Drops the kept encodings (running ones still deliver to their receivers).
void forgetImageEncodings();

} // namespace fnd
