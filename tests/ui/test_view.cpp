/*
 * Tests views and their layers: animations, the view tree, and what is actually painted. The
 * animation tests move a manual clock by exact steps and compare the value shown at that moment
 * with one worked out by hand. The drawing tests use the real clock, render a window into an image
 * or count paint events, and look at the result. The clock mode is shared by the whole process, so
 * the drawing tests that depend on it set it themselves.
 */
#include "foundation/Clock.h"
#include "ui/Control.h"
#include "ui/View.h"
#include "ui/Window.h"
#include "TestSupport.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>

using namespace ui;

namespace {
// TearDown lets leftover animations run out but leaves the clock in manual mode, so a test that
// needs real time has to call setManual(false) first.
struct ManualClock : ::testing::Test {
    void SetUp() override { fnd::Clock::setManual(true); }
    void TearDown() override { fnd::Clock::advance(100); }
};

// Notes the "name" value of each stopped animation with its finished flag, in the order of the
// reports. A test sets that value on the animation before adding it.
struct StopRecorder : AnimationDelegate {
    std::vector<std::pair<QString, bool>> stops;
    void animationDidStopFinished(Animation* a, bool finished) override
    {
        stops.emplace_back(a->valueForKey("name").toString(), finished);
    }
};

// Renders the widget with its children into an image, so x and y are in the widget's own
// coordinates and the result does not depend on a real screen.
QColor pixel(QWidget* w, int x, int y)
{
    const QImage img = w->grab().toImage();
    return img.pixelColor(x, y);
}
} // namespace

using LayerAnimation = ManualClock;

// Halfway, at 0.2 of 0.4, the opacity going from 1 to 0 is 0.5. At 0.45 the animation is over and
// reported, but Forwards together with removedOnCompletion = false keeps 0 on show. The layer's
// own opacity was never changed, so removing the animation brings back 1.
TEST_F(LayerAnimation, KeptBasicAnimationHoldsEndValueUntilRemoved)
{
    View v(QRectF(0, 0, 100, 100));
    auto a = BasicAnimation::withKeyPath("opacity");
    a->fromValue = 1.0;
    a->toValue = 0.0;
    a->duration = 0.4;
    a->fillMode = FillMode::Forwards;
    a->removedOnCompletion = false;
    StopRecorder rec;
    a->setValue("name", "fadeOut");
    a->setDelegate(&rec);
    v.layer()->addAnimation(a, "fadeOut");
    fnd::Clock::advance(0.2);
    EXPECT_NEAR(v.layer()->presentationOpacity(), 0.5, 1e-6);
    fnd::Clock::advance(0.25);
    EXPECT_DOUBLE_EQ(v.layer()->presentationOpacity(), 0.0);
    ASSERT_EQ(rec.stops.size(), 1u);
    EXPECT_EQ(rec.stops[0], std::make_pair(QString("fadeOut"), true));
    EXPECT_TRUE(v.layer()->animationForKey("fadeOut"));
    v.layer()->removeAnimationForKey("fadeOut");
    EXPECT_DOUBLE_EQ(v.layer()->presentationOpacity(), 1.0);
    EXPECT_EQ(rec.stops.size(), 1u) << "a finished animation is not reported again when removed";
}

TEST_F(LayerAnimation, RemovingOrReplacingARunningAnimationReportsUnfinished)
{
    View v(QRectF(0, 0, 10, 10));
    StopRecorder rec;
    auto a = BasicAnimation::withKeyPath("opacity");
    a->toValue = 0.0;
    a->duration = 1;
    a->setDelegate(&rec);
    a->setValue("name", "a");
    v.layer()->addAnimation(a, "k");
    fnd::Clock::advance(0.1);
    // Adding under a key in use ends the running animation, which is reported as unfinished. The
    // new run then ends by itself, giving the second entry with true.
    v.layer()->addAnimation(a, "k");
    EXPECT_EQ(rec.stops, (std::vector<std::pair<QString, bool>>{{"a", false}}));
    fnd::Clock::advance(2);
    EXPECT_EQ(rec.stops.size(), 2u);
    EXPECT_TRUE(rec.stops[1].second);
    EXPECT_FALSE(v.layer()->animationForKey("k")) << "removed on completion by default";
}

