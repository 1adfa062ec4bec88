/*
 * Drives the activity overlay, the title bar and the press button through their public calls and
 * checks geometry, looks, timing and clicks. The overlay tests share a fixture with a visible
 * window and a hand-driven clock: they call a display or hide method, advance the clock to a
 * chosen moment and look at the state there. The bar and button tests use no such clock; they send
 * synthetic mouse events and count what reaches a delegate or target. The overlay is one shared
 * current object, so it has to be hidden and dropped before the next test begins.
 */
#include "PLVActivityIndicator.h"
#include "RVButton.h"
#include "RVTitleView.h"
#include "foundation/Clock.h"
#include "ui/Application.h"
#include "ui/Window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <cmath>

using namespace ui;

namespace {
// Gives a test a visible key window for the overlay to appear in and a clock that moves when the
// test advances it, so moments such as 0.59 s and 0.61 s can be told apart without waiting.
struct Overlay : ::testing::Test {
    Window* win = nullptr;
    void SetUp() override
    {
        fnd::Clock::setManual(true);
        win = new Window;
        win->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // Order matters here: five seconds outlast a pending hide and its fade, the posted
        // deletions then run, and the window goes last. The orientation is reset because the
        // shared application object outlives the test.
        fnd::Clock::advance(5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete win;
        Application::shared()->setStatusBarOrientation(InterfaceOrientation::Portrait);
    }
    int childrenOfType(const char* cls)
    {
        int n = 0;
        for (QWidget* w : win->subviews())
            if (QString(w->metaObject()->className()) == cls) ++n;
        return n;
    }
    // A deferred deletion is just a posted event, and no event loop runs in these tests, so it has
    // to be delivered by hand before a QPointer can turn null.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};
} // namespace

TEST_F(Overlay, BoxGeometryAndLooks)
{
    auto* o = PLVActivityIndicator::currentIndicator();
    // The box is 160 wide and high from (80, 160), so its centre is (160, 240).
    EXPECT_EQ(o->frame(), QRectF(80, 160, 160, 160));
    EXPECT_EQ(o->tag(), 9000);
    EXPECT_DOUBLE_EQ(o->alpha(), 0);
    EXPECT_FALSE(o->isUserInteractionEnabled());
    // Half-transparent black with rounded corners.
    EXPECT_EQ(o->backgroundColor().rgb(), QColor(Qt::black).rgb());
    // The tolerance is one step of an 8-bit alpha channel, since 0.5 has no exact 8-bit value.
    EXPECT_NEAR(o->backgroundColor().alphaF(), 0.5, 1.0 / 255);
    EXPECT_DOUBLE_EQ(o->layer()->cornerRadius(), 10);
    o->displayCompleted("Saved!");
    EXPECT_EQ(o->centerMessageLabel()->text(), QString::fromUtf8("\u2713"));
    // Both labels keep 12 points on either side of the 160-point box (12 + 136 + 12). The mark
    // ends at y = 105 and the text starts at 115, so they do not overlap.
    EXPECT_EQ(o->centerMessageLabel()->frame(), QRectF(12, 55, 136, 50));
    EXPECT_EQ(o->subMessageLabel()->frame(), QRectF(12, 115, 136, 30));
    // The two labels differ in font size alone; the rest of the looks is checked by one loop, and
    // the trace names the label that failed.
    struct Row {
        const char* what;
        Label* label;
        int pixelSize;
    } rows[] = {{"centre", o->centerMessageLabel(), 40}, {"sub", o->subMessageLabel(), 17}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.label->font().pixelSize(), r.pixelSize);
        EXPECT_TRUE(r.label->font().bold());
        EXPECT_EQ(r.label->textColor(), QColor(Qt::white));
        EXPECT_EQ(r.label->backgroundColor().alpha(), 0);
        EXPECT_EQ(r.label->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        EXPECT_EQ(r.label->shadowColor(), QColor(Qt::darkGray));
        EXPECT_EQ(r.label->shadowOffset(), QSizeF(1, 1));
        EXPECT_TRUE(r.label->adjustsFontSizeToFitWidth());
    }
}

TEST_F(Overlay, TwoActivitiesLeaveOneSpinnerOneBlockerAndTheSecondText)
{
    auto* o = PLVActivityIndicator::currentIndicator();
    o->displayActivity("processing 0%");
    // The second call comes 0.05 s after the first, so the overlay must take it over in place:
    // same object, same single spinner, new text.
    fnd::Clock::advance(0.05);
    o->displayActivity("processing 7%");
    EXPECT_EQ(PLVActivityIndicator::currentIndicator(), o);
    EXPECT_EQ(o->findChildren<ActivityIndicatorView*>().size(), 1);
    EXPECT_TRUE(o->spinner()->isAnimating());
    EXPECT_EQ(o->subMessageLabel()->text(), "processing 7%");
    // The centre label belongs to the completed state; while an activity shows, the spinner stands
    // in its place.
    EXPECT_EQ(o->centerMessageLabel(), nullptr);
    EXPECT_NE(o->modalView(), nullptr);
    EXPECT_EQ(o->modalView()->frame(), QRectF(0, 0, 1024, 1024));
    int blockers = 0;
    // Compares by pointer, so the count is 1 when the current blocker is a direct child of the
    // window and 0 when it is missing or attached elsewhere.
    for (QWidget* w : win->subviews())
        if (w == o->modalView()) ++blockers;
    EXPECT_EQ(blockers, 1);
    fnd::Clock::advance(0.3);
    EXPECT_DOUBLE_EQ(o->layer()->presentationOpacity(), 1.0);
}

TEST_F(Overlay, CompletedAfterActivityKeepsBlockerThenFadesAndIsDropped)
{
    // A guarded pointer, because the overlay is deleted during the test and the end of the test
    // asks whether it is gone.
    QPointer<PLVActivityIndicator> o = PLVActivityIndicator::currentIndicator();
    o->displayActivity("Logging In...");
    fnd::Clock::advance(0.3);
    o->displayCompleted("Logged!");
    EXPECT_EQ(o->spinner(), nullptr);
    EXPECT_NE(o->centerMessageLabel(), nullptr);
    EXPECT_NE(o->modalView(), nullptr) << "the blocker stays until the hide";
    // Times from here count from displayCompleted: 0.59 s is just before the hide, and the next
    // step of 0.02 s reaches 0.61 s, just after it.
    fnd::Clock::advance(0.59);
    EXPECT_NE(o->modalView(), nullptr);
    EXPECT_DOUBLE_EQ(o->alpha(), 1.0);
    fnd::Clock::advance(0.02); // the hide starts at 0.6 s
    ASSERT_TRUE(o);
    EXPECT_EQ(o->modalView(), nullptr) << "removed at the start of the fade";
    fnd::Clock::advance(0.2);
    // At 0.81 s the fade is under way. The presentation opacity is the value on screen at that
    // moment, so it must lie strictly between the two ends.
    EXPECT_GT(o->layer()->presentationOpacity(), 0.0);
    EXPECT_LT(o->layer()->presentationOpacity(), 1.0);
    EXPECT_EQ(o->window(), win);
    // This brings the time to 1.02 s, past the end of the fade, where the deletion is posted;
    // settle() then carries it out.
    fnd::Clock::advance(0.21);
    settle();
    EXPECT_TRUE(o.isNull()) << "dropped once faded out";
    // With the old overlay gone, asking for the current one builds a new one that is transparent
    // and in no window until something is displayed.
    auto* fresh = PLVActivityIndicator::currentIndicator();
    EXPECT_DOUBLE_EQ(fresh->alpha(), 0.0);
    EXPECT_EQ(fresh->window(), nullptr);
}

TEST_F(Overlay, CompletedAloneDoesNotBlockTouches)
{
    auto* o = PLVActivityIndicator::currentIndicator();
    o->displayCompleted("Saved!");
    EXPECT_EQ(o->window(), win);
    // The blocker comes with displayActivity, so a message shown without a preceding activity
    // leaves the window usable. Its hide is scheduled at once, and the clock step in TearDown
    // completes it.
    EXPECT_EQ(o->modalView(), nullptr);
    EXPECT_TRUE(o->hideIsPending());
}

TEST_F(Overlay, ActivityWithinTheDelayCancelsTheHide)
{
    QPointer<PLVActivityIndicator> o = PLVActivityIndicator::currentIndicator();
    o->displayCompleted("Saved!");
    // 0.4 s lies inside the 0.6 s delay, so the hide is still waiting when the activity arrives.
    fnd::Clock::advance(0.4);
    o->displayActivity("again");
    EXPECT_FALSE(o->hideIsPending());
    // Two seconds go well past the moment of the cancelled hide and its fade; if the hide were
    // still alive, the overlay would be deleted by settle().
    fnd::Clock::advance(2);
    settle();
    ASSERT_TRUE(o);
    EXPECT_DOUBLE_EQ(o->layer()->presentationOpacity(), 1.0);
    // An activity does not hide by itself, so the test asks for it; otherwise the shared overlay
    // would stay up into the next test.
    o->hide();
}

TEST_F(Overlay, ShownAgainDuringFadeOutStaysUp)
{
    QPointer<PLVActivityIndicator> o = PLVActivityIndicator::currentIndicator();
    o->displayActivity("a");
    fnd::Clock::advance(0.3);
    o->hide();
    // Stops 0.2 s into the fade-out, when the overlay is partly faded but not yet deleted.
    fnd::Clock::advance(0.2);
    o->displayActivity("b");
    // Passes the moment at which the interrupted fade would have ended. Its completion must no
    // longer remove or delete the overlay that is showing again.
    fnd::Clock::advance(1);
    settle();
    ASSERT_TRUE(o);
    EXPECT_EQ(o->window(), win);
    EXPECT_EQ(PLVActivityIndicator::currentIndicator(), o.data());
    o->hide();
}

TEST_F(Overlay, LandscapeTurnsTheBoxAQuarterAnimated)
{
    auto* o = PLVActivityIndicator::currentIndicator();
    o->displayActivity("x");
    Application::shared()->setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    const QTransform t = o->transform();
    // For a plain rotation m11 is the cosine and m12 the sine, so atan2 gives the angle. The
    // transform holds the final quarter turn at once, while the presentation transform follows
    // over time.
    EXPECT_NEAR(std::atan2(t.m12(), t.m11()), M_PI / 2, 1e-9);
    fnd::Clock::advance(0.15);
    const QTransform mid = o->layer()->presentationTransform();
    const double a = std::atan2(mid.m12(), mid.m11());
    // The margins of 0.1 radian show that the turn is in progress, neither still at the start nor
    // already finished.
    EXPECT_GT(a, 0.1);
    EXPECT_LT(a, M_PI / 2 - 0.1);
    // Changes direction while the first turn is unfinished; the target must be exactly minus a
    // quarter turn, not a further turn added to the old one.
    Application::shared()->setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
    EXPECT_NEAR(std::atan2(o->transform().m12(), o->transform().m11()), -M_PI / 2, 1e-9);
    o->hide();
}

// ---------------------------------------------------------------------------------------------

namespace {
// Counts the presses for each side separately, so a press reported for the wrong button shows up
// as well as a missing one.
struct Presses : RVTitleViewDelegate {
    int left = 0, right = 0;
    void titleViewLeftButtonPressed(RVTitleView*) override { ++left; }
    void titleViewRightButtonPressed(RVTitleView*) override { ++right; }
};
// Clicks where a finger would: on the deepest widget under the point.
void clickAt(QWidget* top, QPoint p)
{
    // childAt gives null where no visible child lies under the point, and the click then goes to
    // the top widget itself.
    QWidget* w = top->childAt(p);
    if (!w)
        w = top;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->mapFrom(top, p));
}
// A move of the held mouse to `to` (in the widget), wherever that is.
void dragTo(QWidget* w, QPoint to)
{
    // A move has no button that caused it, hence NoButton, while the held left button makes it a
    // drag. Sending it straight to the widget delivers points outside its bounds too, as Qt does
    // while a press is held.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w, &move);
}
// The bar tests use these pictures for their size; the colour plays no part.
fnd::Image solid(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::gray);
    return fnd::Image(img);
}
} // namespace

