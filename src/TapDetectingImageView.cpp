/*
 * Turns touch and mouse events into begin and end steps, and those into tap reports. Each press
 * gets a tap count from its time and distance to the last tap; the release carries that count to
 * touchesEnded, which decides what to report. Two flags describe the gesture from its first press
 * until the last finger lifts. A press must reach touchesBegan before its release reaches
 * touchesEnded, since the press is what cancels a waiting single tap and marks a gesture as
 * multi-touch.
 */
#include "TapDetectingImageView.h"

#include <QMouseEvent>
#include <QTouchEvent>

TapDetectingImageView::TapDetectingImageView(QWidget* parent) : ui::ImageView(parent)
{
    setUp();
}

TapDetectingImageView::TapDetectingImageView(const fnd::Image& image, QWidget* parent) : ui::ImageView(image, parent)
{
    setUp();
}

TapDetectingImageView::~TapDetectingImageView() { cancelPendingSingleTap(); }

void TapDetectingImageView::setUp()
{
    setUserInteractionEnabled(true);
    // Without this attribute Qt sends the widget no touch events.
    setAttribute(Qt::WA_AcceptTouchEvents);
    m_twoFingerTapIsPossible = true;
    m_multipleTouches = false;
}

// ---------------------------------------------------------------------------------------------
// The detector

void TapDetectingImageView::touchesBegan(int touchesOnView)
{
    // A second press lands here before its release is judged, so a double tap is not also reported
    // as a single one.
    cancelPendingSingleTap();
    if (touchesOnView > 1)
        m_multipleTouches = true;
    // A third finger rules out a two-finger tap until the gesture has fully ended.
    if (touchesOnView > 2)
        m_twoFingerTapIsPossible = false;
}

void TapDetectingImageView::touchesEnded(const QList<Touch>& ended, int touchesOnView)
{
    const int e = int(ended.size());
    const int v = touchesOnView;
    if (!m_multipleTouches) {
        if (e >= 1) {
            const Touch& t = ended.first();
            m_tapLocation = t.location;
            // Counts of three or more report nothing, so a quick triple tap gives one double tap
            // only.
            if (t.tapCount == 1) {
                m_pendingSingleTap = fnd::Clock::schedule(kSingleTapDelay, this, [this] {
                    // Cleared first, so the delegate sees no pending tap and a new press does not
                    // cancel a timer that has already fired.
                    m_pendingSingleTap = 0;
                    handleSingleTap();
                });
            } else if (t.tapCount == 2) {
                handleDoubleTap();
            }
        }
    } else if (m_twoFingerTapIsPossible) {
        // Both fingers lifted in one event: (0,0) and (40,20) report (20,10).
        if (e == 2 && e == v) {
            if (ended[0].tapCount == 1 && ended[1].tapCount == 1) {
                m_tapLocation = (ended[0].location + ended[1].location) / 2;
                handleTwoFingerTap();
            }
        } else if (e == 1 && e < v) {
            // The first of two fingers lifts while the other stays down. Its point is kept in
            // m_tapLocation for the last branch, which averages it with the second finger's point.
            if (ended[0].tapCount == 1)
                m_tapLocation = ended[0].location;
            else
                m_twoFingerTapIsPossible = false;
        } else if (e == 1 && e == v) {
            if (ended[0].tapCount == 1) {
                m_tapLocation = (m_tapLocation + ended[0].location) / 2;
                handleTwoFingerTap();
            }
        }
    }
    // Every touch on the view has lifted, so the next press starts a new gesture.
    if (e == v) {
        m_twoFingerTapIsPossible = true;
        m_multipleTouches = false;
    }
}

void TapDetectingImageView::touchesCancelled()
{
    m_twoFingerTapIsPossible = true;
    m_multipleTouches = false;
}

void TapDetectingImageView::handleSingleTap()
{
    if (m_delegate)
        m_delegate->tapDetectingImageViewGotSingleTapAtPoint(this, m_tapLocation);
}

void TapDetectingImageView::handleDoubleTap()
{
    if (m_delegate)
        m_delegate->tapDetectingImageViewGotDoubleTapAtPoint(this, m_tapLocation);
}

void TapDetectingImageView::handleTwoFingerTap()
{
    if (m_delegate)
        m_delegate->tapDetectingImageViewGotTwoFingerTapAtPoint(this, m_tapLocation);
}

void TapDetectingImageView::cancelPendingSingleTap()
{
    if (m_pendingSingleTap) {
        fnd::Clock::cancel(m_pendingSingleTap);
        m_pendingSingleTap = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Tap counts: a touch that begins soon after the last tap ended, near it, continues its series.

int TapDetectingImageView::tapCountForPressAt(QPointF p)
{
    const double now = fnd::Clock::now();
    const QPointF d = p - m_lastTapPoint;
    // Both limits are inclusive. After a first tap, a press 0.2 s later and (30,30) away is about
    // 42.4 from it and counts as 2; at (40,40) the distance is about 56.6 and the count restarts
    // at 1.
    if (now - m_lastTapEnd <= kMultiTapInterval && std::hypot(d.x(), d.y()) <= kMultiTapDistance)
        return m_lastTapCount + 1;
    return 1;
}

void TapDetectingImageView::tapEndedAt(QPointF p, int count)
{
    m_lastTapEnd = fnd::Clock::now();
    m_lastTapPoint = p;
    m_lastTapCount = count;
}

// ---------------------------------------------------------------------------------------------
// Events

bool TapDetectingImageView::event(QEvent* ev)
{
    switch (ev->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* te = static_cast<QTouchEvent*>(ev);
        // Includes fingers that are merely held, which is how the detector knows whether others
        // remain down.
        const int onView = int(te->points().size());
        bool anyPressed = false;
        QList<Touch> ended;
        for (const QEventPoint& p : te->points()) {
            if (p.state() == QEventPoint::Pressed) {
                anyPressed = true;
                m_touchTapCounts.insert(p.id(), tapCountForPressAt(p.position()));
            }
        }
        if (anyPressed)
            touchesBegan(onView);
        for (const QEventPoint& p : te->points()) {
            if (p.state() == QEventPoint::Released) {
                // take also drops the entry, so the table holds only touches still down. An id
                // with no recorded press counts as a first tap.
                const int count = m_touchTapCounts.take(p.id());
                ended << Touch{p.position(), count > 0 ? count : 1};
            }
        }
        if (!ended.isEmpty()) {
            // A finger lifted while others are in the event does not continue a tap series.
            if (ended.size() == 1 && onView == 1)
                tapEndedAt(ended[0].location, ended[0].tapCount);
            touchesEnded(ended, onView);
        }
        // Accepting the begin event brings the rest of the sequence here and keeps Qt from turning
        // it into mouse events, which would count the tap twice.
        ev->accept();
        return true;
    }
    case QEvent::TouchCancel:
        m_touchTapCounts.clear();
        touchesCancelled();
        ev->accept();
        return true;
    default:
        return ui::ImageView::event(ev);
    }
}

void TapDetectingImageView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    m_mousePressed = true;
    m_mouseTapCount = tapCountForPressAt(e->position());
    touchesBegan(1);
    e->accept();
}

// Qt sends this in place of the second press; without forwarding it, the release would find
// m_mousePressed false and be ignored.
void TapDetectingImageView::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a double click: counted like any press.
    mousePressEvent(e);
}

void TapDetectingImageView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_mousePressed) {
        e->ignore();
        return;
    }
    m_mousePressed = false;
    tapEndedAt(e->position(), m_mouseTapCount);
    touchesEnded({Touch{e->position(), m_mouseTapCount}}, 1);
    e->accept();
}