TEST_F(LayerAnimation, ADelegateObjectThatIsGoneIsNotTold)
{
    struct ObjectDelegate : QObject, AnimationDelegate {
        // The counter belongs to the test, not to the delegate, because it is read after the
        // delegate has been deleted.
        int* stops;
        explicit ObjectDelegate(int* s) : stops(s) {}
        void animationDidStopFinished(Animation*, bool) override { ++*stops; }
    };
    View v(QRectF(0, 0, 10, 10));
    int stops = 0;
    auto* d = new ObjectDelegate(&stops);
    auto a = BasicAnimation::withKeyPath("opacity");
    a->toValue = 0.0;
    a->duration = 0.5;
    a->setDelegate(d);
    v.layer()->addAnimation(a, "k");
    EXPECT_EQ(v.layer()->animationForKey("k")->delegate(), d);
    delete d;
    EXPECT_EQ(v.layer()->animationForKey("k")->delegate(), nullptr);
    fnd::Clock::advance(1);
    EXPECT_EQ(stops, 0);
    EXPECT_FALSE(v.layer()->animationForKey("k")) << "it still ends and goes";
}

// Begin times count from the start of the group. At 0.075 the first child is halfway from 0 to
// 0.8, so 0.4; at 0.1499 it is almost at 0.8 and the second has not begun. At 0.225 the second is
// halfway from 0.5 to 0, so 0.25, although the first still holds 0.8: the later child in the list
// wins. After the end the group holds the last value, 0.
TEST_F(LayerAnimation, GroupChildrenWithBeginTimesOverrideInOrder)
{
    View v(QRectF(0, 0, 10, 10));
    auto g = AnimationGroup::create();
    auto c1 = BasicAnimation::withKeyPath("opacity");
    c1->fromValue = 0.0; c1->toValue = 0.8; c1->duration = 0.15;
    c1->fillMode = FillMode::Forwards; c1->removedOnCompletion = false;
    auto c2 = BasicAnimation::withKeyPath("opacity");
    c2->fromValue = 0.5; c2->toValue = 0.0; c2->duration = 0.15; c2->beginTime = 0.15;
    c2->fillMode = FillMode::Forwards; c2->removedOnCompletion = false;
    g->animations = {c1, c2};
    g->duration = 0.3;
    g->fillMode = FillMode::Forwards;
    g->removedOnCompletion = false;
    v.layer()->addAnimation(g, "flash");
    fnd::Clock::advance(0.075);
    EXPECT_NEAR(v.layer()->presentationOpacity(), 0.4, 1e-9);
    fnd::Clock::advance(0.0749);
    EXPECT_NEAR(v.layer()->presentationOpacity(), 0.8, 1e-3);
    fnd::Clock::advance(0.0751);
    EXPECT_NEAR(v.layer()->presentationOpacity(), 0.25, 1e-6);
    fnd::Clock::advance(1);
    EXPECT_DOUBLE_EQ(v.layer()->presentationOpacity(), 0.0);
}

// frame() answers the target while geometry() follows the animation. The bounds at half time are
// wide, so the test does not depend on the timing curve.
TEST_F(LayerAnimation, BlockAnimationMovesFrameAndReportsCompletion)
{
    View parent(QRectF(0, 0, 320, 480));
    auto* v = new View(QRectF(0, 0, 100, 50), &parent);
    bool done = false;
    // done takes the finished flag, so it turns true only if the animation ran to its end.
    View::animate(0.7, [&] { v->setFrame(QRectF(110, 0, 100, 50)); }, [&](bool f) { done = f; });
    EXPECT_EQ(v->frame(), QRectF(110, 0, 100, 50)) << "frame answers the target at once";
    fnd::Clock::advance(0.35);
    EXPECT_GT(v->geometry().x(), 10);
    EXPECT_LT(v->geometry().x(), 100);
    EXPECT_FALSE(done);
    fnd::Clock::advance(0.4);
    EXPECT_TRUE(done);
    EXPECT_EQ(v->geometry(), QRect(110, 0, 100, 50));
}

