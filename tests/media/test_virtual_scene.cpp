// The virtual scene and the virtual cameras: the picture a turned phone sees, stills as a phone
// records them, and overlap good enough for the stitcher's feature matcher.
#include "media/CaptureDevice.h"
#include "media/VirtualCamera.h"
#include "media/VirtualScene.h"
#include "sensors/MotionSimulator.h"

#include "foundation/Defaults.h"
#include "foundation/Image.h"
#include "TestSupport.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching/detail/matchers.hpp>
#include <condition_variable>
#include <numbers>

using media::VirtualScene;

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;
const QSize kPortrait(480, 640);

cv::Mat gray(const QImage& img)
{
    QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    return cv::Mat(g.height(), g.width(), CV_8U, const_cast<uchar*>(g.constBits()), size_t(g.bytesPerLine())).clone();
}

double meanAbsDiff(const QImage& a, const QImage& b)
{
    cv::Mat d;
    cv::absdiff(gray(a), gray(b), d);
    return cv::mean(d)[0];
}

// A still through the back camera, as the phone records it.
fnd::Image takeStill()
{
    // The completion's state lives as long as the completion, also past a wait that gave up.
    struct Shot {
        std::mutex m;
        std::condition_variable cv;
        QByteArray jpeg;
        fnd::Error err;
        bool done = false;
    };
    auto shot = std::make_shared<Shot>();
    media::VirtualCameraDevice::back()->captureStill(QSize(640, 480), [shot](const QByteArray& j, const fnd::Error& e) {
        std::lock_guard lock(shot->m);
        shot->jpeg = j;
        shot->err = e;
        shot->done = true;
        shot->cv.notify_all();
    });
    std::unique_lock lock(shot->m);
    // The first still of a process draws the whole scene first; the wait only bounds a hang.
    shot->cv.wait_for(lock, std::chrono::seconds(60), [&] { return shot->done; });
    EXPECT_TRUE(shot->done && shot->err.isNull());
    return fnd::Image::fromData(shot->jpeg);
}

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sensors::MotionSimulator::resetShared();
        media::VirtualCameraDevice::resetAll();
    }
    void TearDown() override
    {
        sensors::MotionSimulator::resetShared();
        fnd::Defaults::standard().remove(media::kVirtualScenePanoramaKey);
        media::VirtualCameraDevice::resetAll();
    }
    const VirtualScene& scene = VirtualScene::builtIn();
};
} // namespace

TEST_F(SceneTest, BuiltInSceneIsAPlaceWithSkyAboveAndGroundBelow)
{
    const QImage view = scene.renderView(0, 0, 0, kPortrait, media::kVirtualCameraHFov);
    testsupport::saveArtifact(view, QStringLiteral("virtual_scene_front"));
    testsupport::saveArtifact(scene.equirectangular().scaledToWidth(2048, Qt::SmoothTransformation),
                              QStringLiteral("virtual_scene_equirect"));
    const QColor top = view.pixelColor(240, 5), bottom = view.pixelColor(240, 635);
    const QImage up = scene.renderView(0, kPi / 3, 0, kPortrait, media::kVirtualCameraHFov);
    const QColor sky = up.pixelColor(240, 100);
    EXPECT_GT(sky.blue(), sky.red() + 30) << "blue sky overhead";
    EXPECT_NE(top, bottom);
    // Texture: plenty of corners for a feature finder in every direction.
    auto orb = cv::ORB::create(1500);
    for (int i = 0; i < 24; ++i) {
        std::vector<cv::KeyPoint> kp;
        orb->detect(gray(scene.renderView(i * 15 * kDeg, 0, 0, kPortrait, media::kVirtualCameraHFov)), kp);
        EXPECT_GT(kp.size(), 500u) << "heading " << i * 15;
    }
    // Drawn the same way every time, and a full turn brings back the same picture.
    EXPECT_EQ(view, scene.renderView(0, 0, 0, kPortrait, media::kVirtualCameraHFov));
    EXPECT_LT(meanAbsDiff(view, scene.renderView(2 * kPi, 0, 0, kPortrait, media::kVirtualCameraHFov)), 0.5);
}

