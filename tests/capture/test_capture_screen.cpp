// The capture screen refresh by refresh: vertical test, indicator, hold detection and trigger,
// Start and Stop, the flash feedback and flash button, the camera start and its failure, the
// banner layout, compass mode, and a grab of the screen mid-series.
#include "AD/SystemAdwhirlDelegate.h"
#include "CaptureFixture.h"
#include "TestSupport.h"
#include "getUIImageByName.h"
#include "media/CapturePreviewView.h"
#include "sensors/MotionController.h"
#include "sensors/MotionManager.h"

#include <cmath>

using namespace capturetest;
using Frame = RVCaptureViewController::MotionFrame;

namespace {

constexpr double kPi = std::numbers::pi;

// Where the indicator's transform takes a point, compared with an expected transform.
void expectSameTransform(const QTransform& actual, const QTransform& expected, const char* what)
{
    // An affine transform is fixed by where it takes three points that are not on one line: the
    // origin gives the translation, and the ends of the two axes give turn and scale. The bottom
    // row of the matrix is not compared.
    for (QPointF p : {QPointF(0, 0), QPointF(10, 0), QPointF(0, 10)}) {
        const QPointF a = actual.map(p), e = expected.map(p);
        EXPECT_NEAR(a.x(), e.x(), 1e-6) << what;
        EXPECT_NEAR(a.y(), e.y(), 1e-6) << what;
    }
}

// QTransform applies the last call first: a point is scaled, then moved along x, then turned. So
// the offset is not multiplied by the scale, and it runs along the turned axis. With turn 0,
// offset 75 and scale 1, the origin lands at (75, 0).
QTransform indicatorTransform(double turn, double offset, double scale)
{
    QTransform t;
    t.rotateRadians(-turn);
    t.translate(offset, 0);
    t.scale(scale, scale);
    return t;
}

// Gravity straight down the screen gives gy + 1 = 0, so the vertical test passes and the outcome
// depends on the angle still to turn. The default of 0 is exactly on target.
Frame upright(double angleToTurn = 0) { return Frame{{0, -1, 0}, angleToTurn, std::nullopt, 0}; }

} // namespace

// ---- the free functions ----

TEST(CaptureHelpers, AspectFitShrinksIntoThePhotoBoxOnly)
{
    // The smaller of the two side ratios decides, capped at 1. For 1000 x 2000 they are 0.48 and
    // 0.32, so 0.32 wins and gives 320 x 640. In the last row a single point too many in width
    // shrinks the height as well, to about 638.67.
    struct Case {
        QSizeF src, expected;
    } cases[] = {
        {{480, 640}, {480, 640}},   // fits exactly: unchanged
        {{100, 200}, {100, 200}},   // smaller: never enlarged
        {{960, 1280}, {480, 640}},  // twice the box
        {{640, 480}, {480, 360}},   // landscape: the width limits
        {{1000, 2000}, {320, 640}}, // tall: the height limits
        {{481, 640}, {480, 640 * (480.0f / 481.0f)}},
    };
    for (const Case& c : cases) {
        const QSizeF s = AspectFitSizeToSize(c.src, QSizeF(480, 640));
        EXPECT_NEAR(s.width(), c.expected.width(), 1e-3) << c.src.width() << "x" << c.src.height();
        EXPECT_NEAR(s.height(), c.expected.height(), 1e-3) << c.src.width() << "x" << c.src.height();
    }
}