TEST_F(Overlay, TheTouchBlockerStopsClicksUntilTheHide)
{
    // A button under the middle of the screen, where the box and the blocker lie.
    auto* button = new Button(QRectF(60, 200, 200, 80));
    win->addSubview(button);
    int presses = 0;
    button->addTarget(win, [&] { ++presses; }, ControlEvent::TouchUpInside);
    // The button spans x 60 to 260 and the box starts at x = 80, so x = 70 hits the button beside
    // the box.
    const QPoint onButton(70, 210); // outside the box, inside the blocker
    // Clicks go to the native window, so Qt itself finds the widget under the point. A click sent
    // directly to the button would bypass the blocker and prove nothing.
    auto clickOnScreen = [&](QPoint p) { QTest::mouseClick(win->windowHandle(), Qt::LeftButton, {}, p); };
    clickOnScreen(onButton);
    ASSERT_EQ(presses, 1) << "the click reaches the button without an overlay";

    auto* o = PLVActivityIndicator::currentIndicator();
    o->displayActivity("Logging In...");
    fnd::Clock::advance(0.3);
    clickOnScreen(onButton);
    // The centre of the box also lies over the button. The box takes no input itself, so this
    // checks that the click does not fall through it to the button.
    clickOnScreen(QPoint(160, 240)); // on the box itself
    EXPECT_EQ(presses, 1) << "the blocker took the clicks";

    o->hide();
    // No clock step comes before this click: calling hide() directly must free the window at once,
    // while the box is still fading.
    clickOnScreen(onButton);
    EXPECT_EQ(presses, 2) << "the blocker goes with the hide";
    fnd::Clock::advance(1);
}

