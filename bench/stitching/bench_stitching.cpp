// Merges one photo series with PhotoMerger and with OpenCV's own high-level stitcher (PANORAMA
// mode, its defaults) on the same frames, several times each, and prints the median times, our
// stage shares, the peak memory of our merge and how well each panorama is aligned.
//
//   bench_stitching [--runs N] [--states K] [--sweeps K] [photo files...]
//
// --states K also merges the built-in sweep with both engines from K random-generator states and
// prints each one's alignment and failures (the stitcher can take half a minute on a failure).
// --sweeps K does the same over K sweeps of the built-in scene, each one degree further right.
//
// Without files the input is a 15-photo sweep of the simulated phone's built-in scene (yaw 0, 15,
// ..., 210 degrees, upright, 480 x 640). Files are taken in order and shrunk into the 480 x 640
// box, as the capture screen does. Alignment is measured for the built-in scene only: the
// panorama against the scene rendered in the projection and at the scale that engine used (a
// similarity fitted to matched points, the RMS residual of the matches it keeps), and locally
// (the same matches with one similarity per band of columns); each engine's cameras are also
// compared with the true ones, which separates the camera estimate from projection and blending.
#include "ImageBridge.h"
#include "PhotoMerger.h"
#include "media/VirtualScene.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// Resident memory figures of this process in MB ("VmRSS", "VmHWM").
double statusMb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
    return 0;
}

// Resets the peak resident size to the current one; false where the kernel does not allow it.
bool resetPeak()
{
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return bool(refs);
}