TEST(CaptureHelpers, StraightenRedrawsARotatedCameraPictureUprightIntoA32BitBitmap)
{
    // Stored landscape 64 x 48 with a red block in its top-left corner; shown turned a quarter
    // clockwise (orientation Right), so upright the block is in the top-right corner.
    QImage stored(64, 48, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            stored.setPixel(x, y, qRgb(255, 0, 0));
    const fnd::Image camera(stored, fnd::Image::Right);
    ASSERT_EQ(camera.size(), QSizeF(48, 64));

    // The 48 x 64 upright picture is roughly halved, so the 8 x 8 red block becomes about 4 x 4
    // and covers columns 20 to 23 and rows 0 to 3. Pixel (22, 1) lies inside it, and the two blue
    // samples lie well clear of its edges.
    const fnd::Image out = straightenAndScaleImageWithRect(camera, QSizeF(24.9, 32.7));
    EXPECT_EQ(out.orientation(), fnd::Image::Up);
    EXPECT_EQ(out.bitmap().size(), QSize(24, 32)) << "each side truncated";
    EXPECT_EQ(out.bitmap().format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qRed(out.bitmap().pixel(22, 1)), 255) << "top right is red";
    EXPECT_EQ(qBlue(out.bitmap().pixel(1, 1)), 255) << "top left is blue";
    EXPECT_EQ(qBlue(out.bitmap().pixel(22, 30)), 255);

    const QImage ctx = MyCreateBitmapContext(3, 2);
    EXPECT_EQ(ctx.size(), QSize(3, 2));
    EXPECT_EQ(ctx.format(), QImage::Format_ARGB32_Premultiplied);
}

TEST(CaptureHelpers, SectorPathSweepsClockwiseFromTwelveOClock)
{
    // The circle is centred on (50, 50) with y pointing down. The probe points are 36 points from
    // the centre, well inside the radius of 50, so the angle alone decides whether the sector
    // contains them.
    const auto quarter = sectorPath(0.25f, 50);
    EXPECT_TRUE(quarter->contains(QPointF(70, 20))) << "upper right";
    EXPECT_FALSE(quarter->contains(QPointF(30, 20))) << "upper left";
    EXPECT_FALSE(quarter->contains(QPointF(70, 80))) << "lower right";
    // 39/40 of a turn is 351 degrees. (30, 20) lies about 326 degrees clockwise from the top and
    // is covered; (48, 5) lies about 357 degrees round, inside the open gap.
    const auto most = sectorPath(39.0f / 40.0f, 50);
    EXPECT_TRUE(most->contains(QPointF(30, 20)));
    EXPECT_FALSE(most->contains(QPointF(48, 5))) << "the last 9 degrees before 12 o'clock stay empty";
    EXPECT_NEAR(most->boundingRect().width(), 100, 1e-6);
    EXPECT_TRUE(sectorPath(0, 0)->boundingRect().isEmpty());
}

// ---- the screen ----

struct CaptureScreen : CaptureFixture {
    QPainterPath pie() const { return cap->m_cameraProcessingView->layer()->maskPath(); }
    // QPainterPath's comparison includes the fill rule, and a new path starts with the odd-even
    // rule. Without setting it here, a pie of the same outline would compare as different.
    static QPainterPath expectedPie(float fraction, float r)
    {
        QPainterPath p = *sectorPath(fraction, r);
        p.setFillRule(Qt::WindingFill); // the mask's fill rule
        return p;
    }
    // The mask has to exist as well as be empty: an empty path alone would not prove that a mask
    // is still set on the layer.
    void expectEmptyPie() const
    {
        EXPECT_TRUE(cap->m_cameraProcessingView->layer()->hasMask());
        EXPECT_TRUE(pie().boundingRect().isEmpty());
    }
};

TEST_F(CaptureScreen, LoadsItsArtworkAndStartsCameraMotionAndBanner)
{
    present();
    EXPECT_EQ(cap->m_barBgView->image().bitmap(), getUIImageByName("xlt_bg").bitmap());
    EXPECT_EQ(cap->m_cameraSlotView->image().bitmap(), getUIImageByName("pst_ic").bitmap());
    EXPECT_EQ(cap->m_cameraProcessingView->image().bitmap(), getUIImageByName("st_ic").bitmap());
    EXPECT_EQ(cap->m_cameraPositionIndicatorBgView->image().bitmap(), getUIImageByName("xs_ic").bitmap());
    EXPECT_EQ(cap->m_barBeginButton->imageForState(ui::ControlState::Normal).bitmap(), getUIImageByName("zbps_btn").bitmap());
    EXPECT_EQ(cap->m_barBeginButton->imageForState(ui::ControlState::Disabled).bitmap(), getUIImageByName("bnps_btn").bitmap());
    EXPECT_EQ(cap->m_barBeginButton->frame(), QRectF(120, 11, 80, 80));
    EXPECT_EQ(cap->m_cameraWarningLabel->text(), "Hold your device vertically");
    EXPECT_EQ(counterText(), "0");
    EXPECT_TRUE(cap->m_cameraFlashView->isHidden());
    expectEmptyPie();

    // ASSERT rather than EXPECT wherever the next line dereferences the pointer: a failed ASSERT
    // leaves the test at once, where an EXPECT would go on into a null pointer.
    ASSERT_NE(cap->captureManager(), nullptr);
    EXPECT_TRUE(cap->captureManager()->session()->isRunning());
    ASSERT_NE(cap->previewLayer(), nullptr);
    EXPECT_EQ(cap->m_cameraView->subviews().first(), cap->previewLayer()) << "the camera picture is the lowest layer";
    EXPECT_EQ(QRectF(cap->previewLayer()->geometry()), cap->m_cameraView->bounds());
    EXPECT_EQ(cap->previewLayer()->videoGravity(), media::CaptureVideoPreviewView::VideoGravityResizeAspectFill);
    EXPECT_TRUE(cap->isUpdating());
    EXPECT_FALSE(cap->isCompassMode());
    EXPECT_EQ(cap->locationManager(), nullptr) << "device-motion mode never starts the heading";
    ASSERT_NE(cap->displayLink(), nullptr);
    EXPECT_TRUE(cap->displayLink()->isRunning());
    ASSERT_NE(cap->adwhirlDelegate(), nullptr);
    EXPECT_EQ(cap->adwhirlDelegate()->superView(), cap->view());
    EXPECT_TRUE(cap->adwhirlDelegate()->isAtBottom());
    ASSERT_NE(cap->adwhirlDelegate()->adView(), nullptr);
    EXPECT_EQ(cap->view()->subviews().first(), cap->adwhirlDelegate()->adView()) << "the banner waits at the back";
    EXPECT_TRUE(cap->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
    EXPECT_FALSE(cap->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(cap->seriesState(), State::Ready);
}

// The app's key control of the simulated phone, as installed at start-up: on the capture screen
// no text input has the focus, so the keys turn the phone.
TEST_F(CaptureScreen, TheKeysTurnThePhoneOnTheCaptureScreen)
{
    // The controller is installed on the window before the screen is presented, while the keys go
    // to the capture screen's own view.
    sensors::MotionController::install(win);
    present();
    QWidget* screen = cap->view();
    const double deg = std::numbers::pi / 180;
    QTest::keyClick(screen, Qt::Key_Q);
    EXPECT_NEAR(sim().pose().twist, deg, 1e-12);
    QTest::keyClick(screen, Qt::Key_E);
    QTest::keyClick(screen, Qt::Key_E);
    EXPECT_NEAR(sim().pose().twist, -deg, 1e-12);
    QTest::keyClick(screen, Qt::Key_Up);
    EXPECT_NEAR(sim().pose().elevation, deg, 1e-12);
    QTest::keyClick(screen, Qt::Key_Right);
    EXPECT_NEAR(sim().pose().heading, deg, 1e-12);
    // V clears twist and elevation but keeps the heading. The zeros are compared exactly because
    // they are set, not reached by adding up degrees, where the other checks allow for rounding.
    QTest::keyClick(screen, Qt::Key_V);
    EXPECT_EQ(sim().pose().twist, 0);
    EXPECT_EQ(sim().pose().elevation, 0);
    EXPECT_NEAR(sim().pose().heading, deg, 1e-12);
}

TEST_F(CaptureScreen, VerticalTestAtAndAroundTheTolerance)
{
    present();
    // Through the simulator: the camera tilted up so that |gy + 1| = d.
    struct Case {
        double d;
        bool vertical;
    } cases[] = {{0.0, true}, {0.0299, true}, {0.0301, false}, {0.2, false}};
    for (const Case& c : cases) {
        // Tilting the camera by t gives gy = -cos t, so t = acos(1 - d) yields |gy + 1| = d. The
        // limit of 0.03 is a tilt of about 14 degrees, and d = 0.2 is about 37 degrees.
        sim().setPose({0, std::acos(1 - c.d), 0});
        tick();
        const Frame f = cap->readMotion();
        // Confirms that the simulator really produced the distance d before the button and the
        // label are judged by it.
        ASSERT_NEAR(std::fabs(f.gravity.y + 1), c.d, 1e-9);
        EXPECT_EQ(cap->m_barBeginButton->isEnabled(), c.vertical) << c.d;
        EXPECT_EQ(cap->m_cameraWarningLabel->isHidden(), c.vertical) << c.d;
    }
    // Exactly at 0.03, either side of upright: not vertical.
    for (double gy : {0.03 - 1.0, -1.0 - 0.03}) {
        // Tilting the simulated phone can never bring gy below -1, so the far side of the
        // tolerance (-1.03) is reached by handing the screen a frame directly.
        cap->applyMotion(Frame{{0, gy, 0}, 0, std::nullopt, 0});
        EXPECT_FALSE(cap->m_barBeginButton->isEnabled()) << gy;
        EXPECT_FALSE(cap->m_cameraWarningLabel->isHidden()) << gy;
    }

    // In a series the button stays enabled so the user can always stop, and a phone off
    // vertical never counts as on target, whatever the angle.
    sim().setPose({});
    // The last pose was tilted. The upright pose has to reach the screen in a refresh first,
    // because startSeries requires an enabled Start button.
    tick();
    startSeries();
    for (double gy : {0.03 - 1.0, -1.0301}) {
        // The angle to turn is 0, which would be on target for an upright phone, so the vertical
        // test alone keeps the hold from starting.
        cap->applyMotion(Frame{{0, gy, 0}, 0.0, std::nullopt, 0});
        EXPECT_TRUE(cap->m_barBeginButton->isEnabled());
        EXPECT_FALSE(cap->m_cameraWarningLabel->isHidden());
        EXPECT_FALSE(cap->isHolding());
        EXPECT_EQ(cap->holdFrames(), 0);
    }
    // 0.0299 from upright is just inside the tolerance; with the same angle as before, this one
    // frame starts the hold.
    cap->applyMotion(Frame{{0, -1.0299, 0}, 0.0, std::nullopt, 0});
    EXPECT_TRUE(cap->isHolding());
    EXPECT_EQ(cap->holdFrames(), 1);
}

TEST_F(CaptureScreen, OnTargetMeansStrictlyWithinTheTolerance)
{
    present();
    // An ASSERT that fails inside startSeries leaves only that helper, not the test, so later
    // checks may then fail as a consequence of it.
    startSeries();
    // nextafter gives the largest double below 0.08. It must count as on target while 0.08 itself
    // must not, so the comparison has to be strict and made in double: rounded to float the two
    // would be equal.
    struct Case {
        double a;
        bool onTarget;
    } cases[] = {{0.08, false}, {-0.08, false}, {std::nextafter(0.08, 0.0), true}, {-0.0799, true}, {0.0, true}, {0.1, false}};
    for (const Case& c : cases) {
        cap->applyMotion(upright(c.a));
        EXPECT_EQ(cap->isHolding(), c.onTarget) << c.a;
        EXPECT_EQ(cap->holdFrames(), c.onTarget ? 1 : 0) << c.a;
        // Needed between the cases: without an off-target frame, a second on-target case in a row
        // would read 2 held frames instead of 1.
        cap->applyMotion(upright(1.0)); // off target again: the count restarts
        EXPECT_EQ(cap->holdFrames(), 0);
    }
}

TEST_F(CaptureScreen, TheFortiethHeldRefreshTriggersAndTheThirtyNinthDoesNot)
{
    present();
    startSeries();
    EXPECT_EQ(cap->stillRequestCount(), 1);
    EXPECT_EQ(counterText(), "1");

    // refresh steps the display link with the clock standing still, so each call is exactly one
    // motion frame and the count can be checked to the single refresh.
    sim().turnRight(kStep);
    refresh(39);
    EXPECT_EQ(cap->holdFrames(), 39);
    EXPECT_EQ(cap->seriesState(), State::Holding);
    EXPECT_EQ(cap->stillRequestCount(), 1);
    EXPECT_EQ(pie(), expectedPie(39.0f / 40.0f, 50)) << "the pie's radius is half the processing view's width";
    expectSameTransform(cap->m_cameraPositionIndicator->transform(), QTransform(), "identity while holding");

    // The request, the reset of the count and the emptying of the pie all happen in this same
    // refresh, before the photo arrives.
    refresh(1);
    EXPECT_EQ(cap->stillRequestCount(), 2);
    EXPECT_EQ(cap->holdFrames(), 0);
    EXPECT_EQ(cap->seriesState(), State::WaitingForPhoto);
    expectEmptyPie();

    // Hold detection waits for the photo and its flash.
    refresh(50);
    EXPECT_EQ(cap->holdFrames(), 0);
    EXPECT_EQ(cap->stillRequestCount(), 2);
    completePhoto();
    EXPECT_EQ(cap->photoCount(), 2);
    EXPECT_EQ(counterText(), "2");
    EXPECT_EQ(cap->seriesState(), State::Tracking) << "the next target is one more step on";
}

TEST_F(CaptureScreen, AnOffTargetRefreshRestartsTheCountAndEmptiesThePie)
{
    present();
    startSeries();
    sim().turnRight(kStep);
    refresh(20);
    EXPECT_EQ(cap->holdFrames(), 20);
    EXPECT_EQ(pie(), expectedPie(0.5f, 50));

    // Being 0.1 past the target is outside the tolerance of 0.08, in either direction.
    sim().turnRight(0.1); // overshoot: A is about -0.1
    refresh(1);
    EXPECT_EQ(cap->holdFrames(), 0);
    EXPECT_EQ(cap->seriesState(), State::Tracking);
    expectEmptyPie();

    sim().turnRight(-0.1);
    // Had the first 20 refreshes been kept, the request would have come after 20 more. That it
    // takes a full 40 proves the restart.
    refresh(39);
    EXPECT_EQ(cap->stillRequestCount(), 1) << "the count started again from 0";
    refresh(1);
    EXPECT_EQ(cap->stillRequestCount(), 2);
}

TEST_F(CaptureScreen, IndicatorOffsetIsFivePointsPerDegreeClampedAt120)
{
    present();
    // Ready: no offset.
    EXPECT_NEAR(cap->m_cameraPositionIndicator->transform().dx(), 0, 1e-9);
    startSeries();
    // At the start of a step the whole step is still to turn: 75 points.
    tick();
    EXPECT_NEAR(cap->m_cameraPositionIndicator->transform().dx(), 75, 1e-4);
    EXPECT_NEAR(cap->m_cameraPositionIndicator->transform().m11(), 1, 1e-9);

    // The step is written as a float widened to double, to match the screen's rounding to within
    // 1e-4 points. The clamp at 120 points is 24 degrees, about 0.419 radians: -0.157 leaves
    // 0.4188 to turn and gives 119.98, while -0.2 leaves 0.4618, which would be 132 and is cut to
    // 120.
    struct Case {
        double turn, offset;
    } cases[] = {
        {0.05, (double(0.2617994f) - 0.05) * 900 / kPi},
        {0.45, (double(0.2617994f) - 0.45) * 900 / kPi},
        {-0.157, (double(0.2617994f) + 0.157) * 900 / kPi}, // just within 24 degrees
        {-0.2, 120},                                         // turned the wrong way: clamped
        {0.7, -120},                                         // far beyond the target: clamped
        {-2.0, 120},
    };
    for (const Case& c : cases) {
        // The heading is absolute, and the first photo was taken at 0, so the angle left is the
        // step minus this turn.
        sim().setPose({c.turn, 0, 0});
        tick();
        // Every case stays further than 0.08 from the target on purpose, since holding would draw
        // the indicator with no offset.
        ASSERT_EQ(cap->seriesState(), State::Tracking) << c.turn;
        EXPECT_NEAR(cap->m_cameraPositionIndicator->transform().dx(), c.offset, 1e-4) << c.turn;
    }
}

TEST_F(CaptureScreen, IndicatorTurnAndScaleClampWhenThePhoneIsUpsideDownOrFlat)
{
    present(); // Ready: the offset is 0, so the transform is the turn and the scale
    // The turn is limited to 67.5 degrees either way, and the scale to between 0.5 and 1.5.
    const double k = 3 * kPi / 8;
    // With gy below 0 the turn is the arctangent of gx / -gy: (-0.9, -0.1) gives about -83.7
    // degrees and is cut to -67.5. When gy is 0 or more, the signs alone pick a limit: the turn is
    // k if gx is above 0 and -k otherwise, the scale 0.5 if gz is below 0 and 1.5 otherwise. So an
    // all-zero reading still has a defined result.
    struct Case {
        sensors::Acceleration g;
        double turn, scale;
        const char* what;
    } cases[] = {
        {{0.5, -0.5, 0}, std::atan(1.0), 1, "tilted sideways"},
        {{-0.9, -0.1, 0}, -k, 1, "nearly on its side: turn clamped"},
        {{0, -0.5, 0.5}, 0, 1.5, "screen tilted back: large"},
        {{0, -0.5, -0.5}, 0, 0.5, "screen tilted forward: small"},
        {{0, -0.1, 0.9}, 0, 1.5, "scale clamped"},
        {{0.2, 0.5, -0.3}, k, 0.5, "upside down, gz < 0"},
        {{-0.2, 0.5, 0.3}, -k, 1.5, "upside down, gz > 0"},
        {{0, 0, -1}, -k, 0.5, "lying face up"},
        {{0, 0, 1}, -k, 1.5, "lying face down"},
        {{0, 0, 0}, -k, 1.5, "no sensor data yet"},
    };
    for (const Case& c : cases) {
        cap->applyMotion(Frame{c.g, 0, std::nullopt, 0});
        expectSameTransform(cap->m_cameraPositionIndicator->transform(), indicatorTransform(c.turn, 0, c.scale), c.what);
    }
    // In a series the offset is applied inside the turn.
    tick();
    startSeries();
    // A phone tilted this far is off vertical, yet the indicator still follows it: 0.2 radians are
    // 57.3 points, laid along an axis turned by 45 degrees.
    cap->applyMotion(Frame{{0.5, -0.5, 0}, 0.2, std::nullopt, 0});
    expectSameTransform(cap->m_cameraPositionIndicator->transform(),
                        indicatorTransform(std::atan(1.0), 0.2 * 900 / kPi, 1), "turned, offset");
}

TEST_F(CaptureScreen, StopWithFewerThanTwoPhotosReturnsToReady)
{
    present();
    enum class When { PhotoInFlight, DuringFlash, AfterFlash };
    // The number of photos expected after the Stop. A still in flight has not been counted yet and
    // is dropped on arrival; once delivered it counts, even while its flash is still running.
    struct Case {
        When when;
        int photos;
    } cases[] = {{When::PhotoInFlight, 0}, {When::DuringFlash, 1}, {When::AfterFlash, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.when));
        pressStartStop();
        EXPECT_EQ(cap->m_barBeginButton->imageForState(ui::ControlState::Normal).bitmap(), getUIImageByName("scd_btn").bitmap());
        EXPECT_EQ(cap->m_barBeginButton->imageForState(ui::ControlState::Highlighted).bitmap(), getUIImageByName("dzd_btn").bitmap());
        if (c.when == When::DuringFlash)
            waitForStill();
        if (c.when == When::AfterFlash) {
            completePhoto();
            ASSERT_EQ(counterText(), "1");
        }
        // No events run between the photo (or its request) and the Stop.
        cap->m_barBeginButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        EXPECT_EQ(cap->seriesState(), State::Ready);
        EXPECT_EQ(counterText(), "0");
        EXPECT_EQ(cap->requireRollRadian(), 0.0f);
        EXPECT_EQ(cap->m_barBeginButton->imageForState(ui::ControlState::Normal).bitmap(), getUIImageByName("zbps_btn").bitmap());
        EXPECT_EQ(cap->m_barBeginButton->imageForState(ui::ControlState::Highlighted).bitmap(), getUIImageByName("zbps_btn").bitmap())
            << "no highlighted image of its own";
        completePhoto(); // a still still in flight is dropped; a flash still running ends
        EXPECT_EQ(cap->photoCount(), c.photos);
        EXPECT_EQ(counterText(), "0");
        // The Stop resets the counter label but leaves the photos in place; they go at the next
        // Start.
        EXPECT_EQ(cap->allImages().size(), c.photos);
        EXPECT_EQ(cap->merger(), nullptr);
        EXPECT_FALSE(overlayShown());
        EXPECT_TRUE(cap->captureManager()->session()->isRunning());
        EXPECT_TRUE(cap->displayLink() && cap->displayLink()->isRunning());
        sim().turnRight(kStep);
        // Sixty refreshes are more than the 40 of a hold, so a series still tracking would have
        // counted here.
        refresh(60);
        EXPECT_EQ(cap->holdFrames(), 0) << "nothing is held in Ready";
    }
    // The next Start drops the old photos and begins again.
    pressStartStop();
    completePhoto();
    // One photo, not two: the photo left over from the last stopped series is gone.
    EXPECT_EQ(cap->photoCount(), 1);
    EXPECT_EQ(cap->allImages().size(), 1);
}

TEST_F(CaptureScreen, TheFlashFeedbackRunsWhenThePhotoArrives)
{
    present();
    pressStartStop();
    // waitForStill runs events in real time without moving the manual clock, so the photo has
    // arrived but its flash stands at its very beginning.
    waitForStill();
    EXPECT_FALSE(cap->m_cameraFlashView->isHidden());
    ASSERT_NE(cap->m_cameraFlashView->layer()->animationForKey("flash"), nullptr);
    EXPECT_EQ(cap->m_cameraFlashView->layer()->animationForKey("flash")->valueForKey("name").toString(), "flash");
    EXPECT_EQ(cap->seriesState(), State::WaitingForPhoto);
    EXPECT_EQ(counterText(), "0") << "the counter moves when the flash ends";
    // The end of the flash does three things together: it hides the view, moves the counter and
    // lets tracking resume.
    tick(19); // 0.3 s
    EXPECT_TRUE(cap->m_cameraFlashView->isHidden());
    EXPECT_EQ(cap->m_cameraFlashView->layer()->animationForKey("flash"), nullptr);
    EXPECT_EQ(counterText(), "1");
    EXPECT_EQ(cap->seriesState(), State::Tracking);
}

TEST_F(CaptureScreen, AFailedStillLetsTheNextHoldTakeThePhoto)
{
    present();
    const auto camera = media::VirtualCameraDevice::back();
    // The first photo of the series fails: the series goes on.
    camera->setStillFailure(fnd::Error("test", 1, "no picture"));
    pressStartStop();
    waitForStill();
    EXPECT_EQ(cap->seriesState(), State::Tracking) << "no photo is coming: hold detection resumes";
    EXPECT_EQ(cap->photoCount(), 0);
    camera->setStillFailure(std::nullopt);
    takeNextPhoto();
    EXPECT_EQ(cap->photoCount(), 1);

    // A later one fails: the next hold takes a photo again.
    camera->setStillFailure(fnd::Error("test", 2, "no picture either"));
    // The hold after a failure is expected one more step on, not at the heading that failed:
    // takeNextPhoto below turns again before it holds. The photos on either side of this failure
    // are therefore two steps apart.
    sim().turnRight(kStep);
    refresh(RVCaptureViewController::kHoldFrames);
    ASSERT_EQ(cap->stillRequestCount(), 3);
    waitForStill();
    EXPECT_EQ(cap->photoCount(), 1);
    EXPECT_EQ(cap->seriesState(), State::Tracking);
    EXPECT_TRUE(cap->m_cameraFlashView->isHidden()) << "no flash without a photo";
    EXPECT_EQ(counterText(), "1");
    camera->setStillFailure(std::nullopt);
    takeNextPhoto();
    // Requests include the failures: the first and third failed, the second and fourth delivered,
    // which makes four requests and two photos.
    EXPECT_EQ(cap->stillRequestCount(), 4);
    EXPECT_EQ(cap->photoCount(), 2);
    EXPECT_EQ(counterText(), "2");
}

TEST_F(CaptureScreen, ARequestRefusedWhileAStillIsTakenKeepsWaitingForIt)
{
    present();
    pressStartStop();
    // If the still had already arrived, the second Start would not be refused and the test would
    // prove nothing.
    ASSERT_TRUE(cap->captureManager()->bRunning());
    // Stop and Start again before the first still has arrived: the new request is refused with
    // "Images are being taken!", and the still in flight arrives and counts for the new series.
    cap->m_barBeginButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    cap->m_barBeginButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    // A refused request counts too. Unlike a failed still it must leave the screen waiting,
    // because a photo is on its way: a change to Tracking here would let a hold begin before it
    // arrives.
    ASSERT_EQ(cap->stillRequestCount(), 2);
    EXPECT_EQ(cap->seriesState(), State::WaitingForPhoto);
    completePhoto();
    EXPECT_EQ(cap->photoCount(), 1);
    EXPECT_EQ(cap->seriesState(), State::Tracking);
    EXPECT_EQ(counterText(), "1");
}

TEST_F(CaptureScreen, TheFlashButtonCyclesOffOnAuto)
{
    present();
    ui::Button* b = cap->flashButton();
    EXPECT_EQ(b->frame(), QRectF(19, 15, 57, 31));
    EXPECT_EQ(b->parentWidget(), cap->m_cameraView);
    const char* expected[] = {"nsd_ic", "sd_ic", "zdsg_ic", "nsd_ic"};
    // Four rounds for three modes: the last one shows the wrap from 2 back to 0. Each round checks
    // mode and icon first and then clicks on to the next.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cap->captureManager()->getFlashMode(), i % 3);
        EXPECT_EQ(b->imageForState(ui::ControlState::Normal).bitmap(), getUIImageByName(expected[i]).bitmap()) << i;
        click(b);
    }
}

TEST_F(CaptureScreen, ACameraThatFailsToSetUpShowsTheWarningAndKeepsStartDisabled)
{
    // Set before the screen is presented, because the camera is set up when the screen appears.
    fnd::Defaults::standard().setValue(media::kCameraBackendKey, "none");
    present();
    const auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0]->title(), "Warning");
    EXPECT_EQ(alerts[0]->message(), "Failed to initialize the device");
    ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "OK");
    EXPECT_EQ(cap->captureManager(), nullptr);
    EXPECT_EQ(cap->displayLink(), nullptr) << "no motion updates";
    EXPECT_EQ(cap->adwhirlDelegate(), nullptr) << "no banner";
    tick(30);
    EXPECT_FALSE(cap->m_barBeginButton->isEnabled());
    // A click on the disabled button must not start a series that has no camera to take its
    // photos.
    pressStartStop();
    EXPECT_EQ(cap->seriesState(), State::Ready);
    alerts[0]->pressButtonAtIndex(0);
    tick(30);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().isEmpty());

    // The next appearance tries again.
    fnd::Defaults::standard().remove(media::kCameraBackendKey);
    // The two appearance calls are made by hand to act out leaving and returning; the setup is
    // retried in the second. The three refreshes after them bring the motion samples that enable
    // Start.
    cap->viewWillDisappear(false);
    cap->viewDidAppear(false);
    tick(3);
    ASSERT_NE(cap->captureManager(), nullptr);
    EXPECT_TRUE(cap->m_barBeginButton->isEnabled());
    EXPECT_NE(cap->adwhirlDelegate(), nullptr);
}