TEST(TitleBar, GeometryOfBarAndButtons)
{
    // The rectangle passed in has a different origin and size on purpose: the bar takes its fixed
    // place at the top, 320 by 44.
    RVTitleView bar(QRectF(0, 100, 200, 10));
    EXPECT_EQ(bar.frame(), QRectF(0, 0, 320, 44));
    bar.setTitle("About");
    EXPECT_EQ(bar.title(), "About");
    Label* title = bar.titleLabel();
    EXPECT_EQ(title->frame(), QRectF(20, 10, 280, 24));
    EXPECT_EQ(title->textColor(), QColor(Qt::white));
    EXPECT_EQ(title->font().pixelSize(), 20);
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(title->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(title->backgroundColor().alpha(), 0);
    bar.setLeftButtonBgImage(solid(62, 37));
    // The button is centred vertically in the 44-point bar and rounded down: (44 - 37) / 2 = 3.5
    // gives y = 3.
    EXPECT_EQ(bar.leftButton()->frame(), QRectF(10, 3, 62, 37));
    bar.setRightButtonBgImage(solid(62, 37));
    // The right button keeps the same 10-point margin from the other edge: 320 - 10 - 62 = 248.
    EXPECT_EQ(bar.rightButton()->frame(), QRectF(248, 3, 62, 37));
    bar.setLeftButtonHighlightedBgImage(solid(60, 30));
    // The highlighted image is 30 high, so y becomes (44 - 30) / 2 = 7. The normal image is kept
    // unchanged although the frame no longer matches it.
    EXPECT_EQ(bar.leftButton()->frame(), QRectF(10, 7, 60, 30)) << "the size of the image set last";
    EXPECT_EQ(bar.leftButtonBgImage().size(), QSizeF(62, 37));
    bar.setLeftButtonTitle("Home");
    EXPECT_EQ(bar.leftButtonTitle(), "Home");
    EXPECT_EQ(bar.leftButtonTitleColor(), QColor(Qt::white));
    EXPECT_EQ(bar.leftButtonTitleShadowColor(), QColor(Qt::black));
    EXPECT_EQ(bar.leftButton()->titleLabel()->shadowOffset(), QSizeF(2, 3));
    EXPECT_EQ(bar.leftButton()->titleLabel()->font().pixelSize(), 14);
    EXPECT_TRUE(bar.leftButton()->titleLabel()->font().bold());
    EXPECT_TRUE(bar.leftButtonEnable());
    bar.setLeftButtonEnable(false);
    EXPECT_FALSE(bar.leftButtonEnable());
}

TEST(TitleBar, PressesGoToTheDelegateAndAnImagelessButtonCannotBePressed)
{
    Window win;
    auto* bar = new RVTitleView;
    win.addSubview(bar);
    win.show();
    Presses p;
    bar->setDelegate(&p);
    bar->setLeftButtonBgImage(solid(62, 37));
    bar->setRightButtonTitle("Share"); // a button without image stays 0 x 0
    clickAt(&win, QPoint(30, 20));
    // With a 62-point image the right button would cover x 248 to 310, so this point would hit it.
    // Without one the click lands on something else and the right count stays 0.
    clickAt(&win, QPoint(300, 22));
    EXPECT_EQ(p.left, 1);
    EXPECT_EQ(p.right, 0);
    EXPECT_EQ(bar->rightButton()->frame().size(), QSizeF(0, 0));
    bar->setDelegate(nullptr);
    clickAt(&win, QPoint(30, 20)); // no delegate: nothing happens
    EXPECT_EQ(p.left, 1);
}

TEST(PressButton, TitleSinksWhileHeldAndReturnsOnReleaseOrDragOut)
{
    Window win;
    auto* b = new RVButton;
    b->setFrame(QRectF(10, 10, 100, 40));
    b->setTitle("Save");
    win.addSubview(b);
    win.show();
    int actions = 0;
    b->addTarget(&win, [&] { ++actions; }, ControlEvent::TouchUpInside);
    // Taken once the window is shown, as the resting position that later positions are compared
    // with.
    const QPointF rest = b->titleLabel()->center();
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(50, 20));
    // Frames are whole points, so an odd-width title may sit half a point off the exact centre.
    EXPECT_NEAR(b->titleLabel()->center().x(), 50, 0.5);
    // While the button is held, the title sits two points lower; the horizontal position stays at
    // the middle of the 100-point button.
    EXPECT_EQ(b->titleLabel()->center().y(), rest.y() + 2);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_EQ(b->titleLabel()->center().y(), rest.y());
    EXPECT_EQ(actions, 1) << "the screen's own target still gets the event";

    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(50, 20));
    // (300, 400) is far outside the 100 by 40 button, yet the mouse is still held, so the press
    // may resume if it comes back.
    dragTo(b, QPoint(300, 400));
    EXPECT_EQ(b->titleLabel()->center().y(), rest.y()) << "dragged out: back at once";
    dragTo(b, QPoint(60, 25));
    EXPECT_EQ(b->titleLabel()->center().y(), rest.y() + 2) << "dragged back inside: down again";
    dragTo(b, QPoint(300, 400));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(300, 400));
    EXPECT_EQ(b->titleLabel()->center().y(), rest.y());
    EXPECT_EQ(actions, 1) << "released outside";

    // The same path out and back, this time released inside: where the release happens decides,
    // not whether the mouse left in between.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(50, 20));
    dragTo(b, QPoint(300, 400));
    dragTo(b, QPoint(60, 25));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(60, 25));
    EXPECT_EQ(b->titleLabel()->center().y(), rest.y());
    EXPECT_EQ(actions, 2) << "back inside, the release presses the button";
}