QImage shrinkIntoCaptureBox(const QImage& image)
{
    if (image.width() <= 480 && image.height() <= 640)
        return image;
    return image.scaled(480, 640, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

cv::Mat toMat(const QImage& image) // 8-bit, 3 channels, bytes R, G, B
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    return cv::Mat(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                   static_cast<size_t>(rgb.bytesPerLine()))
        .clone();
}

cv::Mat grey(const cv::Mat& rgb)
{
    cv::Mat g;
    cv::cvtColor(rgb, g, cv::COLOR_RGB2GRAY);
    return g;
}

struct Alignment {
    double rmsPx = -1;      // against one similarity over the whole panorama
    int matches = 0;
    double localRmsPx = -1; // against one similarity per band of columns
};

cv::Point2d apply(const cv::Mat& S, cv::Point2d p)
{
    return {S.at<double>(0, 0) * p.x + S.at<double>(0, 1) * p.y + S.at<double>(0, 2),
            S.at<double>(1, 0) * p.x + S.at<double>(1, 1) * p.y + S.at<double>(1, 2)};
}

// Moves each match to a fraction of a pixel: the 21 x 21 panorama patch around the (rounded)
// panorama point is searched for in the truth within 4 pixels of where the similarity puts it
// (normalised cross-correlation, a parabola through the peak). Flat or ambiguous patches go.
void refineMatches(const cv::Mat& panoramaGrey, const cv::Mat& truthGrey, const cv::Mat& S,
                   std::vector<cv::Point2f>& p1, std::vector<cv::Point2f>& p2)
{
    constexpr int half = 10, search = 4;
    const cv::Rect panoBounds(0, 0, panoramaGrey.cols, panoramaGrey.rows);
    const cv::Rect truthBounds(0, 0, truthGrey.cols, truthGrey.rows);
    auto peak = [](float a, float b, float c) {
        const float d = a - 2 * b + c;
        return d < 0 ? 0.5f * (a - c) / d : 0.f;
    };
    std::vector<cv::Point2f> q1, q2;
    for (const cv::Point2f& point : p1) {
        const cv::Point c(cvRound(point.x), cvRound(point.y));
        const cv::Point2d predicted = apply(S, cv::Point2d(c));
        const cv::Point t(cvRound(predicted.x), cvRound(predicted.y));
        const cv::Rect patch(c.x - half, c.y - half, 2 * half + 1, 2 * half + 1);
        const cv::Rect area(t.x - half - search, t.y - half - search, 2 * (half + search) + 1, 2 * (half + search) + 1);
        if ((patch & panoBounds) != patch || (area & truthBounds) != area)
            continue;
        cv::Scalar mean, deviation;
        cv::meanStdDev(panoramaGrey(patch), mean, deviation);
        if (deviation[0] < 8)
            continue;
        cv::Mat score;
        cv::matchTemplate(truthGrey(area), panoramaGrey(patch), score, cv::TM_CCOEFF_NORMED);
        double best;
        cv::Point at;
        cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
        if (best < 0.85 || at.x < 1 || at.y < 1 || at.x >= score.cols - 1 || at.y >= score.rows - 1)
            continue;
        const float dx = peak(score.at<float>(at.y, at.x - 1), score.at<float>(at.y, at.x), score.at<float>(at.y, at.x + 1));
        const float dy = peak(score.at<float>(at.y - 1, at.x), score.at<float>(at.y, at.x), score.at<float>(at.y + 1, at.x));
        q1.push_back(cv::Point2f(c));
        q2.push_back(cv::Point2f(area.x + half + at.x + dx, area.y + half + at.y + dy));
    }
    p1.swap(q1);
    p2.swap(q2);
}

// Bands of columns for the local figure: about a frame and a half each on a 15-photo sweep.
constexpr int kBands = 8;

// Fits a similarity from the panorama to the truth and gives the RMS residual of the matches
// consistent with it: SIFT matches (ratio test) and a RANSAC similarity first, then each kept
// match refined to a fraction of a pixel and the similarity fitted again. The local figure fits
// the kept matches band by band instead.
Alignment alignmentError(const cv::Mat& panoramaRgb, const cv::Mat& truthRgb)
{
    const cv::Mat g1 = grey(panoramaRgb), g2 = grey(truthRgb);
    cv::Ptr<cv::SIFT> sift = cv::SIFT::create(6000);
    std::vector<cv::KeyPoint> kp1, kp2;
    cv::Mat d1, d2;
    sift->detectAndCompute(g1, cv::noArray(), kp1, d1);
    sift->detectAndCompute(g2, cv::noArray(), kp2, d2);
    if (d1.empty() || d2.empty())
        return {};
    cv::BFMatcher matcher(cv::NORM_L2);
    std::vector<std::vector<cv::DMatch>> knn;
    matcher.knnMatch(d1, d2, knn, 2);
    std::vector<cv::Point2f> p1, p2;
    for (const auto& m : knn)
        if (m.size() == 2 && m[0].distance < 0.7f * m[1].distance) {
            p1.push_back(kp1[m[0].queryIdx].pt);
            p2.push_back(kp2[m[0].trainIdx].pt);
        }
    if (p1.size() < 10)
        return {};
    std::vector<uchar> inliers;
    cv::Mat S = cv::estimateAffinePartial2D(p1, p2, inliers, cv::RANSAC, 3.0, 5000, 0.999, 20);
    if (S.empty())
        return {};
    std::vector<cv::Point2f> k1, k2;
    for (size_t i = 0; i < p1.size(); ++i)
        if (inliers[i]) {
            k1.push_back(p1[i]);
            k2.push_back(p2[i]);
        }
    refineMatches(g1, g2, S, k1, k2);
    if (k1.size() < 10)
        return {};
    S = cv::estimateAffinePartial2D(k1, k2, inliers, cv::RANSAC, 2.0, 5000, 0.999, 20);
    if (S.empty())
        return {};
    double sum = 0;
    int count = 0;
    std::vector<std::vector<cv::Point2f>> bandPano(kBands), bandTruth(kBands);
    for (size_t i = 0; i < k1.size(); ++i) {
        if (!inliers[i])
            continue;
        const cv::Point2d e = apply(S, cv::Point2d(k1[i])) - cv::Point2d(k2[i]);
        sum += e.dot(e);
        ++count;
        const int band = std::clamp(static_cast<int>(k1[i].x * kBands / panoramaRgb.cols), 0, kBands - 1);
        bandPano[band].push_back(k1[i]);
        bandTruth[band].push_back(k2[i]);
    }
    // The same matches, each band of columns with a similarity of its own: what is left is how
    // well neighbouring frames agree with each other and with the scene, without the slow bend
    // that small errors of the camera estimate give the whole sweep.
    double localSum = 0;
    int localCount = 0;
    for (int band = 0; band < kBands; ++band) {
        if (bandPano[band].size() < 10)
            continue;
        const cv::Mat L = cv::estimateAffinePartial2D(bandPano[band], bandTruth[band], cv::noArray(), cv::LMEDS);
        if (L.empty())
            continue;
        for (size_t i = 0; i < bandPano[band].size(); ++i) {
            const cv::Point2d e = apply(L, cv::Point2d(bandPano[band][i])) - cv::Point2d(bandTruth[band][i]);
            localSum += e.dot(e);
            ++localCount;
        }
    }
    return {std::sqrt(sum / std::max(count, 1)), count, localCount ? std::sqrt(localSum / localCount) : -1};
}

// The built-in scene in spherical projection (x = f * yaw, y = f * angle below the horizon), as
// OpenCV's default stitcher warps, from the scene's equirectangular image.
cv::Mat sphericalTruth(const media::VirtualScene& scene, double f, double yaw0, double yaw1, int height)
{
    const cv::Mat equirect = toMat(scene.equirectangular());
    const double pxPerRad = equirect.cols / (2 * std::numbers::pi);
    const int width = static_cast<int>(std::lround(f * (yaw1 - yaw0)));
    cv::Mat mapX(height, width, CV_32F), mapY(height, width, CV_32F);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double yaw = yaw0 + (x + 0.5) / f;
            const double below = (y + 0.5 - 0.5 * height) / f;
            mapX.at<float>(y, x) = static_cast<float>(0.5 * equirect.cols + yaw * pxPerRad - 0.5);
            mapY.at<float>(y, x) = static_cast<float>(0.5 * equirect.rows + below * pxPerRad - 0.5);
        }
    cv::Mat truth;
    cv::remap(equirect, truth, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_WRAP);
    return truth;
}

