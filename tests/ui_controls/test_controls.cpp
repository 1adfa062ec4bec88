/*
 * Drives the basic controls as a user would and checks what they report, where they place their
 * parts and which pixels they draw. Tests of touches put a control into a shown top-level view and
 * send it mouse events through the window; the others call a control directly or grab it into an
 * image. Tests of animation run on a clock moved by hand, so the position of a knob or a spinner
 * can be checked exactly. Controls made with new belong to the host view, which deletes them with
 * the fixture.
 */
#include "ControlsTestSupport.h"
#include "foundation/Clock.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/DisplayLink.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Switch.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

fnd::Image solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return fnd::Image(img);
}

// A top-level host 320 x 480 for controls under test.
struct Host : ::testing::Test {
    View top{QRectF(0, 0, 320, 480)};
    // Mouse events are sent to the native window, so it has to be on the screen before a test
    // presses anything.
    void SetUp() override { ctest::showAndWait(&top); }
};

// Records the names of the events a control sends, in the order they arrive, so that a test can
// compare a whole gesture with one list. The handlers keep a pointer to the log, so it must stay
// in place as long as the control can send events.
struct EventLog {
    QStringList lines;
    void watch(Control* c, const QString& who = "t")
    {
        const std::pair<ControlEvent, const char*> names[] = {
            {ControlEvent::TouchDown, "down"},           {ControlEvent::TouchDownRepeat, "repeat"},
            {ControlEvent::TouchDragInside, "dragIn"},   {ControlEvent::TouchDragOutside, "dragOut"},
            {ControlEvent::TouchDragEnter, "enter"},     {ControlEvent::TouchDragExit, "exit"},
            {ControlEvent::TouchUpInside, "upIn"},       {ControlEvent::TouchUpOutside, "upOut"},
            {ControlEvent::TouchCancel, "cancel"},       {ControlEvent::ValueChanged, "value"},
        };
        for (auto& [ev, name] : names) {
            // With the default name the line is just the event, "down"; with another, such as "a",
            // it is "a:down", which keeps several controls apart in one log.
            const QString line = who == "t" ? QString(name) : who + ":" + name;
            c->addTarget(nullptr, [this, line](Control*) { lines << line; }, ev);
        }
    }
};

} // namespace

// Checks that each property falls back by itself: a state without a title of its own shows the
// normal title, even if it has its own colour or image.
TEST(ButtonState, ValuesFallBackToNormal)
{
    Button b;
    b.setTitle("normal");
    b.setTitle("pressed", ControlState::Highlighted);
    b.setTitleColor(Qt::red);
    b.setTitleColor(Qt::gray, ControlState::Disabled);
    // The sizes differ so that a size alone tells which image came back.
    const fnd::Image bgN = solid(4, 4, Qt::blue), bgH = solid(6, 6, Qt::green), img = solid(3, 3, Qt::black);
    b.setBackgroundImage(bgN);
    b.setBackgroundImage(bgH, ControlState::Highlighted);
    b.setImage(img, ControlState::Selected);

    // The last field says whether an image is expected at all: there is one for Selected only and
    // none for Normal, so the other states have nothing to fall back to.
    struct Case {
        ControlStates state;
        QString title;
        QColor color;
        QSizeF background;
        bool image;
    };
    // The last row joins two states: the title and the 6 x 6 background come from Highlighted and
    // the image from Selected, while the colour, set for neither, falls back to red.
    const Case cases[] = {
        {ControlState::Normal, "normal", Qt::red, {4, 4}, false},
        {ControlState::Highlighted, "pressed", Qt::red, {6, 6}, false},
        {ControlState::Disabled, "normal", Qt::gray, {4, 4}, false},
        {ControlState::Selected, "normal", Qt::red, {4, 4}, true},
        {ControlState::Highlighted | ControlState::Selected, "pressed", Qt::red, {6, 6}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state.toInt()));
        EXPECT_EQ(b.titleForState(c.state), c.title);
        EXPECT_EQ(b.titleColorForState(c.state), c.color);
        EXPECT_EQ(b.backgroundImageForState(c.state).size(), c.background);
        EXPECT_EQ(!b.imageForState(c.state).isNull(), c.image);
    }
    EXPECT_FALSE(b.titleShadowColorForState(ControlState::Normal).isValid()) << "no shadow unless set";

    // The current values and the title label follow the state.
    EXPECT_EQ(b.currentTitle(), "normal");
    b.setHighlighted(true);
    EXPECT_EQ(b.currentTitle(), "pressed");
    EXPECT_EQ(b.titleLabel()->text(), "pressed");
    EXPECT_EQ(b.currentBackgroundImage().size(), QSizeF(6, 6));
    // The highlight goes first, so that the state compared below is Disabled alone and not a
    // combination.
    b.setHighlighted(false);
    b.setEnabled(false);
    EXPECT_EQ(b.titleLabel()->textColor(), QColor(Qt::gray));
    EXPECT_EQ(b.state(), ControlStates(ControlState::Disabled));
}

