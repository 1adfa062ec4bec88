/*
 * Paints one of two images, normal or highlighted, into a rectangle chosen by the content mode.
 * The setters store each image along with its upright pixels and request a repaint; paintEvent()
 * then picks the image, gets its rectangle from contentModeRect() and draws it plainly or, with
 * stretch caps, through drawStretchedImage().
 */
#include "ui/ImageView.h"

#include <QPainter>
#include <QPaintEvent>

namespace ui {

void drawStretchedImage(QPainter& p, const QRectF& rect, const QImage& image, int leftCap, int topCap)
{
    if (image.isNull() || rect.isEmpty())
        return;
    const int w = image.width(), h = image.height();
    // A cap as large as the image leaves no column or row to stretch, so the whole image is scaled
    // instead.
    if ((leftCap <= 0 && topCap <= 0) || leftCap >= w || topCap >= h) {
        p.drawImage(rect, image);
        return;
    }
    // The phone platform's stretchable image: the caps keep their size, the column (row) after the
    // left (top) cap stretches, the right (bottom) part is as wide as the image less cap and one.
    const int lc = std::max(0, leftCap), tc = std::max(0, topCap);
    // An image 21 wide with a left cap of 10 splits into 10, 1 and 10; in a rect 100 wide from 0
    // the cuts fall at 0, 10, 90 and 100, so the middle column fills 80. An axis without a cap
    // becomes a single slice scaled over its full length.
    const int midW = lc > 0 ? 1 : w, midH = tc > 0 ? 1 : h;
    const int rc = lc > 0 ? w - lc - 1 : 0, bc = tc > 0 ? h - tc - 1 : 0;
    const double xs[4] = {rect.left(), rect.left() + lc, rect.right() - rc, rect.right()};
    const double ys[4] = {rect.top(), rect.top() + tc, rect.bottom() - bc, rect.bottom()};
    const int sx[4] = {0, lc, lc + midW, w};
    const int sy[4] = {0, tc, tc + midH, h};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const QRectF dst(QPointF(xs[i], ys[j]), QPointF(xs[i + 1], ys[j + 1]));
            const QRectF src(QPointF(sx[i], sy[j]), QPointF(sx[i + 1], sy[j + 1]));
            // Skips the empty slices of an axis without a cap, and the middle one when the rect is
            // too small for both caps.
            if (dst.width() > 0 && dst.height() > 0 && src.width() > 0 && src.height() > 0)
                p.drawImage(dst, image, src);
        }
}

QRectF contentModeRect(ContentMode mode, const QRectF& b, const QSizeF& s)
{
    if (s.isEmpty())
        return {};
    switch (mode) {
    case ContentMode::ScaleToFill:
        return b;
    case ContentMode::AspectFit:
    case ContentMode::AspectFill: {
        const double sx = b.width() / s.width(), sy = b.height() / s.height();
        // For a 50 x 50 image in 100 x 50 bounds the factors are 2 and 1: fitting uses 1 and gives
        // 50 x 50, filling uses 2 and gives 100 x 100, which overhangs by 25 above and below.
        const double k = mode == ContentMode::AspectFit ? std::min(sx, sy) : std::max(sx, sy);
        QRectF r(0, 0, s.width() * k, s.height() * k);
        r.moveCenter(b.center());
        return r;
    }
    default:
        break;
    }
    // The remaining modes keep the image's size. It starts centred and only the named edges move,
    // so Top stays centred horizontally.
    QRectF r(QPointF(0, 0), s);
    r.moveCenter(b.center());
    switch (mode) {
    case ContentMode::Top: r.moveTop(b.top()); break;
    case ContentMode::Bottom: r.moveBottom(b.bottom()); break;
    case ContentMode::Left: r.moveLeft(b.left()); break;
    case ContentMode::Right: r.moveRight(b.right()); break;
    case ContentMode::TopLeft: r.moveTopLeft(b.topLeft()); break;
    case ContentMode::TopRight: r.moveTopRight(b.topRight()); break;
    case ContentMode::BottomLeft: r.moveBottomLeft(b.bottomLeft()); break;
    case ContentMode::BottomRight: r.moveBottomRight(b.bottomRight()); break;
    default: break;
    }
    return r;
}

ImageView::ImageView(QWidget* parent) : View(parent)
{
    setUserInteractionEnabled(false);
}

ImageView::ImageView(const QRectF& frame, QWidget* parent) : ImageView(parent)
{
    setFrame(frame);
}

ImageView::ImageView(const fnd::Image& image, QWidget* parent) : ImageView(parent)
{
    setImage(image);
    setFrame(QRectF(QPointF(0, 0), image.size()));
}

void ImageView::setImage(const fnd::Image& image)
{
    m_image = image;
    // Computed once here rather than on each paint; the original is kept because its size() drives
    // the layout.
    m_upright = image.upright();
    update();
    emit imageChanged();
}

void ImageView::setHighlightedImage(const fnd::Image& image)
{
    m_highlightedImage = image;
    m_uprightHighlighted = image.upright();
    update();
    emit imageChanged();
}

void ImageView::setHighlighted(bool h)
{
    if (h == m_highlighted)
        return;
    m_highlighted = h;
    update();
}

void ImageView::setContentMode(ContentMode m)
{
    m_mode = m;
    update();
}

void ImageView::setStretchCaps(int leftCap, int topCap)
{
    m_leftCap = leftCap;
    m_topCap = topCap;
    update();
}

fnd::Image ImageView::currentImage() const
{
    return (m_highlighted && !m_highlightedImage.isNull()) ? m_highlightedImage : m_image;
}

// Keeps the frame's origin and takes the normal image's size, even while the highlighted image is
// showing.
void ImageView::sizeToFit()
{
    QRectF f = frame();
    f.setSize(m_image.size());
    setFrame(f);
}

void ImageView::paintEvent(QPaintEvent* e)
{
    View::paintEvent(e);
    const bool hl = m_highlighted && !m_uprightHighlighted.isNull();
    const QImage& img = hl ? m_uprightHighlighted : m_upright;
    if (img.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // AspectFill can produce a rectangle larger than the bounds, so it is clipped whatever
    // clipsToBounds() says.
    if (clipsToBounds() || m_mode == ContentMode::AspectFill)
        p.setClipRect(rect());
    const fnd::Image& src = hl ? m_highlightedImage : m_image;
    const QRectF r = contentModeRect(m_mode, bounds(), src.size());
    // Caps matter in ScaleToFill alone; the other modes ignore them.
    if (m_mode == ContentMode::ScaleToFill && (m_leftCap > 0 || m_topCap > 0))
        drawStretchedImage(p, r, img, m_leftCap, m_topCap);
    else
        p.drawImage(r, img);
}

} // namespace ui
