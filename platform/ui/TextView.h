#pragma once
// A multi-line text view (a QPlainTextEdit inside a view) with the phone platform's first-responder
// model: it takes and gives up the keyboard like a text field (ui/TextResponder.h), so the
// keyboard notifications are the same.
//
// Every change the user makes (a typed character, Return, Backspace/Delete, a paste, an input
// method's commit) is first put to the delegate as the range it replaces (in UTF-16 code units of
// the current text) and the replacement text; a refused change is dropped. setText does not ask.
// Editing begins on becomeFirstResponder or a click into the view; the selection is told once
// when it begins, then on every caret move. The delegate is not retained.
// Main thread only.
#include "ui/DelegateRef.h"
#include "ui/TextField.h"
#include "ui/TextResponder.h"
#include "ui/View.h"

#include <QFont>

class QPlainTextEdit;

namespace ui {

class TextView;

// Ranges of the text, in UTF-16 code units.
struct TextRange {
    int location = 0;
    int length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// All optional.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView*) { return true; }
    virtual void textViewDidBeginEditing(TextView*) {}
    virtual bool textViewShouldEndEditing(TextView*) { return true; }
    virtual void textViewDidEndEditing(TextView*) {}
    virtual bool textViewShouldChangeTextInRange(TextView*, const TextRange&, const QString&) { return true; }
    virtual void textViewDidChange(TextView*) {}
    virtual void textViewDidChangeSelection(TextView*) {}
};

class TextView : public View, public TextResponder {
    Q_OBJECT
public:
    explicit TextView(QWidget* parent = nullptr);
    explicit TextView(const QRectF& frame, QWidget* parent = nullptr);
    ~TextView() override;

    QString text() const;
    void setText(const QString& text);
    QFont font() const;
    void setFont(const QFont& f);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& c);
    TextAutocorrectionType autocorrectionType() const { return m_autocorrect; }
    void setAutocorrectionType(TextAutocorrectionType t) { m_autocorrect = t; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool e);
    // The caret or the selection.
    TextRange selectedRange() const;
    void setSelectedRange(const TextRange& r);
    // A border drawn around the view (width 0: none), as the platform's layer border.
    void setBorder(const QColor& color, double width);
    QColor borderColor() const { return m_borderColor; }
    double borderWidth() const { return m_borderWidth; }

    TextViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(TextViewDelegate* d) { m_delegate = d; }

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isEditing() const { return isFirstResponder(); }

    // The editor inside (tests type into it).
    QPlainTextEdit* editor() const;

    // Puts one change to the delegate and applies it when allowed (the editor's input goes here).
    bool replaceRange(const TextRange& range, const QString& replacement);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TextViewEditor;
    void build();
    bool resignFirstResponderKeepingKeyboard() override;
    class TextViewEditor* m_edit = nullptr;
    QColor m_textColor = Qt::black;
    QColor m_borderColor;
    double m_borderWidth = 0;
    bool m_editable = true;
    bool m_applying = false;
    TextAutocorrectionType m_autocorrect = TextAutocorrectionType::Default;
    DelegateRef<TextViewDelegate> m_delegate;
};

} // namespace ui