// Checks the placing of image and title straight after each setter, with no event handled in
// between, so a setter's effect has to be visible in the geometry at once.
TEST(ButtonLayout, ImageAndTitleSitSideBySideInTheMiddle)
{
    Button b(QRectF(0, 0, 200, 44));
    b.setImage(solid(20, 20, Qt::black));
    b.setTitle("Share");
    const QRect img = b.imageView()->geometry(), title = b.titleLabel()->geometry();
    EXPECT_EQ(img.size(), QSize(20, 20));
    // QRect::right() is the last column inside the rectangle, so the next free column is right() +
    // 1.
    EXPECT_EQ(img.right() + 1, title.left()) << "title right after the image";
    const int contentWidth = img.width() + title.width();
    // With a title 40 wide, for example, the content is 60 wide and starts at (200 - 60) / 2 = 70.
    // The tolerance of 1 allows for rounding to whole pixels.
    EXPECT_NEAR(img.left(), (200 - contentWidth) / 2.0, 1.0);
    EXPECT_NEAR(title.center().y(), 22, 1.0);
    EXPECT_NEAR(img.center().y(), 22, 1.0);

    // A bigger font from the title label lays the button out again.
    const int narrow = b.titleLabel()->width();
    b.titleLabel()->setFont(boldSystemFont(30));
    EXPECT_GT(b.titleLabel()->width(), narrow);
    EXPECT_EQ(b.imageView()->geometry().right() + 1, b.titleLabel()->geometry().left());

    b.setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    // With left alignment the image starts exactly at the left inset, without half of the free
    // width.
    b.setContentEdgeInsets(QMarginsF(8, 0, 0, 0));
    EXPECT_EQ(b.imageView()->geometry().left(), 8);

    // Title insets move the title only (a badge whose text sits 3 points higher).
    Button badge(QRectF(0, 0, 56, 31));
    badge.setTitle("free");
    const double before = badge.titleLabel()->frame().center().y();
    badge.setTitleEdgeInsets(QMarginsF(0, 0, 0, 3));
    // A bottom inset of 3 shortens the title's area by 3, which moves its centre up by half of
    // that, 1.5. The tolerance covers a label placed on whole pixels.
    EXPECT_NEAR(badge.titleLabel()->frame().center().y(), before - 1.5, 0.6);
}

using ButtonTouches = Host;

// Follows one finger through a whole gesture. Crossing the border sends two events, first the exit
// or enter and then the drag, while a move that stays on one side sends the drag alone.
TEST_F(ButtonTouches, PressDragAndReleaseSendTheTouchEvents)
{
    auto* b = new Button(QRectF(100, 100, 80, 40), &top);
    b->show();
    EventLog log;
    log.watch(b);

    ctest::press(b, {40, 20});
    EXPECT_TRUE(b->isHighlighted());
    // The button is 80 wide, so x = 100 lies 20 beyond its right edge and counts as a drag inside.
    ctest::move(b, {40 + 60, 20}); // 20 points outside: still inside for a finger
    EXPECT_TRUE(b->isHighlighted());
    // y = 170 is 130 below the bottom edge of a button 40 high, so the touch has left and the
    // highlight goes, though the button still follows the finger.
    ctest::move(b, {40, 20 + 150}); // well outside
    EXPECT_FALSE(b->isHighlighted());
    // Coming back highlights the button again, so the release counts as one inside.
    ctest::move(b, {30, 10});
    EXPECT_TRUE(b->isHighlighted());
    ctest::release(b, {30, 10});
    EXPECT_FALSE(b->isHighlighted());
    EXPECT_EQ(log.lines, QStringList({"down", "dragIn", "exit", "dragOut", "enter", "dragIn", "upIn"}));

    log.lines.clear();
    ctest::press(b, {40, 20});
    ctest::move(b, {40, 20 + 200});
    // Released where the touch had already left: the gesture ends in "upOut", and an action bound
    // to TouchUpInside would not run.
    ctest::release(b, {40, 20 + 200});
    EXPECT_EQ(log.lines, QStringList({"down", "exit", "dragOut", "upOut"}));
}