TEST_F(CaptureScreen, AnArrivingAdMovesTheBarAboveTheBanner)
{
    present();
    EXPECT_EQ(cap->m_barView->frame(), QRectF(0, 378, 320, 102));
    EXPECT_EQ(cap->m_cameraView->frame(), QRectF(0, 0, 320, 459));
    SystemAdwhirlDelegate* banner = cap->adwhirlDelegate();
    ASSERT_NE(banner, nullptr);
    banner->adMediationDidReceiveAd(banner->adView());
    // The bar and the camera view both give up the banner's 50 points: 378 becomes 328 and 459
    // becomes 409. Both have their new frames at once, while the banner's own is checked after 60
    // refreshes, when it ends at 480 - 50 = 430.
    EXPECT_EQ(cap->m_barView->frame(), QRectF(0, 328, 320, 102));
    EXPECT_EQ(cap->m_cameraView->frame(), QRectF(0, 0, 320, 409));
    EXPECT_EQ(cap->view()->subviews().last(), banner->adView()) << "the banner is brought to the front";
    tick(60);
    EXPECT_EQ(banner->adView()->frame(), QRectF(0, 430, 320, 50));
}

TEST_F(CaptureScreen, LeavingTheScreenStopsMotionAndComingBackRestartsIt)
{
    present();
    cap->viewWillDisappear(false);
    EXPECT_FALSE(cap->isUpdating());
    EXPECT_EQ(cap->motionManager(), nullptr);
    EXPECT_EQ(cap->displayLink(), nullptr);
    pump();
    EXPECT_TRUE(ui::DisplayLink::runningLinks().isEmpty());
    SystemAdwhirlDelegate* banner = cap->adwhirlDelegate();
    cap->viewDidAppear(false);
    EXPECT_TRUE(cap->isUpdating());
    // Exactly one link: coming back must not add a second refresh loop, which would count every
    // held refresh twice.
    EXPECT_EQ(ui::DisplayLink::runningLinks().size(), 1);
    EXPECT_EQ(cap->adwhirlDelegate(), banner) << "the banner is kept";
}

