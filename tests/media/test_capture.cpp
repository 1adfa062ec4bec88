// The camera layer's sessions, outputs, preview view and photo album.
#include "media/CapturePreviewView.h"
#include "media/CaptureSession.h"
#include "media/PhotoAlbum.h"
#include "media/VirtualCamera.h"
#include "sensors/MotionSimulator.h"

#include "foundation/Clock.h"
#include "foundation/Defaults.h"
#include "foundation/MainThread.h"
#include "WaitUntil.h"
#include "TestSupport.h"
#include "ChildProcess.h"
#include "foundation/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <QSet>
#include <atomic>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <numbers>
#include <optional>
#include <sys/stat.h>

using namespace media;

namespace {
constexpr double kPi = std::numbers::pi;

using mediatest::waitUntil;

// A still's outcome. The completion writes into a state of its own, which lives as long as the
// completion does: a still that arrives after its test has given up writes into nothing gone.
struct StillResult {
    // The completion writes these fields on another thread while the test thread polls them, so m
    // covers them all. A reader that sees done under the lock sees the other fields complete as
    // well.
    struct State {
        std::mutex m;
        bool done = false;
        QByteArray jpeg;
        fnd::Error error;
        QThread* thread = nullptr;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    // The test thread's own copies, filled by wait(), so that the expectations can read them
    // without the lock.
    QByteArray jpeg;
    fnd::Error error;
    QThread* thread = nullptr;
    StillCompletion completion()
    {
        // The lambda captures the shared state and not this, so it stays valid after the
        // StillResult has gone out of scope.
        return [s = state](const QByteArray& j, const fnd::Error& e) {
            std::lock_guard lock(s->m);
            s->jpeg = j;
            s->error = e;
            s->thread = QThread::currentThread();
            s->done = true;
        };
    }
    bool wait()
    {
        // The lock is taken anew for each poll and released in between; held across the wait it
        // would keep the completion from ever setting done.
        const bool done = waitUntil([s = state] {
            std::lock_guard lock(s->m);
            return s->done;
        });
        std::lock_guard lock(state->m);
        // After a timeout these are normally still default values, with a default error among
        // them, so a caller has to check the returned flag before it reads error as success.
        jpeg = state->jpeg;
        error = state->error;
        thread = state->thread;
        return done;
    }
};

class CaptureTest : public ::testing::Test {
protected:
    // Defaults, the virtual cameras and the motion simulator are shared by the whole process, so
    // they are put back before each test. The input is made here but not added: a test that wants
    // the back camera adds it itself.
    void SetUp() override
    {
        fnd::Defaults::standard().remove(kCameraBackendKey);
        VirtualCameraDevice::resetAll();
        sensors::MotionSimulator::resetShared();
        session = CaptureSession::create();
        session->setSessionPreset(kCaptureSessionPreset640x480);
        input = CaptureDeviceInput::deviceInputWithDevice(VirtualCameraDevice::back());
    }
    // GoogleTest runs this after a failed ASSERT too, so a test that stops halfway does not leave
    // the manual clock or its settings to the next one.
    void TearDown() override
    {
        fnd::Clock::setManual(false);
        fnd::Defaults::standard().remove(kCameraBackendKey);
        fnd::Defaults::standard().remove(kPhotoAlbumFolderKey);
    }
    std::shared_ptr<CaptureSession> session;
    std::shared_ptr<CaptureDeviceInput> input;
};

// A delegate that keeps each frame it gets, with a note of how it arrived. Set queue before
// handing the log to an output, since the callback dereferences it.
struct FrameLog : CaptureVideoDataOutputSampleBufferDelegate {
    // Guards frames and onQueue, which the delegate queue fills while the test thread reads them.
    std::mutex m;
    std::vector<SampleBuffer> frames;
    std::vector<bool> onQueue;
    std::shared_ptr<fnd::DispatchQueue> queue;
    void captureOutputDidOutputSampleBufferFromConnection(CaptureOutput*, const SampleBuffer& b, CaptureConnection* c) override
    {
        std::lock_guard lock(m);
        frames.push_back(b);
        // One entry for each frame, at the same index. A null connection, or one without ports, is
        // recorded as false and shows up as a failed expectation instead of a crash inside the
        // callback.
        onQueue.push_back(queue->isCurrent() && c && !c->inputPorts().empty());
    }
    size_t count()
    {
        std::lock_guard lock(m);
        return frames.size();
    }
};
} // namespace

TEST_F(CaptureTest, BackendsListTheirCameras)
{
    struct Case {
        const char* backend;
        size_t cameras;
    } cases[] = {{"", 2}, {"simulated", 2}, {"none", 0}};
    for (const auto& c : cases) {
        fnd::Defaults::standard().setValue(kCameraBackendKey, QString::fromLatin1(c.backend));
        EXPECT_EQ(CaptureDevice::devicesWithMediaType(MediaType::Video).size(), c.cameras) << c.backend;
        EXPECT_TRUE(CaptureDevice::devicesWithMediaType(MediaType::Audio).empty());
    }
    // The loop ends on "none", which lists no camera, so a backend with cameras is chosen again
    // before the default device is dereferenced.
    fnd::Defaults::standard().setValue(kCameraBackendKey, QStringLiteral("simulated"));
    EXPECT_EQ(CaptureDevice::defaultDeviceWithMediaType(MediaType::Video)->position(), CaptureDevicePositionBack);
    fnd::Error error;
    // A null device is refused with a null input and a filled error, not with a crash.
    EXPECT_FALSE(CaptureDeviceInput::deviceInputWithDevice(nullptr, &error));
    EXPECT_FALSE(error.isNull());
}

TEST_F(CaptureTest, SessionTakesOneCameraAndOneOutputOfEachKind)
{
    ASSERT_TRUE(session->canAddInput(input));
    session->addInput(input);
    EXPECT_FALSE(session->canAddInput(input)) << "already there";
    EXPECT_FALSE(session->canAddInput(CaptureDeviceInput::deviceInputWithDevice(VirtualCameraDevice::front())))
        << "one camera at a time";

    auto still = CaptureStillImageOutput::create();
    auto video = CaptureVideoDataOutput::create();
    EXPECT_TRUE(still->connections().empty()) << "no connection outside a session";
    // Both outputs go in as one configuration change; they are counted after the commit.
    session->beginConfiguration();
    session->addOutput(still);
    session->addOutput(video);
    session->commitConfiguration();
    EXPECT_EQ(session->outputs().size(), 2u);
    EXPECT_FALSE(session->canAddOutput(CaptureStillImageOutput::create()));
    // The other session is empty, so its refusal comes from still already belonging to this one
    // and not from a slot that is taken.
    EXPECT_FALSE(CaptureSession::create()->canAddOutput(still)) << "an output joins one session";

    const auto connections = still->connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0]->inputPorts()[0].mediaType, MediaType::Video);
    // Compares pointers: repeated calls hand out the same connection object, so a caller may keep
    // one and compare it later.
    EXPECT_EQ(still->connections()[0], connections[0]) << "the same connection while its input stays";

    session->removeOutput(still);
    EXPECT_TRUE(still->connections().empty());
    // Removing the output frees the place for its kind, so a new still output is welcome where
    // line after line above it was refused.
    EXPECT_TRUE(session->canAddOutput(CaptureStillImageOutput::create()));
}

