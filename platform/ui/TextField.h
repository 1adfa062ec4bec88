#pragma once
// A one-line text field (a QLineEdit inside a control) with the phone platform's first-responder
// model and keyboard notifications.
//
// The field that becomes first responder (becomeFirstResponder, or a click into it) takes the
// keyboard: the responder that had it resigns first. The keyboard's notifications are those of
// ui/TextResponder.h, shared with the text view.
//
// Editing events go to the control's targets (EditingDidBegin, EditingChanged, EditingDidEnd,
// EditingDidEndOnExit) and to the delegate (not retained). The Return key asks
// textFieldShouldReturn. Main thread only.
#include "ui/Control.h"
#include "ui/DelegateRef.h"
#include "ui/TextResponder.h"

#include <QFont>

class QLineEdit;

namespace ui {

class TextField;

// All optional.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField*) { return true; }
    virtual void textFieldDidBeginEditing(TextField*) {}
    virtual bool textFieldShouldEndEditing(TextField*) { return true; }
    virtual void textFieldDidEndEditing(TextField*) {}
    virtual bool textFieldShouldReturn(TextField*) { return true; }
};

enum class ReturnKeyType { Default, Go, Next, Search, Send, Done };
enum class TextAutocapitalizationType { None, Words, Sentences, AllCharacters };
enum class TextAutocorrectionType { Default, No, Yes };

class TextField : public Control, public TextResponder {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);
    explicit TextField(const QRectF& frame, QWidget* parent = nullptr);
    ~TextField() override;

    QString text() const;
    void setText(const QString& text); // a null text clears the field
    QString placeholder() const;
    void setPlaceholder(const QString& p);
    QFont font() const;
    void setFont(const QFont& f);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& c);
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool secure);
    bool clearsOnBeginEditing() const { return m_clearsOnBegin; }
    void setClearsOnBeginEditing(bool c) { m_clearsOnBegin = c; }
    ReturnKeyType returnKeyType() const { return m_returnKey; }
    void setReturnKeyType(ReturnKeyType t) { m_returnKey = t; }
    TextAutocapitalizationType autocapitalizationType() const { return m_autocap; }
    void setAutocapitalizationType(TextAutocapitalizationType t) { m_autocap = t; }
    TextAutocorrectionType autocorrectionType() const { return m_autocorrect; }
    void setAutocorrectionType(TextAutocorrectionType t) { m_autocorrect = t; }

    TextFieldDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(TextFieldDelegate* d) { m_delegate = d; }

    // Takes the keyboard; false when the delegate refuses or the field cannot (hidden, disabled).
    bool becomeFirstResponder() override;
    // Gives the keyboard up; false when the delegate refuses.
    bool resignFirstResponder() override;
    bool isEditing() const { return isFirstResponder(); }
    // The field holding the keyboard, if any (null while a text view holds it).
    static TextField* firstResponder();

    // The editor inside (tests type into it).
    QLineEdit* lineEdit() const { return m_edit; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void returnPressed();
    bool resignFirstResponderKeepingKeyboard() override;
    QLineEdit* m_edit = nullptr;
    QColor m_textColor = Qt::black;
    bool m_secure = false;
    bool m_clearsOnBegin = false;
    ReturnKeyType m_returnKey = ReturnKeyType::Default;
    TextAutocapitalizationType m_autocap = TextAutocapitalizationType::Sentences;
    TextAutocorrectionType m_autocorrect = TextAutocorrectionType::Default;
    DelegateRef<TextFieldDelegate> m_delegate;
};

} // namespace ui