TEST_F(CaptureScreen, AnUnloadedViewIsMadeAgainWithANewCameraAndBanner)
{
    present();
    // The view is unloaded only after both disappearance calls, so motion has stopped before the
    // controls it updates are gone.
    cap->viewWillDisappear(false);
    cap->viewDidDisappear(false);
    cap->unloadView();
    EXPECT_EQ(cap->captureManager(), nullptr);
    EXPECT_EQ(cap->m_barBeginButton, nullptr);
    EXPECT_EQ(cap->motionManager(), nullptr);
    // Called for its effect, not its result: asking for the view makes it again, and viewDidAppear
    // needs it to be there.
    cap->view();
    cap->viewDidAppear(false);
    tick(3);
    ASSERT_NE(cap->captureManager(), nullptr);
    EXPECT_TRUE(cap->captureManager()->session()->isRunning());
    EXPECT_TRUE(cap->isUpdating());
    ASSERT_NE(cap->adwhirlDelegate(), nullptr);
    EXPECT_EQ(cap->adwhirlDelegate()->superView(), cap->view()) << "a new banner for the new view";
    EXPECT_NE(cap->adwhirlDelegate()->adView(), nullptr);
    EXPECT_EQ(counterText(), "0");
    EXPECT_TRUE(cap->m_barBeginButton->isEnabled());
    // A whole first photo on the new view shows that button, camera, flash and counter are
    // connected again.
    startSeries();
}