TEST_F(CaptureTest, StillNeedsARunningSessionAndItsOwnVideoConnection)
{
    session->addInput(input);
    auto still = CaptureStillImageOutput::create();
    session->addOutput(still);
    // The connection is a function so that it is fetched at the moment of capture, after the
    // session has been started or stopped for that case.
    struct Case {
        const char* what;
        std::function<std::shared_ptr<CaptureConnection>()> connection;
        bool running;
        bool ok;
    } cases[] = {
        {"stopped session", [&] { return still->connections()[0]; }, false, false},
        {"no connection", [] { return nullptr; }, true, false},
        {"another output's connection",
         [&] {
             // This output never joins the session. The connection has the right input but the
             // wrong output, so a check of the input alone would let it through.
             auto other = CaptureVideoDataOutput::create();
             return std::make_shared<CaptureConnection>(input, other);
         },
         true, false},
        {"running, its own connection", [&] { return still->connections()[0]; }, true, true},
    };
    for (auto& c : cases) {
        // The stopped case comes first; the later ones call startRunning() on a session that
        // already runs, which has to be harmless.
        c.running ? session->startRunning() : session->stopRunning();
        StillResult r;
        still->captureStillImageAsynchronouslyFromConnection(c.connection(), r.completion());
        // Failures are reported through the completion as well, so each case waits for one, and
        // the thread check below holds for refused captures too.
        ASSERT_TRUE(r.wait()) << c.what;
        EXPECT_NE(r.thread, QThread::currentThread()) << "completions never run on the caller's thread";
        EXPECT_EQ(r.error.isNull(), c.ok) << c.what << ": " << r.error.localizedDescription.toStdString();
        if (c.ok) {
            // The preset is 640 x 480, wider than high. Orientation Right turns the picture by a
            // quarter, so size() reports 480 x 640.
            const fnd::Image img = fnd::Image::fromData(r.jpeg);
            EXPECT_EQ(img.orientation(), fnd::Image::Right);
            EXPECT_EQ(img.size(), QSizeF(480, 640));
        }
    }
    EXPECT_FALSE(still->isCapturingStillImage());
}