// Checks the order of targets for one event, and the two ways they go: with the deletion of their
// context object or by removal.
TEST_F(ButtonTouches, TargetsRunInTheOrderAddedAndDieWithTheirContext)
{
    auto* b = new Button(QRectF(10, 10, 80, 40), &top);
    b->show();
    QStringList calls;
    auto* ctxA = new QObject;
    QObject ctxB;
    // "A?" would show up in the list if the handler were given another sender than the button.
    b->addTarget(ctxA, [&](Control* sender) { calls << (sender == b ? "A" : "A?"); }, ControlEvent::TouchUpInside);
    b->addTarget(&ctxB, [&] { calls << "B"; }, ControlEvent::TouchUpInside | ControlEvent::TouchDown);
    b->addTarget(&ctxB, [&] { calls << "C"; }, ControlEvent::TouchUpInside);
    ctest::click(b);
    // The first B belongs to the press, as only that target listens to TouchDown; the release then
    // runs A, B and C in the order they were added.
    EXPECT_EQ(calls, QStringList({"B", "A", "B", "C"}));

    calls.clear();
    delete ctxA;
    // The B target was added for two events at once; this takes away its TouchDown half only, so
    // it still answers the release.
    b->removeTargets(&ctxB, ControlEvent::TouchDown);
    ctest::click(b);
    EXPECT_EQ(calls, QStringList({"B", "C"}));
    EXPECT_EQ(b->targetCount(ControlEvent::TouchDown), 0);

    calls.clear();
    b->removeTargets(&ctxB);
    // Sending every event shows that neither B nor C is left under one of them.
    b->sendActionsForControlEvents(ControlEvent::AllEvents);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(ButtonTouches, DisabledButtonTakesNoTouches)
{
    auto* b = new Button(QRectF(10, 10, 80, 40), &top);
    b->show();
    EventLog log;
    log.watch(b);
    b->setEnabled(false);
    ctest::click(b);
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_FALSE(b->isHighlighted());

    // Disabled while held: the touch is cancelled and no up event follows.
    b->setEnabled(true);
    // The press has to come while the button is enabled, so that there is a touch to cancel.
    ctest::press(b, {10, 10});
    b->setEnabled(false);
    // The finger still goes up, but the touch ended with the cancel, so the log gains nothing.
    ctest::release(b, {10, 10});
    EXPECT_EQ(log.lines, QStringList({"down", "cancel"}));
}

namespace {
// A button whose title sinks two points while a finger holds it.
class SinkingButton : public Button {
public:
    // Moves the title by its centre, outside the button's own layout: in a button 30 high it goes
    // from 15 to 17 while the finger is inside, and back on leaving or release. The button is its
    // own context, so the handlers last as long as it does.
    explicit SinkingButton(QWidget* parent) : Button(parent)
    {
        auto down = [this] { titleLabel()->setCenter(QPointF(width() / 2.0, height() / 2.0 + 2)); };
        auto up = [this] { titleLabel()->setCenter(QPointF(width() / 2.0, height() / 2.0)); };
        addTarget(this, down, ControlEvent::TouchDown | ControlEvent::TouchDragInside);
        addTarget(this, up, ControlEvent::TouchDragOutside | ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside);
    }
};
} // namespace

// Checks that the button lays its title out only when something about it changes. A layout at any
// other time would put the title back at rest and undo what the subclass did.
TEST_F(ButtonTouches, SubclassMayMoveItsTitleBetweenLayouts)
{
    auto* b = new SinkingButton(&top);
    b->setFrame(QRectF(50, 50, 60, 30));
    b->setTitle("Save");
    // Both states get the same text and backgrounds of one size, so highlighting alone gives the
    // title no reason to move.
    b->setTitle("Save", ControlState::Highlighted);
    b->setBackgroundImage(solid(60, 30, Qt::darkBlue));
    b->setBackgroundImage(solid(60, 30, Qt::blue), ControlState::Highlighted);
    b->show();
    // The resting centre is measured, not assumed, since the label may sit on whole pixels; half
    // of the height of 30 gives about 15.
    const double rest = b->titleLabel()->frame().center().y();
    EXPECT_NEAR(rest, 15, 0.6);

    ctest::press(b, {30, 15});
    EXPECT_NEAR(b->titleLabel()->frame().center().y(), rest + 2, 0.6);
    (void)b->grab(); // painting does not lay the title out again
    // Lets a layout that was only posted run now, so that it would show in the next check.
    QApplication::processEvents();
    EXPECT_NEAR(b->titleLabel()->frame().center().y(), rest + 2, 0.6);
    // Dragging out runs the handler that lifts the title, and the next move, back inside, sinks it
    // again.
    ctest::move(b, {30, 200});
    EXPECT_NEAR(b->titleLabel()->frame().center().y(), rest, 0.6);
    ctest::move(b, {30, 16});
    EXPECT_NEAR(b->titleLabel()->frame().center().y(), rest + 2, 0.6);
    ctest::release(b, {30, 16});
    EXPECT_NEAR(b->titleLabel()->frame().center().y(), rest, 0.6);

    // A real change (a new title) lays out again.
    ctest::press(b, {30, 15});
    // Changed while the finger is down, so the shown title changes and the new layout centres it:
    // the title is at rest although the button is still held.
    b->setTitle("Saved!", ControlState::Highlighted);
    EXPECT_EQ(b->titleLabel()->text(), "Saved!");
    EXPECT_NEAR(b->titleLabel()->frame().center().y(), rest, 0.6);
    ctest::release(b, {30, 15});
}

// Counts pixels instead of comparing with a stored picture, so the result does not hang on the
// exact shapes of a font.
TEST_F(ButtonTouches, TitleShadowIsDrawnAtTheLabelsOffset)
{
    auto* b = new Button(QRectF(0, 0, 120, 44), &top);
    b->setTitle("IIIIII");
    b->setTitleColor(Qt::white);
    b->setTitleShadowColor(Qt::black);
    b->titleLabel()->setFont(boldSystemFont(20));
    b->titleLabel()->setShadowOffset(QSizeF(2, 3));
    b->setBackgroundColor(QColor(255, 0, 0));
    b->show();
    const QImage img = b->grab().toImage();
    int white = 0, black = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The red background falls in neither count: its green is too low for white and its
            // red too high for black. Blended edge pixels between the limits are left out as well.
            if (c.red() > 240 && c.green() > 240)
                ++white;
            if (c.red() < 20 && c.green() < 20)
                ++black;
        }
    EXPECT_GT(white, 20);
    EXPECT_GT(black, 20) << "the shadow shows beside the title";
}