TEST(PressButton, APressTakenAwayPutsTheTitleBack)
{
    // takeAway interrupts a held press in one particular way and giveBack undoes it, so the loop
    // can check the title both during the interruption and after it.
    struct Case {
        const char* what;
        std::function<void(RVButton*)> takeAway, giveBack;
    } cases[] = {
        {"disabled while held", [](RVButton* b) { b->setEnabled(false); }, [](RVButton* b) { b->setEnabled(true); }},
        {"hidden while held", [](RVButton* b) { b->setHiddenView(true); }, [](RVButton* b) { b->setHiddenView(false); }},
        {"its bar hidden while held", [](RVButton* b) { b->superview()->setHiddenView(true); },
         [](RVButton* b) { b->superview()->setHiddenView(false); }},
        {"its window deactivated while held",
         [](RVButton* b) {
             // The event is sent straight to the button without changing the real window state,
             // which is why this case has nothing to give back.
             QEvent deactivate(QEvent::WindowDeactivate);
             QApplication::sendEvent(b, &deactivate);
         },
         [](RVButton*) {}},
    };
    // Builds a new window, bar and button for each case, so a cancelled press cannot affect the
    // next one. The button sits in a bar of its own because one case hides the parent instead of
    // the button.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window win;
        auto* bar = new View(QRectF(0, 0, 320, 60));
        win.addSubview(bar);
        auto* b = new RVButton;
        b->setFrame(QRectF(10, 10, 100, 40));
        b->setTitle("Back");
        bar->addSubview(b);
        win.show();
        int actions = 0;
        b->addTarget(&win, [&] { ++actions; }, ControlEvent::TouchUpInside);
        const QPointF rest = b->titleLabel()->center();
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(50, 20));
        // Stops the test if the press did not take hold; the title would then be at rest anyway
        // and the checks below would pass without meaning.
        ASSERT_EQ(b->titleLabel()->center().y(), rest.y() + 2);
        c.takeAway(b);
        EXPECT_EQ(b->titleLabel()->center().y(), rest.y());
        c.giveBack(b);
        EXPECT_EQ(b->titleLabel()->center().y(), rest.y()) << "the title stays up once the button is back";
        // The mouse is let go over the usable button, but its press was cancelled earlier, so no
        // action may follow.
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(50, 20));
        EXPECT_EQ(actions, 0) << "a cancelled press is no press";
        // A complete new click must count once, which shows that the cancelled press left the
        // button working.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(50, 20));
        EXPECT_EQ(actions, 1);
        EXPECT_EQ(b->titleLabel()->center().y(), rest.y());
    }
}