TEST_F(CaptureTest, VideoFramesGoToTheDelegateQueueWhileRunning)
{
    // With the manual clock, time moves only through advance(), so the number of frames depends on
    // the steps below and not on the speed of the machine.
    fnd::Clock::setManual(true);
    session->addInput(input);
    auto video = CaptureVideoDataOutput::create();
    auto log = std::make_shared<FrameLog>();
    log->queue = std::make_shared<fnd::DispatchQueue>(QStringLiteral("sampleQueue"));
    video->setSampleBufferDelegate(log, log->queue);
    session->addOutput(video);
    // Steps of 1/120 s give four steps to each frame at 30 frames a second. The empty sync()
    // returns once the queue has run what was put there before it, so a frame is delivered before
    // the next is due and none is dropped as late. The 1e-9 keeps rounding in the summed t from
    // adding a step.
    auto play = [&](double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 120) {
            fnd::Clock::advance(1.0 / 120);
            log->queue->sync([] {});
        }
    };
    // 0.2 s would bring about six frames if the session were running.
    play(0.2);
    EXPECT_EQ(log->count(), 0u) << "nothing before the session runs";
    session->startRunning();
    play(0.5);
    const size_t n = log->count();
    // 0.5 s at 30 frames a second is 15 frames; one either way is allowed for where the first
    // frame falls.
    EXPECT_GE(n, 14u);
    EXPECT_LE(n, 16u) << "30 frames a second";
    {
        std::lock_guard lock(log->m);
        EXPECT_EQ(log->frames[0].imageBuffer.size(), QSize(640, 480));
        EXPECT_EQ(log->frames[0].imageBuffer.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_LT(log->frames[0].presentationTime, log->frames[1].presentationTime);
        EXPECT_TRUE(log->onQueue[0]);
    }
    session->stopRunning();
    // Another 0.3 s would add about nine frames if stopping had no effect.
    play(0.3);
    EXPECT_EQ(log->count(), n);

    // A delegate that has gone gets nothing more.
    session->startRunning();
    // The queue has to outlive the log here, because the loop below still synchronises on it.
    auto queue = log->queue;
    std::weak_ptr<FrameLog> weak = log;
    log.reset();
    // The log expires as soon as the test lets go of it, which shows that the output holds no
    // owning reference to its delegate.
    EXPECT_TRUE(weak.expired());
    // Twelve steps of 1/60 s cover six frame times, so the output has frames to deliver and must
    // cope with having nobody to give them to.
    for (int i = 0; i < 12; ++i) {
        fnd::Clock::advance(1.0 / 60);
        queue->sync([] {});
    }
}

TEST_F(CaptureTest, LateFramesAreDroppedWhileTheDelegateIsBusy)
{
    fnd::Clock::setManual(true);
    session->addInput(input);
    // The session already runs when the output is added further down, so an output joining a live
    // session has to start getting frames without a restart.
    session->startRunning();
    auto video = CaptureVideoDataOutput::create();
    auto log = std::make_shared<FrameLog>();
    log->queue = std::make_shared<fnd::DispatchQueue>(QStringLiteral("sampleQueue"));
    video->setSampleBufferDelegate(log, log->queue);
    session->addOutput(video);
    // Locked by the test thread before the block is queued, so the block is sure to stop at it.
    // The sync() after the unlock also waits for that block to end, so gate is not destroyed while
    // in use.
    std::mutex gate;
    gate.lock();
    log->queue->async([&] { std::lock_guard hold(gate); }); // the queue is stuck for a while
    // 30 steps of 1/60 s are 0.5 s, about 15 frames, of which one may be waiting at the queue.
    for (int i = 0; i < 30; ++i)
        fnd::Clock::advance(1.0 / 60); // half a second of frames
    gate.unlock();
    log->queue->sync([] {});
    EXPECT_EQ(log->count(), 1u) << "one frame waited; the rest were dropped";
}

