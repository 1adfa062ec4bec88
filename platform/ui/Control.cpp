/*
 * Turns left-button mouse input into tracked touches and delivers the resulting events to
 * registered targets. press() opens a touch by setting m_tracking; moves and releases are ignored
 * without it, and cancelTouch() ends a touch early when the control is disabled or hidden or its
 * window is deactivated. Changes of the enabled, highlighted and selected flags end in
 * stateChanged(), the hook for subclasses. Targets run arbitrary code, so sending allows for the
 * list changing or the control being deleted during a call.
 */
#include "ui/Control.h"

#include <QMouseEvent>

namespace ui {

Control::Control(QWidget* parent) : View(parent) {}

Control::Control(const QRectF& frame, QWidget* parent) : Control(parent)
{
    setFrame(frame);
}

Control::~Control() = default;

void Control::setEnabled(bool e)
{
    if (e == m_enabled)
        return;
    m_enabled = e;
    // The flag is already cleared here, so targets of TouchCancel see the control as disabled.
    if (!e && m_tracking)
        cancelTouch();
    stateChanged();
}

void Control::setHighlighted(bool h)
{
    // Each mouse move of a touch calls this, so the early return limits stateChanged() to real
    // changes.
    if (h == m_highlighted)
        return;
    m_highlighted = h;
    stateChanged();
}

void Control::setSelected(bool s)
{
    if (s == m_selected)
        return;
    m_selected = s;
    stateChanged();
}

ControlStates Control::state() const
{
    ControlStates s = ControlState::Normal;
    if (m_highlighted)
        s |= ControlState::Highlighted;
    if (!m_enabled)
        s |= ControlState::Disabled;
    if (m_selected)
        s |= ControlState::Selected;
    return s;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment a)
{
    m_hAlign = a;
    layoutSubviews();
    update();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment a)
{
    m_vAlign = a;
    layoutSubviews();
    update();
}

void Control::addTarget(QObject* context, std::function<void(Control*)> action, ControlEvents events)
{
    if (!action || !events)
        return;
    m_targets.push_back({m_nextTarget++, QPointer<QObject>(context), context != nullptr, std::move(action), events});
}

void Control::addTarget(QObject* context, std::function<void()> action, ControlEvents events)
{
    // Checked before wrapping: the lambda below always makes a non-empty function, so the check in
    // the other overload would not catch an empty action.
    if (!action)
        return;
    addTarget(context, [a = std::move(action)](Control*) { a(); }, events);
}

void Control::removeTargets(QObject* context)
{
    removeTargets(context, ControlEvent::AllEvents);
}

void Control::removeTargets(QObject* context, ControlEvents events)
{
    for (auto it = m_targets.begin(); it != m_targets.end();) {
        if (it->context == context || (it->hadContext && !it->context)) {
            // Clears just the given events: a target with a live context, registered for TouchDown
            // and TouchUpInside, stays for TouchUpInside when TouchDown is removed.
            it->events &= ~events;
            if (!it->events || !it->context) {
                it = m_targets.erase(it);
                continue;
            }
        }
        ++it;
    }
}

// Targets whose context has died stay in the list until a send or a removal drops them, so the
// count has to leave them out.
int Control::targetCount(ControlEvents events) const
{
    int n = 0;
    for (auto& t : m_targets)
        if ((t.events & events) && !(t.hadContext && !t.context))
            ++n;
    return n;
}

ControlEvents Control::allControlEvents() const
{
    ControlEvents all;
    for (auto& t : m_targets)
        if (!(t.hadContext && !t.context))
            all |= t.events;
    return all;
}

void Control::sendActionsForControlEvents(ControlEvents events)
{
    // Snapshot first: a target may add or remove targets, or delete the control.
    std::vector<quint64> ids;
    // A target that matches several of the events is listed once, so TouchDown sent together with
    // TouchDownRepeat calls it once.
    for (auto& t : m_targets)
        if (t.events & events)
            ids.push_back(t.id);
    QPointer<Control> self(this);
    for (quint64 id : ids) {
        if (!self)
            return;
        auto it = std::find_if(m_targets.begin(), m_targets.end(), [id](const Target& t) { return t.id == id; });
        if (it == m_targets.end())
            continue;
        if (it->hadContext && !it->context) {
            m_targets.erase(it);
            continue;
        }
        auto fn = it->fn; // the target may remove itself while running
        fn(this);
    }
}

bool Control::pointCountsAsInside(const QPointF& pos) const
{
    // For bounds from 0,0 to 100,40 this accepts x from -70 to 170 and y from -70 to 110.
    return bounds().adjusted(-kTouchSlop, -kTouchSlop, kTouchSlop, kTouchSlop).contains(pos);
}

bool Control::beginTracking(const QPointF&) { return true; }
void Control::continueTracking(const QPointF&, bool) {}
void Control::endTracking(const QPointF&, bool) {}
void Control::cancelTracking() {}

void Control::press(const QPointF& pos, bool repeat)
{
    // A refused touch never sets m_tracking, so its moves and its release are ignored too.
    if (!beginTracking(pos))
        return;
    m_tracking = true;
    m_touchInside = true;
    setHighlighted(true);
    ControlEvents ev = ControlEvent::TouchDown;
    if (repeat)
        ev |= ControlEvent::TouchDownRepeat;
    sendActionsForControlEvents(ev);
}

void Control::mousePressEvent(QMouseEvent* e)
{
    if (!m_enabled || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    e->accept();
    press(e->position(), false);
}

// Qt delivers the second press of a double click here instead of to mousePressEvent(); the release
// that follows arrives as usual.
void Control::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (!m_enabled || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    e->accept();
    press(e->position(), true);
}

void Control::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_tracking) {
        e->ignore();
        return;
    }
    e->accept();
    const bool inside = pointCountsAsInside(e->position());
    const bool was = m_touchInside;
    m_touchInside = inside;
    setHighlighted(inside);
    continueTracking(e->position(), inside);
    // The crossing first (enter / exit), then the drag itself.
    QPointer<Control> self(this);
    if (inside != was)
        sendActionsForControlEvents(inside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit);
    if (self)
        sendActionsForControlEvents(inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside);
}

void Control::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_tracking || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    e->accept();
    const bool inside = pointCountsAsInside(e->position());
    // Tracking ends before anything is sent, so a target that disables or hides the control on
    // TouchUpInside does not cause a TouchCancel as well.
    m_tracking = false;
    m_touchInside = false;
    QPointer<Control> self(this);
    setHighlighted(false);
    endTracking(e->position(), inside);
    if (self)
        sendActionsForControlEvents(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::cancelTouch()
{
    // Makes repeated calls harmless: a window that is deactivated and then hidden sends one
    // TouchCancel.
    if (!m_tracking)
        return;
    m_tracking = false;
    m_touchInside = false;
    setHighlighted(false);
    cancelTracking();
    sendActionsForControlEvents(ControlEvent::TouchCancel);
}

bool Control::event(QEvent* e)
{
    // The window lost the input (another window or a popup took it): the held touch is cancelled.
    if (e->type() == QEvent::WindowDeactivate)
        cancelTouch();
    return View::event(e);
}

void Control::hideEvent(QHideEvent* e)
{
    View::hideEvent(e);
    cancelTouch();
}

void Control::resizeEvent(QResizeEvent* e)
{
    View::resizeEvent(e);
    layoutSubviews();
}

} // namespace ui
