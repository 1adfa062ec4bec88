#pragma once
// A multi-line text view (a QPlainTextEdit inside a view) with the phone platform's keyboard model:
// becoming first responder takes the keyboard (a text field that held it gives it up first) and
// posts kKeyboardWillShow when no keyboard was shown; resigning posts kKeyboardWillHide. Editing
// events go to the delegate (not retained). Lengths are the platform's: UTF-16 code units.
// Main thread only.
#include "ui/DelegateRef.h"
#include "ui/View.h"

#include <QFont>

class QPlainTextEdit;

namespace ui {

class TextView;

// All optional.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual void textViewDidBeginEditing(TextView*) {}
    virtual void textViewDidChange(TextView*) {}
    virtual void textViewDidEndEditing(TextView*) {}
};

class TextView : public View {
    Q_OBJECT
public:
    explicit TextView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~TextView() override;

    QString text() const;
    // Setting the text does not tell the delegate (as on the phone).
    void setText(const QString& text);
    QFont font() const;
    void setFont(const QFont& f);

    TextViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(TextViewDelegate* d) { m_delegate = d; }

    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    static TextView* firstResponder();

    // The editor inside (tests type into it).
    QPlainTextEdit* editor() const { return m_edit; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutEditor();
    QPlainTextEdit* m_edit = nullptr;
    bool m_settingText = false;
    DelegateRef<TextViewDelegate> m_delegate;
};

} // namespace ui
