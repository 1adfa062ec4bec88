// The capture screen's series taken by the scripted hand and handed over to stitching: the photos
// against the virtual scene, the progress overlay, the preview with the panorama, Back and a new
// series, late stills, and a merge that fails.
#include "CaptureFixture.h"
#include "PreviewViewController.h"
#include "media/CaptureSession.h"
#include "sensors/ScriptedHand.h"

#include <algorithm>
#include <cmath>

using namespace capturetest;

namespace {

// Mean absolute difference per channel of two images of the same size (0 to 255).
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); row += 2) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); col += 2)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * ((x.height() + 1) / 2) * ((x.width() + 1) / 2));
}

QImage sceneAt(double heading)
{
    sensors::MotionSimulator::shared().setPose({heading, 0, 0});
    return media::VirtualCameraDevice::back()->renderUpright(QSize(480, 640));
}

} // namespace

struct Handover : CaptureFixture {
    sensors::ScriptedHand hand;
    QStringList overlayTexts;

    // The hand presses Start (and Stop when it has `photos`, if it is to stop by hand).
    void startHand(int photos, bool pressStop)
    {
        hand.setPhotos(photos);
        hand.setPressStart([this] { click(cap->m_barBeginButton); });
        hand.setPressStop(pressStop ? std::function<void()>([this] { click(cap->m_barBeginButton); }) : nullptr);
        hand.setPhotoCount([this] { return cap->photoCount(); });
        hand.start();
    }

    // Plays time until the series has been handed over to stitching. While a still is being
    // taken (in real time, on the camera's thread) the clock keeps real time, so the screen's
    // frames cannot race ahead of the camera.
    void runUntilStitching(int maxTicks = 60 * 60)
    {
        for (int i = 0; i < maxTicks && cap->seriesState() != State::Stitching; ++i) {
            if (cap->captureManager() && cap->captureManager()->bRunning())
                QThread::msleep(16);
            tick();
        }
        ASSERT_EQ(cap->seriesState(), State::Stitching);
    }

    // Every text the overlay shows from now on.
    void recordOverlay()
    {
        overlayTexts.clear();
        PLVActivityIndicator* overlay = PLVActivityIndicator::currentIndicator();
        overlay->setSubMessage(QStringLiteral(" "));
        QObject::connect(overlay->subMessageLabel(), &ui::Label::contentChanged, overlay->subMessageLabel(),
                         [this] { overlayTexts << overlayText(); });
    }

    PreviewViewController* preview() const { return qobject_cast<PreviewViewController*>(nav->topViewController()); }

    void expectReadyAgain()
    {
        EXPECT_EQ(cap->seriesState(), State::Ready);
        EXPECT_EQ(counterText(), "0");
        EXPECT_TRUE(cap->captureManager()->session()->isRunning());
        ASSERT_NE(cap->displayLink(), nullptr);
        EXPECT_TRUE(cap->displayLink()->isRunning());
        const auto links = ui::DisplayLink::runningLinks();
        EXPECT_EQ(std::count_if(links.begin(), links.end(), [this](ui::DisplayLink* l) { return l->parent() == cap; }), 1)
            << "one refresh loop of the screen's own";
        EXPECT_EQ(PhotoMerger::runningMergeCount(), 0);
        EXPECT_TRUE(cap->allImages().isEmpty());
    }

    // Fourteen photos taken, and the fifteenth asked for (on a presented screen unless it is).
    void askForTheFifteenthPhoto()
    {
        if (!cap)
            present();
        startSeries();
        for (int k = 2; k <= 14; ++k)
            takeNextPhoto();
        ASSERT_EQ(cap->photoCount(), 14);
        sim().turnRight(kStep);
        refresh(RVCaptureViewController::kHoldFrames);
        ASSERT_EQ(cap->stillRequestCount(), 15);
    }

    // A series of two photos taken and stopped by the hand, stitched and shown.
    void takeTwoPhotoPanorama()
    {
        startHand(2, true);
        runUntilStitching();
        waitForMerge();
        ASSERT_NE(preview(), nullptr);
        EXPECT_FALSE(preview()->image().isNull());
    }
};

