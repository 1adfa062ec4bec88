#pragma once
// Controls: views that turn mouse presses into the phone platform's touch events and send
// actions to targets.
//
// Touches: a press is TouchDown (the control becomes highlighted); moves while pressed are
// TouchDragInside / TouchDragOutside (a crossing sends TouchDragEnter / TouchDragExit first);
// the release is TouchUpInside or TouchUpOutside. As on the phone platform, a pointer up to
// kTouchSlop points outside the bounds still counts as inside, for the highlight and for
// TouchUpInside alike. A double click adds TouchDownRepeat to the second TouchDown. A disabled
// control takes no touches and sends nothing; a control whose press is taken away (it is
// disabled or hidden while pressed) sends TouchCancel.
//
// Targets: any number per event, called in the order they were added; each is tied to a context
// object and dropped when that object is destroyed.
#include "ui/View.h"

#include <QFlags>
#include <functional>

namespace ui {

enum class ControlEvent : quint32 {
    TouchDown = 1u << 0,
    TouchDownRepeat = 1u << 1,
    TouchDragInside = 1u << 2,
    TouchDragOutside = 1u << 3,
    TouchDragEnter = 1u << 4,
    TouchDragExit = 1u << 5,
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    EditingDidBegin = 1u << 16,
    EditingChanged = 1u << 17,
    EditingDidEnd = 1u << 18,
    EditingDidEndOnExit = 1u << 19,
    AllTouchEvents = 0x00000FFFu,
    AllEditingEvents = 0x000F0000u,
    AllEvents = 0xFFFFFFFFu,
};
Q_DECLARE_FLAGS(ControlEvents, ControlEvent)
Q_DECLARE_OPERATORS_FOR_FLAGS(ControlEvents)

enum class ControlState : quint32 { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };
Q_DECLARE_FLAGS(ControlStates, ControlState)
Q_DECLARE_OPERATORS_FOR_FLAGS(ControlStates)

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
    Q_OBJECT
public:
    static constexpr double kTouchSlop = 70;

    explicit Control(QWidget* parent = nullptr);
    explicit Control(const QRectF& frame, QWidget* parent = nullptr);
    ~Control() override;

    // The control's own enabled flag (QWidget's stays on, so the subviews keep their look and
    // mouse presses on a disabled control pass to the view behind it). Not virtual in QWidget:
    // call it on the control's own type.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool e);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool h);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool s);
    ControlStates state() const;
    bool isTracking() const { return m_tracking; }
    bool isTouchInside() const { return m_touchInside; }

    ContentHorizontalAlignment contentHorizontalAlignment() const { return m_hAlign; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a);
    ContentVerticalAlignment contentVerticalAlignment() const { return m_vAlign; }
    void setContentVerticalAlignment(ContentVerticalAlignment a);

    // Targets. `context` guards the call (may be null for a target that lives as long as the control).
    void addTarget(QObject* context, std::function<void(Control* sender)> action, ControlEvents events);
    void addTarget(QObject* context, std::function<void()> action, ControlEvents events);
    void removeTargets(QObject* context);                            // every target of that context
    void removeTargets(QObject* context, ControlEvents events);      // of that context for those events
    int targetCount(ControlEvents events = ControlEvent::AllEvents) const;
    ControlEvents allControlEvents() const;
    // Calls, in order of addition, every target registered for any of `events`.
    void sendActionsForControlEvents(ControlEvents events);

    // Lays the control's subviews out; called after size changes and when the content changes.
    virtual void layoutSubviews() {}

protected:
    // Touch hooks for subclasses (called before the matching events are sent).
    virtual bool beginTracking(const QPointF& pos);    // false refuses the touch
    virtual void continueTracking(const QPointF& pos, bool inside);
    virtual void endTracking(const QPointF& pos, bool inside);
    virtual void cancelTracking();
    // Called when enabled, highlighted or selected change.
    virtual void stateChanged() { update(); }
    bool pointCountsAsInside(const QPointF& pos) const;

    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool event(QEvent* e) override;

private:
    struct Target {
        quint64 id;
        QPointer<QObject> context;
        bool hadContext;
        std::function<void(Control*)> fn;
        ControlEvents events;
    };
    void press(const QPointF& pos, bool repeat);
    void cancelTouch();
    std::vector<Target> m_targets;
    quint64 m_nextTarget = 1;
    bool m_enabled = true, m_highlighted = false, m_selected = false;
    bool m_tracking = false, m_touchInside = false;
    ContentHorizontalAlignment m_hAlign = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment m_vAlign = ContentVerticalAlignment::Center;
};

} // namespace ui
