#pragma once
// Alerts: a title, a message and buttons whose indices are exactly: the cancel button (when
// given) 0, then the other titles in order, then each addButtonWithTitle. Never reordered by role.
// Shown 284 points wide in the middle of its own alert-level window, over a dimmed copy of the
// screen; two buttons sit side by side (index 0 left), other counts are stacked in index order.
#include "ui/DelegateRef.h"
#include "ui/ModalPanel.h"

namespace ui {

class AlertView;

// All optional.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView*, int) {}
    virtual void alertViewCancel(AlertView*) {}
    virtual void willPresentAlertView(AlertView*) {}
    virtual void didPresentAlertView(AlertView*) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView*, int) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView*, int) {}
};

class AlertView : public ModalPanel {
    Q_OBJECT
public:
    AlertView(const QString& title, const QString& message, AlertViewDelegate* delegate,
              const QString& cancelButtonTitle, const QStringList& otherButtonTitles = {});
    ~AlertView() override;

    QString message() const { return m_message; }
    void setMessage(const QString& m) { m_message = m; }
    // "Not retained": a delegate that is a QObject and is destroyed is not called any more.
    AlertViewDelegate* delegate() const { return m_delegate.get(); }
    // Looked at when the panel is shown (so a subclass may pass itself from its constructor).
    void setDelegate(AlertViewDelegate* d) { m_delegate.setDeferred(d); if (isVisible()) m_delegate.resolve(); }

    void show();
    // Cancels the alert as the system does (alertViewCancel, then dismissal with the cancel index).
    void cancel();

    // Every alert that is up, in the order they were shown.
    static QList<AlertView*> visibleAlerts();

protected:
    void buildContents(View* root, QList<Button*>& buttons) override;
    void notifyWillPresent() override;
    void notifyDidPresent() override;
    void notifyClicked(int index) override;
    void notifyWillDismiss(int index) override;
    void notifyDidDismiss(int index) override;

private:
    QString m_message;
    DelegateRef<AlertViewDelegate> m_delegate;
};

} // namespace ui
