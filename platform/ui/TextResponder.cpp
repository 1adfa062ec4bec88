/*
 * Keeps the one process-wide keyboard holder and posts the show and hide notifications as it
 * changes. A responder enters through takeKeyboard, which makes the previous holder resign first.
 * Giving up is split in two, giveUpKeyboard and then keyboardMayGoDown, so that callbacks run in
 * between can pass the keyboard on without a hide being posted.
 */
#include "ui/TextResponder.h"

#include "foundation/NotificationCenter.h"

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

void postKeyboard(const char* name)
{
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(name), {{QString::fromLatin1(kKeyboardFrameEndKey), TextResponder::keyboardFrame()},
                                    {QString::fromLatin1(kKeyboardAnimationDurationKey), 0.25}});
}
} // namespace

TextResponder::~TextResponder()
{
    if (holder() == this) {
        // Emptied before posting, so observers asking for the current responder do not get one
        // under destruction.
        holder() = nullptr;
        postKeyboard(kKeyboardWillHide);
    }
}

TextResponder* TextResponder::current() { return holder(); }

bool TextResponder::takeKeyboard()
{
    if (holder() == this)
        return true;
    // Read before the old holder resigns, because resigning empties the slot and a handover would
    // then look like a first show.
    const bool wasShown = holder() != nullptr;
    if (TextResponder* other = holder()) {
        if (!other->resignFirstResponderKeepingKeyboard())
            return false;
    }
    holder() = this;
    if (!wasShown)
        postKeyboard(kKeyboardWillShow);
    return true;
}

void TextResponder::giveUpKeyboard()
{
    if (holder() == this)
        holder() = nullptr;
}

void TextResponder::keyboardMayGoDown()
{
    if (!holder())
        postKeyboard(kKeyboardWillHide);
}

} // namespace ui
