#pragma once
// The common ground of alerts and action sheets: a titled list of buttons with fixed indices,
// shown non-blocking in a window of its own at the alert level that is the key window while it is
// up (the previous key window is key again afterwards). A press on a button tells the delegate
// which button was clicked, then dismisses the panel through the virtual
// dismissWithClickedButtonIndex (will-dismiss, hidden, did-dismiss); the panel then deletes itself
// later. A panel that is never shown belongs to whoever made it.
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace ui {

class Button;
class View;
class Window;

class ModalPanel : public QObject {
    Q_OBJECT
public:
    ~ModalPanel() override;

    QString title() const { return m_title; }
    void setTitle(const QString& t) { m_title = t; }
    // Appends a button; answers its index.
    int addButtonWithTitle(const QString& title);
    int numberOfButtons() const { return int(m_buttons.size()); }
    QString buttonTitleAtIndex(int index) const; // empty outside the range
    int cancelButtonIndex() const { return m_cancelIndex; } // -1 without one
    void setCancelButtonIndex(int i) { m_cancelIndex = i; }
    int firstOtherButtonIndex() const { return m_firstOtherIndex; } // -1 without one
    bool isVisible() const { return m_visible; }
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }

    // The platform's dismissal; subclasses that handle presses here call the base at the end.
    virtual void dismissWithClickedButtonIndex(int index, bool animated);

    // Test hooks. pressButtonAtIndex does what a click on the button does; buttonAtIndex is the
    // button widget while the panel is shown (null otherwise).
    void pressButtonAtIndex(int index);
    Button* buttonAtIndex(int index) const;
    Window* panelWindow() const { return m_window; }

protected:
    explicit ModalPanel(const QString& title);
    void setFirstOtherButtonIndex(int i) { m_firstOtherIndex = i; }
    // Shows the panel over `over` (the window below it; null: the key window).
    void present(Window* over);
    // The panel's content inside its window (a 320 x 480 view) and the buttons at their indices.
    virtual void buildContents(View* root, QList<Button*>& buttons) = 0;
    virtual bool isDestructiveIndex(int) const { return false; }

    // Every panel that is up, in the order they were shown.
    static QList<ModalPanel*> visiblePanels();
    // A rounded button picture for the panels' buttons (normal and pressed look).
    static QImage buttonPicture(const QSizeF& size, const QColor& fill, double radius);

    virtual void notifyWillPresent() {}
    virtual void notifyDidPresent() {}
    virtual void notifyClicked(int index) = 0;
    virtual void notifyWillDismiss(int index) = 0;
    virtual void notifyDidDismiss(int index) = 0;

    QStringList m_buttons;

private:
    void hideWindow();
    QString m_title;
    int m_cancelIndex = -1;
    int m_firstOtherIndex = -1;
    bool m_visible = false;
    bool m_dismissing = false;
    int m_tag = 0;
    Window* m_window = nullptr;
    QPointer<Window> m_previousKey;
    QList<QPointer<Button>> m_buttonWidgets;
};

} // namespace ui
