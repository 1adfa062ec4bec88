// The camera manager over the simulated phone's cameras.
#include "KTCamCaptureManager.h"

#include "media/VirtualCamera.h"
#include "sensors/MotionSimulator.h"

#include "foundation/Clock.h"
#include "foundation/Defaults.h"
#include "foundation/MainThread.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <numbers>
#include <thread>

namespace {
constexpr double kPi = std::numbers::pi;

// Records what the manager reports, from whatever thread it reports on.
struct Recorder : KTCamCaptureManagerDelegate {
    // Guards the vectors, which the manager's threads append to while the test thread waits or
    // counts. An append is followed by a notify, so waitFor looks at its condition again.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<fnd::Error> errors;
    std::vector<QThread*> errorThreads;
    std::vector<fnd::Image> images;
    std::vector<QThread*> imageThreads;
    std::vector<bool> busyDuringDelivery;
    std::vector<bool> onSampleQueue;
    bool answersMedia = true;

    // The manager goes by this answer before it hands over a picture. With false, a still ends
    // without an image and without an error.
    bool answersCaptureMedia() const override { return answersMedia; }
    void captureManagerDidFailWithError(KTCamCaptureManager*, const fnd::Error& e) override
    {
        std::lock_guard lock(mutex);
        errors.push_back(e);
        errorThreads.push_back(QThread::currentThread());
        cv.notify_all();
    }
    void captureManagerCaptureMedia(KTCamCaptureManager* m, const QVariantMap& media) override
    {
        std::lock_guard lock(mutex);
        images.push_back(media.value(kKTCamCaptureMediaTypeImage).value<fnd::Image>());
        imageThreads.push_back(QThread::currentThread());
        // Asked while the delivery is still under way, because the manager is meant to turn idle
        // after the delegate has returned, not before.
        busyDuringDelivery.push_back(m->bRunning());
        const auto out = m->videoOutput();
        // A run with stills alone has no video output, and the entry is then false. Otherwise it
        // tells whether this call arrived on the queue that carries the video frames.
        onSampleQueue.push_back(out && out->sampleBufferCallbackQueue() && out->sampleBufferCallbackQueue()->isCurrent());
        cv.notify_all();
    }
    template <typename Pred>
    bool waitFor(Pred pred, int ms = 60000) // bounds a hang only
    {
        std::unique_lock lock(mutex);
        // The predicate runs with the mutex held, so it may read the vectors directly but must not
        // call imageCount(), which would lock the same non-recursive mutex again. On a timeout the
        // result is that of a last look at the predicate.
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(*this); });
    }
    size_t imageCount()
    {
        std::lock_guard lock(mutex);
        return images.size();
    }
};

using mediatest::waitUntil;

class CameraManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The backend setting, the virtual cameras and the motion simulator are shared by the
        // whole process. They are put back before the manager is created, so that a failure, lock
        // or pose set by an earlier test does not carry over.
        fnd::Defaults::standard().remove(media::kCameraBackendKey);
        media::VirtualCameraDevice::resetAll();
        sensors::MotionSimulator::resetShared();
        manager = KTCamCaptureManager::create();
        // A weak reference lets TearDown find the manager after a test has reset its own pointer,
        // without keeping it alive. DroppedManagerStillDeliversItsStill depends on that.
        tracked = manager;
        manager->setDelegate(&rec);
    }
    void TearDown() override
    {
        // Also a manager the test let go of, whose still may still be in flight.
        if (auto m = tracked.lock()) {
            // A still ends by itself and is waited for. Mode 0 is a timed run, which under manual
            // time gets no further without play(), so waiting for it to end would hang until the
            // timeout.
            waitUntil([&] { return !m->bRunning() || m->captureMode() == 0; });
            m->setDelegate(nullptr); // waits for a delivery under way: nothing reaches the recorder after
        }
        manager.reset();
        QCoreApplication::processEvents();
        // Manual time is a process-wide switch too; left on, it would hold still for the next test
        // that expects real time.
        fnd::Clock::setManual(false);
        fnd::Defaults::standard().remove(media::kCameraBackendKey);
        media::VirtualCameraDevice::resetAll();
    }
    void startSession()
    {
        ASSERT_TRUE(manager->setupSession());
        manager->session()->startRunning();
    }
    // Timed frames: moves manual time on and lets the sample queue catch up.
    void play(double seconds)
    {
        // Steps of 1/120 s add up with rounding errors, and the 1e-9 margin keeps them from
        // causing one step too many: play(0.1) makes 12 steps, not 13.
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 120) {
            fnd::Clock::advance(1.0 / 120);
            // There is no video output until a timed capture has begun. The empty block returns
            // after the work queued ahead of it, so a test can read its counts straight after
            // play().
            if (auto out = manager->videoOutput())
                out->sampleBufferCallbackQueue()->sync([] {});
        }
    }

    Recorder rec;
    std::shared_ptr<KTCamCaptureManager> manager;
    std::weak_ptr<KTCamCaptureManager> tracked;
};
} // namespace