TEST_F(Handover, TheScriptedHandTakesAFullSeriesThatStopsItselfAfterTheFifteenth)
{
    present();
    struct Shot {
        int index;
        fnd::Image photo;
        double heading;
    };
    std::vector<Shot> shots;
    QObject::connect(cap, &RVCaptureViewController::photoTaken, cap, [&](int index, const fnd::Image& photo) {
        shots.push_back({index, photo, sim().pose().heading});
        if (index == RVCaptureViewController::kMaxPhotos - 2)
            recordOverlay(); // before the last photo: the overlay's first text is yet to come
    });
    startHand(15, false);
    runUntilStitching();

    // The 15th photo ended the series by itself.
    EXPECT_EQ(hand.phase(), sensors::ScriptedHand::Phase::Done);
    EXPECT_EQ(cap->photoCount(), 15);
    EXPECT_EQ(cap->stillRequestCount(), 15);
    EXPECT_FALSE(cap->isCapturing());
    EXPECT_FALSE(cap->captureManager()->session()->isRunning());
    EXPECT_EQ(cap->displayLink(), nullptr);
    EXPECT_EQ(cap->motionManager(), nullptr);
    EXPECT_TRUE(cap->allImages().isEmpty()) << "the photos belong to the stitching driver";
    EXPECT_TRUE(overlayShown());
    ASSERT_FALSE(overlayTexts.isEmpty());
    EXPECT_EQ(overlayTexts.first(), "processing 0%");
    sim().turnRight(kStep);
    tick(60);
    EXPECT_EQ(cap->stillRequestCount(), 15) << "no 16th photo";

    waitForMerge();
    // The overlay counted up, truncating, and went away; the preview shows the panorama.
    ASSERT_GE(overlayTexts.size(), 3);
    int last = -1;
    for (const QString& t : overlayTexts) {
        ASSERT_TRUE(t.startsWith("processing ") && t.endsWith('%')) << t.toStdString();
        const int percent = t.mid(11).chopped(1).toInt();
        EXPECT_GE(percent, last);
        last = percent;
    }
    EXPECT_EQ(overlayTexts.last(), "processing 98%") << "0.34 + 0.6417 of one run of fifteen";
    EXPECT_FALSE(overlayShown());
    ASSERT_NE(preview(), nullptr);
    const fnd::Image panorama = preview()->image();
    EXPECT_GT(panorama.size().width(), 1500) << "about 255 degrees of the scene";
    EXPECT_LT(panorama.size().height(), 600);

    // Each photo 480 x 640, upright, in order, what the camera saw one step right of the last.
    ASSERT_EQ(shots.size(), 15u);
    for (size_t k = 0; k < shots.size(); ++k) {
        SCOPED_TRACE(k);
        const Shot& s = shots[k];
        EXPECT_EQ(s.index, int(k));
        EXPECT_EQ(s.photo.orientation(), fnd::Image::Up);
        EXPECT_EQ(s.photo.bitmap().size(), QSize(480, 640));
        EXPECT_NEAR(s.heading, k * kStep, 0.02) << "the hand stood still for each photo";
        const QImage own = sceneAt(k * kStep);
        const double same = meanDifference(s.photo.bitmap(), own);
        EXPECT_LT(same, 6);
        const double stepBack = meanDifference(s.photo.bitmap(), sceneAt((double(k) - 1) * kStep));
        const double stepOn = meanDifference(s.photo.bitmap(), sceneAt((double(k) + 1) * kStep));
        EXPECT_GT(stepBack, 3 * same);
        EXPECT_GT(stepOn, 3 * same);
        EXPECT_LT(meanDifference(s.photo.bitmap(), sceneAt(k * kStep + 0.01)), stepBack) << "about one step, not more";
    }
}

TEST_F(Handover, TwoPhotosStoppedByHandAreStitchedAndBackAllowsANewSeries)
{
    present();
    SystemAdwhirlDelegate* banner = cap->adwhirlDelegate();
    startHand(2, true);
    // Record from the moment of the Stop.
    for (int i = 0; i < 3600 && cap->photoCount() < 2; ++i)
        tick();
    recordOverlay();
    runUntilStitching();
    EXPECT_EQ(hand.phase(), sensors::ScriptedHand::Phase::Done);
    ASSERT_FALSE(overlayTexts.isEmpty());
    EXPECT_EQ(overlayTexts.first(), "processing 0%");
    EXPECT_FALSE(cap->captureManager()->session()->isRunning());
    EXPECT_FALSE(cap->isUpdating());

    // Progress percentages are truncated.
    struct Case {
        float fraction;
        const char* text;
    } cases[] = {{0.987f, "processing 98%"}, {0.0f, "processing 0%"}, {0.5f, "processing 50%"}, {0.999f, "processing 99%"}, {1.0f, "processing 100%"}};
    for (const Case& c : cases) {
        cap->photomergerProcessed(cap->merger(), c.fraction);
        EXPECT_EQ(overlayText(), c.text);
    }
    EXPECT_TRUE(overlayShown()) << "the overlay stays up between reports";

    waitForMerge();
    EXPECT_FALSE(overlayShown());
    ASSERT_NE(preview(), nullptr);
    const fnd::Image first = preview()->image();
    EXPECT_GT(first.size().width(), 420) << "two frames 15 degrees apart";
    EXPECT_LT(first.size().width(), 560);

    // Back: Ready again, and another series is stitched.
    preview()->back(nullptr);
    tick(60);
    ASSERT_EQ(nav->topViewController(), cap);
    expectReadyAgain();
    EXPECT_EQ(cap->adwhirlDelegate(), banner) << "the banner it already has";
    takeTwoPhotoPanorama();
    EXPECT_NE(preview()->image().bitmap().cacheKey(), first.bitmap().cacheKey());
}

