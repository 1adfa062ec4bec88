#pragma once
// The Twitter compose form: the status in a multi-line text view under a bar with Cancel on the
// left and "Send to Twitter" on the right, and a live count of the characters left (140, or 115
// when a picture's address will follow the text: "Image + " and the count). Characters are counted
// as the reader sees them (PLVCharacters).
//
// Send checks the length: over the limit shows "Message is too long", an empty text "Message is
// empty", each an alert with one "Close" button; otherwise the delegate receives sendForm and the
// form closes through the helper (PLV). Cancel closes the form and tells the delegate
// sendFormCancelled, so that the share it belongs to can end in its cancelled report.
//
// Main thread only. Shown inside its sharer (pushed onto it) through PLV; its viewDidDisappear
// tells the helper viewWasDismissed. The delegate is referred to, not owned.
#include "ui/Button.h"
#include "ui/DelegateRef.h"
#include "ui/Label.h"
#include "ui/TextView.h"
#include "ui/ViewController.h"

#include <QPointer>

class PLVTwitterForm;

class PLVTwitterFormDelegate {
public:
    virtual ~PLVTwitterFormDelegate() = default;
    virtual void sendForm(PLVTwitterForm* form) = 0;
    virtual void sendFormCancelled(PLVTwitterForm* form) { Q_UNUSED(form); }
};

class PLVTwitterForm : public ui::ViewController, public ui::TextViewDelegate {
    Q_OBJECT
public:
    explicit PLVTwitterForm(QObject* parent = nullptr);
    ~PLVTwitterForm() override;

    PLVTwitterFormDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(PLVTwitterFormDelegate* d) { m_delegate = d; }
    bool hasAttachment() const { return m_hasAttachment; }
    void setHasAttachment(bool a);
    // The parts (loaded on first use).
    ui::TextView* textView();
    ui::Label* counter() const { return m_counter; }
    ui::Button* cancelButton();
    ui::Button* sendButton();
    ui::Label* titleLabel() { return view() ? m_title.data() : nullptr; }

    // The characters the text may still take: the limit minus the text's length.
    int charactersLeft();

    void cancel();
    void save();
    void updateCounter();
    void layoutCounter();
    void keyboardWillShow(const QVariantMap& userInfo);

    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) const override { return true; }

    void textViewDidBeginEditing(ui::TextView*) override { updateCounter(); }
    void textViewDidChange(ui::TextView*) override { updateCounter(); }
    void textViewDidEndEditing(ui::TextView*) override { updateCounter(); }

    static constexpr double kBarHeight = 44;

protected:
    void loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int limit() const;
    void layout();

    ui::DelegateRef<PLVTwitterFormDelegate> m_delegate;
    QPointer<ui::TextView> m_textView;
    QPointer<ui::Label> m_counter;
    QPointer<ui::View> m_bar;
    QPointer<ui::Label> m_title;
    QPointer<ui::Button> m_cancel, m_send;
    bool m_hasAttachment = false;
    double m_keyboardOverlap = 0; // of the view's bottom, while the keyboard shows
};
