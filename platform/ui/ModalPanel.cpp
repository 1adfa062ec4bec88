/*
 * Runs a panel from showing to self-deletion. present() builds a window with a dimmed live
 * backdrop and the subclass's contents, wires the buttons and Escape to pressButtonAtIndex, and
 * makes the window key. A press notifies the subclass and then dismisses, which hides the window,
 * hands the key status back and schedules the panel's deletion. Since the notifications may run
 * code that deletes or dismisses the panel, guarded pointers and flags are checked after them.
 */
#include "ui/ModalPanel.h"

#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/LiveBackdrop.h"
#include "ui/Window.h"

#include <QGuiApplication>
#include <QPainter>

namespace ui {

namespace {

// The panels now up, oldest first. present() appends and hideWindow() removes, so the list holds
// no deleted panel.
QList<ModalPanel*>& shownPanels()
{
    static QList<ModalPanel*> l;
    return l;
}

} // namespace

ModalPanel::ModalPanel(const QString& title) : m_title(title) {}

ModalPanel::~ModalPanel()
{
    if (m_visible) {
        // Deleted while up: take the window away without telling anybody.
        m_visible = false;
        hideWindow();
    }
    delete m_window;
}

QList<ModalPanel*> ModalPanel::visiblePanels() { return shownPanels(); }

int ModalPanel::addButtonWithTitle(const QString& title)
{
    m_buttons << title;
    return int(m_buttons.size()) - 1;
}

QString ModalPanel::buttonTitleAtIndex(int index) const
{
    return (index >= 0 && index < m_buttons.size()) ? m_buttons.at(index) : QString();
}

Button* ModalPanel::buttonAtIndex(int index) const
{
    // The widgets are held by guarded pointers, so one deleted with its window is answered as
    // null.
    if (!m_visible || index < 0 || index >= m_buttonWidgets.size())
        return nullptr;
    return m_buttonWidgets.at(index).data();
}

QImage ModalPanel::buttonPicture(const QSizeF& size, const QColor& fill, double radius)
{
    QImage img(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // The half-pixel inset keeps the antialiased edge inside the image: a 100 x 40 picture gets a
    // shape 99 x 39.
    p.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    return img;
}

void ModalPanel::present(Window* over)
{
    if (m_visible)
        return;
    Application* app = Application::shared();
    // Remembered before the new window becomes key, for hideWindow() to restore.
    m_previousKey = app->keyWindow();
    Window* below = over ? over : app->keyWindow();

    delete m_window;
    m_window = new Window(below ? QRectF(below->geometry()) : QRectF());
    m_window->setWindowFlag(Qt::FramelessWindowHint, true);
    m_window->setWindowLevel(kWindowLevelAlert);
    m_window->setWindowTitle(m_title);
    // The screen below, live and dimmed: what happens there (a screen sliding in) shows.
    auto* backdrop = new LiveBackdrop(below && below->isVisible() ? below : nullptr, QColor(0, 0, 0, 115), QColor(40, 40, 40));
    backdrop->setFrame(m_window->bounds());
    m_window->addSubview(backdrop);
    QList<Button*> buttons;
    buildContents(m_window, buttons);
    m_buttonWidgets.clear();
    for (int i = 0; i < buttons.size(); ++i) {
        Button* b = buttons[i];
        m_buttonWidgets << QPointer<Button>(b);
        // Names follow the button indices: the first is "button0".
        b->setObjectName(QStringLiteral("button%1").arg(i));
        b->addTarget(this, [this, i](Control*) { pressButtonAtIndex(i); }, ControlEvent::TouchUpInside);
    }
    QObject::connect(m_window, &Window::keyPressed, this, [this](int key, Qt::KeyboardModifiers) {
        // Without a cancel button the index is -1 and Escape does nothing.
        if (key == Qt::Key_Escape && m_cancelIndex >= 0)
            pressButtonAtIndex(m_cancelIndex);
    });

    notifyWillPresent();
    m_visible = true;
    shownPanels().append(this);
    m_window->makeKeyAndVisible();
    if (below && QGuiApplication::platformName() != QLatin1String("offscreen"))
        m_window->move(below->geometry().topLeft());
    notifyDidPresent();
}

void ModalPanel::pressButtonAtIndex(int index)
{
    if (!m_visible || m_dismissing || index < 0 || index >= m_buttons.size())
        return;
    // The click handler may delete the panel or dismiss it itself; in either case the dismissal
    // below must not run again.
    QPointer<ModalPanel> self(this);
    notifyClicked(index);
    if (self && m_visible && !m_dismissing)
        dismissWithClickedButtonIndex(index, true);
}

void ModalPanel::dismissWithClickedButtonIndex(int index, bool animated)
{
    Q_UNUSED(animated);
    if (!m_visible || m_dismissing)
        return;
    // Blocks presses and further dismissals made from within the will-dismiss notification, while
    // m_visible is still true.
    m_dismissing = true;
    QPointer<ModalPanel> self(this);
    notifyWillDismiss(index);
    if (!self)
        return;
    m_visible = false;
    hideWindow();
    notifyDidDismiss(index);
    // Deletion waits for the event loop, because the press that led here may still be running in
    // one of the panel's buttons.
    if (self)
        deleteLater();
}

void ModalPanel::hideWindow()
{
    // Taken off the list first, so the loop below sees just the other panels.
    shownPanels().removeAll(this);
    if (!m_window)
        return;
    Application* app = Application::shared();
    Window* previous = m_previousKey.data();
    if (previous && !previous->isVisible())
        previous = nullptr;
    // Panels shown over this one go back to what this one covered.
    for (ModalPanel* other : shownPanels())
        if (other->m_previousKey == m_window)
            other->m_previousKey = m_previousKey;
    m_window->hide();
    // If another window has become key meanwhile, it keeps that status.
    if (app->keyWindow() == m_window) {
        if (!previous) {
            // The window this panel covered is gone: the topmost visible window left.
            const QList<Window*> ws = app->windows();
            // Searched from the end of the list, where the topmost window is taken to be. If none
            // is visible, the key window is set to null.
            for (auto it = ws.rbegin(); it != ws.rend(); ++it)
                if (*it != m_window && (*it)->isVisible()) {
                    previous = *it;
                    break;
                }
        }
        app->setKeyWindow(previous);
    }
    m_buttonWidgets.clear();
}

} // namespace ui
