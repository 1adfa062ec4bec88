/*
 * Puts a plain-text editor inside a view and sends typing, deletion, paste and input-method
 * commits through replaceRange, which asks the delegate before changing the document.
 * TextViewEditor turns Qt's input events into a range and a replacement; TextView owns the
 * keyboard state, the border and the delegate calls. Starting and ending editing follow the order
 * of the text field: ask, move the keyboard, move the focus, then report.
 */
#include "ui/TextView.h"

#include "ui/Label.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <cmath>

namespace ui {

// The editor hands every user change to its view, which asks the delegate first.
class TextViewEditor : public QPlainTextEdit {
public:
    explicit TextViewEditor(TextView* owner) : QPlainTextEdit(owner), m_owner(owner) {}

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Accepting the key drops it here; without that it would travel on to the parent widget.
        if (!m_owner->isFirstResponder() || !m_owner->isEditable()) {
            e->accept();
            return;
        }
        const TextRange sel = m_owner->selectedRange();
        if (e->matches(QKeySequence::Paste)) {
            // Null is this class's own sign for a paste: the override calls the base paste(),
            // which calls the override again with the clipboard's data.
            insertFromMimeData(nullptr);
            e->accept();
            return;
        }
        if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete) {
            // A selection is deleted as it stands. With only a caret at 5, Backspace asks for {4,
            // 1} and Delete for {5, 1}; at the start or end of the text there is nothing to remove
            // and the delegate is not asked.
            TextRange r = sel;
            const int len = int(m_owner->text().size());
            if (r.length == 0) {
                if (e->key() == Qt::Key_Backspace) {
                    if (r.location == 0)
                        return e->accept();
                    r = {r.location - 1, 1};
                } else {
                    if (r.location >= len)
                        return e->accept();
                    r = {r.location, 1};
                }
            }
            m_owner->replaceRange(r, QString());
            e->accept();
            return;
        }
        // Return and Enter are turned into a line feed, because their key text may be a carriage
        // return, which is not printable and would miss the test below.
        QString typed = e->text();
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            typed = QStringLiteral("\n");
        if (!typed.isEmpty() && (typed == QLatin1String("\n") || typed.at(0).isPrint() || typed.at(0) == QLatin1Char('\t'))) {
            m_owner->replaceRange(sel, typed);
            e->accept();
            return;
        }
        // Caret moves, selection keys and the like.
        QPlainTextEdit::keyPressEvent(e);
    }

    void inputMethodEvent(QInputMethodEvent* e) override
    {
        if (!e->commitString().isEmpty()) {
            // Only committed text becomes a change; a composition still in progress goes to the
            // base class, which displays it without asking the delegate.
            m_owner->replaceRange(m_owner->selectedRange(), e->commitString());
            e->accept();
            return;
        }
        QPlainTextEdit::inputMethodEvent(e);
    }

    void insertFromMimeData(const QMimeData* source) override
    {
        if (!source) {
            QPlainTextEdit::paste(); // comes back here with the clipboard's data
            return;
        }
        // Data without text, such as an image alone, is ignored.
        if (source->hasText())
            m_owner->replaceRange(m_owner->selectedRange(), source->text());
    }

private:
    TextView* m_owner;
};

TextView::TextView(QWidget* parent) : View(parent) { build(); }

TextView::TextView(const QRectF& frame, QWidget* parent) : View(frame, parent) { build(); }

TextView::~TextView() = default; // the responder base lets the keyboard go

void TextView::build()
{
    m_edit = new TextViewEditor(this);
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setFont(systemFont(17));
    m_edit->installEventFilter(this);
    // A scroll area gets mouse presses on its viewport but focus on itself, so both objects need
    // the filter.
    m_edit->viewport()->installEventFilter(this);
    m_edit->setGeometry(rect());
    setBackgroundColor(Qt::white);
    connect(m_edit, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (m_applying)
            return;
        if (auto* d = delegate(); d && isFirstResponder())
            d->textViewDidChangeSelection(this);
    });
}

QPlainTextEdit* TextView::editor() const { return m_edit; }

QString TextView::text() const { return m_edit->toPlainText(); }

void TextView::setText(const QString& text)
{
    // Replacing the whole text resets the caret; the flag keeps that move from being reported as a
    // change of selection.
    m_applying = true;
    m_edit->setPlainText(text);
    m_applying = false;
}

QFont TextView::font() const { return m_edit->font(); }
void TextView::setFont(const QFont& f) { m_edit->setFont(f); }

void TextView::setTextColor(const QColor& c)
{
    m_textColor = c;
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Text, c);
    m_edit->setPalette(pal);
}

void TextView::setEditable(bool e)
{
    // Stored before resigning, so callbacks during the resignation already see a view that is not
    // editable.
    m_editable = e;
    if (!e && isFirstResponder())
        resignFirstResponder();
}