TEST_F(CameraManagerTest, StartsWithTheInitialValues)
{
    // Neither of the modes seen in the later tests, where 0 is a timed run and 1 a still.
    EXPECT_EQ(manager->captureMode(), 255);
    EXPECT_FALSE(manager->bRunning());
    EXPECT_EQ(manager->captureBeganTime(), 0);
    EXPECT_EQ(manager->limitedFrames(), 0u);
    EXPECT_EQ(manager->processedFrames(), 0u);
    EXPECT_EQ(manager->captureTimeInterval(), 0.03333f);
    EXPECT_EQ(manager->captureImageSize(), QSizeF(120, 120));
    EXPECT_FALSE(manager->session());
    EXPECT_EQ(KTCamCaptureManager::camerasCount(), 2);
    EXPECT_EQ(KTCamCaptureManager::backFacingCamera()->position(), media::CaptureDevicePositionBack);
    EXPECT_EQ(KTCamCaptureManager::frontFacingCamera()->position(), media::CaptureDevicePositionFront);
}

TEST_F(CameraManagerTest, SetupSessionAnswersByCameraBackend)
{
    ASSERT_TRUE(manager->setupSession());
    const auto s = manager->session();
    EXPECT_EQ(s->sessionPreset(), media::kCaptureSessionPreset640x480);
    EXPECT_EQ(s->presetSize(), QSize(640, 480));
    ASSERT_EQ(s->inputs().size(), 1u);
    EXPECT_EQ(s->inputs()[0]->device()->position(), media::CaptureDevicePositionBack);
    EXPECT_TRUE(s->outputs().empty()) << "outputs come with the first capture";
    EXPECT_FALSE(s->isRunning());

    // No camera: NO, and no error callback.
    fnd::Defaults::standard().setValue(media::kCameraBackendKey, QStringLiteral("none"));
    auto without = KTCamCaptureManager::create();
    without->setDelegate(&rec);
    EXPECT_FALSE(without->setupSession());
    EXPECT_EQ(KTCamCaptureManager::camerasCount(), 0);
    EXPECT_TRUE(rec.errors.empty());

    // The machine's cameras: this one has none, so the same answer.
    fnd::Defaults::standard().setValue(media::kCameraBackendKey, QStringLiteral("qt"));
    // Checked where Qt Multimedia finds no camera. On a machine that has one, the setup could
    // succeed, so the branch is skipped.
    if (media::qtMultimediaDevices().empty()) {
        auto qt = KTCamCaptureManager::create();
        EXPECT_FALSE(qt->setupSession());
    }
}

