#pragma once
// Action sheets: buttons stacked at the bottom of the screen, with indices exactly: the
// destructive button (when given) 0, then the other titles in order, then the cancel button
// last (when given); addButtonWithTitle appends after them (set the cancel index yourself when
// you build the sheet that way). Shown in an alert-level window of its own over the view's window.
#include "ui/DelegateRef.h"
#include "ui/ModalPanel.h"

namespace ui {

class ActionSheet;

// All optional.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet*, int) {}
    virtual void actionSheetCancel(ActionSheet*) {}
    virtual void willPresentActionSheet(ActionSheet*) {}
    virtual void didPresentActionSheet(ActionSheet*) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet*, int) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet*, int) {}
};

class ActionSheet : public ModalPanel {
    Q_OBJECT
public:
    ActionSheet(const QString& title, ActionSheetDelegate* delegate, const QString& cancelButtonTitle,
                const QString& destructiveButtonTitle, const QStringList& otherButtonTitles = {});
    ~ActionSheet() override;

    int destructiveButtonIndex() const { return m_destructiveIndex; } // -1 without one
    void setDestructiveButtonIndex(int i) { m_destructiveIndex = i; }
    ActionSheetDelegate* delegate() const { return m_delegate.get(); }
    // Looked at when the panel is shown (so a subclass may pass itself from its constructor).
    void setDelegate(ActionSheetDelegate* d) { m_delegate.setDeferred(d); if (isVisible()) m_delegate.resolve(); }

    void showInView(View* view); // null: over the key window
    void cancel();

    static QList<ActionSheet*> visibleSheets();

protected:
    void buildContents(View* root, QList<Button*>& buttons) override;
    bool isDestructiveIndex(int i) const override { return i == m_destructiveIndex; }
    void notifyWillPresent() override;
    void notifyDidPresent() override;
    void notifyClicked(int index) override;
    void notifyWillDismiss(int index) override;
    void notifyDidDismiss(int index) override;

private:
    int m_destructiveIndex = -1;
    DelegateRef<ActionSheetDelegate> m_delegate;
};

} // namespace ui