TEST_F(CaptureTest, PreviewShowsTheLivePictureFilledAndPortrait)
{
    fnd::Clock::setManual(true);
    session->addInput(input);
    CaptureVideoPreviewView view(session);
    // A screen frame, and the picture it asked for (made on the view's own thread).
    const auto nextFrame = [&view] {
        // The count is read before the clock moves, so a picture that arrives quickly is not
        // missed. waitUntil() handles main thread events, which the hand-over from the view's
        // thread relies on.
        const quint64 before = view.deliveredPictures();
        fnd::Clock::advance(fnd::Clock::kFrameInterval);
        return waitUntil([&] { return view.deliveredPictures() > before; });
    };
    view.resize(320, 409);
    view.show();
    EXPECT_EQ(view.videoGravity(), CaptureVideoPreviewView::VideoGravityResizeAspectFill);
    QImage stopped = view.grab().toImage();
    EXPECT_EQ(stopped.pixelColor(160, 200), QColor(Qt::black)) << "black until the session runs";

    session->startRunning();
    // The pose is set before the first picture is asked for, and stays until renderUpright()
    // below, so both pictures show the same scene.
    sensors::MotionSimulator::shared().setPose({0.4, 0, 0});
    ASSERT_TRUE(nextFrame());
    const QImage live = view.grab().toImage();
    testsupport::saveArtifact(live, QStringLiteral("capture_preview"));
    // Aspect fill of the 480 x 640 picture into 320 x 409: scaled by 2/3, full width, the top
    // and bottom cropped.
    const QImage full = VirtualCameraDevice::back()->renderUpright(QSize(480, 640));
    // 480 x 2/3 is 320 and 640 x 2/3 rounds to 427, which is 18 rows more than the view's 409.
    // Nine go at the top and nine at the bottom, hence the copy from y = 9.
    const QImage expected = full.scaled(320, 427, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).copy(0, 9, 320, 409);
    // A mean over sample points and not an exact comparison, since the view may scale with a
    // different filter. Steps of 7 give 59 rows (0 to 406) and 46 columns (0 to 315), with three
    // channels each; the mean may differ by less than 12 of 255 levels.
    double diff = 0;
    for (int y = 0; y < 409; y += 7)
        for (int x = 0; x < 320; x += 7) {
            const QColor p = live.pixelColor(x, y), q = expected.pixelColor(x, y);
            diff += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    EXPECT_LT(diff / (59 * 46 * 3), 12.0);

    // Turning the phone changes the picture with the next screen frame; repaints in between
    // show the picture of the current frame.
    sensors::MotionSimulator::shared().turnRight(kPi / 6);
    // The clock has not moved since the turn, so a repaint has to reuse the picture it has.
    EXPECT_EQ(view.grab().toImage(), live);
    ASSERT_TRUE(nextFrame());
    const QImage turned = view.grab().toImage();
    EXPECT_NE(turned, live);
    // A stopped session leaves its last picture in place; turning no longer changes it.
    session->stopRunning();
    sensors::MotionSimulator::shared().turnRight(kPi / 6);
    // Taken after the stop and the turn, so any later change of the count means that the next
    // screen frame asked for a picture.
    const quint64 shown = view.deliveredPictures();
    fnd::Clock::advance(fnd::Clock::kFrameInterval);
    // (A short look: on a busy machine a picture made by mistake may come later and be missed.)
    EXPECT_FALSE(waitUntil([&] { return view.deliveredPictures() != shown; }, 300)) << "no picture for a stopped session";
    EXPECT_EQ(view.grab().toImage(), turned);
}

namespace {
// A camera whose preview pictures wait at a gate until the test lets them through, one permit
// each; picture n (from 1) is filled with red n * 20.
class GatedCamera final : public CaptureDevice {
public:
    GatedCamera() : CaptureDevice(Modes{}) {}
    QString uniqueID() const override { return QStringLiteral("gated"); }
    QString localizedName() const override { return QStringLiteral("Gated Camera"); }
    CaptureDevicePosition position() const override { return CaptureDevicePositionBack; }
    QImage grabFrame(QSize) override { return {}; }
    // Reports failure from the camera worker, so that a caller waiting for the completion still
    // gets its answer on another thread.
    void captureStill(QSize, StillCompletion done) override
    {
        runOnCameraWorker([done] { done({}, fnd::Error(kCaptureErrorDomain, -1, QStringLiteral("no stills"))); });
    }
    QImage previewImage(QSize size, bool) override
    {
        std::unique_lock lock(m_mutex);
        // Counted before the wait, so the test can tell that a picture is under way while it is
        // still held. The number stays in n, which fixes the colour whatever happens later.
        const int n = ++m_started;
        // Sticky: a single call on the main thread keeps it true for the rest of the test.
        m_onMain = m_onMain || fnd::isMainThread();
        // The wait releases the mutex, so started(), madeOnMain() and allow() can go on while a
        // picture is held.
        m_gate.wait(lock, [&] { return m_permits > 0; });
        --m_permits;
        QImage img(size, QImage::Format_RGB32);
        img.fill(QColor(n * 20, 0, 0));
        return img;
    }
    // Permits add up and are kept until used: allow(2) lets a held picture through and also the
    // next one, even if that is asked for later.
    void allow(int pictures)
    {
        {
            std::lock_guard lock(m_mutex);
            m_permits += pictures;
        }
        m_gate.notify_all();
    }
    int started()
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    bool madeOnMain()
    {
        std::lock_guard lock(m_mutex);
        return m_onMain;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_gate;
    // Both counters and m_onMain are guarded by m_mutex, as the view's thread and the test thread
    // use them.
    int m_permits = 0, m_started = 0;
    bool m_onMain = false;
};
} // namespace

TEST_F(CaptureTest, PreviewPicturesAreMadeOffTheMainThreadOneAtATime)
{
    fnd::Clock::setManual(true);
    const auto camera = std::make_shared<GatedCamera>();
    session->addInput(CaptureDeviceInput::deviceInputWithDevice(camera));
    session->startRunning();
    auto view = std::make_unique<CaptureVideoPreviewView>(session);
    view->resize(100, 100);
    view->show();
    // Moves the clock without waiting for pictures, unlike a helper that waits for delivery; here
    // the pictures are meant to be stuck.
    const auto frames = [](int n) {
        for (int i = 0; i < n; ++i)
            fnd::Clock::advance(fnd::Clock::kFrameInterval);
    };

    // The first picture is held at the gate: the screen frames go on meanwhile, asking for no
    // second one while it is on its way.
    frames(1);
    // Makes sure that the first picture is held inside previewImage() before more screen frames
    // pass and before the resize.
    ASSERT_TRUE(waitUntil([&] { return camera->started() == 1; }));
    frames(6);
    EXPECT_EQ(view->grab().toImage().pixelColor(50, 50), QColor(Qt::black)) << "nothing shown before the picture comes";

    // Resized while it was being made: it comes at the old size, so it is dropped and the next
    // one is asked for at once.
    view->resize(120, 90);
    // One permit for the 100 x 100 picture, which is dropped, and one for its 120 x 90 successor.
    // The clock does not move here, so the second request has to come from the arrival of the
    // first picture and not from a screen frame.
    camera->allow(2);
    ASSERT_TRUE(waitUntil([&] { return view->deliveredPictures() == 1; }));
    // Two pictures made but one delivered: a dropped picture does not count as delivered.
    EXPECT_EQ(camera->started(), 2);
    const QImage shown = view->grab().toImage();
    EXPECT_EQ(shown.size(), QSize(120, 90));
    // Red 40 is 2 * 20, the second picture; the dropped one would have shown 20.
    EXPECT_EQ(shown.pixelColor(60, 45), QColor(40, 0, 0)) << "the second picture, made at the new size";
    EXPECT_FALSE(camera->madeOnMain());

    // Gone with a picture on its way: the view does not wait at its end for more than that
    // picture, and the picture's hand-over finds nothing to write into.
    frames(1);
    ASSERT_TRUE(waitUntil([&] { return camera->started() == 3; }));
    // The view's end may block the main thread until the held picture is finished, so the permit
    // has to come from another thread. The 50 ms give reset() time to begin while the picture is
    // still held.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        camera->allow(1);
    });
    view.reset();
    opener.join();
    // Runs whatever hand-over is still queued for the main thread, now that the view is gone.
    QCoreApplication::processEvents();
    EXPECT_EQ(camera->started(), 3);
    session->stopRunning();
}

