#include "PanoramaFromParts.h"

#include "ImageBridge.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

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

// The 160 x H cross-fade between left part L (drawn at yL) and right part R (drawn at yR). Rows
// that only one of them covers fade to or from black. A part narrower than the overlap does not
// reach every strip column: there the strip takes the other part as it is, so the strip never
// paints black over columns a part covers.
IplImageHolder makeStrip(const IplImage* L, int yL, const IplImage* R, int yR, int H)
{
    IplImageHolder strip(cvCreateImage(cvSize(kOverlap, H), IPL_DEPTH_8U, 3));
    if (!strip)
        return strip;
    static const uchar black[3] = {0, 0, 0};
    for (int c = 0; c < kOverlap; ++c) {
        const float t = static_cast<float>(c - kFadeBegin) / 60.0f;
        const int leftColumn = L->width - kOverlap + c;
        const bool leftReaches = leftColumn >= 0, rightReaches = c < R->width;
        for (int i = 0; i < H; ++i) {
            const uchar* left = leftReaches ? pixelOrNull(L, i - yL, leftColumn) : nullptr;
            const uchar* right = rightReaches ? pixelOrNull(R, i - yR, c) : nullptr;
            if (!left)
                left = black;
            if (!right)
                right = black;
            uchar* out = reinterpret_cast<uchar*>(strip->imageData) + static_cast<size_t>(i) * strip->widthStep
                         + static_cast<size_t>(c) * 3;
            for (int ch = 0; ch < 3; ++ch) {
                if (!leftReaches)
                    out[ch] = right[ch];
                else if (!rightReaches)
                    out[ch] = left[ch];
                else if (c < kFadeBegin)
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

// The strip columns [begin, end) that neither part reaches (two narrow neighbours); the strip is
// not drawn there, so the canvas keeps what lies below.
std::pair<int, int> unreachedColumns(const IplImage* L, const IplImage* R)
{
    const int begin = R->width, end = kOverlap - L->width;
    return begin < end ? std::pair{begin, end} : std::pair{0, 0};
}

// Where each part starts: 160 columns before the end of the one before it. A part after one
// narrower than the overlap starts left of that one, possibly left of the first part: the
// positions are then moved right so that the leftmost starts at column 0. The canvas is as wide
// as the furthest right edge and as high as the tallest part.
std::vector<long long> partPositions(const std::vector<const IplImage*>& parts, long long* W, int* H)
{
    std::vector<long long> xs;
    long long x = 0, left = 0, right = 0;
    *H = 0;
    for (const IplImage* part : parts) {
        *H = std::max(*H, part->height);
        xs.push_back(x);
        left = std::min(left, x);
        right = std::max(right, x + part->width);
        x += part->width - kOverlap;
    }
    for (long long& p : xs)
        p -= left;
    *W = right - left;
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
        const int x = static_cast<int>(xs[k + 1]);
        const auto [skipBegin, skipEnd] = unreachedColumns(L, R);
        if (skipBegin == skipEnd) {
            painter.drawImage(QPoint(x, 0), drawn.bitmap());
        } else {
            if (skipBegin > 0)
                painter.drawImage(QPoint(x, 0), drawn.bitmap(), QRect(0, 0, skipBegin, H));
            if (skipEnd < kOverlap)
                painter.drawImage(QPoint(x + skipEnd, 0), drawn.bitmap(), QRect(skipEnd, 0, kOverlap - skipEnd, H));
        }
    }
    painter.end();
    return fnd::Image(canvas, fnd::Image::Up, 1.0);
}
