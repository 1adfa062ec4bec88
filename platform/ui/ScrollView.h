#pragma once
// A scroll view with zoom: content of a given size seen through the view's bounds, a content
// offset (the content point at the view's top-left corner), content insets that widen or narrow
// the scrollable range, and a zoom scale between a minimum and a maximum.
//
// Subviews are content: they are kept inside an inner content view that moves with the offset
// (subviews added straight to the scroll view, e.g. by an interface file, are moved into it on the
// next layout). The delegate names the view that zooms; at zoom scale s that view is laid out at s
// times its frame at scale 1 (so it draws itself at full detail, not as a scaled bitmap), and the
// content size grows by the same factor.
//
// Input: a mouse or one-finger drag and the wheel pan; ctrl + wheel, a touchpad pinch and a two-finger pinch on a
// touch screen zoom about the fingers. A pan or a pinch cancels the touches the zooming view had
// seen.
// Bouncing is not done: offsets and scales are always clamped.
#include "ui/View.h"

#include <QPointer>
#include <QSizeF>
#include <optional>

class QTouchEvent;

namespace ui {

class ScrollView;

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    // The view that zooms; none means the scroll view does not zoom.
    virtual QWidget* viewForZoomingInScrollView(ScrollView*) { return nullptr; }
    virtual void scrollViewDidScroll(ScrollView*) {}
    virtual void scrollViewWillBeginZooming(ScrollView*, QWidget* view) { Q_UNUSED(view); }
    virtual void scrollViewDidZoom(ScrollView*) {}
    virtual void scrollViewDidEndZooming(ScrollView*, QWidget* view, double scale)
    {
        Q_UNUSED(view);
        Q_UNUSED(scale);
    }
};

// The arithmetic of scrolling and zooming, free of widgets.
struct ScrollGeometry {
    // The offsets allowed for a content size, insets and bounds size: from (-left, -top) to
    // (content + right - bounds, content + bottom - bounds), never below the first.
    static QRectF offsetRange(QSizeF contentSize, const EdgeInsets& insets, QSizeF boundsSize);
    static QPointF clampOffset(QPointF offset, QSizeF contentSize, const EdgeInsets& insets, QSizeF boundsSize);
    static double clampScale(double scale, double minimum, double maximum);
    // The scale that fits `rect` (in the zooming view's coordinates at scale 1) into the bounds.
    static double scaleForRect(const QRectF& rect, QSizeF boundsSize, double minimum, double maximum);
    // The offset that puts the content point `p` (in content coordinates at scale 1) at
    // `viewPoint` of the bounds when the content is shown at `scale`.
    static QPointF offsetPlacing(QPointF p, QPointF viewPoint, double scale);
    // The content point at scale 1 under `viewPoint`, for an offset and scale.
    static QPointF contentPointAt(QPointF viewPoint, QPointF offset, double scale);
};

class ScrollView : public View {
    Q_OBJECT
public:
    explicit ScrollView(QWidget* parent = nullptr);
    explicit ScrollView(const QRectF& frame, QWidget* parent = nullptr);
    ~ScrollView() override;

    ScrollViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ScrollViewDelegate* d) { m_delegate = d; }

    // The inner view that holds the content and moves with the offset.
    View* contentView() const { return m_content; }

    QSizeF contentSize() const { return m_contentSize; }
    void setContentSize(QSizeF s);
    QPointF contentOffset() const { return m_offset; }
    void setContentOffset(QPointF p, bool animated = false);
    EdgeInsets contentInset() const { return m_inset; }
    void setContentInset(const EdgeInsets& i); // keeps the offset inside the new range

    double zoomScale() const { return m_zoomScale; }
    void setZoomScale(double s, bool animated = false); // about the centre of the bounds
    double minimumZoomScale() const { return m_minZoom; }
    void setMinimumZoomScale(double s) { m_minZoom = s; }
    double maximumZoomScale() const { return m_maxZoom; }
    void setMaximumZoomScale(double s) { m_maxZoom = s; }
    // Zooms so that `rect` (in the zooming view's coordinates at scale 1) fills the bounds as far
    // as the scale limits allow, centred on it.
    void zoomToRect(const QRectF& rect, bool animated);
    bool isZooming() const { return m_zooming; }
    bool isZoomAnimating() const { return m_animTimer != 0; }
    bool isDragging() const { return m_dragging; }

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool on) { m_scrollEnabled = on; }

    // Zoom about a point of the bounds, as a pinch does: begin, any number of changes, end.
    void beginPinch();
    void pinchTo(double scale, QPointF viewPoint);
    void endPinch();

    static constexpr double kZoomAnimationDuration = 0.3;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void init();
    void adoptSubviews();
    QWidget* zoomingView();
    void applyZoom(double scale, std::optional<QPointF> offset);
    void layoutContent();
    void stopZoomAnimation();
    bool handleTouch(QTouchEvent* e, QWidget* receiver);
    void pinchFingersAt(QPointF a, QPointF b);
    bool dragPress(QPointF globalPos);
    bool dragMove(QPointF globalPos);
    bool dragRelease();

    View* m_content = nullptr;
    ScrollViewDelegate* m_delegate = nullptr;
    QSizeF m_contentSize;
    QPointF m_offset;
    EdgeInsets m_inset;
    double m_zoomScale = 1, m_minZoom = 1, m_maxZoom = 1;
    QPointer<QWidget> m_zoomView;
    QRectF m_zoomBase; // the zooming view's frame at scale 1
    bool m_zooming = false;
    bool m_scrollEnabled = true;
    quint64 m_animTimer = 0;

    // Dragging.
    bool m_pressed = false, m_dragging = false;
    bool m_cancelling = false;
    QPointF m_pressGlobal, m_pressOffset;

    // Two-finger pinch.
    bool m_pinching = false;
    double m_pinchStartDistance = 0, m_pinchStartScale = 1;
    QPointF m_pinchContentPoint;
};

} // namespace ui
