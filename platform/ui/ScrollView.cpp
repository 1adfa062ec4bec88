/*
 * Scrolls and zooms by moving one inner content view, into which children added to the scroll view
 * are moved. Touch, mouse, wheel and gesture input becomes either an offset or a scale with an
 * anchor point. Zooming goes through applyZoom(), which resizes the delegate's zooming view and
 * then hands the new offset to setContentOffset(), where it is clamped, laid out and reported.
 * Input over the zooming view comes through an event filter that zoomingView() installs, and
 * shares its pan and pinch state with input on the scroll view itself.
 */
#include "ui/ScrollView.h"

#include "foundation/Clock.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace ui {

// ---------------------------------------------------------------------------------------------
// Arithmetic

QRectF ScrollGeometry::offsetRange(QSizeF contentSize, const EdgeInsets& insets, QSizeF boundsSize)
{
    const double minX = -insets.left, minY = -insets.top;
    // Content smaller than the bounds would put the maximum below the minimum, so the range
    // shrinks to one point. Without insets, content 200 wide in bounds of 320 gives 0 to 0;
    // content 1000 wide gives 0 to 680.
    const double maxX = std::max(minX, contentSize.width() + insets.right - boundsSize.width());
    const double maxY = std::max(minY, contentSize.height() + insets.bottom - boundsSize.height());
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

QPointF ScrollGeometry::clampOffset(QPointF offset, QSizeF contentSize, const EdgeInsets& insets, QSizeF boundsSize)
{
    const QRectF r = offsetRange(contentSize, insets, boundsSize);
    // std::clamp needs its low bound not above its high one, which offsetRange() ensures.
    return QPointF(std::clamp(offset.x(), r.left(), r.right()), std::clamp(offset.y(), r.top(), r.bottom()));
}

double ScrollGeometry::clampScale(double scale, double minimum, double maximum)
{
    // With crossed limits the minimum wins; std::clamp is undefined for a reversed range.
    if (maximum < minimum)
        maximum = minimum;
    return std::clamp(scale, minimum, maximum);
}

double ScrollGeometry::scaleForRect(const QRectF& rect, QSizeF boundsSize, double minimum, double maximum)
{
    // An empty rectangle would divide by zero, so it counts as a request for the largest scale.
    if (rect.width() <= 0 || rect.height() <= 0)
        return clampScale(maximum, minimum, maximum);
    // The smaller ratio makes the whole rectangle fit: 100 by 50 in bounds of 320 by 480 gives 3.2
    // and 9.6, so 3.2.
    const double s = std::min(boundsSize.width() / rect.width(), boundsSize.height() / rect.height());
    return clampScale(s, minimum, maximum);
}

// The inverse of contentPointAt(). Content point 100 at scale 2, wanted at view point 160, needs
// offset 40, and (160 + 40) / 2 gives 100 again.
QPointF ScrollGeometry::offsetPlacing(QPointF p, QPointF viewPoint, double scale)
{
    return p * scale - viewPoint;
}

QPointF ScrollGeometry::contentPointAt(QPointF viewPoint, QPointF offset, double scale)
{
    return scale > 0 ? (viewPoint + offset) / scale : viewPoint + offset;
}

// ---------------------------------------------------------------------------------------------
// ScrollView

ScrollView::ScrollView(QWidget* parent) : View(parent) { init(); }

ScrollView::ScrollView(const QRectF& frame, QWidget* parent) : View(parent)
{
    // Comes before setFrame(), because a resize ends in layoutContent(), which needs m_content.
    init();
    setFrame(frame);
}

ScrollView::~ScrollView() { stopZoomAnimation(); }

void ScrollView::init()
{
    m_content = new View(this);
    m_content->setObjectName(QStringLiteral("_scrollContent"));
    m_content->setGeometry(0, 0, 0, 0);
    setClipsToBounds(true);
    setAttribute(Qt::WA_AcceptTouchEvents);
}

void ScrollView::adoptSubviews()
{
    // Subviews given to the scroll view itself become content at the same place in the content.
    const QPoint shift(int(std::lround(m_offset.x())), int(std::lround(m_offset.y())));
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == m_content || w->isWindow())
            continue;
        const QRect g = w->geometry();
        // Changing the parent hides a widget, so it is shown again below unless it had been hidden
        // on purpose.
        const bool hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
        w->setParent(m_content);
        // With offset 100, a child at 20 goes to 120 in the content and so still appears at 20.
        w->setGeometry(g.translated(shift));
        if (!hidden)
            w->show();
    }
}

