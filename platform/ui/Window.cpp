/*
 * Builds top-level views that enter the application's window list on construction and leave it on
 * destruction. The key window is held by the application alone, so setting it and asking for it
 * both go there.
 */
#include "ui/Window.h"

#include "ui/Application.h"
#include "ui/ViewController.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>

namespace ui {

Window::Window(const QRectF& frame) : View(nullptr)
{
    // A frame without a positive width and height counts as empty; its position is then dropped as
    // well, and the window covers the whole screen from 0,0.
    const QRectF f = frame.isEmpty() ? Screen::bounds() : frame;
    setFixedSize(f.size().toSize());
    move(f.topLeft().toPoint());
    setWindowTitle(QStringLiteral("Panorama"));
    setAttribute(Qt::WA_NoSystemBackground, false);
    Application::shared()->registerWindow(this);
}

Window::~Window() { Application::shared()->unregisterWindow(this); }

void Window::makeKeyAndVisible()
{
    makeKeyWindow();
    show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        raise();
        activateWindow();
    }
}

void Window::makeKeyWindow() { Application::shared()->setKeyWindow(this); }

bool Window::isKeyWindow() const { return Application::shared()->keyWindow() == this; }

QList<ViewController*> Window::rootControllers() const
{
    QList<ViewController*> out;
    // A subview counts only when its next responder is a view controller; other subviews are
    // skipped.
    for (QWidget* w : subviews())
        if (auto* v = qobject_cast<View*>(w))
            if (auto* c = qobject_cast<ViewController*>(v->nextResponder()))
                out << c;
    return out;
}

void Window::keyPressEvent(QKeyEvent* e)
{
    emit keyPressed(e->key(), e->modifiers());
    View::keyPressEvent(e);
}

void Window::closeEvent(QCloseEvent* e)
{
    View::closeEvent(e);
}

} // namespace ui
