/*
 * Checks how an image view tells single, double and two-finger taps apart, and how a progress bar
 * turns a fraction into a fill width. The tap tests send mouse and touch events to a view in a
 * window, move the manual clock past or short of the single-tap delay, and compare the log kept by
 * the delegate with the expected kinds and points. The progress tests read frames and compare
 * pixels of two snapshots.
 */
#include "MWCustomProgressView.h"
#include "TapDetectingImageView.h"
#include "foundation/Clock.h"
#include "ui/Window.h"

#include <QPointingDevice>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct TapLog : TapDetectingImageViewDelegate {
    std::vector<std::pair<char, QPointF>> taps; // 's', 'd' or '2' with the point
    void tapDetectingImageViewGotSingleTapAtPoint(TapDetectingImageView*, QPointF p) override { taps.emplace_back('s', p); }
    void tapDetectingImageViewGotDoubleTapAtPoint(TapDetectingImageView*, QPointF p) override { taps.emplace_back('d', p); }
    void tapDetectingImageViewGotTwoFingerTapAtPoint(TapDetectingImageView*, QPointF p) override
    {
        taps.emplace_back('2', p);
    }
};

struct TapDetection : ::testing::Test {
    ui::Window window{QRectF(0, 0, 320, 480)};
    TapDetectingImageView* view = nullptr;
    TapLog log;

    void SetUp() override
    {
        fnd::Clock::setManual(true);
        fnd::Clock::advance(5); // far from any earlier test's taps
        view = new TapDetectingImageView(&window);
        view->setFrame(QRectF(0, 0, 320, 480));
        view->setDelegate(&log);
        window.show();
    }
    // A single tap still waiting for its delay is reported now, while the view and the log exist,
    // and not during a later test.
    void TearDown() override { fnd::Clock::advance(5); }

    void tap(QPoint p) { QTest::mouseClick(view, Qt::LeftButton, {}, p); }
};

using Taps = std::vector<std::pair<char, QPointF>>;

// The device is made on the first call and then shared by the touch tests.
QPointingDevice* touchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

} // namespace

TEST_F(TapDetection, ASingleTapIsReportedAfterTheDelayWithTheLiftPoint)
{
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(50, 60));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(52, 61));
    // The two steps straddle the delay, ending 0.01 s short of it and then 0.01 s past it. The
    // lift point differs from the press point to show which one is reported.
    fnd::Clock::advance(TapDetectingImageView::kSingleTapDelay - 0.01);
    EXPECT_TRUE(log.taps.empty());
    fnd::Clock::advance(0.02);
    EXPECT_EQ(log.taps, (Taps{{'s', QPointF(52, 61)}}));
}