QWidget* ScrollView::zoomingView()
{
    // Adopts first, so the delegate is asked when new subviews are already in the content.
    adoptSubviews();
    QWidget* v = m_delegate ? m_delegate->viewForZoomingInScrollView(this) : nullptr;
    if (v != m_zoomView) {
        if (m_zoomView)
            m_zoomView->removeEventFilter(this);
        m_zoomView = v;
        // A null base makes applyZoom() measure the new view.
        m_zoomBase = QRectF();
        if (v)
            v->installEventFilter(this);
    }
    return v;
}

void ScrollView::setContentSize(QSizeF s)
{
    m_contentSize = s;
    // The allowed range has changed, so the offset is clamped again: at offset 300, shrinking the
    // content to 500 in bounds of 320 moves it to 180.
    setContentOffset(m_offset);
}

void ScrollView::setContentOffset(QPointF p, bool animated)
{
    Q_UNUSED(animated); // offsets are set at once
    zoomingView(); // adopts new subviews and watches the zooming view's input
    const QPointF clamped = ScrollGeometry::clampOffset(p, m_contentSize, m_inset, bounds().size());
    const bool moved = clamped != m_offset;
    m_offset = clamped;
    // Runs even if the offset stayed the same, since the content size or the children may have
    // changed. The delegate is called last, so it sees the new offset already laid out.
    layoutContent();
    if (moved && m_delegate)
        m_delegate->scrollViewDidScroll(this);
}

void ScrollView::setContentInset(const EdgeInsets& i)
{
    m_inset = i;
    setContentOffset(m_offset);
}