TEST_F(CameraManagerTest, StillArrivesAsAPortraitImageOnAWorkerThread)
{
    startSession();
    manager->captureStillImage();
    EXPECT_TRUE(manager->bRunning());
    ASSERT_TRUE(rec.waitFor([](Recorder& r) { return !r.images.empty(); }));
    // The image reaches the recorder before the manager turns idle, so the two are waited for
    // separately. Once it is idle, the recorder can be read without its mutex.
    ASSERT_TRUE(waitUntil([&] { return !manager->bRunning(); }));
    const fnd::Image& img = rec.images[0];
    EXPECT_EQ(img.orientation(), fnd::Image::Right) << "as the camera recorded it";
    // The pixels stay as the sensor delivers them, 640 x 480. The orientation alone turns the
    // picture, which is why size() reports 480 x 640.
    EXPECT_EQ(img.bitmap().size(), QSize(640, 480));
    EXPECT_EQ(img.size(), QSizeF(480, 640));
    EXPECT_NE(rec.imageThreads[0], QCoreApplication::instance()->thread());
    EXPECT_TRUE(rec.busyDuringDelivery[0]) << "busy until the delegate has returned";
    EXPECT_TRUE(rec.errors.empty());
}

TEST_F(CameraManagerTest, SecondStillInFlightIsRefusedAndTheFirstStillArrives)
{
    startSession();
    manager->captureStillImage();
    manager->captureStillImage();
    {
        // The first still may be delivered at this very moment, so the errors are read under the
        // lock. The block ends before waitFor, which takes the same mutex.
        std::lock_guard lock(rec.mutex);
        ASSERT_EQ(rec.errors.size(), 1u) << "refused at once, on the caller's thread";
        EXPECT_EQ(rec.errors[0].domain, QStringLiteral("KTCapCaptureManage"));
        EXPECT_EQ(rec.errors[0].code, 0);
        EXPECT_EQ(rec.errors[0].localizedDescription, QStringLiteral("Images are being taken!"));
        EXPECT_EQ(rec.errorThreads[0], QThread::currentThread());
    }
    ASSERT_TRUE(rec.waitFor([](Recorder& r) { return !r.images.empty(); }));
    ASSERT_TRUE(waitUntil([&] { return !manager->bRunning(); }));
    // The refused request was dropped, not queued: with the manager idle again there is still a
    // single image.
    EXPECT_EQ(rec.imageCount(), 1u);
    // Free again: the next request is taken.
    manager->captureStillImage();
    ASSERT_TRUE(rec.waitFor([](Recorder& r) { return r.images.size() == 2; }));
    EXPECT_EQ(rec.errors.size(), 1u);
}

TEST_F(CameraManagerTest, StillOutputIsAttachedOnce)
{
    startSession();
    std::shared_ptr<media::CaptureStillImageOutput> first;
    // Counting from 1 makes i the number of images expected after the round.
    for (size_t i = 1; i <= 3; ++i) {
        manager->captureStillImage();
        // The output comes into being with the first capture, so it can be remembered only after
        // that request.
        if (!first)
            first = manager->stillImageOutput();
        ASSERT_TRUE(rec.waitFor([i](Recorder& r) { return r.images.size() == i; }));
        // Without this wait the next round could ask while the manager is still busy and be
        // refused.
        ASSERT_TRUE(waitUntil([&] { return !manager->bRunning(); }));
        EXPECT_EQ(manager->stillImageOutput(), first);
        EXPECT_EQ(manager->session()->outputs().size(), 1u);
        EXPECT_EQ(manager->captureMode(), 1);
    }
}

TEST_F(CameraManagerTest, FailedStillReportsAndFreesTheCamera)
{
    startSession();
    media::VirtualCameraDevice::back()->setStillFailure(fnd::Error(media::kCaptureErrorDomain, -11800, QStringLiteral("Sensor fault")));
    manager->captureStillImage();
    ASSERT_TRUE(rec.waitFor([](Recorder& r) { return !r.errors.empty(); }));
    ASSERT_TRUE(waitUntil([&] { return !manager->bRunning(); }));
    EXPECT_EQ(rec.errors[0].localizedDescription, QStringLiteral("Sensor fault"));
    // A fault in the camera is reported from a worker thread, unlike a refused second still, which
    // is reported on the caller's thread.
    EXPECT_NE(rec.errorThreads[0], QCoreApplication::instance()->thread());
    EXPECT_EQ(rec.imageCount(), 0u);

    // The failure belongs to the device and stays set until it is cleared; the still after it
    // shows that the failed one left the manager free.
    media::VirtualCameraDevice::back()->setStillFailure(std::nullopt);
    manager->captureStillImage();
    EXPECT_TRUE(rec.waitFor([](Recorder& r) { return r.images.size() == 1; }));
}

