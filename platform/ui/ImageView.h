#pragma once
// An image view: shows an fnd::Image upright in a content mode; a highlighted image replaces it
// while highlighted. Takes no touches by default. An image may be stretched with fixed caps (the
// left and top cap stay as they are, one column and row after them stretch, the rest keeps its size).
#include "foundation/Image.h"
#include "ui/View.h"

namespace ui {

enum class ContentMode { ScaleToFill, AspectFit, AspectFill, Center, Top, Bottom, Left, Right, TopLeft,
                         TopRight, BottomLeft, BottomRight };

// Draws `image` into `rect`; with a left or top cap above 0 the image is stretched around its caps.
void drawStretchedImage(QPainter& p, const QRectF& rect, const QImage& image, int leftCap, int topCap);
// Where an image of `imageSize` is drawn inside `bounds` in a content mode.
QRectF contentModeRect(ContentMode mode, const QRectF& bounds, const QSizeF& imageSize);

class ImageView : public View {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);
    explicit ImageView(const QRectF& frame, QWidget* parent = nullptr);
    // Sized to the image, at the origin.
    explicit ImageView(const fnd::Image& image, QWidget* parent = nullptr);

    fnd::Image image() const { return m_image; }
    void setImage(const fnd::Image& image);
    fnd::Image highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(const fnd::Image& image);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool h);
    ContentMode contentMode() const { return m_mode; }
    void setContentMode(ContentMode m);
    // Stretch caps for ScaleToFill (0, 0 = plain scaling).
    void setStretchCaps(int leftCap, int topCap);
    int leftCapWidth() const { return m_leftCap; }
    int topCapHeight() const { return m_topCap; }

    // The image as drawn now (the highlighted one while highlighted, when there is one).
    fnd::Image currentImage() const;
    QSizeF sizeThatFits(const QSizeF&) const { return m_image.size(); }
    void sizeToFit();

signals:
    // The image or the highlighted image changed (what moves an image view laid out by its owner).
    void imageChanged();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    fnd::Image m_image, m_highlightedImage;
    QImage m_upright, m_uprightHighlighted; // cached upright pixels
    bool m_highlighted = false;
    ContentMode m_mode = ContentMode::ScaleToFill;
    int m_leftCap = 0, m_topCap = 0;
};

} // namespace ui