double medianFocal(std::vector<cv::detail::CameraParams> cameras)
{
    std::vector<double> f;
    for (const auto& c : cameras)
        f.push_back(c.focal);
    return median(f);
}

// Sends this process's standard output to /dev/null while it lives.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int m_saved;
};

class Waiter : public PhotoMergerDelegate {
public:
    void photomergerFinishedWithImage(PhotoMerger*, const fnd::Image& image) override { result = image; done = true; }
    void photomergerDidFailWithError(PhotoMerger*, const fnd::Error& e) override
    {
        error = e.localizedDescription;
        done = true;
    }
    fnd::Image result;
    QString error;
    bool done = false;
};

struct OurRun {
    double seconds = 0;
    double peakMb = 0;
    fnd::Image panorama;
    stitching::MergeProbe probe;
};

OurRun runOurs(const QList<fnd::Image>& photos)
{
    OurRun run;
    const double before = statusMb("VmRSS");
    const bool peakReset = resetPeak();
    stitching::setMergeProbe(&run.probe);
    Waiter waiter;
    PhotoMerger merger;
    merger.setDelegate(&waiter);
    const auto start = std::chrono::steady_clock::now();
    merger.merge(photos);
    while (!waiter.done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!waiter.done)
            QThread::usleep(200);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stitching::setMergeProbe(nullptr);
    run.peakMb = peakReset ? statusMb("VmHWM") - before : -1;
    if (!waiter.error.isEmpty()) {
        std::fprintf(stderr, "our merge failed: %s\n", qPrintable(waiter.error));
        std::exit(2);
    }
    run.panorama = waiter.result;
    while (merger.isMerging())
        QCoreApplication::processEvents();
    return run;
}

struct CvRun {
    double seconds = 0;
    cv::Mat panorama; // empty when the stitcher failed
    double focal = 0;
    std::vector<cv::detail::CameraParams> cameras;
    int kept = 0; // frames in the panorama
    int status = 0;
};

// OpenCV's initial random state, the one a fresh process (and each of our merge threads) starts
// from. The stitcher's random draws come from the calling thread's generator (its parallel
// workers are seeded from it), and on the built-in scene many other states make its bundle
// adjustment fail, so each timed run starts from this one.
constexpr uint64_t kInitialRandomState = 0xffffffffu;