TEST_F(CaptureTest, PhotoAlbumWritesWholeJpegFilesUnderNewNames)
{
    const QString folder = testsupport::tempDir() + QStringLiteral("/album");
    fnd::Defaults::standard().setValue(kPhotoAlbumFolderKey, folder);
    EXPECT_EQ(photoAlbumFolder(), folder);
    QImage pic(300, 200, QImage::Format_RGB32);
    pic.fill(QColor(200, 40, 40));
    QObject context;
    std::vector<QString> paths;
    std::vector<bool> onMain;
    for (int i = 0; i < 3; ++i)
        saveImageToPhotoAlbum(fnd::Image(pic, fnd::Image::Right), &context, [&](const fnd::Error& e, const QString& path) {
            EXPECT_TRUE(e.isNull()) << e.localizedDescription.toStdString();
            paths.push_back(path);
            onMain.push_back(fnd::isMainThread());
        });
    // The completions run inside this wait, on the main thread, so paths and onMain need no lock.
    ASSERT_TRUE(waitUntil([&] { return paths.size() == 3; }));
    EXPECT_EQ(QFileInfo(paths[0]).fileName(), QStringLiteral("IMG_0001.JPG"));
    EXPECT_EQ(QFileInfo(paths[2]).fileName(), QStringLiteral("IMG_0003.JPG"));
    EXPECT_EQ(onMain, std::vector<bool>(3, true));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3) << "no temporary files left behind";
    // Reads the first file back: a 300 x 200 bitmap with orientation Right is shown as 200 x 300.
    const fnd::Image back = fnd::Image::fromData([&] {
        QFile f(paths[0]);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }());
    EXPECT_EQ(back.size(), QSizeF(200, 300)) << "saved as shown";

    // A name under the pictures folder.
    fnd::Defaults::standard().setValue(kPhotoAlbumFolderKey, QStringLiteral("Holiday"));
    EXPECT_TRUE(photoAlbumFolder().endsWith(QStringLiteral("/Holiday")));
}

