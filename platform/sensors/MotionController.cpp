#include "sensors/MotionController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QMouseEvent>
#include <QWidget>
#include <numbers>

namespace sensors {

namespace {
constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kDragDegreesPerPixel = 0.1;

double stepFor(Qt::KeyboardModifiers m)
{
    if (m & Qt::ShiftModifier)
        return 5 * kDegree;
    if (m & Qt::AltModifier)
        return 0.2 * kDegree;
    return kDegree;
}

// Whether typing goes to `w`: an editable text field or text view, or anything inside a web page
// (whose fields the page itself knows). The web engine is looked for by class name, so the
// sensors need not link it.
bool takesText(const QWidget* w)
{
    if (!w)
        return false;
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return !e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return !e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(w))
        return !e->isReadOnly();
    if (w->testAttribute(Qt::WA_InputMethodEnabled))
        return true;
    for (; w; w = w->parentWidget())
        if (w->inherits("QWebEngineView"))
            return true;
    return false;
}
} // namespace

MotionController::MotionController(MotionSimulator& sim, QObject* parent) : QObject(parent), m_sim(sim) {}

MotionController* MotionController::install(QWidget* widget, MotionSimulator& sim)
{
    // Watch the whole application, so that touches on the window's children count too; only
    // events for widgets inside `widget`'s window move the phone.
    auto* c = new MotionController(sim, widget);
    c->m_window = widget->window();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(c);
    else
        widget->installEventFilter(c);
    return c;
}

bool MotionController::eventFilter(QObject* watched, QEvent* event)
{
    // Only keys and the mouse turn the phone. Events reach an application-wide filter also for
    // objects that are still being made or already being taken apart (a web page's focus items get
    // keys while the page closes), so `watched` is not looked into: it counts only when it is one
    // of the application's widgets.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        break;
    case QEvent::MouseMove:
        if (m_dragging)
            break;
        [[fallthrough]];
    default:
        return QObject::eventFilter(watched, event);
    }
    QWidget* target = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (static_cast<QObject*>(w) == watched) {
            target = w;
            break;
        }
    if (!target || (m_window && target->window() != m_window))
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Keys typed into a text input are the user's text, not a turn of the phone.
        QWidget* focus = QApplication::focusWidget();
        if (takesText(focus ? focus : target))
            break;
        auto* k = static_cast<QKeyEvent*>(event);
        const double step = stepFor(k->modifiers());
        switch (k->key()) {
        case Qt::Key_Left: m_sim.turnRight(-step); return true;
        case Qt::Key_Right: m_sim.turnRight(step); return true;
        case Qt::Key_Up: m_sim.tiltUp(step); return true;
        case Qt::Key_Down: m_sim.tiltUp(-step); return true;
        case Qt::Key_Q: m_sim.twistCounterClockwise(step); return true;
        case Qt::Key_E: m_sim.twistCounterClockwise(-step); return true;
        case Qt::Key_V: {
            Pose p = m_sim.pose();
            p.elevation = p.twist = 0;
            m_sim.setPose(p);
            return true;
        }
        default: break;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        m_dragging = true;
        m_twistDrag = m->button() == Qt::RightButton;
        m_last = m->globalPosition().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (!m_dragging || m->buttons() == Qt::NoButton)
            break;
        const QPoint now = m->globalPosition().toPoint();
        const QPoint d = now - m_last;
        m_last = now;
        if (m_twistDrag) {
            m_sim.twistCounterClockwise(-d.x() * kDragDegreesPerPixel * kDegree);
        } else {
            // Dragging the picture: pulling it left turns the phone right.
            m_sim.turnRight(-d.x() * kDragDegreesPerPixel * kDegree);
            m_sim.tiltUp(d.y() * kDragDegreesPerPixel * kDegree);
        }
        break;
    }
    case QEvent::MouseButtonRelease: m_dragging = false; break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace sensors