// Checks the label against the metrics of the same font instead of fixed numbers, which would
// differ with the fonts installed.
TEST(LabelText, SizesShrinksAndWraps)
{
    Label l;
    l.setFont(systemFont(17));
    l.setText("Hello");
    l.sizeToFit();
    const QFontMetricsF fm(systemFont(17));
    EXPECT_NEAR(l.width(), fm.horizontalAdvance("Hello"), 1.0);
    EXPECT_NEAR(l.height(), fm.height(), 1.0);

    l.setText("A rather long title for a small label");
    l.setFrame(QRectF(0, 0, 80, 24));
    l.setAdjustsFontSizeToFitWidth(true);
    l.setMinimumFontSize(10);
    // The text is too wide for 80 points even when small, so shrinking stops at the minimum; the
    // short text set next must bring back the full 17, as shrinking leaves the label's own font
    // alone.
    EXPECT_EQ(l.effectiveFont().pixelSize(), 10) << "shrinks down to the minimum";
    l.setText("Short");
    EXPECT_EQ(l.effectiveFont().pixelSize(), 17) << "fits at full size";

    Label wrap;
    // Zero lines means no limit, so the height grows with the text.
    wrap.setNumberOfLines(0);
    wrap.setText("one two three four five six seven eight nine ten");
    const QSizeF s = wrap.sizeThatFits(QSizeF(100, 0));
    EXPECT_LE(s.width(), 100);
    // At least three lines are expected, each rounded down so that rounding cannot fail the check.
    EXPECT_GE(s.height(), 3 * std::floor(QFontMetricsF(wrap.font()).height()));
    // The same text needs more than two lines at this width, so the limit decides the height.
    wrap.setNumberOfLines(2);
    EXPECT_NEAR(wrap.sizeThatFits(QSizeF(100, 0)).height(), 2 * std::ceil(QFontMetricsF(wrap.font()).height()), 0.5);
}

