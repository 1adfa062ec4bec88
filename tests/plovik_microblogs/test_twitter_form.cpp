// The Twitter compose form on screen: the counter as the user types, the length and empty checks
// with their alerts, Send handing the text over and closing, Cancel closing with its report.
#include "PlovikFixture.h"
#include "Twitter/PLVTwitterForm.h"

#include <QPlainTextEdit>
#include <QTest>

namespace {

// Stands in for the form's owner. It keeps copies of the text rather than form pointers, so a test
// can still read the results after the form has closed and been deleted.
struct Recorder : QObject, PLVTwitterFormDelegate {
    QStringList sent;
    int cancelled = 0;
    // The text is read during the call, while the form still exists; each call appends, so a
    // second hand-over would show as a second entry.
    void sendForm(PLVTwitterForm* form) override { sent << form->textView()->text(); }
    void sendFormCancelled(PLVTwitterForm*) override { ++cancelled; }
};

struct TwitterForm : PlovikScreens {
    Recorder recorder;

    // Sets delegate, text and attachment before the form goes on screen, then runs the transition
    // out, so callers get a form ready for input. The pointer is good only until the form closes,
    // as closing ends in its deletion.
    PLVTwitterForm* show(const QString& status, bool attachment)
    {
        auto* form = new PLVTwitterForm;
        form->setDelegate(&recorder);
        form->textView()->setText(status);
        form->setHasAttachment(attachment);
        // A non-fatal check, because gtest's ASSERT macros return without a value and so cannot be
        // used in a function that returns a pointer.
        EXPECT_TRUE(PLV::currentHelper()->showViewController(form));
        afterTransition();
        return form;
    }
    static void click(ui::Button* b)
    {
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    }
    static void type(PLVTwitterForm* form, const QString& text)
    {
        // Goes to the inner editor as key events, so the text lands at the caret; setText and
        // replaceRange bypass the keyboard.
        QTest::keyClicks(form->textView()->editor(), text);
    }
};

} // namespace

TEST_F(TwitterForm, CounterFollowsTheTypedText)
{
    PLVTwitterForm* form = show(QString(), false);
    EXPECT_TRUE(form->textView()->isFirstResponder()) << "the text view takes the keyboard when the form appears";
    ASSERT_NE(form->counter(), nullptr);
    EXPECT_EQ(form->counter()->text(), QStringLiteral("140"));
    // One character over the limit: 140 - 141 gives -1.
    type(form, QString(141, u'a'));
    EXPECT_EQ(form->counter()->text(), QStringLiteral("-1"));
    EXPECT_EQ(form->counter()->textColor(), QColor(Qt::red));
    testsupport::saveArtifact(win->grab().toImage(), "plovik_twitter_form_over");
    // Above the keyboard, inside the text view's lower right corner.
    const QRectF text = form->textView()->frame();
    EXPECT_LE(text.bottom(), ui::TextField::keyboardFrame().top() + 0.5);
    // The counter's right edge is 15 inside the text view's width (-165 + 150) and its lower edge
    // 9 above the view's bottom (-24 + 15).
    EXPECT_EQ(form->counter()->frame(), QRectF(text.width() - 165, text.bottom() - 24, 150, 15));
    // The keyboard's place lies below the counter, as the phone's keyboard would.
    QWidget* keyboard = ui::TextResponder::keyboardPlace();
    ASSERT_TRUE(keyboard);
    EXPECT_TRUE(keyboard->isVisible());
    EXPECT_EQ(keyboard->window(), form->view()->window());
    // Maps the counter's lower left corner into window coordinates; y grows downwards, so at most
    // the keyboard's top means no overlap.
    EXPECT_LE(form->counter()->mapTo(keyboard->window(), QPoint(0, form->counter()->height())).y(), keyboard->geometry().top());

    click(form->sendButton());
    EXPECT_EQ(alertTexts(), QStringList{QStringLiteral("Message is too long | Twitter posts can only be 140 characters in length.")});
    EXPECT_TRUE(recorder.sent.isEmpty());
    EXPECT_NE(PLV::currentHelper()->currentView(), nullptr) << "the form stays open";
}