TEST_F(SceneTest, TurningRightMovesThePictureLeft)
{
    // A pinhole camera turned by t sees the centre column at f * tan(t) from where it was.
    const double f = media::focalLengthPx(480, media::kVirtualCameraHFov);
    EXPECT_NEAR(f, 579.4, 0.1);
    const QImage a = scene.renderView(0, 0, 0, kPortrait, media::kVirtualCameraHFov);
    const QImage b = scene.renderView(3 * kDeg, 0, 0, kPortrait, media::kVirtualCameraHFov);
    cv::Mat fa, fb;
    gray(a).convertTo(fa, CV_32F);
    gray(b).convertTo(fb, CV_32F);
    const cv::Point2d shift = cv::phaseCorrelate(fa, fb);
    EXPECT_NEAR(shift.x, -f * std::tan(3 * kDeg), 1.5);
    EXPECT_NEAR(shift.y, 0, 1.0);
    // Tilting up moves it down.
    const QImage c = scene.renderView(0, 2 * kDeg, 0, kPortrait, media::kVirtualCameraHFov);
    cv::Mat fc;
    gray(c).convertTo(fc, CV_32F);
    EXPECT_NEAR(cv::phaseCorrelate(fa, fc).y, f * std::tan(2 * kDeg), 1.5);
}

TEST_F(SceneTest, CylindricalTruthMatchesTheCameraAlongTheHorizon)
{
    const double f = media::focalLengthPx(480, media::kVirtualCameraHFov);
    const QImage cyl = scene.renderCylindrical(f, -kPi / 12, kPi / 12, 400);
    EXPECT_EQ(cyl.width(), int(std::lround(f * kPi / 6)));
    EXPECT_EQ(cyl.height(), 400);
    // At its centre a pinhole picture and the cylinder agree, column and row.
    const QImage view = scene.renderView(0, 0, 0, QSize(480, 400), media::kVirtualCameraHFov);
    const QImage strip = cyl.copy(cyl.width() / 2 - 20, 0, 40, 400);
    const QImage centre = view.copy(240 - 20, 0, 40, 400);
    EXPECT_LT(meanAbsDiff(strip, centre), 4.0);
}

// A 720 x 360 panorama with longitude bands of known colours, `band` columns wide: yaw +90
// degrees (right, column 540) is green, -90 (column 180) is red, the rest blue.
QImage bandedPanorama(int band)
{
    QImage pano(720, 360, QImage::Format_RGB32);
    QPainter p(&pano);
    p.fillRect(0, 0, 720, 360, Qt::blue);
    p.fillRect(180 - band / 2, 0, band, 360, Qt::red);
    p.fillRect(540 - band / 2, 0, band, 360, Qt::green);
    return pano;
}

TEST_F(SceneTest, PanoramaFromAFileLooksWhereItShould)
{
    const QImage pano = bandedPanorama(20);
    const VirtualScene s = VirtualScene::fromPanorama(pano);
    EXPECT_EQ(s.renderView(kPi / 2, 0, 0, QSize(9, 9), 2 * kDeg).pixelColor(4, 4), QColor(Qt::green));
    EXPECT_EQ(s.renderView(-kPi / 2, 0, 0, QSize(9, 9), 2 * kDeg).pixelColor(4, 4), QColor(Qt::red));
    EXPECT_EQ(s.renderView(0, 0, 0, QSize(9, 9), 2 * kDeg).pixelColor(4, 4), QColor(Qt::blue));

    // The camera uses it when the setting names it.
    const QString path = testsupport::tempDir() + QStringLiteral("/pano.png");
    ASSERT_TRUE(pano.save(path));
    fnd::Defaults::standard().setValue(media::kVirtualScenePanoramaKey, path);
    media::VirtualCameraDevice::resetAll();
    sensors::MotionSimulator::shared().setPose({kPi / 2, 0, 0});
    const QImage seen = media::VirtualCameraDevice::back()->renderUpright(QSize(48, 64));
    EXPECT_EQ(seen.pixelColor(24, 32), QColor(Qt::green));

    // A band narrower than the sphere sits on the horizon.
    QImage band(720, 90, QImage::Format_RGB32);
    band.fill(Qt::yellow);
    QPainter q(&band);
    q.fillRect(0, 0, 720, 45, Qt::white);
    q.end();
    const VirtualScene b = VirtualScene::fromPanorama(band);
    EXPECT_EQ(b.renderView(0, 10 * kDeg, 0, QSize(9, 9), 2 * kDeg).pixelColor(4, 4), QColor(Qt::white));
    EXPECT_EQ(b.renderView(0, -10 * kDeg, 0, QSize(9, 9), 2 * kDeg).pixelColor(4, 4), QColor(Qt::yellow));
    EXPECT_EQ(b.renderView(0, -80 * kDeg, 0, QSize(9, 9), 2 * kDeg).pixelColor(4, 4), QColor(Qt::yellow));
}

