#pragma once
// Small helpers for driving controls with real mouse events through the window system.
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace ctest {

inline QWindow* windowOf(QWidget* w)
{
    QWidget* top = w->window();
    if (!top->windowHandle())
        top->winId();
    return top->windowHandle();
}

// Position of `p` (in `w`'s coordinates) in its top-level window.
inline QPoint inWindow(QWidget* w, QPointF p)
{
    return w->mapTo(w->window(), p.toPoint());
}

inline void press(QWidget* w, QPointF p)
{
    QTest::mousePress(windowOf(w), Qt::LeftButton, {}, inWindow(w, p));
}
inline void move(QWidget* w, QPointF p)
{
    QTest::mouseMove(windowOf(w), inWindow(w, p));
}
inline void release(QWidget* w, QPointF p)
{
    QTest::mouseRelease(windowOf(w), Qt::LeftButton, {}, inWindow(w, p));
}
inline void click(QWidget* w, QPointF p)
{
    press(w, p);
    release(w, p);
}
inline void click(QWidget* w) { click(w, QRectF(w->rect()).center()); }

inline void showAndWait(QWidget* top)
{
    top->show();
    (void)QTest::qWaitForWindowExposed(top);
}

inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace ctest
