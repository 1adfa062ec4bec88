#pragma once
// The keyboard and the text views that take it (text fields, text views).
//
// One text responder at a time holds the keyboard. Taking it from another responder makes that one
// resign first (keeping the keyboard up); while one responder or another holds it, it is "shown":
// the first to take it posts kKeyboardWillShow, the last to give it up posts kKeyboardWillHide
// (also when the holder is destroyed); moving from responder to responder posts nothing. The user
// info carries the keyboard's end frame in window coordinates (kKeyboardFrameEndKey, a QRectF:
// 320 x 216 at the bottom) and the animation duration (kKeyboardAnimationDurationKey, 0.25 s).
// While the keyboard is shown, its place (a plain panel of that frame) lies at the bottom of the
// holder's window, as the phone's keyboard would, since the desktop draws none. Main thread only.
#include <QRectF>

class QWidget;

namespace ui {

extern const char* const kKeyboardWillShow;           // "UIKeyboardWillShowNotification"
extern const char* const kKeyboardWillHide;           // "UIKeyboardWillHideNotification"
extern const char* const kKeyboardFrameEndKey;        // "UIKeyboardFrameEndUserInfoKey"
extern const char* const kKeyboardAnimationDurationKey; // "UIKeyboardAnimationDurationUserInfoKey"

class TextResponder {
public:
    virtual ~TextResponder();

    // Takes the keyboard; false when the responder (or its delegate) refuses.
    virtual bool becomeFirstResponder() = 0;
    // Gives the keyboard up; false when the delegate refuses.
    virtual bool resignFirstResponder() = 0;
    bool isFirstResponder() const { return current() == this; }

    // The responder holding the keyboard, if any.
    static TextResponder* current();
    static bool isKeyboardShown() { return current() != nullptr; }
    // The keyboard's frame while shown.
    static QRectF keyboardFrame() { return QRectF(0, 264, 320, 216); }
    // The keyboard's place on screen while shown (hidden otherwise; null before the first).
    static QWidget* keyboardPlace();

protected:
    // For implementations. Makes this the holder: the current holder resigns first, keeping the
    // keyboard up; will-show is posted when nobody held it. False when the holder refused.
    bool takeKeyboard();
    // This responder stops holding the keyboard (will-hide is not posted yet).
    void giveUpKeyboard();
    // Posts will-hide unless another responder has taken the keyboard meanwhile.
    static void keyboardMayGoDown();
    // Resigns without letting the keyboard go down (another responder is taking it).
    virtual bool resignFirstResponderKeepingKeyboard() = 0;
};

} // namespace ui