TextRange TextView::selectedRange() const
{
    const QTextCursor c = m_edit->textCursor();
    // The start is the smaller position whichever way the selection was dragged, so the length is
    // never negative.
    return {c.selectionStart(), c.selectionEnd() - c.selectionStart()};
}

void TextView::setSelectedRange(const TextRange& r)
{
    const int len = int(text().size());
    // Out-of-range values are cut to the text: with 10 units, {8, 5} gives start 8 and end 10, and
    // {-2, 5} gives 0 and 3.
    const int start = std::clamp(r.location, 0, len);
    const int end = std::clamp(r.location + r.length, start, len);
    QTextCursor c = m_edit->textCursor();
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    m_edit->setTextCursor(c);
}

void TextView::setBorder(const QColor& color, double width)
{
    m_borderColor = color;
    m_borderWidth = width;
    // Rounded up so the editor never covers the border: a width of 1.5 moves it in by 2.
    // resizeEvent repeats this sum, and the two must agree.
    const int inset = int(std::ceil(width));
    m_edit->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
    update();
}

bool TextView::replaceRange(const TextRange& range, const QString& replacement)
{
    if (!m_editable)
        return false;
    // The delegate gets the range as asked for, before it is cut to the text.
    if (auto* d = delegate(); d && !d->textViewShouldChangeTextInRange(this, range, replacement))
        return false;
    // Measured after the delegate has answered, since its callback may itself have changed the
    // text.
    const int len = int(text().size());
    const int start = std::clamp(range.location, 0, len);
    const int end = std::clamp(range.location + range.length, start, len);
    QTextCursor c = m_edit->textCursor();
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    // Inserting over a selection replaces it, and an empty replacement just deletes. For "hello",
    // {1, 3} and "a" the result is "hao" with the caret at 2.
    c.insertText(replacement);
    // insertText worked on a copy of the cursor; handing it back places the editor's caret after
    // the new text.
    m_edit->setTextCursor(c);
    if (auto* d = delegate())
        d->textViewDidChange(this);
    return true;
}

bool TextView::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!m_editable || !isEnabled())
        return false;
    if (auto* d = delegate(); d && !d->textViewShouldBeginEditing(this))
        return false;
    // Asked last, so that a view which may not edit, or whose delegate refuses, does not make the
    // previous holder resign.
    if (!takeKeyboard())
        return false;
    m_edit->setFocus(Qt::OtherFocusReason);
    // The delegate is fetched anew for each call, because a callback may have replaced it; the
    // holder is checked again below, because this one may have resigned.
    if (auto* d = delegate())
        d->textViewDidBeginEditing(this);
    // The caret appears: the selection is told once, as on the phone platform.
    if (auto* d = delegate(); d && isFirstResponder())
        d->textViewDidChangeSelection(this);
    return true;
}

bool TextView::resignFirstResponderKeepingKeyboard()
{
    if (!isFirstResponder())
        return true;
    if (auto* d = delegate(); d && !d->textViewShouldEndEditing(this))
        return false;
    // Must precede clearFocus and the delegate call, so that both find a view no longer editing.
    giveUpKeyboard();
    if (m_edit->hasFocus())
        m_edit->clearFocus();
    if (auto* d = delegate())
        d->textViewDidEndEditing(this);
    return true;
}

bool TextView::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    if (!resignFirstResponderKeepingKeyboard())
        return false;
    // Posts the hide only if the end-of-editing callback has not given the keyboard to another
    // responder.
    keyboardMayGoDown();
    return true;
}

void TextView::resizeEvent(QResizeEvent* e)
{
    View::resizeEvent(e);
    const int inset = int(std::ceil(m_borderWidth));
    m_edit->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
}

void TextView::paintEvent(QPaintEvent* e)
{
    View::paintEvent(e);
    if (m_borderWidth <= 0)
        return;
    QPainter p(this);
    QPen pen(m_borderColor);
    pen.setWidthF(m_borderWidth);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its line, so the rectangle moves in by half the width: a 3-wide border
    // at 1.5 covers 0 to 3 and stays inside the view.
    const double h = m_borderWidth / 2;
    p.drawRect(QRectF(rect()).adjusted(h, h, -h, -h));
}

bool TextView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit || watched == m_edit->viewport()) {
        if (event->type() == QEvent::MouseButtonPress && !isFirstResponder()) {
            // A refused click ends here, so the editor does not place its caret.
            if (!becomeFirstResponder())
                return true;
        } else if (event->type() == QEvent::FocusIn && watched == m_edit && !isFirstResponder()) {
            auto* fe = static_cast<QFocusEvent*>(event);
            if (fe->reason() == Qt::MouseFocusReason || fe->reason() == Qt::TabFocusReason
                || fe->reason() == Qt::BacktabFocusReason)
                becomeFirstResponder();
        }
    }
    return View::eventFilter(watched, event);
}

} // namespace ui
