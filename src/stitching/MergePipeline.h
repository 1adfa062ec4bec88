#pragma once
// The body of one merge: photos in, panorama (or an error) out. PhotoMerger runs it on its merge
// thread; it reports progress through hooks and stops quietly when the hooks say the merge was
// abandoned. Everything it makes lives and dies inside one call.
#include "foundation/Error.h"
#include "foundation/Image.h"

#include <opencv2/stitching/detail/motion_estimators.hpp>

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace stitching {

// The error domain of failed merges and its codes.
inline const QString kMergeErrorDomain = QStringLiteral("PhotoMerger");
enum MergeErrorCode {
    NoPhotos = 1,
    FrameWithoutPixels = 2,
    UnknownSeamFinder = 3,
    CameraEstimationFailed = 4,
    BundleAdjustmentFailed = 5,
    PanoramaTooLarge = 6,
    OpenCVError = 7,
    OutOfMemory = 8,
};

// The largest panorama (and stitched run) a merge will allocate, in pixels, and its longest side.
constexpr double kMaxPanoramaPixels = 40e6;
constexpr int kMaxPanoramaSide = 32767;

// How the camera estimation steps are made. The defaults are the merge's own: the homography
// based estimator (focal lengths not given) and the ray bundle adjuster with confidence threshold
// 0.8 and its class defaults otherwise. Tests put failing ones in their place.
struct MergeSettings {
    std::function<cv::Ptr<cv::detail::Estimator>()> makeEstimator;
    std::function<cv::Ptr<cv::detail::Estimator>()> makeAdjuster;
    double maxPanoramaPixels = kMaxPanoramaPixels;

    static MergeSettings standard();
};

struct MergeHooks {
    // Sends one progress value; false when the merge has been abandoned.
    std::function<bool(float)> progress;
    // True once the merge has been abandoned (checked between steps).
    std::function<bool()> abandoned;
};

struct MergeOutcome {
    fnd::Image panorama;   // set on success
    fnd::Error error;      // set on failure
    bool abandoned = false;
};

// The merge body. Takes the photos out of `photos` first to last (the list is empty afterwards,
// each photo released as soon as its frame exists), stitches the runs of well-matching
// neighbours and joins them with PanoramaFromParts. Catches every OpenCV and allocation failure.
MergeOutcome runMerge(QList<fnd::Image>& photos, const MergeSettings& settings, const MergeHooks& hooks);

// The process-wide seam-finder setting read by every merge: "voronoi" from the start; "no",
// "gc_color" and "gc_colorgrad" are also known. Any other value makes merges fail.
std::string seamFinderName();
void setSeamFinderName(const std::string& name);

// Stage timings, the warp scale and the straightened cameras of each stitched run, for the benchmark. Set a probe before a
// merge and read it after; merges write into it from their thread (one merge at a time).
struct MergeProbe {
    std::vector<std::pair<std::string, double>> seconds; // stage name, seconds, in the order run
    std::vector<float> warpScales;
    std::vector<std::vector<cv::detail::CameraParams>> cameras;
    std::vector<std::vector<int>> runs;
    void add(const std::string& stage, double s);
};
void setMergeProbe(MergeProbe* probe);

} // namespace stitching