TEST_F(CameraManagerTest, StillWithoutASessionOrWithADelegateThatDeclines)
{
    // Never set up: no connection to take a picture from; reported, and not left busy.
    manager->captureStillImage();
    // Read without waiting: with no session the error is reported before captureStillImage()
    // returns.
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_FALSE(manager->bRunning());

    startSession();
    rec.answersMedia = false;
    manager->captureStillImage();
    // A declined still leaves no trace in the recorder, so turning idle is the one sign that it is
    // over. The single error below is the one from the request without a session.
    ASSERT_TRUE(waitUntil([&] { return !manager->bRunning(); }));
    EXPECT_EQ(rec.imageCount(), 0u);
    EXPECT_EQ(rec.errors.size(), 1u);
}

// A screen that goes away on the main thread while the camera thread is delivering a still to it.
TEST_F(CameraManagerTest, ADelegateGoingAwayMidCallIsHeldUntilTheCallReturns)
{
    startSession();
    struct Outcome {
        std::mutex m;
        std::condition_variable cv;
        bool entered = false, destroyed = false, destroyedDuringCall = false, returned = false, handedOver = false;
    };
    // Shared with the screen, so the flags outlive it and can be read after the delete.
    auto out = std::make_shared<Outcome>();
    struct Screen : KTCamCaptureManagerDelegate {
        std::shared_ptr<Outcome> out;
        std::shared_ptr<KTCamCaptureManager> manager;
        ~Screen() override
        {
            // Has to come before the lock. It waits for the delivery, and the delivery needs the
            // same mutex to finish, so holding it here would leave both sides waiting. It also
            // keeps destroyed false until the call is over.
            manager->setDelegate(nullptr);
            std::lock_guard lock(out->m);
            out->destroyed = true;
        }
        void captureManagerCaptureMedia(KTCamCaptureManager*, const QVariantMap&) override
        {
            const std::shared_ptr<Outcome> o = out; // touches nothing of the screen after this
            {
                // Released before the sleep, since the test polls entered under this mutex.
                std::lock_guard lock(o->m);
                o->entered = true;
            }
            o->cv.notify_all();
            std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the screen is going meanwhile
            // The main thread is by now inside setDelegate(nullptr), not in its event loop. Unless
            // that wait also runs work handed to the main thread, the two threads would wait for
            // each other forever.
            fnd::runOnMainAndWait([o] { o->handedOver = true; });         // work for the main thread
            std::lock_guard lock(o->m);
            o->destroyedDuringCall = o->destroyed;
            o->returned = true;
        }
    };
    auto* screen = new Screen;
    screen->out = out;
    screen->manager = manager;
    manager->setDelegate(screen);
    manager->captureStillImage();
    // Deleting the screen before the call has begun would just clear the delegate, and there would
    // be no delivery to wait for.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(out->m);
        return out->entered;
    }));
    delete screen; // its setDelegate(nullptr) waits for the call
    {
        std::lock_guard lock(out->m);
        EXPECT_TRUE(out->returned);
        EXPECT_TRUE(out->handedOver) << "the waiting main thread ran what the call handed over";
        EXPECT_FALSE(out->destroyedDuringCall);
    }
    ASSERT_TRUE(waitUntil([&] { return !manager->bRunning(); }));
    manager->setDelegate(&rec);
}

TEST_F(CameraManagerTest, DroppedManagerStillDeliversItsStill)
{
    startSession();
    std::weak_ptr<KTCamCaptureManager> weak = manager;
    manager->captureStillImage();
    // The test gives up its own reference while the still is in flight, so the pending capture has
    // to keep the manager alive until the picture is delivered.
    manager.reset();
    ASSERT_TRUE(rec.waitFor([](Recorder& r) { return r.images.size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return weak.expired(); })) << "released once the completion has run";
}