// Warnings of the code under test, for the duration of a scope.
struct WarningLog {
    static inline QStringList* current = nullptr;
    QStringList lines;
    QtMessageHandler previous;
    WarningLog()
    {
        current = &lines;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
            if (type == QtWarningMsg && current)
                current->append(msg);
        });
    }
    ~WarningLog()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
};

TEST_F(SceneTest, ScenesTooSmallForAPanoramaAreRefusedLikeUnreadableFiles)
{
    sensors::MotionSimulator::shared().setPose({0.3, 0.1, 0});
    const QImage builtInView = VirtualScene::builtIn().renderView(0.3, 0.1, 0, QSize(48, 64), 45 * kDeg);
    const struct {
        const char* what;
        QSize size;
        bool usable;
    } cases[] = {
        {"one pixel wide", {1, 600}, false}, {"one pixel", {1, 1}, false},
        {"one pixel short of a degree each", {359, 180}, false}, {"one row", {360, 1}, true},
        {"a pixel per degree", {360, 180}, true},
        // Scaled down to the scene's 5,760 columns, a row must stay at least one row.
        {"11,519 x 1", {11519, 1}, true}, {"11,520 x 1", {11520, 1}, true},
        {"11,521 x 1: less than a row once scaled", {11521, 1}, false}, {"40,000 x 3", {40000, 3}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage img(c.size, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        EXPECT_EQ(VirtualScene::isUsablePanorama(img), c.usable);
        const QString path = testsupport::tempDir() + QStringLiteral("/small.png");
        ASSERT_TRUE(img.save(path));
        fnd::Defaults::standard().setValue(media::kVirtualScenePanoramaKey, path);
        media::VirtualCameraDevice::resetAll();
        WarningLog log;
        QImage seen;
        EXPECT_NO_THROW(seen = media::VirtualCameraDevice::back()->renderUpright(QSize(48, 64)));
        if (c.usable) {
            EXPECT_EQ(seen.pixelColor(24, 32), QColor(Qt::magenta));
            EXPECT_TRUE(log.lines.isEmpty());
        } else {
            EXPECT_EQ(seen, builtInView) << "the built-in scene instead";
            ASSERT_EQ(log.lines.size(), 1);
            EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("Virtual camera: cannot read the panorama ") + path))
                << log.lines[0].toStdString();
            EXPECT_TRUE(log.lines[0].endsWith(QStringLiteral("using the built-in scene")));
        }
        // Straight from an image, too.
        EXPECT_NO_THROW(VirtualScene::fromPanorama(img).renderView(0, 0, 0, QSize(8, 8), kDeg));
    }
}

// What the console says about a scene image that is no panorama, and the scene then used.
TEST_F(SceneTest, AFolderGivenAsTheSceneImageIsNamedAsAFolder)
{
    const QString folder = testsupport::tempDir() + QStringLiteral("/scene-folder.png");
    ASSERT_TRUE(QDir().mkpath(folder));
    fnd::Defaults::standard().setValue(media::kVirtualScenePanoramaKey, folder);
    media::VirtualCameraDevice::resetAll();
    WarningLog log;
    sensors::MotionSimulator::shared().setPose({0.3, 0.1, 0});
    EXPECT_EQ(media::VirtualCameraDevice::back()->renderUpright(QSize(48, 64)),
              VirtualScene::builtIn().renderView(0.3, 0.1, 0, QSize(48, 64), 45 * kDeg));
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_EQ(log.lines[0], QStringLiteral("Virtual camera: cannot read the panorama %1 (it is a folder, not an image file); "
                                           "using the built-in scene")
                                .arg(folder));
}