// A label lays out what it can show, however long its text: a path of a megabyte in an alert
// must not take minutes. Past the bound, a longer text makes no more lines.
TEST(LabelText, LayoutIsBoundedHoweverLongTheText)
{
    const QString part = QStringLiteral("/photos/album");
    Label l;
    l.setNumberOfLines(0);
    l.setText(part.repeated(3000)); // 42,000 characters
    const QSizeF size = l.sizeThatFits(QSizeF(280, 0));
    l.setText(part.repeated(6000));
    // Twice the text gives the same size, which shows that both texts reached the bound.
    EXPECT_EQ(l.sizeThatFits(QSizeF(280, 0)), size);
    l.setText(part.repeated(100)); // a text of ordinary length is laid out whole
    // Guards against a bound so low that it would cut ordinary texts too.
    EXPECT_LT(l.sizeThatFits(QSizeF(280, 0)).height(), size.height());

    // Truncated where its break mode truncates: the end of a path stays in a middle truncation.
    Label one(QRectF(0, 0, 200, 24));
    one.setLineBreakMode(LineBreakMode::MiddleTruncation);
    one.setText(QStringLiteral("/start") + part.repeated(6000) + QStringLiteral("/END.JPG"));
    const QImage shown = one.grab().toImage();
    Label ends(QRectF(0, 0, 200, 24));
    ends.setLineBreakMode(LineBreakMode::MiddleTruncation);
    // Also far too wide for 200 points, but short enough to serve as the pattern: only the part
    // hidden by the ellipsis differs, so the two pictures must be equal.
    ends.setText(QStringLiteral("/start") + part.repeated(40) + QStringLiteral("/END.JPG"));
    EXPECT_EQ(shown, ends.grab().toImage()) << "the same start and end around the ellipsis";
}

