#pragma once
// The platform image: a bitmap plus the orientation flag a camera records, and a scale
// (points per pixel; the app's images are all scale 1). size() is in points and already turned
// by the orientation, as the image is shown; upright() gives the pixels as shown.
#include <QImage>
#include <QSizeF>

namespace fnd {

class Image {
public:
    enum Orientation { Up = 0, Down = 1, Left = 2, Right = 3, UpMirrored = 4, DownMirrored = 5,
                       LeftMirrored = 6, RightMirrored = 7 };

    Image() = default;
    explicit Image(QImage bitmap, Orientation o = Up, double scale = 1.0)
        : m_bitmap(std::move(bitmap)), m_orientation(o), m_scale(scale) {}

    bool isNull() const { return m_bitmap.isNull(); }
    const QImage& bitmap() const { return m_bitmap; }
    Orientation orientation() const { return m_orientation; }
    double scale() const { return m_scale; }
    QSizeF size() const;
    // The pixels as the image is shown: the orientation applied (a copy unless already Up).
    QImage upright() const;
    // Decodes JPEG/PNG data. A JPEG's EXIF orientation becomes the flag; the pixels stay as stored.
    static Image fromData(const QByteArray& data);
    // JPEG and PNG encodings of the upright pixels; empty on failure.
    QByteArray jpegData(double quality) const;
    QByteArray pngData() const;
    // How many JPEG encodings jpegData has made in this process, from any thread (for benchmarks).
    static quint64 jpegEncodingCount();

private:
    QImage m_bitmap;
    Orientation m_orientation = Up;
    double m_scale = 1.0;
};

} // namespace fnd
