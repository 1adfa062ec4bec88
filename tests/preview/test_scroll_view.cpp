/*
 * Checks scroll offsets, clamping and zooming, first as plain arithmetic and then on a live view.
 * The ScrollGeometry tests call the static functions directly. The fixture tests put a scroll view
 * with one zooming child in a window, drive it by calls, wheel, mouse and touch, and read the
 * outcome from the view and from the counts in the delegate. Time is the manual clock, so an
 * animation moves only when a test advances it.
 */
#include "foundation/Clock.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"

#include <QApplication>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace ui;

namespace {

struct ZoomDelegate : ScrollViewDelegate {
    QWidget* zoomView = nullptr;
    int didZoom = 0, willBegin = 0, didEnd = 0;
    double endScale = 0;
    QWidget* viewForZoomingInScrollView(ScrollView*) override { return zoomView; }
    void scrollViewWillBeginZooming(ScrollView*, QWidget*) override { ++willBegin; }
    void scrollViewDidZoom(ScrollView*) override { ++didZoom; }
    void scrollViewDidEndZooming(ScrollView*, QWidget*, double scale) override
    {
        ++didEnd;
        endScale = scale;
    }
};

struct ScrollViewTest : ::testing::Test {
    Window window{QRectF(0, 0, 320, 480)};
    ScrollView* scroll = nullptr;
    View* content = nullptr;
    ZoomDelegate delegate;

    void SetUp() override
    {
        fnd::Clock::setManual(true);
        scroll = new ScrollView(QRectF(0, 0, 320, 480));
        window.addSubview(scroll);
        // As an interface file does it: the zooming view is a direct child of the scroll view.
        content = new View(QRectF(0, 0, 320, 480), scroll);
        delegate.zoomView = content;
        scroll->setDelegate(&delegate);
        scroll->setContentSize(QSizeF(320, 480));
        scroll->setMaximumZoomScale(4);
        window.show();
    }
    // Ten seconds of clock time let a running animation end while the views and the delegate still
    // exist; the fixture's members are destroyed after this.
    void TearDown() override { fnd::Clock::advance(10); }
};

} // namespace

// The range is a rectangle whose corners are the smallest and the largest offset. The largest is
// content less bounds plus the far inset: with insets 10, 20, 30, 40 (top, left, bottom, right) x
// ends at 640 - 320 + 40 = 360 and y at 960 - 480 + 30 = 510.
TEST(ScrollGeometry, OffsetRangeFollowsContentInsetsAndBounds)
{
    const QSizeF bounds(320, 480);
    // Plain content larger than the bounds.
    EXPECT_EQ(ScrollGeometry::offsetRange(QSizeF(640, 960), {}, bounds), QRectF(QPointF(0, 0), QPointF(320, 480)));
    // Positive insets widen the range on both sides.
    EXPECT_EQ(ScrollGeometry::offsetRange(QSizeF(640, 960), EdgeInsets{10, 20, 30, 40}, bounds),
              QRectF(QPointF(-20, -10), QPointF(360, 510)));
    // Negative insets narrow it; insets that meet leave exactly one offset.
    EXPECT_EQ(ScrollGeometry::offsetRange(QSizeF(640, 960), EdgeInsets{-240, 0, -240, 0}, bounds),
              QRectF(QPointF(0, 240), QPointF(320, 240)));
    // Content smaller than the bounds cannot scroll.
    EXPECT_EQ(ScrollGeometry::offsetRange(QSizeF(100, 100), {}, bounds), QRectF(0, 0, 0, 0));
    EXPECT_EQ(ScrollGeometry::clampOffset(QPointF(-50, 900), QSizeF(640, 960), {}, bounds), QPointF(0, 480));
}

TEST(ScrollGeometry, ScaleForRectFitsTheRectAndKeepsTheLimits)
{
    const QSizeF bounds(320, 480);
    EXPECT_DOUBLE_EQ(ScrollGeometry::scaleForRect(QRectF(0, 0, 160, 120), bounds, 1, 10), 2.0);
    // Fitting 16 by 16 would take min(320 / 16, 480 / 16) = 20, which the upper limit cuts to
    // 6.25; the next case asks for 0.1 and is raised to 1.
    EXPECT_DOUBLE_EQ(ScrollGeometry::scaleForRect(QRectF(0, 0, 16, 16), bounds, 1, 6.25), 6.25);
    EXPECT_DOUBLE_EQ(ScrollGeometry::scaleForRect(QRectF(0, 0, 3200, 4800), bounds, 1, 6.25), 1.0);
    // The content point under a view point survives a change of scale.
    const QPointF offset = ScrollGeometry::offsetPlacing(QPointF(100, 50), QPointF(160, 240), 3);
    // The offset is (100 * 3 - 160, 50 * 3 - 240) = (140, -90). It may be negative here: the two
    // functions are exact inverses and do no clamping.
    EXPECT_EQ(ScrollGeometry::contentPointAt(QPointF(160, 240), offset, 3), QPointF(100, 50));
}

TEST_F(ScrollViewTest, SubviewsFromTheInterfaceBecomeContentAndMoveWithTheOffset)
{
    scroll->setContentSize(QSizeF(640, 960));
    scroll->setContentOffset(QPointF(100, 200));
    EXPECT_EQ(content->parentWidget(), scroll->contentView());
    EXPECT_EQ(content->frame(), QRectF(0, 0, 320, 480)) << "the frame stays in content coordinates";
    EXPECT_EQ(scroll->contentView()->pos(), QPoint(-100, -200));
    scroll->setContentOffset(QPointF(1000, -5));
    EXPECT_EQ(scroll->contentOffset(), QPointF(320, 0)) << "offsets are clamped";
}