CvRun runOpenCV(const std::vector<cv::Mat>& frames, uint64_t randomState = kInitialRandomState)
{
    CvRun run;
    cv::theRNG().state = randomState;
    cv::Ptr<cv::Stitcher> stitcher = cv::Stitcher::create(cv::Stitcher::PANORAMA);
    const auto start = std::chrono::steady_clock::now();
    run.status = int(stitcher->stitch(frames, run.panorama));
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (run.status != cv::Stitcher::OK) {
        run.panorama.release();
        return run;
    }
    // The stitcher keeps only its largest group of well-matching frames; the cameras are compared
    // with the true ones only when it kept them all.
    run.kept = int(stitcher->component().size());
    if (run.kept == int(frames.size()))
        run.cameras = stitcher->cameras();
    run.focal = medianFocal(run.cameras);
    cv::cvtColor(run.panorama, run.panorama, cv::COLOR_BGR2RGB);
    return run;
}

// The yaw range a sweep's panorama can cover, with a margin, for the truth images.
struct SweepRange {
    double yaw0, yaw1;
};

constexpr int kSweepCount = 15;
constexpr double kSweepStepDeg = 15;

// The built-in scene's sweep starting at `startDeg` degrees, as the capture screen hands it over.
QList<fnd::Image> sweepPhotos(double startDeg)
{
    const media::VirtualScene& scene = media::VirtualScene::builtIn();
    QList<fnd::Image> photos;
    for (int i = 0; i < kSweepCount; ++i)
        photos << fnd::Image(scene.renderView((startDeg + i * kSweepStepDeg) * kDeg, 0, 0, QSize(480, 640),
                                              media::kVirtualCameraHFov));
    return photos;
}

// The yaw range the panoramas of that sweep can cover.
SweepRange sweepRange(double startDeg)
{
    return {startDeg * kDeg - 0.5 * media::kVirtualCameraHFov - 8 * kDeg,
            (startDeg + (kSweepCount - 1) * kSweepStepDeg) * kDeg + 0.5 * media::kVirtualCameraHFov + 8 * kDeg};
}

// How far an engine's straightened cameras are from the sweep's true ones, apart from what no
// panorama can know or show: one overall rotation (fitted to all cameras), and a focal length
// off by a factor with every turn off by its inverse (the panorama is the same, only scaled; the
// true turns are scaled by the median focal's error before the fit). What is left is given as the
// RMS angle of each camera's remaining rotation, in pixels at the frames' true focal length. The
// ray adjuster gives each camera a focal length of its own; where they drift along the sweep, the
// panorama's scale drifts with them, which no single similarity fits: the spread shows it.
struct CameraError {
    double rmsPx = -1;
    double focalRatio = 0; // median focal length against the true one
    double firstFocal = 0, lastFocal = 0, minFocal = 0, maxFocal = 0;
};

CameraError cameraError(const std::vector<cv::detail::CameraParams>& cameras, double startDeg, int frameWidth)
{
    if (cameras.size() != size_t(kSweepCount))
        return {};
    const double trueFocal = 0.5 * frameWidth / std::tan(0.5 * media::kVirtualCameraHFov);
    std::vector<double> focals;
    for (const cv::detail::CameraParams& camera : cameras)
        focals.push_back(camera.focal);
    const double turnScale = trueFocal / median(focals);
    std::vector<cv::Matx33d> truth, estimate;
    cv::Matx33d sum = cv::Matx33d::zeros();
    for (int i = 0; i < kSweepCount; ++i) {
        const double yaw = turnScale * (startDeg + i * kSweepStepDeg) * kDeg;
        // Turning right carries the optical axis towards +x: R maps camera rays into the panorama.
        truth.push_back(cv::Matx33d(std::cos(yaw), 0, std::sin(yaw), 0, 1, 0, -std::sin(yaw), 0, std::cos(yaw)));
        cv::Mat R;
        cameras[i].R.convertTo(R, CV_64F);
        estimate.push_back(cv::Matx33d(R));
        sum += estimate.back() * truth.back().t();
    }
    cv::Mat w, u, vt;
    cv::SVD::compute(cv::Mat(sum), w, u, vt);
    cv::Mat g = u * vt;
    if (cv::determinant(g) < 0) {
        u.col(2) *= -1;
        g = u * vt;
    }
    const cv::Matx33d G(g);
    double sq = 0;
    for (int i = 0; i < kSweepCount; ++i) {
        const cv::Matx33d D = truth[i].t() * G.t() * estimate[i];
        const double angle = std::acos(std::clamp(0.5 * (cv::trace(D) - 1), -1.0, 1.0));
        sq += angle * angle;
    }
    const auto [lo, hi] = std::minmax_element(focals.begin(), focals.end());
    return {trueFocal * std::sqrt(sq / kSweepCount), 1 / turnScale, focals.front(), focals.back(), *lo, *hi};
}