void ScrollView::layoutContent()
{
    QSizeF size = m_contentSize;
    const QRect kids = m_content->childrenRect();
    // Grows the content view to cover children that reach past the content size, as Qt clips a
    // child to its parent. QRect::right() is one less than the true edge, hence the + 1.
    size = size.expandedTo(QSizeF(std::max(0, kids.right() + 1), std::max(0, kids.bottom() + 1)));
    m_content->setGeometry(int(std::lround(-m_offset.x())), int(std::lround(-m_offset.y())),
                           int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void ScrollView::applyZoom(double scale, std::optional<QPointF> offset)
{
    QWidget* zv = zoomingView();
    if (!zv)
        return;
    scale = ScrollGeometry::clampScale(scale, m_minZoom, m_maxZoom);
    // The base is the zooming view's frame at scale 1. It is measured again whenever the scale is
    // 1, so layout changes made then are picked up. Later frames are computed from it and not from
    // the last rounded geometry, so rounding errors don't add up.
    if (m_zoomBase.isNull() || m_zoomScale == 1.0) {
        const QRectF g = QRectF(zv->geometry());
        m_zoomBase = QRectF(g.topLeft() / m_zoomScale, g.size() / m_zoomScale);
    }
    const QPointF centre = bounds().center();
    // Worked out before m_zoomScale changes, because finding the point now at the centre needs the
    // old scale. Without a given offset that point stays at the centre.
    const QPointF target = offset ? *offset
                                  : ScrollGeometry::offsetPlacing(
                                        ScrollGeometry::contentPointAt(centre, m_offset, m_zoomScale), centre, scale);
    if (scale != m_zoomScale) {
        // Scales by the ratio of new to old: going from 2 to 3 turns a width of 640 into 960.
        m_contentSize *= scale / m_zoomScale;
        m_zoomScale = scale;
        const QRectF f(m_zoomBase.topLeft() * scale, m_zoomBase.size() * scale);
        zv->setGeometry(QRect(int(std::lround(f.x())), int(std::lround(f.y())), int(std::lround(f.width())),
                              int(std::lround(f.height()))));
        // The delegate hears of the new scale while the offset is still the old one.
        if (m_delegate)
            m_delegate->scrollViewDidZoom(this);
    }
    // Follows the change of content size, so the offset is clamped to the range of the new scale.
    setContentOffset(target);
}

void ScrollView::setZoomScale(double s, bool animated)
{
    if (!animated) {
        stopZoomAnimation();
        applyZoom(s, std::nullopt);
        return;
    }
    // The rectangle now shown around the centre, at the new scale.
    const double target = ScrollGeometry::clampScale(s, m_minZoom, m_maxZoom);
    const QPointF c = ScrollGeometry::contentPointAt(bounds().center(), m_offset, m_zoomScale);
    // Has the proportions of the bounds, so zoomToRect() arrives at the same scale: bounds of 320
    // by 480 at target 2 give 160 by 240, which fits at 2.
    const QSizeF sz = bounds().size() / target;
    zoomToRect(QRectF(c.x() - sz.width() / 2, c.y() - sz.height() / 2, sz.width(), sz.height()), true);
}

void ScrollView::zoomToRect(const QRectF& rect, bool animated)
{
    QWidget* zv = zoomingView();
    if (!zv)
        return;
    // Ends an earlier animation, so two chains of frames don't drive the zoom together.
    stopZoomAnimation();
    const double s1 = ScrollGeometry::scaleForRect(rect, bounds().size(), m_minZoom, m_maxZoom);
    const QPointF centre = bounds().center();
    const QPointF c1 = rect.center();
    // The direct way sends no scrollViewDidEndZooming; the animated one sends it after its last
    // frame.
    if (!animated) {
        applyZoom(s1, ScrollGeometry::offsetPlacing(c1, centre, s1));
        return;
    }
    const double s0 = m_zoomScale;
    const QPointF c0 = ScrollGeometry::contentPointAt(centre, m_offset, s0);
    // One frame of the zoom; each frame schedules a copy of itself for the next.
    struct Step {
        QPointer<ScrollView> self;
        double s0, s1;
        QPointF c0, c1, centre;
        double start;
        void operator()() const
        {
            if (!self)
                return;
            // Progress comes from the clock and not from a frame count, so late frames skip ahead
            // instead of making the zoom longer.
            const double t = std::clamp((fnd::Clock::now() - start) / kZoomAnimationDuration, 0.0, 1.0);
            const double e = applyTiming(TimingFunction::EaseInEaseOut, t);
            // Scale and centre are interpolated separately and the offset derived from both. From
            // scale 1 to 3, e = 0.5 gives 2 with the centre halfway.
            const double s = s0 + (s1 - s0) * e;
            const QPointF c = c0 + (c1 - c0) * e;
            self->applyZoom(s, ScrollGeometry::offsetPlacing(c, centre, s));
            if (t >= 1.0) {
                // Cleared before the delegate is told, so that a new animation started from there
                // keeps its own timer.
                self->m_animTimer = 0;
                if (self->m_delegate)
                    self->m_delegate->scrollViewDidEndZooming(self, self->m_zoomView, self->m_zoomScale);
                return;
            }
            // Stores the id of the next frame, which stopZoomAnimation() needs to break the chain.
            self->m_animTimer = fnd::Clock::schedule(fnd::Clock::kFrameInterval, self, *this);
        }
    };
    m_animTimer = fnd::Clock::schedule(fnd::Clock::kFrameInterval, this,
                                       Step{this, s0, s1, c0, c1, centre, fnd::Clock::now()});
}

void ScrollView::stopZoomAnimation()
{
    if (m_animTimer) {
        fnd::Clock::cancel(m_animTimer);
        m_animTimer = 0;
    }
}

void ScrollView::beginPinch()
{
    QWidget* zv = zoomingView();
    // Without a zooming view m_zooming stays as it is, so pinchTo() and endPinch() do nothing
    // unless a pinch was already begun.
    if (!zv)
        return;
    stopZoomAnimation();
    m_zooming = true;
    if (m_delegate)
        m_delegate->scrollViewWillBeginZooming(this, zv);
}

void ScrollView::pinchTo(double scale, QPointF viewPoint)
{
    if (!m_zooming)
        return;
    // The content point under the fingers stays under them.
    const QPointF p = ScrollGeometry::contentPointAt(viewPoint, m_offset, m_zoomScale);
    // Clamped before the offset is computed. At a maximum of 3, an offset worked out for scale 4
    // would pull the content away from the fingers.
    const double s = ScrollGeometry::clampScale(scale, m_minZoom, m_maxZoom);
    applyZoom(s, ScrollGeometry::offsetPlacing(p, viewPoint, s));
}

void ScrollView::endPinch()
{
    if (!m_zooming)
        return;
    m_zooming = false;
    if (m_delegate)
        m_delegate->scrollViewDidEndZooming(this, m_zoomView, m_zoomScale);
}

// ---------------------------------------------------------------------------------------------
// Input

bool ScrollView::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ChildAdded:
        // The child is still being constructed when this arrives, so adoption is queued until
        // control returns to the event loop.
        if (static_cast<QChildEvent*>(e)->child() != m_content)
            QMetaObject::invokeMethod(this, [this] { adoptSubviews(); layoutContent(); }, Qt::QueuedConnection);
        break;
    // A polished child is fully constructed and can be adopted at once.
    case QEvent::ChildPolished:
        if (static_cast<QChildEvent*>(e)->child() != m_content) {
            adoptSubviews();
            layoutContent();
        }
        break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        handleTouch(static_cast<QTouchEvent*>(e), nullptr);
        e->accept();
        return true;
    case QEvent::NativeGesture: {
        auto* g = static_cast<QNativeGestureEvent*>(e);
        if (g->gestureType() == Qt::BeginNativeGesture)
            beginPinch();
        else if (g->gestureType() == Qt::ZoomNativeGesture) {
            // A zoom step that comes without a begin gesture starts the pinch itself.
            if (!m_zooming)
                beginPinch();
            // The value is a relative change: 0.1 at scale 2 asks for 2.2.
            pinchTo(m_zoomScale * (1.0 + g->value()), g->position());
        } else if (g->gestureType() == Qt::EndNativeGesture)
            endPinch();
        return true;
    }
    default:
        break;
    }
    return View::event(e);
}

