/*
 * Keeps one process-wide pointer to the responder that holds the keyboard, and a grey panel that
 * stands in for the keyboard on screen. takeKeyboard moves the pointer and shows the panel, while
 * giveUpKeyboard only clears the pointer. Hiding the panel and posting will-hide wait for
 * keyboardMayGoDown, so a responder that resigns calls that second, once it has let go.
 */
#include "ui/TextResponder.h"

#include "foundation/NotificationCenter.h"
#include "ui/View.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPointer>

namespace ui {

const char* const kKeyboardWillShow = "UIKeyboardWillShowNotification";
const char* const kKeyboardWillHide = "UIKeyboardWillHideNotification";
const char* const kKeyboardFrameEndKey = "UIKeyboardFrameEndUserInfoKey";
const char* const kKeyboardAnimationDurationKey = "UIKeyboardAnimationDurationUserInfoKey";

namespace {
TextResponder*& holder()
{
    static TextResponder* h = nullptr;
    return h;
}

// The desktop draws no on-screen keyboard: the simulated phone shows where its keyboard lies, a
// plain panel of the keyboard's frame at the bottom of the holder's window, over the screens
// there (typing still comes from the computer's keyboard). It takes no focus, so a click on it
// leaves the caret where it is.
class KeyboardPlace : public View {
public:
    explicit KeyboardPlace(QWidget* window) : View(window)
    {
        setObjectName(QStringLiteral("keyboardPlace"));
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(160, 166, 176));
        g.setColorAt(1, QColor(112, 118, 130));
        p.fillRect(rect(), g);
        p.setPen(QColor(70, 74, 82));
        p.drawLine(0, 0, width(), 0);
    }
};

// The panel is a child of the holder's window and dies with it; the QPointer then reads null, so
// the next show builds a new one.
QPointer<KeyboardPlace>& placeOfKeyboard()
{
    static QPointer<KeyboardPlace> k;
    return k;
}

void showKeyboardPlace(TextResponder* holder)
{
    auto* w = dynamic_cast<QWidget*>(holder);
    QWidget* window = w ? w->window() : nullptr;
    QPointer<KeyboardPlace>& k = placeOfKeyboard();
    // A panel left in another window is deleted, which also nulls k, so the check below creates
    // one in the new window.
    if (k && k->parentWidget() != window)
        delete k.data();
    if (!window)
        return;
    if (!k)
        k = new KeyboardPlace(window);
    k->setFrame(TextResponder::keyboardFrame());
    k->show();
    // Raised on every show, as siblings added since the last one would otherwise cover it.
    k->raise();
}

void hideKeyboardPlace()
{
    if (placeOfKeyboard())
        placeOfKeyboard()->hide();
}

void postKeyboard(const char* name)
{
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(name), {{QString::fromLatin1(kKeyboardFrameEndKey), TextResponder::keyboardFrame()},
                                    {QString::fromLatin1(kKeyboardAnimationDurationKey), 0.25}});
}
} // namespace

TextResponder::~TextResponder()
{
    // The holder is cleared before the post, so observers already see isKeyboardShown() as false.
    if (holder() == this) {
        holder() = nullptr;
        hideKeyboardPlace();
        postKeyboard(kKeyboardWillHide);
    }
}

TextResponder* TextResponder::current() { return holder(); }

QWidget* TextResponder::keyboardPlace() { return placeOfKeyboard().data(); }

bool TextResponder::takeKeyboard()
{
    if (holder() == this)
        return true;
    // Read before the old holder resigns, since resigning can clear holder() and a move between
    // fields would then post will-show.
    const bool wasShown = holder() != nullptr;
    if (TextResponder* other = holder()) {
        if (!other->resignFirstResponderKeepingKeyboard())
            return false;
    }
    holder() = this;
    showKeyboardPlace(this);
    if (!wasShown)
        postKeyboard(kKeyboardWillShow);
    return true;
}

void TextResponder::giveUpKeyboard()
{
    if (holder() == this)
        holder() = nullptr;
}

// If another responder took the keyboard after giveUpKeyboard, holder() is set and the panel stays
// up.
void TextResponder::keyboardMayGoDown()
{
    if (!holder()) {
        hideKeyboardPlace();
        postKeyboard(kKeyboardWillHide);
    }
}

} // namespace ui