// A photo taken upright on a phone is stored on its side with an EXIF orientation: the scene is
// the picture as shown.
TEST_F(SceneTest, TheSceneImageIsUsedAsItsExifOrientationShowsIt)
{
    const QImage upright = bandedPanorama(60);
    // EXIF 6: shown after a quarter turn clockwise, so stored a quarter turn the other way.
    const QImage stored = upright.transformed(QTransform().rotate(-90));
    ASSERT_EQ(stored.size(), QSize(360, 720));
    const QString path = testsupport::tempDir() + QStringLiteral("/upright-on-its-side.jpg");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(media::jpegWithExifOrientation(stored, 6, 95));
    f.close();
    fnd::Defaults::standard().setValue(media::kVirtualScenePanoramaKey, path);
    media::VirtualCameraDevice::resetAll();
    const QImage scene = media::VirtualCameraDevice::scene().equirectangular();
    EXPECT_EQ(scene.size(), QSize(720, 360));
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
    };
    EXPECT_TRUE(near(scene.pixelColor(180, 180), Qt::red)) << scene.pixelColor(180, 180).name().toStdString();
    EXPECT_TRUE(near(scene.pixelColor(540, 180), Qt::green)) << scene.pixelColor(540, 180).name().toStdString();
    EXPECT_TRUE(near(scene.pixelColor(360, 60), Qt::blue));
}

TEST_F(SceneTest, StillsAndFramesAreStoredTurnedLikeAPhoneSensor)
{
    sensors::MotionSimulator::shared().setPose({20 * kDeg, 3 * kDeg, 2 * kDeg});
    const fnd::Image still = takeStill();
    ASSERT_FALSE(still.isNull());
    EXPECT_EQ(still.orientation(), fnd::Image::Right);
    EXPECT_EQ(still.bitmap().size(), QSize(640, 480));
    const QImage truth = media::VirtualCameraDevice::back()->renderUpright(kPortrait);
    EXPECT_LT(meanAbsDiff(still.upright(), truth), 5.0) << "upright, it is what the camera sees (JPEG aside)";

    const QImage frame = media::VirtualCameraDevice::back()->grabFrame(QSize(640, 480));
    EXPECT_EQ(frame.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_LT(meanAbsDiff(frame.transformed(QTransform().rotate(90)), truth), 1.0);

    // The front camera looks the other way.
    const QImage back = media::VirtualCameraDevice::back()->renderUpright(kPortrait);
    const QImage front = media::VirtualCameraDevice::front()->renderUpright(kPortrait);
    sensors::MotionSimulator::shared().setPose({20 * kDeg + kPi, -3 * kDeg, -2 * kDeg});
    EXPECT_LT(meanAbsDiff(front, media::VirtualCameraDevice::back()->renderUpright(kPortrait)), 0.5);
    EXPECT_GT(meanAbsDiff(front, back), 10.0);
}

TEST_F(SceneTest, StillsFifteenDegreesApartMatchAsNeighbours)
{
    auto& sim = sensors::MotionSimulator::shared();
    const QImage first = takeStill().upright();
    sim.turnRight(15 * kDeg);
    const QImage second = takeStill().upright();
    testsupport::saveArtifact(first, QStringLiteral("still_0deg"));
    testsupport::saveArtifact(second, QStringLiteral("still_15deg"));

    // The stitcher's way: ORB features and the best-of-2-nearest matcher.
    auto orb = cv::ORB::create(1500);
    cv::detail::ImageFeatures f[2];
    const QImage stills[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        const cv::Mat g = gray(stills[i]);
        orb->detectAndCompute(g, cv::noArray(), f[i].keypoints, f[i].descriptors);
        f[i].img_idx = i;
        f[i].img_size = g.size();
    }
    cv::detail::BestOf2NearestMatcher matcher(false, 0.3f);
    cv::detail::MatchesInfo info;
    matcher(f[0], f[1], info);
    matcher.collectGarbage();
    // The stitcher keeps pairs above 1; every match an inlier would give about 3.3.
    EXPECT_GT(info.confidence, 2.0) << "inliers " << info.num_inliers;
    EXPECT_GT(info.num_inliers, 150);
    ASSERT_FALSE(info.H.empty());
    // The homography (in centred coordinates) carries the first picture's centre a 15-degree
    // turn to the left.
    const double fpx = media::focalLengthPx(480, media::kVirtualCameraHFov);
    std::vector<cv::Point2d> centre{{0, 0}}, moved;
    cv::perspectiveTransform(centre, moved, info.H);
    EXPECT_NEAR(moved[0].x, -fpx * std::tan(15 * kDeg), 4);
    EXPECT_NEAR(moved[0].y, 0, 4);
    // Two thirds of the width is shared.
    EXPECT_GT(240 - fpx * std::tan(15 * kDeg) + 240, 480 * 0.6);
}