// What a save that cannot be done says: the folder, and why.
TEST_F(CaptureTest, PhotoAlbumReportsFailures)
{
    // The album folder's place is taken by a file.
    const QString blocker = testsupport::tempDir() + QStringLiteral("/not-a-folder");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // A single path component of 5000 characters, far beyond what common file systems accept, with
    // one more folder below it.
    const QString tooLong = testsupport::tempDir() + QStringLiteral("/") + QString(5000, QLatin1Char('n')) + QStringLiteral("/end");
    const struct {
        // In says, arg() replaces both places of %1, so one call fills in the folder and the file
        // that blocks it.
        const char* what;
        QString folder;
        QString says;
    } cases[] = {
        {"a file in the way", blocker,
         QStringLiteral("The album folder %1 cannot be created: %1 is a file, not a folder.").arg(blocker)},
        {"a folder under a file", blocker + QStringLiteral("/album"),
         QStringLiteral("The album folder %1/album cannot be created: %1 is a file, not a folder.").arg(blocker)},
        {"a NUL byte", testsupport::tempDir() + QStringLiteral("/a") + QChar(0) + QStringLiteral("b"),
         QStringLiteral("The album folder %1/a\\0b cannot be created: a file name cannot hold a NUL byte.").arg(testsupport::tempDir())},
        {"a name too long", tooLong,
         QStringLiteral("The album folder %1 cannot be created: File name too long.").arg(fnd::pathForMessage(tooLong))},
    };
    QImage pic(10, 10, QImage::Format_RGB32);
    pic.fill(Qt::white);
    // Empty until the completion has run, which tells "no answer yet" from an answer without an
    // error.
    std::optional<fnd::Error> result;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fnd::Defaults::standard().setValue(kPhotoAlbumFolderKey, c.folder);
        result.reset();
        // A null context is allowed: the completion still has to come.
        saveImageToPhotoAlbum(fnd::Image(pic), nullptr, [&](const fnd::Error& e, const QString&) { result = e; });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result->domain, kPhotoAlbumErrorDomain);
        EXPECT_EQ(result->localizedDescription, c.says);
    }
    // result still holds the error of the last case, the long name, so that case has to stay at
    // the end of the table.
    EXPECT_LT(result->localizedDescription.size(), 300) << "the path shortened in the middle";
    EXPECT_TRUE(result->localizedDescription.contains(QStringLiteral("nnn") + QChar(0x2026) + QStringLiteral("nnn")));
    // Had the path been cut at its NUL byte, a folder named "a" would have been created.
    EXPECT_FALSE(QFileInfo::exists(testsupport::tempDir() + QStringLiteral("/a"))) << "not cut at the NUL byte";

    result.reset();
    saveImageToPhotoAlbum(fnd::Image(), nullptr, [&](const fnd::Error& e, const QString&) { result = e; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->isNull()) << "no picture, no success";

    // A completion whose context has gone is not called.
    fnd::Defaults::standard().setValue(kPhotoAlbumFolderKey, testsupport::tempDir() + QStringLiteral("/album2"));
    bool called = false;
    auto* ctx = new QObject;
    saveImageToPhotoAlbum(fnd::Image(pic), ctx, [&](const fnd::Error&, const QString&) { called = true; });
    // Deleted before the main thread handles events again, so the completion cannot have run there
    // yet.
    delete ctx;
    // The picture is still written although nobody is left to be told; waiting for the file makes
    // sure the save has got that far before called is checked.
    waitUntil([&] { return QDir(testsupport::tempDir() + QStringLiteral("/album2")).entryList(QDir::Files).size() == 1; });
    // A little time for a completion to be queued after the file appears, then one round of events
    // in which a wrong call would show.
    QThread::msleep(20);
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// Several apps saving into one album at the same moment: every picture gets a name of its own and
// none replaces another.
TEST(PhotoAlbumWriters, SimultaneousWritersNeverShareAName)
{
    const QString folder = testsupport::tempDir() + QStringLiteral("/shared-album");
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    constexpr int kWriters = 8, kEach = 12;
    // Holds the threads until all of them exist, so that their first saves compete for the same
    // low numbers.
    std::atomic<bool> go{false};
    std::vector<std::thread> writers;
    // One slot for each writer, sized before the threads start, so they write without a lock and
    // the vector never moves.
    std::vector<QString> failures(kWriters);
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < kEach; ++i) {
                QString path;
                // The text differs for each writer and turn, so a picture replaced by another is
                // missing from the set of contents below.
                const fnd::Error e = addJpegToFolder(QStringLiteral("picture %1/%2").arg(w).arg(i).toUtf8(), folder, &path);
                if (!e.isNull() || path.isEmpty())
                    failures[w] = e.localizedDescription;
            }
        });
    go = true;
    for (auto& t : writers)
        t.join();
    for (const QString& f : failures)
        EXPECT_TRUE(f.isEmpty()) << f.toStdString();
    QSet<QByteArray> contents;
    // Hidden files are listed too, so a leftover temporary file with a leading dot would raise the
    // count.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        QFile f(QDir(folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        contents.insert(f.readAll());
    }
    EXPECT_EQ(names.size(), kWriters * kEach) << "no picture lost, no temporary file left";
    // The set merges equal contents: 8 * 12 = 96 different ones mean that no picture was
    // overwritten or saved twice.
    EXPECT_EQ(contents.size(), kWriters * kEach);
    EXPECT_TRUE(names.contains(QStringLiteral("IMG_0001.JPG")));
    // Padded to four digits, 96 gives IMG_0096.JPG.
    EXPECT_TRUE(names.contains(QStringLiteral("IMG_%1.JPG").arg(kWriters * kEach, 4, 10, QLatin1Char('0'))));
}