// ---- compass mode ----

struct CompassMode : CaptureScreen {
    // Runs after the base SetUp, which resets the simulator and would undo the setting, and before
    // present, when the screen chooses its mode.
    void SetUp() override
    {
        CaptureScreen::SetUp();
        sim().setDeviceMotionAvailable(false);
    }
};

TEST_F(CompassMode, GravityComesThroughTheLowPassFilter)
{
    present();
    ASSERT_TRUE(cap->isCompassMode());
    ASSERT_NE(cap->locationManager(), nullptr);
    EXPECT_TRUE(cap->locationManager()->isUpdatingHeading());
    EXPECT_TRUE(cap->motionManager()->isAccelerometerActive());
    EXPECT_FALSE(cap->motionManager()->isDeviceMotionActive());
    // The filter starts at 0 g: the phone reads as not vertical until it has settled.
    EXPECT_FALSE(cap->m_barBeginButton->isEnabled());
    // The filtered gy has to come within 0.03 of -1, that is 97 percent of the way from 0. That
    // takes longer than these first refreshes and is done after 60 more.
    tick(20);
    EXPECT_FALSE(cap->m_barBeginButton->isEnabled());
    tick(60);
    EXPECT_TRUE(cap->m_barBeginButton->isEnabled());
    EXPECT_NEAR(cap->readMotion().gravity.y, -1, 0.03);
    // Leaving stops the heading too.
    cap->viewWillDisappear(false);
    // The location manager outlives the disappearance, but its heading updates are off.
    EXPECT_FALSE(cap->locationManager()->isUpdatingHeading());
}