TEST_F(TwitterForm, TheCaretStartsAfterThePreparedStatus)
{
    PLVTwitterForm* form = show(QStringLiteral("Look at this http://s.example/a"), false);
    ASSERT_TRUE(form->textView()->isFirstResponder());
    // With the caret at the start, this would give " nowLook at this" instead.
    type(form, QStringLiteral(" now"));
    EXPECT_EQ(form->textView()->text(), QStringLiteral("Look at this http://s.example/a now"));
}

TEST_F(TwitterForm, TheTitleShowsWholeClearOfItsButtons)
{
    PLVTwitterForm* form = show(QString(), false);
    ui::Label* title = form->titleLabel();
    ASSERT_NE(title, nullptr);
    testsupport::saveArtifact(win->grab().toImage(), "plovik_twitter_form_title");
    EXPECT_GE(title->frame().width(), title->sizeThatFits(QSizeF()).width()) << "not cut";
    EXPECT_EQ(title->effectiveFont().pixelSize(), title->font().pixelSize()) << "not shrunk";
    EXPECT_GE(title->frame().left(), form->cancelButton()->frame().right() + 8);
    EXPECT_LE(title->frame().right(), form->sendButton()->frame().left() - 8);
}

TEST_F(TwitterForm, WithAPictureTheLimitIs115AndEmojiCountOnce)
{
    PLVTwitterForm* form = show(QString(), true);
    EXPECT_EQ(form->counter()->text(), QStringLiteral("Image + 115"));
    // Each emoji is one code point but two QChars, so 115 of them make a string of length 230.
    // Counting QChars would show -115 here, not 0.
    form->textView()->replaceRange({0, 0}, QString::fromUtf8("\xF0\x9F\x98\x80").repeated(115)); // as a paste
    EXPECT_EQ(form->counter()->text(), QStringLiteral("Image + 0"));
    // Exactly at the limit is still allowed: the colour is black at 0.
    EXPECT_EQ(form->counter()->textColor(), QColor(Qt::black));
    type(form, QStringLiteral("x"));
    EXPECT_EQ(form->counter()->text(), QStringLiteral("Image + -1"));
    click(form->sendButton());
    EXPECT_EQ(alertTexts().size(), 1);
    EXPECT_TRUE(recorder.sent.isEmpty());
}

TEST_F(TwitterForm, EmptyTextIsRefusedAndSendHandsTheTextOverAndCloses)
{
    PLVTwitterForm* form = show(QString(), false);
    // QPointer turns null when the form is deleted, so it can be tested when the raw pointer no
    // longer can.
    QPointer<PLVTwitterForm> alive(form);
    click(form->sendButton());
    EXPECT_EQ(alertTexts(), QStringList{QStringLiteral("Message is empty | You must enter a message in order to post.")});
    ui::AlertView::visibleAlerts().value(0)->dismissWithClickedButtonIndex(0, false);
    type(form, QStringLiteral("A view from the top http://bit.ly/x"));
    click(form->sendButton());
    // Checked before the transition runs: the text is handed over within the click itself.
    EXPECT_EQ(recorder.sent, QStringList{QStringLiteral("A view from the top http://bit.ly/x")});
    afterTransition();
    EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr);
    EXPECT_EQ(recorder.cancelled, 0);
    settle(0);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(TwitterForm, CancelClosesAndReportsOnce)
{
    PLVTwitterForm* form = show(QStringLiteral("draft"), false);
    click(form->cancelButton());
    afterTransition();
    EXPECT_EQ(recorder.cancelled, 1);
    EXPECT_TRUE(recorder.sent.isEmpty());
    EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr);
}
