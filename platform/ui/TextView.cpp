#include "ui/TextView.h"

#include "foundation/NotificationCenter.h"
#include "ui/Label.h"
#include "ui/TextField.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QPointer>

namespace ui {

namespace {
QPointer<TextView>& responderSlot()
{
    static QPointer<TextView> v;
    return v;
}

void postKeyboard(const char* name)
{
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(name), {{QString::fromLatin1(kKeyboardFrameEndKey), TextField::keyboardFrame()},
                                    {QString::fromLatin1(kKeyboardAnimationDurationKey), 0.25}});
}
} // namespace

TextView::TextView(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    m_edit = new QPlainTextEdit(this);
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    m_edit->setFont(systemFont(17));
    m_edit->installEventFilter(this);
    layoutEditor();
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        if (m_settingText)
            return;
        if (auto* d = delegate())
            d->textViewDidChange(this);
    });
}

TextView::~TextView()
{
    if (responderSlot() == this) {
        responderSlot() = nullptr;
        postKeyboard(kKeyboardWillHide);
    }
}

QString TextView::text() const { return m_edit->toPlainText(); }

void TextView::setText(const QString& text)
{
    m_settingText = true;
    m_edit->setPlainText(text);
    m_edit->moveCursor(QTextCursor::End);
    m_settingText = false;
}

QFont TextView::font() const { return m_edit->font(); }
void TextView::setFont(const QFont& f) { m_edit->setFont(f); }

void TextView::layoutEditor()
{
    m_edit->setGeometry(rect());
}

void TextView::resizeEvent(QResizeEvent* e)
{
    View::resizeEvent(e);
    layoutEditor();
}

TextView* TextView::firstResponder() { return responderSlot(); }
bool TextView::isFirstResponder() const { return responderSlot() == this; }

bool TextView::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!isEnabled())
        return false;
    if (TextField* field = TextField::firstResponder(); field && !field->resignFirstResponder())
        return false;
    TextView* other = responderSlot();
    if (other)
        other->resignFirstResponder();
    responderSlot() = this;
    postKeyboard(kKeyboardWillShow);
    m_edit->setFocus(Qt::OtherFocusReason);
    if (auto* d = delegate())
        d->textViewDidBeginEditing(this);
    return true;
}

bool TextView::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    responderSlot() = nullptr;
    if (m_edit->hasFocus())
        m_edit->clearFocus();
    if (auto* d = delegate())
        d->textViewDidEndEditing(this);
    postKeyboard(kKeyboardWillHide);
    return true;
}

bool TextView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::FocusIn && !isFirstResponder())
        becomeFirstResponder();
    return View::eventFilter(watched, event);
}

} // namespace ui