TEST_F(CompassMode, AStepAcrossNorthIsReachable)
{
    sim().setCompassOffset(350);
    present();
    // Lets the gravity filter settle; until then Start is disabled and startSeries would fail.
    tick(90);
    EXPECT_NEAR(cap->magneticHeading(), 350, 0.01);
    startSeries();
    // 15 degrees to the right: the heading goes from 350 to 5 degrees.
    sim().turnRight(kStep);
    tick(3);
    EXPECT_NEAR(cap->magneticHeading(), 5, 0.01);
    // The plain difference 5 - 350 is -345 degrees. It has to be taken round the circle as +15,
    // which is the whole step and leaves nothing to turn.
    EXPECT_NEAR(cap->readMotion().angleToTurn, 0, 1e-3);
    EXPECT_NEAR(cap->m_cameraPositionIndicator->transform().dx(), 0, 1e-6) << "holding";
    tick(40);
    EXPECT_EQ(cap->stillRequestCount(), 2);
    completePhoto();
    EXPECT_EQ(cap->photoCount(), 2);
    // And the step after it, counted from 5 degrees.
    sim().turnRight(kStep);
    // Five refreshes more than a hold needs. The count stops at three requests because the screen
    // then waits for the photo.
    tick(45);
    EXPECT_EQ(cap->stillRequestCount(), 3);
}