TEST(ViewTree, ARemovedViewLivesOnForItsOwnerAndShowsAgainWhenAdded)
{
    Window win;
    auto* host = new View(QRectF(0, 0, 200, 200));
    win.addSubview(host);
    win.show();
    // A QPointer becomes null when its object is deleted, so the checks below can tell a removed
    // view from a deleted one.
    QPointer<View> banner = new View(QRectF(0, 150, 200, 50));
    QPointer<View> hiddenOne = new View(QRectF(0, 0, 20, 20));
    hiddenOne->setHiddenView(true);
    host->addSubview(banner);
    host->addSubview(hiddenOne);
    banner->removeFromSuperview();
    hiddenOne->removeFromSuperview();
    EXPECT_EQ(banner->superview(), nullptr);
    EXPECT_FALSE(banner->isVisible()) << "off the screen";
    // Carries out any deferred delete now; otherwise a view that removal had scheduled for
    // deletion would still pass the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(banner) << "removal does not delete the view";
    banner->removeFromSuperview(); // a second removal changes nothing

    host->addSubview(banner);
    host->addSubview(hiddenOne);
    EXPECT_EQ(banner->superview(), host);
    EXPECT_EQ(banner->frame(), QRectF(0, 150, 200, 50));
    EXPECT_TRUE(banner->isVisible()) << "added again, it shows as before";
    EXPECT_TRUE(hiddenOne->isHidden()) << "a hidden view stays hidden";
    delete banner.data();
    delete hiddenOne.data();

    // A control removed while pressed has its touch cancelled.
    auto* button = new Control(QRectF(10, 10, 80, 40));
    host->addSubview(button);
    int cancelled = 0;
    button->addTarget(host, [&] { ++cancelled; }, ControlEvent::TouchCancel);
    // The point is in the button's own coordinates, well inside its 80 by 40. No release follows,
    // so the touch is still open when the button is removed.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(button->isTracking());
    button->removeFromSuperview();
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(button->isTracking());
    // After removal no parent owns the button, so the test deletes it.
    delete button;
}

TEST(ViewDrawing, TransformOpacityAndEvenOddMaskAreDrawn)
{
    fnd::Clock::setManual(false);
    Window win;
    win.setBackgroundColor(Qt::black);
    auto* box = new View(QRectF(100, 100, 100, 100));
    box->setBackgroundColor(Qt::red);
    auto* inner = new View(QRectF(0, 0, 50, 50));
    inner->setBackgroundColor(Qt::blue);
    box->addSubview(inner);
    win.addSubview(box);
    win.show();
    // The box starts at (100, 100) and the blue square covers its first 50 by 50, so (110, 110) is
    // blue.
    EXPECT_EQ(pixel(&win, 110, 110), QColor(Qt::blue));

    box->setTransform(rotationTransform(M_PI)); // half turn about the centre: blue goes bottom right
    // Turning about (150, 150) takes (110, 110) to (190, 190), so the two points swap colours.
    EXPECT_EQ(pixel(&win, 190, 190), QColor(Qt::blue));
    EXPECT_EQ(pixel(&win, 110, 110), QColor(Qt::red));

    box->setTransform(QTransform());
    QPainterPath hole;
    hole.addRect(0, 0, 100, 100);
    hole.addRect(25, 25, 50, 50);
    // The path is in the box's coordinates. Its centre (50, 50), window point (150, 150), lies
    // inside both rectangles, an even count, and is cut out; (90, 90) lies inside one and stays.
    box->layer()->setMaskPath(hole, Qt::OddEvenFill);
    EXPECT_EQ(pixel(&win, 150, 150), QColor(Qt::black)) << "even-odd hole shows what is below";
    EXPECT_EQ(pixel(&win, 190, 190), QColor(Qt::red));

    box->layer()->clearMask();
    box->setAlpha(0.5);
    const QColor half = pixel(&win, 190, 190);
    // Half of red's 255 over black is about 128; the tolerance allows for rounding.
    EXPECT_NEAR(half.red(), 128, 3);
    testsupport::saveArtifact(win.grab().toImage(), "ui_view_drawing");
}

