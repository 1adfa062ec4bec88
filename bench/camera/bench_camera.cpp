// How fast the virtual camera is: preview frames against the screen's 60 Hz, stills end to end
// (render, JPEG encode, decode into the delegate's image).
#include "KTCamCaptureManager.h"

#include "media/VirtualCamera.h"
#include "media/VirtualScene.h"
#include "sensors/MotionSimulator.h"

#include <QApplication>
#include <opencv2/features2d.hpp>
#include <opencv2/stitching/detail/matchers.hpp>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {
// Times the scene renderer alone, then the camera device posed by the motion simulator, then whole
// stills through the capture manager, and ends with an untimed check of how well neighbouring
// views match. Each timed step goes through time(), which calls its function once per index and
// hands the samples to stats(); print() shows the result beside its target without judging it. The
// simulator is shared, so the device and manager steps set a pose before each picture.
constexpr double kPi = std::numbers::pi;

struct Stats {
    double median, p95, max;
};

// Sorts its own copy and needs at least one sample. The indexes truncate: 600 samples give the
// median at 300 and p95 at 570, 60 samples give 30 and 57.
Stats stats(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[size_t(ms.size() * 0.95)], ms.back()};
}

template <typename F>
Stats time(int runs, F&& f)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f(i);
        // The clock is read before push_back runs, so growing the vector is not part of the
        // sample.
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return stats(ms);
}

void print(const char* what, const Stats& s, double target)
{
    std::printf("%-52s median %6.2f ms  p95 %6.2f ms  max %6.2f ms  (target %.0f ms)\n", what, s.median, s.p95, s.max, target);
}

struct StillWaiter : KTCamCaptureManagerDelegate {
    std::mutex m;
    std::condition_variable cv;
    int got = 0;
    QSizeF size;
    void captureManagerCaptureMedia(KTCamCaptureManager*, const QVariantMap& media) override
    {
        const auto img = media.value(kKTCamCaptureMediaTypeImage).value<fnd::Image>();
        // The count changes under the mutex that main's wait holds while testing it, so a wake-up
        // cannot slip in between test and sleep.
        std::lock_guard lock(m);
        size = img.size();
        ++got;
        cv.notify_all();
    }
};
} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform when built; a value already set
    // wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("threads: %d\n", QThread::idealThreadCount());

    QElapsedTimer t;
    t.start();
    const media::VirtualScene& scene = media::VirtualScene::builtIn();
    const QImage equi = scene.equirectangular();
    std::printf("built-in scene: drawn in %lld ms, %dx%d, %.0f MB\n", t.elapsed(), equi.width(), equi.height(),
                equi.sizeInBytes() / 1048576.0);

    const QSize landscape(640, 480), portrait(480, 640);
    scene.renderView(0, 0, 0, landscape, media::kVirtualCameraHFov); // warm the tables
    print("preview frame 640x480, turning (yaw only)",
          time(600, [&](int i) { scene.renderView(i * 0.004, 0, 0, landscape, media::kVirtualCameraHFov); }), 4);
    // Sine and cosine of the index, in hundredths of a radian, change both tilt angles on each
    // call, so no frame can reuse its predecessor's tilt.
    print("preview frame 640x480, shaking (new tilt every frame)",
          time(600, [&](int i) { scene.renderView(i * 0.004, 0.01 * std::sin(i), 0.01 * std::cos(i), landscape, media::kVirtualCameraHFov); }),
          4);

    auto& sim = sensors::MotionSimulator::shared();
    auto back = media::VirtualCameraDevice::back();
    print("camera frame grab 640x480 (sensor-stored)", time(600, [&](int i) {
              sim.setPose({i * 0.004, 0, 0});
              back->grabFrame(landscape);
          }),
          4);
    print("capture screen preview 320x409 (aspect fill)", time(600, [&](int i) {
              sim.setPose({i * 0.004, 0, 0});
              back->previewImage(QSize(320, 409), false);
          }),
          4);
    print("portrait render 480x640", time(300, [&](int i) { scene.renderView(i * 0.004, 0, 0, portrait, media::kVirtualCameraHFov); }), 4);

    // A still through the camera manager: request to the delegate's decoded image.
    auto manager = KTCamCaptureManager::create();
    StillWaiter waiter;
    manager->setDelegate(&waiter);
    if (!manager->setupSession())
        return 1;
    manager->session()->startRunning();
    const Stats still = time(60, [&](int i) {
        sim.setPose({i * kPi / 12, 0, 0});
        // Read before the request, so a picture delivered before the wait begins still satisfies
        // got > before.
        const int before = waiter.got;
        manager->captureStillImage();
        std::unique_lock lock(waiter.m);
        // This blocks without running an event loop, so the delegate call has to come from another
        // thread or from inside captureStillImage().
        waiter.cv.wait(lock, [&] { return waiter.got > before; });
        lock.unlock();
        // The sample ends when the manager is idle, not at the delegate call, and the next request
        // never overlaps this one.
        while (manager->bRunning())
            QThread::yieldCurrentThread();
    });
    print("still: render + JPEG encode + decode (manager)", still, 30);
    std::printf("still size as shown: %.0fx%.0f\n", waiter.size.width(), waiter.size.height());

    // Overlap quality: neighbours 15 degrees apart all the way round, as the stitcher matches them.
    auto orb = cv::ORB::create(1500);
    cv::detail::BestOf2NearestMatcher matcher(false, 0.3f);
    std::vector<double> confidence;
    cv::detail::ImageFeatures prev;
    // 25 views from 0 to 360 degrees give 24 pairs; the last view repeats the first direction, so
    // the pair 345/360 closes the circle.
    for (int i = 0; i <= 24; ++i) {
        sim.setPose({i * kPi / 12, 0, 0});
        QImage g = back->renderUpright(portrait).convertToFormat(QImage::Format_Grayscale8);
        // The matrix borrows the pixels of g without copying, so g must outlive it; the row stride
        // is passed because QImage may pad its rows.
        cv::Mat m(g.height(), g.width(), CV_8U, g.bits(), size_t(g.bytesPerLine()));
        // Must be new on each pass: prev shares the descriptor buffer after the assignment below,
        // and a reused f could overwrite it.
        cv::detail::ImageFeatures f;
        orb->detectAndCompute(m, cv::noArray(), f.keypoints, f.descriptors);
        f.img_size = m.size();
        f.img_idx = i;
        if (i > 0) {
            cv::detail::MatchesInfo info;
            matcher(prev, f, info);
            confidence.push_back(info.confidence);
        }
        prev = f;
    }
    std::sort(confidence.begin(), confidence.end());
    std::printf("neighbour match confidence over 24 steps: min %.2f  median %.2f  max %.2f (stitcher keeps > 1)\n",
                confidence.front(), confidence[confidence.size() / 2], confidence.back());
    return 0;
}