bool ScrollView::handleTouch(QTouchEvent* e, QWidget* receiver)
{
    // Returns true when the touch belongs to a pan or a pinch and the receiver must not see it;
    // the receiver is told its touches are cancelled when either begins.
    QList<QPointF> pts;
    // Lifted fingers are left out, so raising one of two drops the count below 2 and ends a pinch.
    for (const QEventPoint& p : e->points())
        if (p.state() != QEventPoint::Released)
            pts << mapFromGlobal(p.globalPosition());
    const bool end = e->type() == QEvent::TouchEnd || e->type() == QEvent::TouchCancel;
    auto cancelReceiver = [&] {
        if (!receiver)
            return;
        QTouchEvent cancel(QEvent::TouchCancel, e->pointingDevice(), e->modifiers());
        m_cancelling = true; // the cancel passes this filter untouched
        QCoreApplication::sendEvent(receiver, &cancel);
        m_cancelling = false;
    };
    if (m_pinching) {
        if (end || pts.size() < 2) {
            m_pinching = false;
            endPinch();
            return true;
        }
        pinchFingersAt(pts[0], pts[1]);
        return true;
    }
    // One finger pans once it has moved far enough.
    if (e->type() == QEvent::TouchBegin && e->points().size() == 1) {
        // Only notes the start. The receiver still gets the touch, as it may turn out to be a tap.
        dragPress(e->points().first().globalPosition());
        return false;
    }
    // True only after a pan, so the end of a tap still reaches the receiver.
    if (end)
        return dragRelease();
    if (pts.size() == 1 && e->points().size() == 1) {
        // Read before dragMove() can set it, so the receiver is sent the cancel once, on the move
        // that starts the pan.
        const bool wasDragging = m_dragging;
        if (!dragMove(e->points().first().globalPosition()))
            return false;
        if (!wasDragging)
            cancelReceiver();
        return true;
    }
    if (m_dragging)
        return true; // a finger added to a pan changes nothing
    if (pts.size() != 2)
        return false;
    // Two fingers: a pinch once their distance has changed noticeably (else it may be a tap).
    const double d = QLineF(pts[0], pts[1]).length();
    double d0 = d;
    QPointF mid0 = (pts[0] + pts[1]) / 2;
    {
        QList<QPointF> starts;
        for (const QEventPoint& p : e->points())
            if (p.state() != QEventPoint::Released)
                starts << mapFromGlobal(p.globalPressPosition());
        if (starts.size() == 2) {
            d0 = QLineF(starts[0], starts[1]).length();
            mid0 = (starts[0] + starts[1]) / 2;
        }
    }
    // Fingers set down 100 apart and now 105 apart may still be a tap; at 110 apart they pinch.
    if (std::abs(d - d0) < 8 || !zoomingView())
        return false;
    // Drops the recorded press, so the finger left after a pinch doesn't go on panning from an
    // outdated start.
    m_pressed = false;
    m_pinching = true;
    m_pinchStartDistance = d0 > 0 ? d0 : d;
    m_pinchStartScale = m_zoomScale;
    // Anchored at the midpoint where the fingers went down, not where they are once the pinch is
    // recognised.
    m_pinchContentPoint = ScrollGeometry::contentPointAt(mid0, m_offset, m_zoomScale);
    cancelReceiver();
    beginPinch();
    pinchFingersAt(pts[0], pts[1]);
    return true;
}