TEST_F(Handover, AStillArrivingAfterTheHandOverIsDropped)
{
    present();
    startSeries();
    takeNextPhoto();
    ASSERT_EQ(cap->photoCount(), 2);
    // The third photo is asked for, and Stop comes before it arrives.
    sim().turnRight(kStep);
    refresh(RVCaptureViewController::kHoldFrames);
    ASSERT_EQ(cap->stillRequestCount(), 3);
    cap->m_barBeginButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    ASSERT_EQ(cap->seriesState(), State::Stitching);
    waitForStill();
    EXPECT_EQ(cap->photoCount(), 2);
    EXPECT_TRUE(cap->allImages().isEmpty());
    EXPECT_FALSE(cap->isCapturing());
    waitForMerge();
    ASSERT_NE(preview(), nullptr);
    EXPECT_LT(preview()->image().size().width(), 560) << "two photos stitched, not three";
}

TEST_F(Handover, AStopWhileTheFifteenthIsInFlightNeverStartsANewSeries)
{
    askForTheFifteenthPhoto();
    cap->m_barBeginButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    waitForStill();
    tick(30);
    EXPECT_FALSE(cap->isCapturing());
    EXPECT_EQ(cap->seriesState(), State::Stitching);
    EXPECT_EQ(cap->stillRequestCount(), 15);
    EXPECT_EQ(cap->photoCount(), 14);
    waitForMerge();
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(cap->stillRequestCount(), 15);
}

TEST_F(Handover, TheAutomaticStopAfterTheFifteenthNeverStartsASeries)
{
    present();
    // Between the fifteenth photo's two hand-offs to the main thread, the user presses Stop and
    // the merge of the fifteen photos ends at once (it fails), so the screen is back in Ready
    // when the automatic Stop comes. A call queued from inside the first hand-off runs before the
    // second one, which the completion thread can only queue once the first has returned.
    bool interposed = false;
    QObject::connect(cap, &RVCaptureViewController::photoTaken, cap, [&](int index, const fnd::Image&) {
        if (index != RVCaptureViewController::kMaxPhotos - 1)
            return;
        QMetaObject::invokeMethod(
            cap,
            [&] {
                cap->m_barBeginButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
                if (!cap->merger())
                    return;
                cap->photomergerDidFailWithError(cap->merger(), fnd::Error("test", 1, "made to fail"));
                interposed = cap->seriesState() == State::Ready;
            },
            Qt::QueuedConnection);
    });
    askForTheFifteenthPhoto();
    waitForStill();
    tick(30);
    ASSERT_TRUE(interposed) << "the series was not stopped and its merge not ended between the hand-offs";
    EXPECT_EQ(cap->seriesState(), State::Ready);
    EXPECT_FALSE(cap->isCapturing());
    EXPECT_EQ(cap->stillRequestCount(), 15) << "the automatic Stop started a new series";
    EXPECT_TRUE(cap->captureManager()->session()->isRunning());
}

TEST_F(Handover, AFailedMergeTellsTheUserAndReturnsToReady)
{
    present();
    stitching::setSeamFinderName("no such seam finder");
    startHand(2, true);
    runUntilStitching();
    waitForMerge();

    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(PLVActivityIndicator::existingIndicator(), nullptr) << "faded out and dropped";
    EXPECT_EQ(nav->topViewController(), cap) << "no preview";
    const auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0]->title(), "Warning");
    EXPECT_TRUE(alerts[0]->message().startsWith("The panorama could not be made.")) << alerts[0]->message().toStdString();
    EXPECT_TRUE(alerts[0]->message().contains("Unknown seam finder")) << "the error's description";
    expectReadyAgain();
    EXPECT_TRUE(cap->m_barBeginButton->isEnabled());
    alerts[0]->pressButtonAtIndex(0);
    tick(30);

    // A new series can be taken and stitched.
    stitching::setSeamFinderName("voronoi");
    takeTwoPhotoPanorama();
    EXPECT_TRUE(ui::AlertView::visibleAlerts().isEmpty());
}