// Checks the rectangle worked out for each content mode, then grabs the view to see that
// orientation and highlight reach the pixels.
TEST(ImageViewTest, ShowsTheImageInItsContentMode)
{
    ImageView v(solid(40, 20, Qt::red));
    EXPECT_EQ(v.frame(), QRectF(0, 0, 40, 20)) << "sized to its image";
    EXPECT_FALSE(v.isUserInteractionEnabled());

    struct Case {
        ContentMode mode;
        QRectF expected;
    };
    const QRectF bounds(0, 0, 100, 100);
    // The image is 40 x 20 in a square of 100. AspectFit takes the smaller scale, 100 / 40 = 2.5,
    // giving 100 x 50 with 25 free above. AspectFill takes the larger, 100 / 20 = 5, giving 200 x
    // 100, which sticks out by 50 on each side. Center keeps the size and starts at (100 - 40) / 2
    // = 30 and (100 - 20) / 2 = 40.
    const Case cases[] = {
        {ContentMode::ScaleToFill, {0, 0, 100, 100}},
        {ContentMode::AspectFit, {0, 25, 100, 50}},
        {ContentMode::AspectFill, {-50, 0, 200, 100}},
        {ContentMode::Center, {30, 40, 40, 20}},
        {ContentMode::TopLeft, {0, 0, 40, 20}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contentModeRect(c.mode, bounds, QSizeF(40, 20)), c.expected) << int(c.mode);

    // Drawn upright: an image turned a quarter is shown tall.
    QImage wide(40, 20, QImage::Format_ARGB32);
    wide.fill(Qt::blue);
    ImageView turned(fnd::Image(wide, fnd::Image::Right));
    EXPECT_EQ(turned.frame().size(), QSizeF(20, 40));
    // Row 35 exists only in the turned picture, as the unturned one is 20 high.
    EXPECT_EQ(turned.grab().toImage().pixelColor(10, 35), QColor(Qt::blue));

    // The highlighted image replaces the image while highlighted.
    v.setContentMode(ContentMode::ScaleToFill);
    v.setHighlightedImage(solid(40, 20, Qt::green));
    // Setting a highlighted image must change nothing until the view is highlighted.
    EXPECT_EQ(v.grab().toImage().pixelColor(20, 10), QColor(Qt::red));
    v.setHighlighted(true);
    EXPECT_EQ(v.grab().toImage().pixelColor(20, 10), QColor(Qt::green));
}

TEST(ImageViewTest, StretchedImageKeepsItsCaps)
{
    // 9 x 1: a red left cap of 4, one stretching green column, blue right part.
    QImage src(9, 1, QImage::Format_ARGB32);
    for (int x = 0; x < 9; ++x)
        src.setPixelColor(x, 0, x < 4 ? Qt::red : (x == 4 ? Qt::green : Qt::blue));
    ImageView v(QRectF(0, 0, 100, 9));
    v.setImage(fnd::Image(src));
    // A left cap of 4 makes column 4 the one that stretches and leaves 9 - 4 - 1 = 4 columns on
    // the right. At a width of 100 the red covers 0 to 3, the green 4 to 95 and the blue 96 to 99,
    // and the checks below take one pixel from each.
    v.setStretchCaps(4, 0);
    const QImage g = v.grab().toImage();
    EXPECT_EQ(g.pixelColor(2, 4), QColor(Qt::red));
    EXPECT_EQ(g.pixelColor(50, 4), QColor(Qt::green));
    EXPECT_EQ(g.pixelColor(97, 4), QColor(Qt::blue));
}

// A host whose clock moves only when a test advances it. It becomes manual before the view is
// shown, so nothing in the window starts on real time.
struct ManualClockHost : Host {
    void SetUp() override
    {
        fnd::Clock::setManual(true);
        Host::SetUp();
    }
    void TearDown() override
    {
        // Lets animations that a test left running come to their end before real time returns; the
        // host view still exists at this point.
        fnd::Clock::advance(5);
        fnd::Clock::setManual(false);
    }
};

using SwitchTest = ManualClockHost;

TEST_F(SwitchTest, ClickFlipsAndSendsValueChanged)
{
    auto* s = new Switch(QRectF(20, 20, 200, 100), &top);
    s->show();
    // The 200 x 100 asked for gives only the position; the size stays the switch's own.
    EXPECT_EQ(s->frame(), QRectF(20, 20, 79, 27)) << "keeps its own size";
    int changes = 0;
    // Asks for the value inside the handler, so the switch must have flipped before it sends the
    // event.
    s->addTarget(nullptr, [&](Control* c) { EXPECT_TRUE(static_cast<Switch*>(c)->isOn()); ++changes; },
                 ControlEvent::ValueChanged);
    ctest::click(s);
    EXPECT_TRUE(s->isOn());
    EXPECT_EQ(changes, 1);
    // The clock has not moved since the click, so the value is already on while the knob is still
    // on its way.
    EXPECT_LT(s->knobPosition(), 1.0) << "the knob slides";
    fnd::Clock::advance(0.5);
    EXPECT_DOUBLE_EQ(s->knobPosition(), 1.0);

    // The second argument turns the animation off: the knob is at 0 without any advance of the
    // clock.
    s->setOn(false, false);
    EXPECT_FALSE(s->isOn());
    EXPECT_DOUBLE_EQ(s->knobPosition(), 0.0);
    EXPECT_EQ(changes, 1) << "setOn does not send ValueChanged";

    // A release far away does not flip it.
    ctest::press(s, {10, 10});
    // Far below a switch 27 high, so the touch ends outside and the value stays.
    ctest::release(s, {10, 300});
    EXPECT_FALSE(s->isOn());
}

using SpinnerTest = ManualClockHost;

TEST_F(SpinnerTest, SpinsWhileAnimatingAndHidesWhenStopped)
{
    struct Case {
        ActivityIndicatorViewStyle style;
        QSize size;
    };
    for (Case c : {Case{ActivityIndicatorViewStyle::WhiteLarge, {37, 37}}, Case{ActivityIndicatorViewStyle::White, {20, 20}},
                   Case{ActivityIndicatorViewStyle::Gray, {20, 20}}})
        EXPECT_EQ(ActivityIndicatorView(c.style).size(), c.size);

    auto* a = new ActivityIndicatorView(ActivityIndicatorViewStyle::White, &top);
    top.addSubview(a);
    EXPECT_TRUE(a->isHidden());
    // Other display links may be running already, so the count is compared with this one and not
    // with zero.
    const int linksBefore = int(DisplayLink::runningLinks().size());
    a->startAnimating();
    EXPECT_TRUE(a->isAnimating());
    EXPECT_FALSE(a->isHidden());
    const int step0 = a->step();
    fnd::Clock::advance(0.25);
    // A full turn of 12 steps takes 1.0 on the clock, so 0.25 makes 3 steps. The remainder covers
    // the wrap: from step 10 the spinner gets to 13 % 12 = 1.
    EXPECT_EQ(a->step(), (step0 + 3) % 12);
    a->stopAnimating();
    EXPECT_TRUE(a->isHidden());
    EXPECT_EQ(int(DisplayLink::runningLinks().size()), linksBefore) << "nothing ticks when stopped";
    fnd::Clock::advance(0.5);
    // Time goes on after the stop, but the step must stay where it was.
    EXPECT_EQ(a->step(), (step0 + 3) % 12);

    // Takes effect at once, though the spinner is stopped: it shows again without being started.
    a->setHidesWhenStopped(false);
    EXPECT_FALSE(a->isHidden());
}
