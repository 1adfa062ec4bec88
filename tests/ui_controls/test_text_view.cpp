// The text view and the keyboard it shares with the text field.
#include "ControlsTestSupport.h"
#include "foundation/NotificationCenter.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/View.h"

#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Registers with the shared notification center for its whole lifetime, so a test has to create it
// before the first keyboard change it wants to see.
struct KeyboardLog {
    QObject observer;
    QStringList events;
    KeyboardLog()
    {
        auto& c = fnd::NotificationCenter::defaultCenter();
        c.addObserver(&observer, ui::kKeyboardWillShow, [this](const QVariantMap& info) {
            // Keeps only the height of the end frame, so a keyboard 216 high is logged as "show
            // 216".
            events << "show " + QString::number(info.value(ui::kKeyboardFrameEndKey).toRectF().height());
        });
        c.addObserver(&observer, ui::kKeyboardWillHide, [this](const QVariantMap&) { events << "hide"; });
    }
    // Both callbacks write through this, so they are unregistered here, while the events list
    // still exists.
    ~KeyboardLog() { fnd::NotificationCenter::defaultCenter().removeObserver(&observer); }
};

// Allows changes while the text stays within a limit, and records what it was asked.
struct Limit : ui::TextViewDelegate {
    int max = 5;
    QStringList asked;
    bool textViewShouldChangeTextInRange(ui::TextView* v, const ui::TextRange& r, const QString& text) override
    {
        asked << QStringLiteral("%1+%2:%3").arg(r.location).arg(r.length).arg(text);
        // Judges the length the text would have after the change. Replacing 3 characters of
        // "abcde" with "X" gives 5 - 3 + 1 = 3, which is allowed; adding "f" gives 6, which is
        // refused.
        return v->text().size() - r.length + text.size() <= max;
    }
};

} // namespace

TEST(TextView, TheKeyboardMovesBetweenFieldAndViewWithoutGoingDown)
{
    KeyboardLog log;
    ui::View root(QRectF(0, 0, 320, 480));
    auto* field = new ui::TextField(QRectF(10, 10, 200, 30), &root);
    auto* view = new ui::TextView(QRectF(10, 60, 200, 80), &root);
    ctest::showAndWait(&root);
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(view->becomeFirstResponder());
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(ui::TextResponder::current(), view);
    // The keyboard has a holder here, but it is not a text field, so the field's own query returns
    // null.
    EXPECT_EQ(ui::TextField::firstResponder(), nullptr);
    EXPECT_EQ(log.events, QStringList{"show 216"}) << "moving from field to view posts nothing";
    delete view; // the holder goes: the keyboard goes down
    EXPECT_EQ(log.events, (QStringList{"show 216", "hide"}));
    EXPECT_FALSE(ui::TextResponder::isKeyboardShown());
}

TEST(TextView, EveryUserChangeIsPutToTheDelegateFirst)
{
    ui::View root(QRectF(0, 0, 320, 480));
    auto* view = new ui::TextView(QRectF(10, 60, 200, 80), &root);
    Limit limit;
    view->setDelegate(&limit);
    ctest::showAndWait(&root);
    // The editor is a scroll area, which takes mouse events on its viewport, so the click goes
    // there.
    ctest::click(view->editor()->viewport(), QPointF(10, 10));
    ASSERT_TRUE(view->isFirstResponder()) << "a click takes the keyboard";
    QTest::keyClicks(view->editor(), "abcdefg");
    EXPECT_EQ(view->text(), "abcde");
    view->setSelectedRange({1, 3});
    QTest::keyClicks(view->editor(), "X");
    EXPECT_EQ(view->text(), "aXe");
    QTest::keyClick(view->editor(), Qt::Key_Backspace);
    EXPECT_EQ(view->text(), "ae");
    // The first five questions are the accepted letters a to e and are skipped. A backspace
    // arrives as a one-character range with empty replacement text.
    EXPECT_EQ(limit.asked.mid(5), (QStringList{"5+0:f", "5+0:g", "1+3:X", "1+1:"}));
    view->setText("setText does not ask");
    // Five accepted letters, two refused ones, one replacement and one backspace make nine;
    // setText adds none.
    EXPECT_EQ(limit.asked.size(), 9);
    view->resignFirstResponder();
}