// The frames our merge works on, handed over the way OpenCV's stitcher expects them (blue first).
std::vector<cv::Mat> stitcherFrames(const QList<fnd::Image>& photos)
{
    std::vector<cv::Mat> frames;
    for (const fnd::Image& photo : photos) {
        IplImageHolder frame(CreateIplImageFromUIImage(photo));
        cv::Mat bgr;
        cv::cvtColor(cv::cvarrToMat(frame.get()), bgr, cv::COLOR_RGB2BGR);
        frames.push_back(bgr);
    }
    return frames;
}

Alignment ourAlignment(const media::VirtualScene& scene, SweepRange range, const QImage& panorama, double f)
{
    const cv::Mat pano = toMat(panorama);
    return alignmentError(pano, toMat(scene.renderCylindrical(f, range.yaw0, range.yaw1, pano.rows + 120)));
}

Alignment cvAlignment(const media::VirtualScene& scene, SweepRange range, const cv::Mat& panorama, double f)
{
    return alignmentError(panorama, sphericalTruth(scene, f, range.yaw0, range.yaw1, panorama.rows + 120));
}

// Our merge body run on this thread with its console lines muted; its alignment, or a failure.
std::optional<Alignment> ourQuietAlignment(QList<fnd::Image> photos, SweepRange range, uint64_t randomState,
                                           std::vector<cv::detail::CameraParams>* cameras = nullptr)
{
    stitching::MergeProbe probe;
    stitching::MergeOutcome outcome;
    {
        QuietStdout quiet;
        stitching::setMergeProbe(&probe);
        cv::theRNG().state = randomState;
        outcome = stitching::runMerge(photos, stitching::MergeSettings::standard(), {});
        stitching::setMergeProbe(nullptr);
    }
    if (!outcome.error.isNull() || probe.warpScales.empty())
        return std::nullopt;
    const Alignment a = ourAlignment(media::VirtualScene::builtIn(), range, outcome.panorama.bitmap(), probe.warpScales[0]);
    if (a.rmsPx < 0)
        return std::nullopt;
    if (cameras && probe.cameras.size() == 1)
        *cameras = probe.cameras[0];
    return a;
}

QString describe(const std::optional<Alignment>& a)
{
    if (!a)
        return QStringLiteral("failed");
    return QStringLiteral("%1 px (local %2)").arg(a->rmsPx, 0, 'f', 3).arg(a->localRmsPx, 0, 'f', 3);
}