TEST_F(CompassMode, HeadingsWithANegativeAccuracyAreIgnored)
{
    sim().setCompassOffset(100);
    present();
    tick(10);
    EXPECT_NEAR(cap->magneticHeading(), 100, 0.01);
    sim().setCompassValid(false);
    sim().turnRight(0.5);
    tick(10);
    // The phone has really turned by 0.5 radians, but the last valid heading stands. Once the
    // compass is valid again the heading jumps to about 128.6 degrees.
    EXPECT_NEAR(cap->magneticHeading(), 100, 0.01);
    sim().setCompassValid(true);
    tick(10);
    EXPECT_NEAR(cap->magneticHeading(), 100 + 0.5 * 180 / kPi, 0.01);
}

// ---- the picture ----

TEST_F(CaptureScreen, GrabMidSeries)
{
    present();
    startSeries();
    // Tracking: half a step turned, the indicator sits right of the slot.
    sim().turnRight(kStep / 2);
    tick(2);
    const QImage tracking = win->snapshot();
    testsupport::saveArtifact(tracking, "capture_tracking");
    // Holding: on target, first for 1 refresh, then for 20 of 40: the pie half full.
    sim().turnRight(kStep / 2);
    // The clock does not move between this grab and the next, so the scene behind the indicator
    // stays the same and the pie is what differs. Events are pumped before each grab so that
    // pending repaints are done.
    refresh(1);
    pump();
    const QImage justOnTarget = win->snapshot();
    refresh(19);
    pump();
    const QImage holding = win->snapshot();
    testsupport::saveArtifact(holding, "capture_holding");

    ASSERT_EQ(tracking.size(), QSize(320, 480));
    // The camera picture fills the screen above the bar (not black).
    const QRgb sky = tracking.pixel(160, 40);
    // The sum of the three channels can reach 765; more than 60 is enough to rule out a black
    // picture without depending on the scene's colours.
    EXPECT_GT(qRed(sky) + qGreen(sky) + qBlue(sky), 60);
    // The mean over the rectangle of the three channels' differences added together, from 0 to
    // 765. QRect's right and bottom are the last pixels inside it, hence the <= in both loops.
    auto differs = [](const QImage& a, const QImage& b, QRect r) {
        double sum = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            }
        return sum / (r.width() * r.height());
    };
    // The pie's ring (radius 41 to 49.5 around the slot's centre): its right half shows after
    // 20 held refreshes, its left half not yet; the indicator sits in the slot in both.
    const QPoint c = cap->m_cameraSlotView->geometry().center() + QPoint(1, 1);
    // Both patches lie within the ring, 42 to 48 points from the centre, at three and nine
    // o'clock. One held refresh fills 9 degrees and reaches neither; twenty fill 180 degrees,
    // which covers three o'clock at 90 but not nine o'clock at 270.
    const QRect rightOfRing(c.x() + 42, c.y() - 6, 6, 12), leftOfRing(c.x() - 48, c.y() - 6, 6, 12);
    EXPECT_GT(differs(justOnTarget, holding, rightOfRing), 30);
    EXPECT_LT(differs(justOnTarget, holding, leftOfRing), 3);
    // While tracking the indicator sits 37.5 points right of the slot.
    const QRect indicatorRight(c.x() + 30, c.y() - 5, 10, 10);
    EXPECT_GT(differs(tracking, holding, indicatorRight), 10);
}