void ScrollView::pinchFingersAt(QPointF a, QPointF b)
{
    // The scale follows the fingers' distance; the content point first between them stays there.
    if (m_pinchStartDistance <= 0)
        return;
    // Measured from the start of the pinch, not from the last event: start scale 1.5 with the
    // distance going from 100 to 200 gives 3. Fingers that overshoot a limit and come back
    // therefore return to the same scale.
    const double s = ScrollGeometry::clampScale(m_pinchStartScale * QLineF(a, b).length() / m_pinchStartDistance,
                                                m_minZoom, m_maxZoom);
    applyZoom(s, ScrollGeometry::offsetPlacing(m_pinchContentPoint, (a + b) / 2, s));
}

bool ScrollView::eventFilter(QObject* watched, QEvent* e)
{
    // While the cancel is being sent, the event must reach the zooming view instead of being taken
    // as the end of the gesture.
    if (watched != m_zoomView || m_cancelling)
        return View::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        if (handleTouch(static_cast<QTouchEvent*>(e), m_zoomView)) {
            e->accept();
            return true;
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(e);
        // The press is recorded but passed on, so the zooming view can still handle a click.
        if (m->button() == Qt::LeftButton)
            dragPress(m->globalPosition());
        return false;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        return (m->buttons() & Qt::LeftButton) && dragMove(m->globalPosition());
    }
    case QEvent::MouseButtonRelease:
        // Kept from the zooming view only when it ends a pan; the release of a plain click goes
        // through.
        return static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && dragRelease();
    case QEvent::Wheel:
        wheelEvent(static_cast<QWheelEvent*>(e));
        return true;
    default:
        return false;
    }
}

bool ScrollView::dragPress(QPointF globalPos)
{
    m_pressed = true;
    m_dragging = false;
    // Global coordinates, because the content moves under the pointer during a pan and local
    // positions would shift with it.
    m_pressGlobal = globalPos;
    m_pressOffset = m_offset;
    return false;
}

bool ScrollView::dragMove(QPointF globalPos)
{
    if (!m_pressed || !m_scrollEnabled || m_pinching)
        return false;
    const QPointF d = globalPos - m_pressGlobal;
    // A move of (5, 6) is about 7.8 long and still counts as a press; (6, 6) is about 8.5 and
    // starts the pan. Once started, small distances count too.
    if (!m_dragging && std::hypot(d.x(), d.y()) < 8)
        return false;
    m_dragging = true;
    // Subtracted so the content follows the finger: pressed at offset 100 and moved up by 30, the
    // offset becomes 130.
    setContentOffset(m_pressOffset - d);
    return true;
}

bool ScrollView::dragRelease()
{
    // Saved before the flags are cleared, as callers use it to decide whether to swallow the
    // release.
    const bool was = m_dragging;
    m_pressed = m_dragging = false;
    return was;
}

void ScrollView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        dragPress(e->globalPosition());
    e->accept();
}

void ScrollView::mouseMoveEvent(QMouseEvent* e)
{
    if (e->buttons() & Qt::LeftButton)
        dragMove(e->globalPosition());
    e->accept();
}

void ScrollView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        dragRelease();
    e->accept();
}

void ScrollView::wheelEvent(QWheelEvent* e)
{
    const QPoint steps = e->angleDelta();
    const QPointF pos = mapFromGlobal(e->globalPosition());
    if (e->modifiers() & Qt::ControlModifier) {
        if (steps.y() == 0 || !zoomingView())
            return;
        // Each wheel event is a complete pinch of its own, so the delegate gets a begin and an
        // end.
        beginPinch();
        // A delta of 120 multiplies the scale by 1.25 and one of -120 divides it by 1.25, so equal
        // turns back and forth cancel out.
        pinchTo(m_zoomScale * std::pow(1.25, steps.y() / 120.0), pos);
        endPinch();
        e->accept();
        return;
    }
    if (!m_scrollEnabled)
        return;
    // Exact pixel distances are preferred where the device gives them; otherwise a delta of 120
    // scrolls by 40.
    const QPointF by = !e->pixelDelta().isNull() ? QPointF(e->pixelDelta()) : QPointF(steps) / 120.0 * 40.0;
    setContentOffset(m_offset - by);
    e->accept();
}

void ScrollView::resizeEvent(QResizeEvent* e)
{
    View::resizeEvent(e);
    // The range depends on the size of the bounds, so the offset is clamped again.
    setContentOffset(m_offset);
}

} // namespace ui
