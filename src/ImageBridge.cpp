/*
 * Converts pictures in both directions between the platform image type and OpenCV's C image. Going
 * in, the photo is painted straight into a four-channel OpenCV buffer and then reduced to three
 * channels; coming back, the pixels are copied into memory that the resulting image frees itself.
 */
#include "ImageBridge.h"

#include <opencv2/imgproc/imgproc_c.h>

#include <QPainter>

#include <cstdlib>
#include <cstring>

IplImage* CreateIplImageFromUIImage(const fnd::Image& photo)
{
    const QSizeF points = photo.isNull() ? QSizeF(0, 0) : photo.size();
    // The fraction is cut off, not rounded: 101 points give 75.75 and so 75 pixels.
    const int w = static_cast<int>(static_cast<float>(points.width()) * 0.75f);
    const int h = static_cast<int>(static_cast<float>(points.height()) * 0.75f);

    // The holder frees this intermediate buffer on every return; the three-channel result is a
    // plain pointer that passes to the caller.
    IplImageHolder rgba(cvCreateImage(cvSize(w, h), IPL_DEPTH_8U, 4));
    if (!rgba)
        return nullptr;
    if (w > 0 && h > 0) {
        // A bitmap context over the 4-channel buffer: R, G, B, A bytes, alpha premultiplied.
        QImage context(reinterpret_cast<uchar*>(rgba->imageData), w, h, rgba->widthStep,
                       QImage::Format_RGBA8888_Premultiplied);
        // cvCreateImage does not clear its pixels, so without this fill a photo with transparent
        // parts would blend with leftover memory.
        context.fill(Qt::transparent);
        QPainter painter(&context);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, w, h), photo.upright());
        painter.end();
    }
    IplImage* rgb = cvCreateImage(cvSize(w, h), IPL_DEPTH_8U, 3);
    // Dropping the alpha of premultiplied pixels leaves fully transparent areas black.
    if (rgb && w > 0 && h > 0)
        cvCvtColor(rgba.get(), rgb, CV_RGBA2RGB);
    return rgb;
}

fnd::Image UIImageFromIplImage(const IplImage* image)
{
    if (!image || image->depth != IPL_DEPTH_8U || image->width <= 0 || image->height <= 0
        || !image->imageData)
        return fnd::Image();
    QImage::Format format;
    switch (image->nChannels) {
    case 1: format = QImage::Format_Grayscale8; break;
    case 3: format = QImage::Format_RGB888; break;
    case 4: format = QImage::Format_RGBX8888; break;
    default: return fnd::Image();
    }
    // The image's own copy of the pixels, rows as wide as the source's widthStep.
    const size_t bytes = static_cast<size_t>(image->widthStep) * static_cast<size_t>(image->height);
    auto* copy = static_cast<uchar*>(std::malloc(bytes));
    if (!copy)
        return fnd::Image();
    std::memcpy(copy, image->imageData, bytes);
    QImage bitmap(copy, image->width, image->height, image->widthStep, format,
                  [](void* data) { std::free(data); }, copy);
    // A null QImage has not taken the buffer over, so it has to be freed here.
    if (bitmap.isNull()) {
        std::free(copy);
        return fnd::Image();
    }
    return fnd::Image(bitmap, fnd::Image::Up, 1.0);
}
