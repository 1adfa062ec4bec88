// The main road end to end in the real app objects: home Start -> capture with the scripted hand
// -> stitching with the overlay counting up -> preview -> save to the album; then Back and a
// second, shorter series stopped by hand.
#include "AppDelegate.h"
#include "NoticeService.h"
#include "PLVActivityIndicator.h"
#include "PhotoMerger.h"
#include "PreviewViewController.h"
#include "RVCaptureViewController.h"
#include "ScriptedRun.h"
#include "TestSupport.h"
#include "foundation/Clock.h"
#include "foundation/Defaults.h"
#include "media/PhotoAlbum.h"
#include "media/VirtualScene.h"
#include "stitching/MergePipeline.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <cmath>

using namespace ui;

namespace {
cv::Mat gray(const QImage& img)
{
    const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    return cv::Mat(g.height(), g.width(), CV_8UC1, const_cast<uchar*>(g.bits()), size_t(g.bytesPerLine())).clone();
}

// Fits a similarity from the panorama to the scene's truth and answers the RMS residual of the
// inlier matches (pixels), the scale and the inlier count.
struct Alignment {
    double rms = 1e9, scale = 0;
    int inliers = 0;
};
Alignment align(const QImage& panorama, const QImage& truth)
{
    auto orb = cv::ORB::create(4000);
    std::vector<cv::KeyPoint> k1, k2;
    cv::Mat d1, d2;
    orb->detectAndCompute(gray(panorama), cv::noArray(), k1, d1);
    orb->detectAndCompute(gray(truth), cv::noArray(), k2, d2);
    Alignment out;
    if (d1.empty() || d2.empty())
        return out;
    cv::BFMatcher matcher(cv::NORM_HAMMING, true);
    std::vector<cv::DMatch> matches;
    matcher.match(d1, d2, matches);
    std::vector<cv::Point2f> p1, p2;
    for (const auto& m : matches) {
        p1.push_back(k1[m.queryIdx].pt);
        p2.push_back(k2[m.trainIdx].pt);
    }
    if (p1.size() < 10)
        return out;
    std::vector<uchar> inl;
    const cv::Mat s = cv::estimateAffinePartial2D(p1, p2, inl, cv::RANSAC, 3.0);
    if (s.empty())
        return out;
    double sum = 0;
    for (size_t i = 0; i < p1.size(); ++i) {
        if (!inl[i])
            continue;
        const double x = s.at<double>(0, 0) * p1[i].x + s.at<double>(0, 1) * p1[i].y + s.at<double>(0, 2);
        const double y = s.at<double>(1, 0) * p1[i].x + s.at<double>(1, 1) * p1[i].y + s.at<double>(1, 2);
        sum += (x - p2[i].x) * (x - p2[i].x) + (y - p2[i].y) * (y - p2[i].y);
        ++out.inliers;
    }
    out.rms = out.inliers ? std::sqrt(sum / out.inliers) : 1e9;
    out.scale = std::hypot(s.at<double>(0, 0), s.at<double>(1, 0));
    return out;
}

struct Road : ::testing::Test {
    QString album;
    void SetUp() override
    {
        fnd::Clock::setManual(true);
        album = testsupport::tempDir() + "/album";
        fnd::Defaults::standard().setValue(media::kPhotoAlbumFolderKey, album);
        // The start-up notices ask a loopback port where nothing listens: no network, no notice.
        fnd::Defaults::standard().setValue(NoticeService::kServerBaseSetting, "http://127.0.0.1:1/");
        ASSERT_TRUE(ApplicationLaunch([] { return std::make_unique<AppDelegate>(); }));
    }
    void TearDown() override
    {
        fnd::Clock::advance(2);
        Application::shared()->setDelegate(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    AppDelegate* app() { return static_cast<AppDelegate*>(Application::shared()->delegate()); }

    // Plays the app frame by frame until the run ends; `onFrame` watches each frame. While a
    // still is being taken or a merge runs (both in real time, on threads of their own) the clock
    // keeps real time, so the run's clock-time limit cannot run out ahead of them.
    void play(ScriptedRun& run, const std::function<void()>& onFrame, double wallLimit = 600)
    {
        QElapsedTimer wall;
        wall.start();
        run.start();
        while (!run.isFinished() && wall.elapsed() < wallLimit * 1000) {
            RVCaptureViewController* cap = run.capture();
            if ((cap && cap->captureManager() && cap->captureManager()->bRunning()) || PhotoMerger::runningMergeCount() > 0)
                QThread::msleep(16);
            fnd::Clock::advance(1.0 / 60);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (onFrame)
                onFrame();
        }
    }
};
} // namespace

TEST_F(Road, FifteenPhotosBecomeOneAlignedPanoramaInTheAlbumThenASecondShortSeries)
{
    testsupport::saveArtifact(app()->window()->grab().toImage(), "road_1_home");
    ScriptedRun run(app()->viewController(), ScriptedRun::Options{15, true, 900});
    QStringList overlayTexts;
    bool grabbedCapture = false, grabbedOverlay = false;
    // Another app saves pictures into the same album while this one saves its panorama: the run
    // still names its own file.
    QObject::connect(&run, &ScriptedRun::stage, [&](const QString& what) {
        if (!what.contains("saving"))
            return;
        QDir().mkpath(album);
        for (int n = 100; n < 120; ++n) {
            QFile other(QString("%1/IMG_%2.JPG").arg(album).arg(n, 4, 10, QChar('0')));
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write("another app's picture");
        }
    });
    play(run, [&] {
        RVCaptureViewController* cap = run.capture();
        if (cap && !grabbedCapture && cap->photoCount() == 7 &&
            cap->seriesState() == RVCaptureViewController::SeriesState::Holding) {
            testsupport::saveArtifact(app()->window()->grab().toImage(), "road_2_capture");
            grabbedCapture = true;
        }
        if (auto* o = PLVActivityIndicator::existingIndicator(); o && o->spinner() && o->subMessageLabel()) {
            const QString t = o->subMessageLabel()->text();
            if (overlayTexts.isEmpty() || overlayTexts.last() != t)
                overlayTexts << t;
            if (!grabbedOverlay && overlayTexts.size() > 3) {
                testsupport::saveArtifact(app()->window()->grab().toImage(), "road_3_overlay");
                grabbedOverlay = true;
            }
        }
    });
    ASSERT_TRUE(run.isFinished()) << "the road did not finish in time";
    ASSERT_EQ(run.exitCode(), 0) << run.message().toStdString();
    RVCaptureViewController* cap = run.capture();
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(cap->photoCount(), 15);

    // The overlay counted up from "processing 0%".
    ASSERT_FALSE(overlayTexts.isEmpty());
    EXPECT_EQ(overlayTexts.first(), "processing 0%");
    int last = -1;
    for (const QString& t : overlayTexts) {
        ASSERT_TRUE(t.startsWith("processing ") && t.endsWith("%")) << t.toStdString();
        const int pct = t.mid(11, t.size() - 12).toInt();
        EXPECT_GE(pct, last);
        last = pct;
    }
    EXPECT_GT(overlayTexts.size(), 3);

    // One panorama in the preview, saved to the album.
    PreviewViewController* pv = run.preview();
    ASSERT_NE(pv, nullptr);
    fnd::Clock::advance(1.5);
    QCoreApplication::processEvents();
    testsupport::saveArtifact(app()->window()->grab().toImage(), "road_4_preview");
    ASSERT_TRUE(run.message().startsWith(album)) << run.message().toStdString();
    EXPECT_EQ(QFileInfo(run.message()).fileName(), "IMG_0120.JPG");
    QFile saved(run.message());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const fnd::Image pano = fnd::Image::fromData(saved.readAll());
    ASSERT_FALSE(pano.isNull());
    testsupport::saveArtifact(pano.upright(), "road_panorama");

    // It spans the scene from the first photo's left edge to the last one's right edge:
    // 14 steps of 15 degrees plus one field of view, in cylindrical projection.
    const double hfov = media::kVirtualCameraHFov;
    const double span = 14 * M_PI / 12 + hfov;
    const double photoFocal = 240.0 / std::tan(hfov / 2);     // 480-wide portrait photos
    const double expectedAspect = photoFocal * span / 640.0;  // the photo's height at its centre
    const double aspect = pano.size().width() / pano.size().height();
    EXPECT_NEAR(aspect / expectedAspect, 1.0, 0.06) << pano.size().width() << "x" << pano.size().height();

    // And it is aligned to the scene: the truth rendered at the panorama's own scale matches it
    // with a similarity close to the identity scale and a small residual.
    const double focal = pano.size().width() / span;
    const QImage truth = media::VirtualScene::builtIn().renderCylindrical(focal, -hfov / 2, 14 * M_PI / 12 + hfov / 2,
                                                                          int(pano.size().height()));
    testsupport::saveArtifact(truth, "road_truth");
    const Alignment a = align(pano.upright(), truth);
    EXPECT_GT(a.inliers, 200);
    EXPECT_NEAR(a.scale, 1.0, 0.03);
    EXPECT_LT(a.rms, 2.5);

    // Back to the capture screen, which is Ready again, and a second series of 2 photos, stopped
    // by hand, is stitched too.
    pv->back(nullptr);
    fnd::Clock::advance(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(cap->seriesState(), RVCaptureViewController::SeriesState::Ready);
    ScriptedRun second(app()->viewController(), ScriptedRun::Options{2, false, 300});
    play(second, {});
    ASSERT_TRUE(second.isFinished());
    ASSERT_EQ(second.exitCode(), 0) << second.message().toStdString();
    EXPECT_EQ(second.capture()->photoCount(), 2);
    ASSERT_NE(second.preview(), nullptr);
    EXPECT_NE(second.preview(), pv);
}

TEST_F(Road, AFailedMergeIsToldAndTheNextSeriesWorks)
{
    const std::string seams = stitching::seamFinderName();
    stitching::setSeamFinderName("no such seam finder"); // the merge fails after the photos are taken
    ScriptedRun failing(app()->viewController(), ScriptedRun::Options{2, false, 300});
    play(failing, {});
    stitching::setSeamFinderName(seams);
    ASSERT_TRUE(failing.isFinished());
    EXPECT_EQ(failing.exitCode(), 1);
    EXPECT_TRUE(failing.message().contains("could not be made")) << failing.message().toStdString();

    // The user is told, the overlay is down, nothing is left running, and the screen is Ready.
    const auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_FALSE(alerts.first()->message().isEmpty());
    RVCaptureViewController* cap = failing.capture();
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(cap->seriesState(), RVCaptureViewController::SeriesState::Ready);
    EXPECT_EQ(PhotoMerger::runningMergeCount(), 0);
    fnd::Clock::advance(1);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(PLVActivityIndicator::existingIndicator(), nullptr) << "the overlay faded out and was dropped";
    alerts.first()->pressButtonAtIndex(0);

    // A new series is taken and stitched as usual.
    ScriptedRun again(app()->viewController(), ScriptedRun::Options{2, false, 300});
    play(again, {});
    ASSERT_TRUE(again.isFinished());
    EXPECT_EQ(again.exitCode(), 0) << again.message().toStdString();
    EXPECT_NE(again.preview(), nullptr);
}

TEST_F(Road, TheAppCanGoAwayWhileAStillIsInFlight)
{
    auto run = std::make_unique<ScriptedRun>(app()->viewController(), ScriptedRun::Options{15, false, 60});
    run->start();
    QElapsedTimer wall;
    wall.start();
    // Play until the first still has been asked for, then take everything down at once.
    while (wall.elapsed() < 20000) {
        fnd::Clock::advance(1.0 / 60);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        RVCaptureViewController* cap = run->capture();
        if (cap && cap->stillRequestCount() > 0)
            break;
    }
    ASSERT_NE(run->capture(), nullptr);
    ASSERT_GT(run->capture()->stillRequestCount(), 0);
    run.reset();
    Application::shared()->setDelegate(nullptr); // window, home, capture screen and camera go
    wall.restart();
    while (wall.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10); // the completion lands on nothing
    EXPECT_TRUE(Application::shared()->windows().isEmpty());
}