// Numbers never wrap: past the largest the album takes the lowest free number.
TEST(PhotoAlbumWriters, NumbersNeverWrap)
{
    // 2147483647 is the largest 32-bit int, and its successor still has to work.
    // 9223372036854775807 is the largest signed 64-bit number and has none, so the lowest free
    // number is taken: 1, or 3 when 1 and 2 exist. Signs, exponents and numbers beyond 64 bits do
    // not count: with +12 counted, the second case would give 13 and not 8.
    const struct {
        QStringList present;
        const char* next;
    } cases[] = {
        {{"IMG_2147483647.JPG"}, "IMG_2147483648.JPG"},
        {{"IMG_0007.JPG", "IMG_-0009.JPG", "IMG_+12.JPG", "IMG_1e3.JPG"}, "IMG_0008.JPG"},
        {{"IMG_9223372036854775807.JPG"}, "IMG_0001.JPG"},
        {{"IMG_9223372036854775807.JPG", "IMG_0001.JPG", "IMG_0002.JPG"}, "IMG_0003.JPG"},
        {{"IMG_99999999999999999999.JPG", "IMG_0041.JPG"}, "IMG_0042.JPG"},
    };
    const QString folder = testsupport::tempDir() + QStringLiteral("/numbers");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.present.join(' ').toStdString());
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString& name : c.present) {
            QFile f(QDir(folder).filePath(name));
            // Opening for writing is enough to create the empty file; the choice of a number
            // depends on names, not contents.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        QString path;
        const fnd::Error e = addJpegToFolder("picture", folder, &path);
        EXPECT_TRUE(e.isNull()) << e.localizedDescription.toStdString();
        EXPECT_EQ(QFileInfo(path).fileName(), QString::fromLatin1(c.next));
    }
}

