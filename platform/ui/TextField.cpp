/*
 * Puts a QLineEdit inside a control and ties its focus to the shared keyboard holder. Clicks, and
 * focus that arrives by mouse or Tab, are caught in the event filter and sent through
 * becomeFirstResponder, which asks the delegate, takes the keyboard and then focuses the editor.
 * Resigning has two layers: the inner one ends editing, and the public one afterwards lets the
 * keyboard go down. Events go to the control's targets before the delegate hears of them.
 */
#include "ui/TextField.h"

#include "ui/Label.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>

namespace ui {

TextField::TextField(QWidget* parent) : Control(parent) { build(); }

TextField::TextField(const QRectF& frame, QWidget* parent) : Control(frame, parent) { build(); }

TextField::~TextField() = default; // the responder base lets the keyboard go

void TextField::build()
{
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_edit->setFont(systemFont(17));
    // The filter sees the editor's events before the editor does, so a click can start editing or
    // be dropped first.
    m_edit->installEventFilter(this);
    m_edit->setGeometry(rect());
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { returnPressed(); });
    // textEdited fires for the user's edits but not for setText or clear, so changes made by code
    // send no EditingChanged.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { sendActionsForControlEvents(ControlEvent::EditingChanged); });
}

QString TextField::text() const { return m_edit->text(); }
void TextField::setText(const QString& text) { m_edit->setText(text.isNull() ? QString() : text); }
QString TextField::placeholder() const { return m_edit->placeholderText(); }
void TextField::setPlaceholder(const QString& p) { m_edit->setPlaceholderText(p); }
QFont TextField::font() const { return m_edit->font(); }
void TextField::setFont(const QFont& f) { m_edit->setFont(f); }

void TextField::setTextColor(const QColor& c)
{
    m_textColor = c;
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Text, c);
    m_edit->setPalette(pal);
}

void TextField::setSecureTextEntry(bool secure)
{
    m_secure = secure;
    m_edit->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
}

void TextField::resizeEvent(QResizeEvent* e)
{
    Control::resizeEvent(e);
    m_edit->setGeometry(rect());
}

// Cross-casts from the responder base; the result is null both when nobody holds the keyboard and
// when the holder is another kind of responder.
TextField* TextField::firstResponder() { return dynamic_cast<TextField*>(TextResponder::current()); }

bool TextField::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!isEnabled())
        return false;
    if (auto* d = delegate(); d && !d->textFieldShouldBeginEditing(this))
        return false;
    // Comes after this field's own checks, so a refusal by its delegate leaves the previous holder
    // editing.
    if (!takeKeyboard())
        return false;
    if (m_clearsOnBegin)
        m_edit->clear();
    // The keyboard is already held here, so the FocusIn this causes does not start editing a
    // second time in eventFilter.
    m_edit->setFocus(Qt::OtherFocusReason);
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    if (auto* d = delegate())
        d->textFieldDidBeginEditing(this);
    return true;
}

bool TextField::resignFirstResponderKeepingKeyboard()
{
    if (!isFirstResponder())
        return true;
    if (auto* d = delegate(); d && !d->textFieldShouldEndEditing(this))
        return false;
    // Released before the focus and the callbacks, so isFirstResponder() is already false when
    // targets and delegate are told.
    giveUpKeyboard();
    if (m_edit->hasFocus())
        m_edit->clearFocus();
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
    if (auto* d = delegate())
        d->textFieldDidEndEditing(this);
    return true;
}

bool TextField::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    if (!resignFirstResponderKeepingKeyboard())
        return false;
    keyboardMayGoDown();
    return true;
}

void TextField::returnPressed()
{
    sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
    if (auto* d = delegate())
        d->textFieldShouldReturn(this);
}

bool TextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::MouseButtonPress && !isFirstResponder()) {
            if (!becomeFirstResponder())
                return true;
        } else if (event->type() == QEvent::FocusIn && !isFirstResponder()) {
            // Focus given for other reasons, such as by code or window activation, does not start
            // editing.
            auto* fe = static_cast<QFocusEvent*>(event);
            if (fe->reason() == Qt::MouseFocusReason || fe->reason() == Qt::TabFocusReason
                || fe->reason() == Qt::BacktabFocusReason)
                becomeFirstResponder();
        }
    }
    return Control::eventFilter(watched, event);
}

} // namespace ui