// Both engines on `count` sweeps of the built-in scene, each starting one degree further right,
// the stitcher from its initial random state. One sweep is one sample of the camera estimate's
// error; this shows how each engine's figures spread, how often each fails, and how the two
// compare sweep by sweep where both succeed.
void compareOverSweeps(int count)
{
    std::vector<double> ours, theirs, oursLocal, theirsLocal, oursCameras, theirsCameras;
    int ourFailures = 0, theirFailures = 0, both = 0, oursNoWorse = 0, oursNoWorseLocal = 0, oursNoWorseCameras = 0;
    for (int k = 0; k < count; ++k) {
        const QList<fnd::Image> photos = sweepPhotos(k);
        const SweepRange range = sweepRange(k);
        std::vector<cv::detail::CameraParams> ourCameras;
        const std::optional<Alignment> a = ourQuietAlignment(photos, range, kInitialRandomState, &ourCameras);
        std::optional<Alignment> b;
        const CvRun cv = runOpenCV(stitcherFrames(photos));
        if (!cv.panorama.empty()) {
            b = cvAlignment(media::VirtualScene::builtIn(), range, cv.panorama, cv.focal);
            if (b->rmsPx < 0)
                b.reset();
        }
        if (a) {
            ours.push_back(a->rmsPx);
            oursLocal.push_back(a->localRmsPx);
        } else {
            ++ourFailures;
        }
        if (b) {
            theirs.push_back(b->rmsPx);
            theirsLocal.push_back(b->localRmsPx);
        } else {
            ++theirFailures;
        }
        const double ca = a ? cameraError(ourCameras, k, photos[0].size().width() * 3 / 4).rmsPx : -1;
        const double cb = b ? cameraError(cv.cameras, k, photos[0].size().width() * 3 / 4).rmsPx : -1;
        if (ca >= 0)
            oursCameras.push_back(ca);
        if (cb >= 0)
            theirsCameras.push_back(cb);
        if (a && b) {
            ++both;
            oursNoWorse += a->rmsPx <= b->rmsPx;
            oursNoWorseLocal += a->localRmsPx <= b->localRmsPx;
            oursNoWorseCameras += ca <= cb;
        }
        std::printf("  sweep from %d deg: ours %s, cameras %.3f px; cv::Stitcher %s", k, qPrintable(describe(a)), ca,
                    b ? qPrintable(describe(b)) : qPrintable(QStringLiteral("failed, status %1").arg(cv.status)));
        if (b && cb >= 0)
            std::printf(", cameras %.3f px", cb);
        else if (b)
            std::printf(", %d of %d frames kept", cv.kept, int(photos.size()));
        std::printf("\n");
    }
    std::printf("over %d sweeps: ours median %.3f px (local %.3f, cameras %.3f), %d failed; cv::Stitcher median %.3f "
                "px (local %.3f, cameras %.3f), %d failed; where both succeed (%d) ours no worse on %d (local %d, "
                "cameras %d)\n",
                count, median(ours), median(oursLocal), median(oursCameras), ourFailures, median(theirs),
                median(theirsLocal), median(theirsCameras), theirFailures, both, oursNoWorse, oursNoWorseLocal,
                oursNoWorseCameras);
}