// A saved picture is like any other new file of the user's: its mode is 0666 under the umask.
TEST(PhotoAlbumWriters, PicturesGetTheModeOfANewFileUnderTheUmask)
{
    const QString folder = testsupport::tempDir() + QStringLiteral("/modes");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The mode is 0666 with the umask's bits cleared: 027 leaves 0640 and 077 leaves 0600. Mask
    // 002 shows that group write is kept when the user allows it.
    const struct {
        mode_t umask, mode;
    } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {002, 0664}};
    // umask() returns the former mask only while setting a new one. The mask belongs to the whole
    // process, so it is put back after the loop.
    const mode_t before = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        ::umask(c.umask);
        QString path;
        ASSERT_TRUE(addJpegToFolder("picture", folder, &path).isNull());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // 07777 drops the file type from st_mode and keeps the permission and special bits.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
    ::umask(before);
}

// A process killed while it saves leaves complete pictures and nothing else: no temporary file.
TEST(PhotoAlbumWriters, AKilledSaverLeavesNoTemporaryFiles)
{
    // The child is this same program with the variable set; the skip keeps it from starting a
    // child of its own.
    if (qEnvironmentVariableIsSet("PANO_ALBUM_KILL_CHILD"))
        GTEST_SKIP() << "the child itself";
    const QString folder = testsupport::tempDir() + QStringLiteral("/killed");
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    // The child saves until it is killed (SIGKILL when the time is up).
    const testsupport::ChildRun child = testsupport::runSelf({"--gtest_filter=PhotoAlbumKilled.ChildSavesUntilKilled"},
                                                             {QStringLiteral("PANO_ALBUM_KILL_CHILD=") + folder}, 6000);
    ASSERT_TRUE(child.started);
    // The child's loop has no end, so a child that finished by itself did not do its work, and its
    // error output is shown.
    EXPECT_FALSE(child.finished) << child.standardError.toStdString();
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Without a saved picture the loop below would check nothing and pass.
    EXPECT_FALSE(names.isEmpty()) << "the child saved nothing before it was killed";
    const QByteArray picture(256 * 1024, 'p');
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(name.startsWith(QStringLiteral("IMG_")) && name.endsWith(QStringLiteral(".JPG")));
        // The size matches the child's 256 KiB picture, so a file cut short by the kill is found
        // even under a proper name.
        EXPECT_EQ(QFileInfo(QDir(folder).filePath(name)).size(), picture.size());
    }
}

// In a suite of its own so that the parent's filter picks out this test alone; in an ordinary run
// the variable is unset and the test skips itself.
TEST(PhotoAlbumKilled, ChildSavesUntilKilled)
{
    const QString folder = qEnvironmentVariable("PANO_ALBUM_KILL_CHILD");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs as the child of AKilledSaverLeavesNoTemporaryFiles";
    const QByteArray picture(256 * 1024, 'p');
    for (;;) {
        QString path;
        // The result is ignored on purpose: the loop keeps saving until the process is killed, and
        // the parent judges by the files.
        addJpegToFolder(picture, folder, &path);
    }
}

TEST(JpegOrientation, ExifTagSurvivesTheRoundTrip)
{
    // Not square, so a reader that turned the pixels by a quarter would show up as 48 x 64.
    QImage stored(64, 48, QImage::Format_RGB32);
    stored.fill(Qt::darkCyan);
    struct Case {
        int exif;
        fnd::Image::Orientation o;
    } cases[] = {{1, fnd::Image::Up}, {6, fnd::Image::Right}, {8, fnd::Image::Left}, {3, fnd::Image::Down}};
    for (const auto& c : cases) {
        const fnd::Image img = fnd::Image::fromData(jpegWithExifOrientation(stored, c.exif));
        EXPECT_EQ(img.orientation(), c.o) << c.exif;
        // The bitmap keeps its stored size for each tag: the orientation travels beside the pixels
        // and is not applied to them.
        EXPECT_EQ(img.bitmap().size(), QSize(64, 48));
    }
}