TEST_F(CameraManagerTest, TimedRunWithLimitZeroDeliversOneFrameAndStops)
{
    // Switched on before the session starts, so that frames come as play() moves time on and their
    // number does not depend on the machine's speed.
    fnd::Clock::setManual(true);
    startSession();
    manager->beginAutoCapturingImagesWithFpsLimitedFrames(30, 0);
    EXPECT_TRUE(manager->bRunning());
    EXPECT_EQ(manager->captureMode(), 0);
    ASSERT_TRUE(manager->videoOutput());
    EXPECT_EQ(manager->videoOutput()->sampleBufferCallbackQueue()->label(), QStringLiteral("sampleQueue"));
    play(0.2);
    EXPECT_EQ(rec.imageCount(), 1u);
    EXPECT_FALSE(manager->bRunning());
    EXPECT_EQ(manager->processedFrames(), 0u);
    EXPECT_EQ(manager->captureBeganTime(), 0);
    // The session goes on running after the timed run, so more frames reach the queue here; the
    // count must stay at 1.
    play(0.3);
    EXPECT_EQ(rec.imageCount(), 1u) << "frames after the run are not delivered";
    EXPECT_TRUE(rec.onSampleQueue[0]);
}

TEST_F(CameraManagerTest, TimedRunDeliversItsFramesAtItsRate)
{
    fnd::Clock::setManual(true);
    startSession();
    manager->beginAutoCapturingImagesWithFpsLimitedFrames(10, 3);
    EXPECT_FLOAT_EQ(manager->captureTimeInterval(), 0.1f);
    // No still is in flight here. The timed run by itself counts as busy.
    manager->captureStillImage();
    ASSERT_EQ(rec.errors.size(), 1u) << "a still during a timed run is refused";
    play(0.05);
    EXPECT_EQ(rec.imageCount(), 1u) << "the first frame as soon as time has passed";
    EXPECT_EQ(manager->processedFrames(), 1u);
    play(0.1);
    EXPECT_EQ(rec.imageCount(), 2u);
    // This brings the time to 0.55 s, enough for more than three frames at 0.1 s apart, so it is
    // the limit of 3 that ends the run.
    play(0.4);
    EXPECT_EQ(rec.imageCount(), 3u);
    EXPECT_FALSE(manager->bRunning());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(rec.onSampleQueue[i]);
        EXPECT_EQ(rec.images[i].orientation(), fnd::Image::Right);
        EXPECT_EQ(rec.images[i].bitmap().size(), QSize(640, 480));
        EXPECT_EQ(rec.images[i].bitmap().format(), QImage::Format_ARGB32_Premultiplied);
    }
    // Stills work again, and the video output stays attached beside the still output.
    fnd::Clock::setManual(false);
    manager->captureStillImage();
    ASSERT_TRUE(rec.waitFor([](Recorder& r) { return r.images.size() == 4; }));
    EXPECT_EQ(manager->session()->outputs().size(), 2u);
}

TEST_F(CameraManagerTest, CameraSettingsNeedSupportAndALock)
{
    startSession();
    EXPECT_TRUE(manager->supportFlash());
    // The order ends on 0, which the unknown mode 7 and the foreign lock further down must both
    // leave in place.
    for (int mode : {1, 2, 0}) {
        manager->setFlashMode(mode);
        EXPECT_EQ(manager->getFlashMode(), mode);
    }
    manager->setFlashMode(7);
    EXPECT_EQ(manager->getFlashMode(), 0) << "an unknown mode is not set";
    EXPECT_TRUE(manager->supportFocusMode(0));
    manager->setFocusMode(0);
    EXPECT_EQ(media::VirtualCameraDevice::back()->focusMode(), 0);
    manager->setExposureMode(1);
    manager->setWhiteBalanceMode(0);
    EXPECT_EQ(media::VirtualCameraDevice::back()->exposureMode(), 1);
    EXPECT_EQ(media::VirtualCameraDevice::back()->whiteBalanceMode(), 0);
    // The setters lock the device for their change and have given it back by now; a lock left
    // behind would keep other clients out.
    EXPECT_FALSE(media::VirtualCameraDevice::back()->isLockedForConfiguration());

    // Another client holds the camera: the error goes to the delegate and nothing changes.
    media::VirtualCameraDevice::back()->setLockedByAnotherClient(true);
    manager->setFlashMode(1);
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_EQ(manager->getFlashMode(), 0);
    EXPECT_TRUE(rec.errors[0].domain == media::kCaptureErrorDomain);
}

