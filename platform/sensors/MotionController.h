#pragma once
// Keyboard and mouse control of a MotionSimulator for an interactive run. Install it as an event
// filter on any widget (usually the top-level window):
//   Left / Right     turn 1 degree (Shift: 5, Alt: 0.2)
//   Up / Down        tilt the camera up or down 1 degree (same modifiers)
//   Q / E            twist the phone counter-clockwise / clockwise 1 degree
//   V                stand the phone upright again (tilt and twist 0, heading kept)
//   mouse drag       horizontal: turn, vertical: tilt (0.1 degree per pixel); with the right
//                    button, horizontal drags twist
// The keys it handles are consumed, except while a text input (an editable text field or text
// view, a web page) has the focus: then every key is typed. Mouse events are only watched, so
// buttons still work.
#include "sensors/MotionSimulator.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QWidget;

namespace sensors {

class MotionController : public QObject {
    Q_OBJECT
public:
    explicit MotionController(MotionSimulator& sim = MotionSimulator::shared(), QObject* parent = nullptr);
    // Makes a controller owned by `widget` that moves the phone on key and mouse events for any
    // widget in `widget`'s window.
    static MotionController* install(QWidget* widget, MotionSimulator& sim = MotionSimulator::shared());

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MotionSimulator& m_sim;
    QPointer<QWidget> m_window; // when installed: the window whose events move the phone
    bool m_dragging = false;
    bool m_twistDrag = false;
    QPoint m_last;
};

} // namespace sensors