TEST_F(ScrollViewTest, ZoomScalesTheZoomingViewAndTheContentSize)
{
    scroll->setZoomScale(2);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
    EXPECT_EQ(content->frame(), QRectF(0, 0, 640, 960)) << "laid out at twice its size, not a scaled bitmap";
    EXPECT_EQ(scroll->contentSize(), QSizeF(640, 960));
    // The content point in the middle, (160, 240), lies at (320, 480) after doubling; less half
    // the bounds that leaves (160, 240).
    EXPECT_EQ(scroll->contentOffset(), QPointF(160, 240)) << "zooms about the centre";
    EXPECT_EQ(delegate.didZoom, 1);
    scroll->setZoomScale(9);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 4) << "maximum";
    // SetUp sets no minimum, so the limit of 1 is the view's own default. Coming back to it must
    // restore the frame and content size exactly.
    scroll->setZoomScale(0.1);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1) << "minimum";
    EXPECT_EQ(content->frame(), QRectF(0, 0, 320, 480));
    EXPECT_EQ(scroll->contentSize(), QSizeF(320, 480));
}

TEST_F(ScrollViewTest, ZoomToRectCentresTheRectAndAnimatesWhenAsked)
{
    scroll->zoomToRect(QRectF(200, 300, 80, 120), false);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 4);
    // 80 by 120 fits four times both ways. The centre (240, 360) goes to the middle of the view,
    // giving (800, 1200), which is inside the limit of (960, 1440) and so not clamped.
    EXPECT_EQ(scroll->contentOffset(), QPointF(240 * 4 - 160, 360 * 4 - 240));

    scroll->setZoomScale(1);
    delegate.didZoom = 0;
    scroll->zoomToRect(QRectF(0, 0, 160, 240), true);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1) << "nothing happens before the first frame";
    fnd::Clock::advance(ScrollView::kZoomAnimationDuration / 2);
    EXPECT_GT(scroll->zoomScale(), 1);
    EXPECT_LT(scroll->zoomScale(), 2);
    // Together with the half above this runs past the end of the animation, so the final scale and
    // offset can be compared exactly.
    fnd::Clock::advance(ScrollView::kZoomAnimationDuration);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 0));
    EXPECT_GT(delegate.didZoom, 3) << "the delegate hears every step";
    // This count was not reset above, so 1 also shows that setZoomScale and the unanimated zoom
    // report no end.
    EXPECT_EQ(delegate.didEnd, 1);
    EXPECT_DOUBLE_EQ(delegate.endScale, 2);
}

TEST_F(ScrollViewTest, CtrlWheelZoomsAboutThePointerAndADragPans)
{
    const QPoint at(80, 120);
    const QPointF contentBefore = ScrollGeometry::contentPointAt(at, scroll->contentOffset(), scroll->zoomScale());
    QWheelEvent wheel(QPointF(at), QPointF(scroll->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(content, &wheel);
    // One wheel notch (angle delta 120) takes the scale from 1 to 1.25 and counts as a whole zoom,
    // with a begin and an end. For (80, 120) to stay under the pointer the offset becomes (20,
    // 30).
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1.25);
    EXPECT_EQ(delegate.willBegin, 1);
    EXPECT_EQ(delegate.didEnd, 1);
    const QPointF contentAfter = ScrollGeometry::contentPointAt(at, scroll->contentOffset(), scroll->zoomScale());
    EXPECT_NEAR(contentAfter.x(), contentBefore.x(), 1e-9);
    EXPECT_NEAR(contentAfter.y(), contentBefore.y(), 1e-9);

    scroll->setZoomScale(2);
    const QPointF start = scroll->contentOffset();
    QTest::mousePress(content, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(content, QPoint(180, 150));
    QTest::mouseRelease(content, Qt::LeftButton, {}, QPoint(180, 150));
    // The content follows the pointer: moving it by (-20, -50) raises the offset by (20, 50).
    // Zooming to 2 leaves room on both axes, so clamping plays no part.
    EXPECT_EQ(scroll->contentOffset(), start + QPointF(20, 50));
}

TEST_F(ScrollViewTest, TwoFingersPinchAboutTheirMidpoint)
{
    static QPointingDevice* touchScreen = QTest::createTouchDevice();
    const QPointF midContent = ScrollGeometry::contentPointAt(QPointF(160, 200), scroll->contentOffset(), 1);
    // Both presses belong in one statement: the touch sequence sends its event when the temporary
    // dies at the end of the statement, so two statements would send two events.
    QTest::touchEvent(scroll, touchScreen).press(0, QPoint(110, 200)).press(1, QPoint(210, 200));
    // The gap grows from 100 to 200 while the midpoint stays at (160, 200), so the offset becomes
    // (160 * 2 - 160, 200 * 2 - 200) = (160, 200).
    QTest::touchEvent(scroll, touchScreen).move(0, QPoint(60, 200)).move(1, QPoint(260, 200));
    EXPECT_TRUE(scroll->isZooming());
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2) << "the fingers are twice as far apart";
    const QPointF now = ScrollGeometry::contentPointAt(QPointF(160, 200), scroll->contentOffset(), 2);
    EXPECT_NEAR(now.x(), midContent.x(), 1e-9);
    EXPECT_NEAR(now.y(), midContent.y(), 1e-9);
    QTest::touchEvent(scroll, touchScreen).release(0, QPoint(60, 200)).release(1, QPoint(260, 200));
    EXPECT_FALSE(scroll->isZooming());
    EXPECT_EQ(delegate.willBegin, 1);
    EXPECT_EQ(delegate.didEnd, 1);
}