namespace {
// Counts the paint events of the view behind the box. Repainting the see-through box also needs
// what lies below it, so a needless update of the box shows up here.
struct PaintCounter : View {
    using View::View;
    int paints = 0;
    void paintEvent(QPaintEvent* e) override
    {
        ++paints;
        View::paintEvent(e);
    }
};
} // namespace

TEST(ViewDrawing, SettingALayerToWhatItHoldsRepaintsNothing)
{
    // Screens set their layers once per refresh whether or not anything moved; only a change
    // may cost a repaint of the view and the views around it.
    fnd::Clock::setManual(false);
    Window win;
    auto* parent = new PaintCounter(QRectF(0, 0, 200, 200));
    parent->setBackgroundColor(Qt::gray);
    auto* box = new View(QRectF(50, 50, 100, 100));
    box->setBackgroundColor(Qt::red);
    parent->addSubview(box);
    win.addSubview(parent);
    win.show();
    QPainterPath pie;
    pie.moveTo(50, 50);
    // Angles run anticlockwise from three o'clock, so this goes from the top clockwise to the
    // right: the upper right quarter.
    pie.arcTo(QRectF(0, 0, 100, 100), 90, -90);
    pie.closeSubpath();
    const QTransform turned = QTransform().rotate(20);
    box->layer()->setMaskPath(pie);
    box->setTransform(turned);
    box->setAlpha(0.5);
    QApplication::processEvents();
    const int before = parent->paints;
    // Without a first paint the comparison below would hold even if painting never happened.
    ASSERT_GT(before, 0);

    for (int frame = 0; frame < 5; ++frame) {
        box->layer()->setMaskPath(pie);
        box->setTransform(turned);
        box->setAlpha(0.5);
        // Updates are only requested by the setters and painted when events are handled, so each
        // round has to handle them for a repaint to be counted.
        QApplication::processEvents();
    }
    EXPECT_EQ(parent->paints, before) << "nothing changed, nothing repainted";

    // Shows that the counter does notice a real change, without which the check above would prove
    // little.
    box->setTransform(QTransform().rotate(30));
    QApplication::processEvents();
    EXPECT_GT(parent->paints, before) << "a change repaints";
}

// A view drawn through its graphics effect (transformed, faded) is destroyed: the effect, which
// reads the view's layer, goes while the view is still a ui::View, never later in ~QWidget.
TEST(ViewDrawing, TheDrawingEffectGoesBeforeTheViewPartOfTheObject)
{
    ui::View parent(QRectF(0, 0, 100, 100));
    auto* view = new ui::View(QRectF(10, 10, 40, 40), &parent);
    view->setTransform(QTransform().rotate(30));
    view->setAlpha(0.5);
    parent.show();
    QApplication::processEvents();
    QGraphicsEffect* effect = view->graphicsEffect();
    ASSERT_NE(effect, nullptr) << "a transformed view draws through an effect";
    bool wentWhileAView = false, went = false;
    QObject::connect(effect, &QObject::destroyed, [&] {
        went = true;
        // While an object is being destroyed, its run-time type shrinks to the class whose
        // destructor is running. The cast therefore succeeds during ~View and gives null once
        // ~QWidget has taken over. The signal is handled directly, inside the effect's destructor,
        // so it catches that exact moment.
        wentWhileAView = qobject_cast<ui::View*>(static_cast<QObject*>(view)) != nullptr;
    });
    delete view;
    EXPECT_TRUE(went);
    EXPECT_TRUE(wentWhileAView);
}