TEST_F(CameraManagerTest, SwitchCameraMirrorsTheFrontCamera)
{
    fnd::Clock::setManual(true);
    startSession();
    manager->switchCamera();
    ASSERT_EQ(manager->videoInput()->device()->position(), media::CaptureDevicePositionFront);
    EXPECT_TRUE(manager->isMirrored());
    EXPECT_FALSE(manager->supportFlash());
    EXPECT_EQ(manager->session()->inputs().size(), 1u);
    // The single image is taken from the video frames, so it needs play() to arrive. The front
    // camera gives LeftMirrored where the back one gives Right.
    manager->captureSingleImage();
    play(0.1);
    ASSERT_EQ(rec.imageCount(), 1u);
    EXPECT_EQ(rec.images[0].orientation(), fnd::Image::LeftMirrored);
    manager->switchCamera();
    EXPECT_EQ(manager->videoInput()->device()->position(), media::CaptureDevicePositionBack);
    EXPECT_FALSE(manager->isMirrored());
}

TEST_F(CameraManagerTest, RotatedContextKeptForTheSameSize)
{
    const auto ctx = manager->convertContext();
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->bitmap.size(), QSize(120, 120));
    // Four bytes a pixel and no padding at the end of a row: 480 bytes for a width of 120.
    EXPECT_EQ(ctx->bitmap.bytesPerLine(), 4 * 120);
    EXPECT_EQ(manager->convertContext(), ctx);
    manager->setCaptureImageSize(QSizeF(120, 120));
    EXPECT_EQ(manager->convertContext(), ctx) << "the same size keeps the context";
    manager->setCaptureImageSize(QSizeF(200, 100));
    const auto other = manager->convertContext();
    EXPECT_NE(other, ctx);
    EXPECT_EQ(other->bitmap.size(), QSize(200, 100));
    // A quarter turn about the centre after the flip to top-down drawing: for 200 x 100 the
    // origin lands at (-50, 50) and one step along x goes down the bitmap.
    const QPointF origin = other->ctm.map(QPointF(0, 0));
    EXPECT_NEAR(origin.x(), -50, 1e-9);
    EXPECT_NEAR(origin.y(), 50, 1e-9);
    // Taking away the mapped origin removes the shift and leaves the turn. No movement in x and a
    // length of 1 in y mean a quarter turn without scaling.
    const QPointF step = other->ctm.map(QPointF(1, 0)) - origin;
    EXPECT_NEAR(step.x(), 0, 1e-9);
    EXPECT_NEAR(std::abs(step.y()), 1, 1e-9);
}

TEST_F(CameraManagerTest, TracksTheDeviceOrientationWhenIdle)
{
    auto& sim = sensors::MotionSimulator::shared();
    sim.setPose({0, 0, -kPi / 2}); // turned clockwise: landscape right
    // Read directly after the pose is set, with no events processed in between, so the change has
    // to reach the manager within setPose().
    EXPECT_EQ(manager->orientation(), 4);
    sim.setPose({0, 0, kPi / 2});
    EXPECT_EQ(manager->orientation(), 3);
    sim.setPose({0, -kPi / 2, 0}); // face up is not one of the four
    EXPECT_EQ(manager->orientation(), 3);
    startSession();
    manager->captureStillImage();
    sim.setPose({0, 0, 0});
    EXPECT_EQ(manager->orientation(), 3) << "ignored while busy";
    // Lets the still arrive while the recorder is in place, before the test ends.
    ASSERT_TRUE(rec.waitFor([](Recorder& r) { return !r.images.empty(); }));
}