// Both engines on the sweep from `states` different random states (the initial one first): our
// merge body run on this thread, the stitcher as above. Shows how much each result depends on
// the state, and how often each engine fails.
void compareOverRandomStates(const QList<fnd::Image>& photos, const std::vector<cv::Mat>& frames, int states,
                             SweepRange range)
{
    const media::VirtualScene& scene = media::VirtualScene::builtIn();
    std::vector<double> ours, theirs;
    int ourFailures = 0, theirFailures = 0;
    for (int k = 0; k < states; ++k) {
        const uint64_t state = k == 0 ? kInitialRandomState : uint64_t(k);
        double a = -1, b = -1;
        if (const std::optional<Alignment> ourRun = ourQuietAlignment(photos, range, state))
            ours.push_back(a = ourRun->rmsPx);
        else
            ++ourFailures;
        const CvRun cv = runOpenCV(frames, state);
        if (!cv.panorama.empty())
            theirs.push_back(b = cvAlignment(scene, range, cv.panorama, cv.focal).rmsPx);
        else
            ++theirFailures;
        std::printf("  random state %llu: ours %s, cv::Stitcher %s (%.1f s)\n", (unsigned long long)state,
                    a >= 0 ? qPrintable(QString::number(a, 'f', 3) + " px") : "failed",
                    b >= 0 ? qPrintable(QString::number(b, 'f', 3) + " px") : qPrintable(QStringLiteral("failed, status %1").arg(cv.status)),
                    cv.seconds);
    }
    std::printf("over %d random states: ours median %.3f px, %d failed; cv::Stitcher median %.3f px, %d failed\n",
                states, median(ours), ourFailures, median(theirs), theirFailures);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    int runs = 5;
    int states = 0;
    int sweeps = 0;
    QStringList files;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--runs" && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == "--states" && i + 1 < args.size())
            states = std::max(1, args[++i].toInt());
        else if (args[i] == "--sweeps" && i + 1 < args.size())
            sweeps = std::max(1, args[++i].toInt());
        else
            files << args[i];
    }

    // The photos, as the capture screen hands them over.
    QList<fnd::Image> photos;
    const bool builtIn = files.isEmpty();
    if (builtIn) {
        photos = sweepPhotos(0);
    } else {
        for (const QString& name : files) {
            QFile f(name);
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(name));
                return 1;
            }
            const fnd::Image photo = fnd::Image::fromData(f.readAll());
            if (photo.isNull()) {
                std::fprintf(stderr, "cannot decode %s\n", qPrintable(name));
                return 1;
            }
            photos << fnd::Image(shrinkIntoCaptureBox(photo.upright()));
        }
    }
    // The same frames for OpenCV's stitcher: what our merge works on, handed over the way that
    // stitcher expects them (blue first). Its panoramas are turned back to R, G, B for the checks.
    const std::vector<cv::Mat> frames = stitcherFrames(photos);
    std::printf("input: %lld photos %dx%d (%s), frames %dx%d, %d threads, %d runs each\n",
                static_cast<long long>(photos.size()), int(photos[0].size().width()), int(photos[0].size().height()),
                builtIn ? "built-in scene sweep" : "files", frames[0].cols, frames[0].rows, cv::getNumThreads(), runs);

    // Warm up both (first-use costs: thread pools, allocations), then interleave the timed runs.
    // Our merge's console lines go to /dev/null meanwhile.
    std::vector<OurRun> ours;
    std::vector<CvRun> theirs;
    {
        QuietStdout quiet;
        runOurs(photos);
        runOpenCV(frames);
        for (int i = 0; i < runs; ++i) {
            ours.push_back(runOurs(photos));
            theirs.push_back(runOpenCV(frames));
            if (theirs.back().panorama.empty() && i == 0) {
                std::fprintf(stderr, "cv::Stitcher failed with status %d\n", theirs.back().status);
                return 2;
            }
            if (i > 0) {
                ours.back().panorama = fnd::Image();
                theirs.back().panorama.release();
            }
        }
    }

    std::vector<double> ourTimes, cvTimes, peaks, others;
    std::map<std::string, std::vector<double>> stage;
    std::vector<std::string> stageOrder;
    for (const OurRun& r : ours) {
        ourTimes.push_back(r.seconds);
        peaks.push_back(r.peakMb);
        std::map<std::string, double> sums;
        for (const auto& [name, s] : r.probe.seconds) {
            if (std::find(stageOrder.begin(), stageOrder.end(), name) == stageOrder.end())
                stageOrder.push_back(name);
            sums[name] += s;
        }
        double inStages = 0;
        for (const auto& [name, s] : sums) {
            stage[name].push_back(s);
            inStages += s;
        }
        others.push_back(r.seconds - inStages);
    }
    for (const CvRun& r : theirs)
        cvTimes.push_back(r.seconds);
    const double ourMedian = median(ourTimes), cvMedian = median(cvTimes);
    const double peakMb = *std::max_element(peaks.begin(), peaks.end());

    std::printf("runs: ");
    for (size_t i = 0; i < ours[0].probe.runs.size(); ++i)
        std::printf("%s%zu frames", i ? ", " : "", ours[0].probe.runs[i].size());
    std::printf("; panorama %dx%d (cv::Stitcher %dx%d)\n", int(ours[0].panorama.size().width()),
                int(ours[0].panorama.size().height()), theirs[0].panorama.cols, theirs[0].panorama.rows);
    std::printf("PhotoMerger   median %.3f s  (min %.3f, max %.3f)\n", ourMedian,
                *std::min_element(ourTimes.begin(), ourTimes.end()), *std::max_element(ourTimes.begin(), ourTimes.end()));
    std::printf("cv::Stitcher  median %.3f s  (min %.3f, max %.3f)\n", cvMedian,
                *std::min_element(cvTimes.begin(), cvTimes.end()), *std::max_element(cvTimes.begin(), cvTimes.end()));

    // Stage shares of our merge. Stages marked "serial" run in one thread inside OpenCV (or the
    // hand-over) and set the floor; the others are split frame by frame or pair by pair.
    static const std::map<std::string, std::string> kinds = {
        {"convert", "per frame"}, {"features", "per frame, parallel"}, {"matching", "per pair, parallel (OpenCV)"},
        {"estimate", "serial"}, {"adjust", "serial"}, {"warp", "per frame, parallel"},
        {"gain", "serial"}, {"seams", "serial"}, {"compose", "per frame, parallel"},
        {"blend_feed", "serial (blender)"}, {"blend", "serial (blender)"}, {"assembly", "serial"}};
    double serialTotal = 0;
    for (const auto& name : stageOrder) {
        const double s = median(stage[name]);
        if (kinds.count(name) && kinds.at(name).rfind("serial", 0) == 0)
            serialTotal += s;
    }
    std::printf("stage shares of our merge (median seconds of %d runs):\n", runs);
    for (const auto& name : stageOrder) {
        const double s = median(stage[name]);
        std::printf("  %-10s %7.1f ms  %5.1f%%  %s\n", name.c_str(), s * 1000, 100 * s / ourMedian,
                    kinds.count(name) ? kinds.at(name).c_str() : "");
    }
    std::printf("  %-10s %7.1f ms  %5.1f%%  thread start, hand-overs to the main thread\n", "other",
                median(others) * 1000, 100 * median(others) / ourMedian);
    std::printf("serial stages: %.1f ms = %.1f%% of our merge\n", serialTotal * 1000, 100 * serialTotal / ourMedian);

    // Alignment against the scene's truth, each in its own engine's projection and scale.
    double alignOurs = -1, alignCv = -1;
    const SweepRange range = sweepRange(0);
    if (builtIn && !ours[0].probe.warpScales.empty()) {
        const media::VirtualScene& scene = media::VirtualScene::builtIn();
        const double f = ours[0].probe.warpScales[0];
        const Alignment a = ourAlignment(scene, range, ours[0].panorama.bitmap(), f);
        const Alignment b = cvAlignment(scene, range, theirs[0].panorama, theirs[0].focal);
        alignOurs = a.rmsPx;
        alignCv = b.rmsPx;
        std::printf("alignment: ours %.3f px over %d matches (cylindrical, f=%.1f); cv::Stitcher %.3f px over %d "
                    "matches (spherical, f=%.1f)\n",
                    a.rmsPx, a.matches, f, b.rmsPx, b.matches, theirs[0].focal);
        std::printf("local alignment (one similarity per %d bands of columns): ours %.3f px, cv::Stitcher %.3f px\n",
                    kBands, a.localRmsPx, b.localRmsPx);
        if (ours[0].probe.cameras.size() == 1) {
            const CameraError ca = cameraError(ours[0].probe.cameras[0], 0, frames[0].cols);
            const CameraError cb = cameraError(theirs[0].cameras, 0, frames[0].cols);
            std::printf("cameras against the true ones (after one overall rotation and scale): ours %.3f px, "
                        "cv::Stitcher %.3f px\n",
                        ca.rmsPx, cb.rmsPx);
            for (const auto& [name, c] : {std::pair{"ours", ca}, std::pair{"cv::Stitcher", cb}})
                std::printf("  %-12s median focal x%.4f of the true one; first %.1f, last %.1f, range %.1f..%.1f "
                            "(%.2f%%)\n",
                            name, c.focalRatio, c.firstFocal, c.lastFocal, c.minFocal, c.maxFocal,
                            100 * (c.maxFocal / c.minFocal - 1));
        }
        if (states > 0)
            compareOverRandomStates(photos, frames, states, range);
        if (sweeps > 0)
            compareOverSweeps(sweeps);
    } else {
        std::printf("alignment: not measured (no scene truth for photo files)\n");
    }
    std::printf("peak memory of our merge: %.1f MB above the %.1f MB resident before it\n", peakMb,
                statusMb("VmRSS"));
    std::printf("ratio=%.3f align_px=%.3f align_px_cv=%.3f peak_mb=%.1f runs=%d\n", ourMedian / cvMedian, alignOurs,
                alignCv, peakMb, runs);
    return 0;
}
