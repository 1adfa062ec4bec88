#include "PanoramaFromParts.h"

#include "ImageBridge.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace panorama_parts;

namespace {

bool usable(const IplImage* part)
{
    return part && part->depth == IPL_DEPTH_8U && part->nChannels == 3 && part->width > 0
           && part->height > 0 && part->imageData;
}

// The pixel of `part` at (row, column), or black outside its pixels.
inline const uchar* pixelOrNull(const IplImage* part, int row, int column)
{
    if (row < 0 || row >= part->height || column < 0 || column >= part->width)
        return nullptr;
    return reinterpret_cast<const uchar*>(part->imageData) + static_cast<size_t>(row) * part->widthStep
           + static_cast<size_t>(column) * 3;
}

// The 160 x H cross-fade between left part L (drawn at yL) and right part R (drawn at yR).
IplImageHolder makeStrip(const IplImage* L, int yL, const IplImage* R, int yR, int H)
{
    IplImageHolder strip(cvCreateImage(cvSize(kOverlap, H), IPL_DEPTH_8U, 3));
    if (!strip)
        return strip;
    static const uchar black[3] = {0, 0, 0};
    for (int c = 0; c < kOverlap; ++c) {
        const float t = static_cast<float>(c - kFadeBegin) / 60.0f;
        for (int i = 0; i < H; ++i) {
            const uchar* left = pixelOrNull(L, i - yL, L->width - kOverlap + c);
            const uchar* right = pixelOrNull(R, i - yR, c);
            if (!left)
                left = black;
            if (!right)
                right = black;
            uchar* out = reinterpret_cast<uchar*>(strip->imageData) + static_cast<size_t>(i) * strip->widthStep
                         + static_cast<size_t>(c) * 3;
            for (int ch = 0; ch < 3; ++ch) {
                if (c < kFadeBegin)
                    out[ch] = left[ch];
                else if (c > kFadeEnd)
                    out[ch] = right[ch];
                else
                    out[ch] = static_cast<uchar>(static_cast<int>((1.0f - t) * left[ch] + t * right[ch]));
            }
        }
    }
    return strip;
}

// Where each part starts: 160 columns before the end of the one before it. The canvas is as wide
// as the furthest right edge (the last part's unless a later part is narrower than the overlap)
// and as high as the tallest part.
std::vector<long long> partPositions(const std::vector<const IplImage*>& parts, long long* W, int* H)
{
    std::vector<long long> xs;
    long long x = 0;
    *W = 0;
    *H = 0;
    for (const IplImage* part : parts) {
        *H = std::max(*H, part->height);
        xs.push_back(x);
        *W = std::max(*W, x + part->width);
        x += part->width - kOverlap;
    }
    return xs;
}

} // namespace

QSize panoramaSizeOfParts(const std::vector<const IplImage*>& parts)
{
    if (parts.empty() || !std::all_of(parts.begin(), parts.end(), usable))
        return QSize();
    long long W = 0;
    int H = 0;
    partPositions(parts, &W, &H);
    return QSize(static_cast<int>(std::min<long long>(W, std::numeric_limits<int>::max())), H);
}

fnd::Image PanoramaFromParts(const std::vector<const IplImage*>& parts)
{
    if (parts.empty() || !std::all_of(parts.begin(), parts.end(), usable))
        return fnd::Image();

    int H = 0;
    long long W = 0;
    const std::vector<long long> xs = partPositions(parts, &W, &H);
    if (W <= 0 || W > std::numeric_limits<int>::max() / 4)
        return fnd::Image();

    QImage canvas(static_cast<int>(W), H, QImage::Format_RGB32);
    if (canvas.isNull())
        return fnd::Image();
    canvas.fill(Qt::black);
    QPainter painter(&canvas);

    for (size_t k = 0; k < parts.size(); ++k) {
        const IplImage* part = parts[k];
        const int y = static_cast<int>(std::floor((H - part->height) * 0.5));
        const fnd::Image drawn = UIImageFromIplImage(part);
        if (drawn.isNull())
            return fnd::Image();
        painter.drawImage(QPoint(static_cast<int>(xs[k]), y), drawn.bitmap());
    }

    for (size_t k = 0; k + 1 < parts.size(); ++k) {
        const IplImage* L = parts[k];
        const IplImage* R = parts[k + 1];
        const int yL = static_cast<int>(std::floor(0.5 * (H - L->height)));
        const int yR = static_cast<int>(std::floor(0.5 * (H - R->height)));
        std::printf("%d,%d,%d\n", yL, yR, H);
        IplImageHolder strip = makeStrip(L, yL, R, yR, H);
        const fnd::Image drawn = UIImageFromIplImage(strip.get());
        if (drawn.isNull())
            return fnd::Image();
        painter.drawImage(QPoint(static_cast<int>(xs[k + 1]), 0), drawn.bitmap());
    }
    painter.end();
    return fnd::Image(canvas, fnd::Image::Up, 1.0);
}