TEST_F(TapDetection, SeriesOfQuickTapsGiveOneDoubleTapAndNoSingleTap)
{
    // The first tap of a series is at x = 100 and the later ones at x = 105, so the expected point
    // tells which tap was reported. A double tap carries the second tap's point, and a third quick
    // tap adds nothing. The gap of 0.5 must stay longer than the single-tap delay for the last
    // case to hold.
    struct Case {
        const char* what;
        int taps;
        double gap;
        Taps expected;
    } cases[] = {
        {"two quick taps", 2, 0.2, {{'d', QPointF(105, 100)}}},
        {"three quick taps", 3, 0.1, {{'d', QPointF(105, 100)}}},
        {"two slow taps", 2, 0.5, {{'s', QPointF(100, 100)}, {'s', QPointF(105, 100)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.taps.clear();
        for (int i = 0; i < c.taps; ++i) {
            if (i > 0)
                fnd::Clock::advance(c.gap);
            tap(QPoint(100 + 5 * std::min(i, 1), 100));
            if (i == 1 && c.gap < TapDetectingImageView::kSingleTapDelay) {
                EXPECT_EQ(log.taps.size(), 1u) << "the double tap is reported at once";
            }
        }
        // Lets the delay of the last tap run out, which would bring up a stray single tap, and
        // keeps the first tap of the next case from pairing with it.
        fnd::Clock::advance(2);
        EXPECT_EQ(log.taps, c.expected);
    }
}

TEST_F(TapDetection, TwoFingersGiveOneTwoFingerTapAtTheirMidpoint)
{
    // Lifted together.
    QTest::touchEvent(view, touchScreen()).press(0, QPoint(100, 100)).press(1, QPoint(200, 140));
    QTest::touchEvent(view, touchScreen()).release(0, QPoint(100, 100)).release(1, QPoint(200, 140));
    EXPECT_EQ(log.taps, (Taps{{'2', QPointF(150, 120)}}));
    EXPECT_FALSE(view->multipleTouches());
    fnd::Clock::advance(1);

    // Lifted one after the other.
    log.taps.clear();
    QTest::touchEvent(view, touchScreen()).press(0, QPoint(10, 10)).press(1, QPoint(30, 50));
    // One finger lifts while the other rests, so nothing may be reported yet. The tap comes with
    // the last lift, and its midpoint (20, 30) still counts the finger that left first.
    QTest::touchEvent(view, touchScreen()).release(0, QPoint(10, 10)).stationary(1);
    EXPECT_TRUE(log.taps.empty());
    QTest::touchEvent(view, touchScreen()).release(1, QPoint(30, 50));
    EXPECT_EQ(log.taps, (Taps{{'2', QPointF(20, 30)}}));
    fnd::Clock::advance(1);
    EXPECT_EQ(log.taps.size(), 1u) << "no single tap besides";
}

TEST_F(TapDetection, ThreeFingersGiveNothingUntilANewSequence)
{
    QTest::touchEvent(view, touchScreen()).press(0, QPoint(10, 10)).press(1, QPoint(50, 10)).press(2, QPoint(90, 10));
    // Two fingers lifting together look like a two-finger tap, but the third one has already ruled
    // that out for the whole sequence.
    QTest::touchEvent(view, touchScreen()).release(0, QPoint(10, 10)).release(1, QPoint(50, 10)).stationary(2);
    QTest::touchEvent(view, touchScreen()).release(2, QPoint(90, 10));
    fnd::Clock::advance(1);
    EXPECT_TRUE(log.taps.empty());
    EXPECT_TRUE(view->twoFingerTapIsPossible()) << "ready again once every finger has lifted";

    QTest::touchEvent(view, touchScreen()).press(0, QPoint(100, 100)).press(1, QPoint(120, 100));
    QTest::touchEvent(view, touchScreen()).release(0, QPoint(100, 100)).release(1, QPoint(120, 100));
    EXPECT_EQ(log.taps, (Taps{{'2', QPointF(110, 100)}}));
}

TEST(ProgressBar, FillWidthIsTheFloorOfTheFractionOf227)
{
    MWCustomProgressView bar(QRectF(40, 50, 10, 10));
    EXPECT_EQ(bar.frame(), QRectF(0, 0, 237, 18)) << "the frame asked for is ignored";
    EXPECT_EQ(bar.backgroundImageView()->frame(), QRectF(0, 0, 237, 18));
    EXPECT_EQ(bar.progressImageView()->frame(), QRectF(5, 5, 0, 9));
    EXPECT_EQ(bar.progressImageView()->leftCapWidth(), 4);
    EXPECT_EQ(bar.progressImageView()->topCapHeight(), 0);
    // The width is 227 times the progress, rounded down: 0.5 gives 113.5 and so 113, a third gives
    // 75.67 and so 75. Progress outside 0 to 1 is clamped, so 1.5 fills all 227 and -0.2 nothing.
    const std::pair<float, double> cases[] = {{0.f, 0}, {1.f, 227}, {0.5f, 113}, {1.f / 3, 75}, {2.f / 3, 151},
                                              {1.5f, 227}, {-0.2f, 0}};
    for (auto [p, width] : cases) {
        bar.setProgress(p);
        EXPECT_EQ(bar.progressImageView()->frame(), QRectF(5, 5, width, 9)) << "progress " << p;
    }
}

TEST(ProgressBar, TheFillDrawsOverTheBackground)
{
    ui::Window window(QRectF(0, 0, 320, 480));
    auto* bar = new MWCustomProgressView(&window);
    bar->setFrame(QRectF(10, 10, 237, 18));
    window.show();
    bar->setProgress(0);
    const QImage empty = bar->snapshot();
    bar->setProgress(0.5f);
    const QImage half = bar->snapshot();
    // At 0.5 the fill covers x from 5 to 118 and y from 5 to 14. Pixel (60, 9) is therefore inside
    // it, while (200, 9) is past its end but still on the bar.
    EXPECT_NE(half.pixel(60, 9), empty.pixel(60, 9)) << "filled part";
    EXPECT_EQ(half.pixel(200, 9), empty.pixel(200, 9)) << "beyond the fill";
}
