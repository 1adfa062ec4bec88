/*
 * Decodes image data and encodes it again, keeping the stored pixels and their orientation apart.
 * Decoding maps the reader's transformation to the orientation flag; size() only swaps the sides,
 * while both encoders go through upright(), so their output has the turn in its pixels and needs
 * no flag. The encoding counter is atomic, as encodings may run on several threads.
 */
#include "Image.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>
#include <atomic>

namespace fnd {

namespace {
bool turnsQuarter(Image::Orientation o)
{
    return o == Image::Left || o == Image::Right || o == Image::LeftMirrored || o == Image::RightMirrored;
}

Image::Orientation fromQt(QImageIOHandler::Transformations t)
{
    using T = QImageIOHandler;
    switch (int(t)) {
    case T::TransformationRotate180: return Image::Down;
    case T::TransformationRotate90: return Image::Right;      // stored turned left: show turned right
    case T::TransformationRotate270: return Image::Left;
    case T::TransformationMirror: return Image::UpMirrored;
    case T::TransformationFlip: return Image::DownMirrored;
    // A vertical flip is a horizontal mirror plus a half turn, so flip then 90 equals mirror then
    // 270, which upright() writes as mirror then -90.
    case T::TransformationFlipAndRotate90: return Image::LeftMirrored;
    case T::TransformationMirrorAndRotate90: return Image::RightMirrored;
    default: return Image::Up;
    }
}
} // namespace

QSizeF Image::size() const
{
    QSizeF s(m_bitmap.width() / m_scale, m_bitmap.height() / m_scale);
    // A 4000 x 3000 bitmap at scale 2 is 2000 x 1500, and 1500 x 2000 when turned by a quarter.
    return turnsQuarter(m_orientation) ? s.transposed() : s;
}

QImage Image::upright() const
{
    QTransform t;
    switch (m_orientation) {
    case Up: return m_bitmap;
    case Down: t.rotate(180); break;
    case Right: t.rotate(90); break;
    case Left: t.rotate(-90); break;
    case UpMirrored: return m_bitmap.mirrored(true, false);
    case DownMirrored: return m_bitmap.mirrored(false, true);
    case LeftMirrored: return m_bitmap.mirrored(true, false).transformed(QTransform().rotate(-90));
    case RightMirrored: return m_bitmap.mirrored(true, false).transformed(QTransform().rotate(90));
    }
    return m_bitmap.transformed(t);
}

Image Image::fromData(const QByteArray& data)
{
    QBuffer buf;
    buf.setData(data);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // The reader must not turn the pixels itself: the flag set below would then turn them a second
    // time.
    reader.setAutoTransform(false);
    const auto transformation = reader.transformation();
    QImage img = reader.read();
    if (img.isNull())
        return Image();
    return Image(std::move(img), fromQt(transformation));
}

namespace {
std::atomic<quint64> g_jpegEncodings{0};
}

quint64 Image::jpegEncodingCount() { return g_jpegEncodings.load(); }

QByteArray Image::jpegData(double quality) const
{
    ++g_jpegEncodings;
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "jpeg");
    // Rounds to a whole percent, so 0.5 gives 50 and 0.857 gives 86; values outside 0..1 end at 0
    // or 100.
    w.setQuality(std::clamp(int(quality * 100 + 0.5), 0, 100));
    if (!w.write(upright().convertToFormat(QImage::Format_RGB32)))
        return {};
    return out;
}

QByteArray Image::pngData() const
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    if (!upright().save(&buf, "png"))
        return {};
    return out;
}

} // namespace fnd
