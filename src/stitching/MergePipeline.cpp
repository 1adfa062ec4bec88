/*
 * Turns a list of photos into one panorama. Merge::run converts the photos to frames, finds and
 * matches their features, and splits them into runs of matching neighbours. stitchRun makes one
 * image of each run of two or more frames, and these images and the single frames are then
 * assembled as parts. Errors and abandonment travel as exceptions and become a MergeOutcome in
 * runMerge, the entry point. Memory is released and sizes are checked between the steps, so their
 * order matters. The seam finder's name and the probe are shared by all merges of the process.
 */
#include "MergePipeline.h"

#include "ImageBridge.h"
#include "PanoramaFromParts.h"
#include "stitching/OrbGridFeatures.h"
#include "stitching/SplitComponent.h"
#include "foundation/ParallelFor.h"

#include <opencv2/core/core_c.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching/detail/blenders.hpp>
#include <opencv2/stitching/detail/exposure_compensate.hpp>
#include <opencv2/stitching/detail/seam_finders.hpp>
#include <opencv2/stitching/detail/util.hpp>
#include <opencv2/stitching/detail/warpers.hpp>
#include <opencv2/stitching/warpers.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace stitching {

using cv::detail::CameraParams;
using cv::detail::ImageFeatures;
using cv::detail::MatchesInfo;

namespace {

// Progress weights of the steps of one stitched run, scaled by the run's share of the frames.
constexpr float kAdjustWeight = 0.23f;
// The five weights add up to about 0.6417. Added to the 0.34 reported after matching, they bring
// the progress to about 0.98 when every frame belongs to a stitched run.
constexpr float kWarpWeight = 0.1236949f;
constexpr float kCompensateWeight = 0.034557056f;
constexpr float kSeamWeight = 0.014326223f;
constexpr float kBlendWeight = 0.23912406f;
constexpr float kSplitThreshold = 0.8f;

std::mutex g_seamFinderMutex;
std::string g_seamFinderName = "voronoi";
// Only the pointer is held here. Whoever sets a probe keeps it alive until it has been replaced
// and no merge uses it any more.
std::atomic<MergeProbe*> g_probe{nullptr};

// Unwinds the body when the merge has been abandoned or has failed; caught in runMerge.
struct Abandoned {};
struct Failure {
    fnd::Error error;
};

[[noreturn]] void fail(MergeErrorCode code, const QString& description)
{
    throw Failure{fnd::Error(kMergeErrorDomain, code, description)};
}

// An empty matrix is refused explicitly; checkRange then finds NaN and infinite elements.
bool finite(const cv::Mat& m)
{
    return !m.empty() && cv::checkRange(m);
}

// Applied after estimation, adjustment and straightening, because a step can report success and
// still leave numbers that are not finite. The count matters as well: later loops index the
// cameras by run position.
bool usableCameras(const std::vector<CameraParams>& cameras, size_t count)
{
    if (cameras.size() != count)
        return false;
    return std::all_of(cameras.begin(), cameras.end(), [](const CameraParams& c) {
        return std::isfinite(c.focal) && c.focal > 0 && std::isfinite(c.aspect) && c.aspect > 0
               && std::isfinite(c.ppx) && std::isfinite(c.ppy) && finite(c.R) && c.R.rows == 3 && c.R.cols == 3;
    });
}

// Charges the time since the previous lap to the named stage, so every lap must come right after
// the work it names.
class StageClock {
public:
    void lap(const char* stage)
    {
        const auto now = std::chrono::steady_clock::now();
        if (MergeProbe* probe = g_probe.load())
            probe->add(stage, std::chrono::duration<double>(now - m_start).count());
        // The clock restarts even without a probe, so a probe set in the middle of a merge is not
        // charged for earlier stages.
        m_start = now;
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

cv::Ptr<cv::detail::SeamFinder> makeSeamFinder(const std::string& name)
{
    using cv::detail::GraphCutSeamFinderBase;
    if (name == "no")
        return cv::makePtr<cv::detail::NoSeamFinder>();
    if (name == "voronoi")
        return cv::makePtr<cv::detail::VoronoiSeamFinder>();
    if (name == "gc_color")
        return cv::makePtr<cv::detail::GraphCutSeamFinder>(GraphCutSeamFinderBase::COST_COLOR, 10000.f, 1000.f);
    if (name == "gc_colorgrad")
        return cv::makePtr<cv::detail::GraphCutSeamFinder>(GraphCutSeamFinderBase::COST_COLOR_GRAD, 10000.f, 1000.f);
    // An empty pointer stands for an unknown name; stitchRun turns it into an error.
    return {};
}

void checkArea(const cv::Size& size, double maxPixels)
{
    // The product is formed in double because two int sides can overflow: 50000 x 50000 is
    // 2500000000, more than a 32-bit int holds.
    if (size.width <= 0 || size.height <= 0 || size.width > kMaxPanoramaSide || size.height > kMaxPanoramaSide
        || double(size.width) * double(size.height) > maxPixels)
        fail(PanoramaTooLarge, QStringLiteral("The panorama would be too large (%1 x %2 pixels).")
                                   .arg(size.width)
                                   .arg(size.height));
}

// The state of one merge. Sizes, features and copies are indexed by photo position, and m_pairwise
// is a flat n x n table over the same positions. Settings and hooks are held by reference, so they
// must outlive the object.
class Merge {
public:
    Merge(const MergeSettings& settings, const MergeHooks& hooks) : m_settings(settings), m_hooks(hooks) {}

    fnd::Image run(QList<fnd::Image>& photos);

private:
    // A progress hook that answers false abandons the merge, so any call of report or advance may
    // throw.
    void report(float value)
    {
        m_progress = value;
        if (m_hooks.progress && !m_hooks.progress(value))
            throw Abandoned{};
    }
    void advance(float weight, int k)
    {
        // Four frames out of ten with the weight 0.23 add 4 * 0.23 / 10 = 0.092. The divisor stays
        // the number of photos, because frames freed later keep their holder in m_frames.
        report(m_progress + (static_cast<float>(k) * weight) / static_cast<float>(m_frames.size()));
    }
    // Asks about abandonment without reporting progress. It is called between steps, so a long
    // step is finished before the answer takes effect.
    void checkpoint() const
    {
        if (m_hooks.abandoned && m_hooks.abandoned())
            throw Abandoned{};
    }
    // The matrix is only a header over the frame's pixels, so it must not be used after the frame
    // has been reset.
    cv::Mat frameMat(int i) const { return cv::cvarrToMat(m_frames[i].get()); }
    cv::Mat stitchRun(const std::vector<int>& run);

    const MergeSettings& m_settings;
    const MergeHooks& m_hooks;
    StageClock m_clock;
    float m_progress = 0;
    std::vector<IplImageHolder> m_frames;
    std::vector<cv::Size> m_sizes;
    std::vector<ImageFeatures> m_features;
    std::vector<MatchesInfo> m_pairwise;
    std::vector<cv::Mat> m_copies;
};

fnd::Image Merge::run(QList<fnd::Image>& photos)
{
    if (photos.isEmpty())
        fail(NoPhotos, QStringLiteral("There are no photos to merge."));

    // Frames, first to last; each photo leaves the list as soon as its frame exists.
    while (!photos.isEmpty()) {
        checkpoint();
        // The holder in m_frames takes over the new frame. A null frame is treated as lack of
        // memory: runMerge turns bad_alloc into the OutOfMemory error.
        IplImage* frame = CreateIplImageFromUIImage(photos.first());
        if (!frame)
            throw std::bad_alloc();
        m_frames.emplace_back(frame);
        photos.removeFirst();
    }
    const int n = static_cast<int>(m_frames.size());
    m_clock.lap("convert");
    report(0.03f);

    // Features of every frame (frames are independent, so they are found in parallel).
    m_sizes.resize(n);
    // Checked before the parallel loop, so no worker meets an empty frame and the message names
    // the first bad photo, counted from 1.
    for (int i = 0; i < n; ++i) {
        const cv::Mat header = frameMat(i);
        m_sizes[i] = header.size();
        if (header.empty() || !header.data)
            fail(FrameWithoutPixels, QStringLiteral("Photo %1 of %2 has no pixels.").arg(i + 1).arg(n));
    }
    // Sized before the loop starts, so that each worker writes only to its own elements and no
    // lock is needed.
    m_features.resize(n);
    m_copies.resize(n);
    fnd::parallelFor(cv::Range(0, n), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            const cv::Mat header = frameMat(i);
            m_features[i] = findOrbGridFeatures(header);
            m_features[i].img_idx = i;
            // At scale 1 this is a plain copy with its own pixels. Frame and copy have the same
            // size, which is why stitchRun can use one camera matrix for both.
            cv::resize(header, m_copies[i], cv::Size(), 1.0, 1.0, cv::INTER_LINEAR);
        }
    }, n);
    for (int i = 0; i < n; ++i)
        std::printf("Resizing Image to %dx%d", m_copies[i].cols, m_copies[i].rows);
    m_clock.lap("features");
    report(0.12f);
    checkpoint();

    // Every pair of frames.
    {
        // Runs without the GPU. The two sixes are the fewest matches for a pair's first homography
        // and for its second estimate from the inliers.
        cv::detail::BestOf2NearestMatcher matcher(false, 0.3f, 6, 6);
        // The result is a flat table: the pair (i, j) of n frames is at i * n + j.
        matcher(m_features, m_pairwise);
        matcher.collectGarbage();
    }
    m_clock.lap("matching");
    report(0.34f);

    // Runs of well-matching neighbours.
    const std::vector<std::vector<int>> runs = cv::detail::splitComponent(m_features, m_pairwise, kSplitThreshold);
    std::printf("[\n");
    for (const auto& run : runs) {
        for (int index : run)
            std::printf("%d,", index);
        std::printf("\n");
    }
    std::printf("]\n");
    std::fflush(stdout);
    if (MergeProbe* probe = g_probe.load())
        probe->runs = runs;

    // Each run of two or more frames is stitched by itself.
    std::vector<cv::Mat> stitched;
    for (const auto& run : runs) {
        checkpoint();
        if (run.size() >= 2)
            stitched.push_back(stitchRun(run));
    }
    // No longer needed, and released before the canvas asks for its memory.
    m_features.clear();
    m_pairwise.clear();
    m_copies.clear();

    // The parts: single frames as they are, stitched runs in their place.
    std::vector<IplImage> headers;
    // parts keeps pointers into headers. Without this reservation a growing vector would move its
    // elements and leave those pointers dangling.
    headers.reserve(stitched.size());
    std::vector<const IplImage*> parts;
    // Counts stitched runs only. For the runs {0}, {1,2}, {3,4,5} the second takes stitched[0] and
    // the third stitched[1].
    size_t next = 0;
    for (const auto& run : runs) {
        const IplImage* part;
        if (run.size() == 1) {
            part = m_frames[run[0]].get();
        } else {
            // The stitched image replaces these frames, so their pixels are freed before the
            // canvas is made.
            for (int index : run)
                m_frames[index].reset();
            // The header shares its pixels with the matrix, so stitched has to live until the
            // panorama has been drawn.
            headers.push_back(cvIplImage(stitched[next++]));
            part = &headers.back();
        }
        parts.push_back(part);
    }
    const QSize canvas = panoramaSizeOfParts(parts);
    checkArea(cv::Size(canvas.width(), canvas.height()), m_settings.maxPanoramaPixels);
    checkpoint();
    fnd::Image panorama = PanoramaFromParts(parts);
    if (panorama.isNull())
        fail(OutOfMemory, QStringLiteral("There is not enough memory for the panorama."));
    m_clock.lap("assembly");

    // Everything else goes with this object.
    return panorama;
}

// Stitches one run in two passes. The first warps the copies to find gains and seams; the second
// warps the frames again and blends them with those gains and seams. Everything local is indexed
// by run position 0 to k - 1, while run[i] leads back to the photo. A failure in one run ends the
// whole merge.
cv::Mat Merge::stitchRun(const std::vector<int>& run)
{
    const int k = static_cast<int>(run.size());
    const int n = static_cast<int>(m_frames.size());

    // The run's own features, match table (renumbered to run positions), copies and sizes.
    std::vector<ImageFeatures> features(k);
    std::vector<MatchesInfo> pairwise(static_cast<size_t>(k) * k);
    std::vector<cv::Mat> copies(k);
    std::vector<cv::Size> sizes(k);
    for (int i = 0; i < k; ++i) {
        features[i] = m_features[run[i]];
        copies[i] = m_copies[run[i]];
        sizes[i] = m_sizes[run[i]];
        for (int j = 0; j < k; ++j) {
            MatchesInfo& m = pairwise[static_cast<size_t>(i) * k + j];
            // For the run {2,3,4} of 6 frames, i = 0 and j = 1 copy entry 2 * 6 + 3 = 15 to entry
            // 0 * 3 + 1 = 1. The indices inside the entry are then renumbered to match.
            m = m_pairwise[static_cast<size_t>(run[i]) * n + run[j]];
            m.src_img_idx = i;
            m.dst_img_idx = j;
        }
    }

    // Cameras.
    std::vector<CameraParams> cameras;
    {
        cv::Ptr<cv::detail::Estimator> estimator = m_settings.makeEstimator();
        if (!(*estimator)(features, pairwise, cameras) || !usableCameras(cameras, k))
            fail(CameraEstimationFailed, QStringLiteral("The camera positions could not be estimated."));
    }
    // The homography-based estimator delivers rotations in double, while the ray adjuster and the
    // warpers work on float matrices. Converting into a new matrix keeps source and target apart.
    for (CameraParams& camera : cameras) {
        cv::Mat R;
        camera.R.convertTo(R, CV_32F);
        camera.R = R;
    }
    m_clock.lap("estimate");
    {
        cv::Ptr<cv::detail::Estimator> adjuster = m_settings.makeAdjuster();
        // The adjuster starts from the estimated cameras and refines them in place.
        if (!(*adjuster)(features, pairwise, cameras) || !usableCameras(cameras, k))
            fail(BundleAdjustmentFailed, QStringLiteral("The camera positions could not be refined."));
    }
    features.clear();
    pairwise.clear();
    m_clock.lap("adjust");
    advance(kAdjustWeight, k);

    // Warp scale: the median focal length.
    std::vector<double> focals;
    for (const CameraParams& camera : cameras)
        focals.push_back(camera.focal);
    std::sort(focals.begin(), focals.end());
    // The list is sorted, so 500, 510, 530 gives 510, and 500, 510, 530, 560 gives (510 + 530) *
    // 0.5 = 520. One outlying focal length therefore barely moves the scale.
    const float warpScale = (k % 2 == 1) ? static_cast<float>(focals[k / 2])
                                         : static_cast<float>(focals[k / 2 - 1] + focals[k / 2]) * 0.5f;

    // Horizontal wave correction.
    {
        std::vector<cv::Mat> rotations;
        for (const CameraParams& camera : cameras)
            rotations.push_back(camera.R.clone());
        // Turns all cameras of the run by one common rotation, which levels the panorama and keeps
        // the frames' positions relative to each other.
        cv::detail::waveCorrect(rotations, cv::detail::WAVE_CORRECT_HORIZ);
        for (int i = 0; i < k; ++i)
            cameras[i].R = rotations[i];
    }
    // Straightening can produce unusable rotations too, so the cameras are tested once more before
    // the warpers project with them.
    if (!usableCameras(cameras, k) || !std::isfinite(warpScale) || warpScale <= 0)
        fail(BundleAdjustmentFailed, QStringLiteral("The camera positions could not be straightened."));
    if (MergeProbe* probe = g_probe.load()) {
        probe->warpScales.push_back(warpScale);
        probe->cameras.push_back(cameras);
    }

    std::vector<cv::Mat> Ks(k);
    // The warpers take float matrices. No rescaling is needed, since frames and copies are equally
    // large.
    for (int i = 0; i < k; ++i)
        cameras[i].K().convertTo(Ks[i], CV_32F);

    // The area this run will cover, checked before anything of that size is allocated.
    const cv::CylindricalWarper warperCreator;
    std::vector<cv::Point> corners(k);
    {
        cv::Ptr<cv::detail::RotationWarper> warper = warperCreator.create(warpScale);
        std::vector<cv::Size> roiSizes(k);
        for (int i = 0; i < k; ++i) {
            const cv::Rect roi = warper->warpRoi(sizes[i], Ks[i], cameras[i].R);
            checkArea(roi.size(), m_settings.maxPanoramaPixels);
            corners[i] = roi.tl();
            roiSizes[i] = roi.size();
        }
        // Each frame can be small while the corners lie far apart, so the area around all of them
        // is checked as well.
        checkArea(cv::detail::resultRoi(corners, roiSizes).size(), m_settings.maxPanoramaPixels);
    }
    checkpoint();

    // Warped frames and masks (each frame by itself, in parallel).
    std::vector<cv::UMat> warped(k), masksWarped(k);
    std::vector<cv::Size> warpedSizes(k);
    fnd::parallelFor(cv::Range(0, k), [&](const cv::Range& range) {
        // A warper stores the camera it is working on, so each worker needs one of its own.
        cv::Ptr<cv::detail::RotationWarper> warper = warperCreator.create(warpScale);
        for (int i = range.start; i < range.end; ++i) {
            const cv::Mat mask(sizes[i], CV_8U, cv::Scalar(255));
            // Reflected borders keep black from being mixed into the colours at a frame's edge.
            // The mask below uses nearest-neighbour sampling and a zero border instead, so it
            // stays strictly 0 or 255.
            corners[i] = warper->warp(copies[i], Ks[i], cameras[i].R, cv::INTER_LINEAR, cv::BORDER_REFLECT, warped[i]);
            warpedSizes[i] = warped[i].size();
            warper->warp(mask, Ks[i], cameras[i].R, cv::INTER_NEAREST, cv::BORDER_CONSTANT, masksWarped[i]);
        }
    }, k);
    // Both handles have to go: the matrices in copies and m_copies share their pixels, which are
    // freed with the last reference.
    copies.clear();
    for (int index : run)
        m_copies[index].release();
    m_clock.lap("warp");
    advance(kWarpWeight, k);

    // Gain compensation.
    cv::Ptr<cv::detail::ExposureCompensator> compensator =
        cv::detail::ExposureCompensator::createDefault(cv::detail::ExposureCompensator::GAIN);
    // Derives one gain per frame from the overlaps. The compensator keeps the gains until the
    // second pass applies them, by the same run position.
    compensator->feed(corners, warped, masksWarped);
    m_clock.lap("gain");
    advance(kCompensateWeight, k);

    // Seams, in place on the warped masks. Only the graph-cut finders look at the pixels
    // (as floats); Voronoi and "no" look at sizes and masks alone.
    {
        // Read once, so that the finder and the choice of branch below agree even if another
        // thread changes the name meanwhile.
        const std::string name = seamFinderName();
        cv::Ptr<cv::detail::SeamFinder> seamFinder = makeSeamFinder(name);
        // An unknown name is noticed only when a run reaches this step; a merge of single frames
        // never looks it up.
        if (!seamFinder) {
            std::printf("Can't create the following seam finder '%s'\n", name.c_str());
            std::fflush(stdout);
            fail(UnknownSeamFinder, QStringLiteral("Unknown seam finder \"%1\".").arg(QString::fromStdString(name)));
        }
        if (name == "gc_color" || name == "gc_colorgrad") {
            std::vector<cv::UMat> warpedFloat(k);
            fnd::parallelFor(cv::Range(0, k), [&](const cv::Range& range) {
                for (int i = range.start; i < range.end; ++i)
                    warped[i].convertTo(warpedFloat[i], CV_32F);
            }, k);
            seamFinder->find(warpedFloat, corners, masksWarped);
        } else {
            seamFinder->find(warped, corners, masksWarped);
        }
    }
    warped.clear();
    m_clock.lap("seams");
    advance(kSeamWeight, k);
    checkpoint();

    // Composition at the same scale: each frame warped again, compensated, converted and
    // masked by its dilated seam (in parallel), then fed to the blender in run order.
    std::vector<cv::Mat> composed(k), composedMasks(k);
    fnd::parallelFor(cv::Range(0, k), [&](const cv::Range& range) {
        cv::Ptr<cv::detail::RotationWarper> warper = warperCreator.create(warpScale);
        for (int i = range.start; i < range.end; ++i) {
            // Taken from the original frame, because the copies have been released. The frames
            // themselves must last until this pass is over.
            const cv::Mat image = frameMat(run[i]);
            cv::Mat imageWarped, maskWarped;
            warper->warp(image, Ks[i], cameras[i].R, cv::INTER_LINEAR, cv::BORDER_REFLECT, imageWarped);
            const cv::Mat mask(image.size(), CV_8U, cv::Scalar(255));
            warper->warp(mask, Ks[i], cameras[i].R, cv::INTER_NEAREST, cv::BORDER_CONSTANT, maskWarped);
            compensator->apply(i, corners[i], imageWarped, maskWarped);
            // The plain blender accepts only signed 16-bit colour images, and the multi-band
            // blender takes them too.
            imageWarped.convertTo(composed[i], CV_16S);
            cv::Mat dilated, seamMask;
            // Grows the mask by one pixel on each side, so neighbours overlap along the seam and
            // leave no gap. The "&" below cuts off what grew beyond the frame's own pixels.
            cv::dilate(masksWarped[i], dilated, cv::Mat());
            cv::resize(dilated, seamMask, maskWarped.size(), 0, 0, cv::INTER_LINEAR);
            composedMasks[i] = seamMask & maskWarped;
        }
    }, k);
    masksWarped.clear();
    m_clock.lap("compose");

    cv::Ptr<cv::detail::Blender> blender = cv::detail::Blender::createDefault(cv::detail::Blender::MULTI_BAND, false);
    const cv::Rect area = cv::detail::resultRoi(corners, warpedSizes);
    checkArea(area.size(), m_settings.maxPanoramaPixels);
    // Five percent of the area's mean side. For 4000 x 1000 pixels the square root is 2000 and the
    // width 100; log2 of 100 is about 6.64, rounded up to 7, less 1 makes 6 bands.
    const float blendWidth = std::sqrt(static_cast<float>(area.width) * static_cast<float>(area.height)) * 5 / 100.f;
    // True for areas below 400 pixels, where blending in bands makes no sense.
    if (blendWidth < 1.f) {
        blender = cv::detail::Blender::createDefault(cv::detail::Blender::NO, false);
    } else if (auto* multiBand = dynamic_cast<cv::detail::MultiBandBlender*>(blender.get())) {
        multiBand->setNumBands(static_cast<int>(std::ceil(std::log(blendWidth) / std::log(2.)) - 1.));
    }
    // Must get the same corners as the feeds below, because it lays out the canvas they are placed
    // on.
    blender->prepare(corners, warpedSizes);
    for (int i = 0; i < k; ++i) {
        blender->feed(composed[i], composedMasks[i], corners[i]);
        // Released right after feeding, since the blender has by then added the frame to its own
        // buffers.
        composed[i].release();
        composedMasks[i].release();
    }
    m_clock.lap("blend_feed");

    // The run's image.
    cv::Mat result, resultMask, result8;
    blender->blend(result, resultMask);
    blender.release();
    // The conversion saturates: values below 0 become 0 and values above 255 become 255. Pixels
    // that no frame covers were set to 0 by blend() and come out black.
    result.convertTo(result8, CV_8U);
    m_clock.lap("blend");
    advance(kBlendWeight, k);
    return result8;
}

} // namespace

MergeSettings MergeSettings::standard()
{
    MergeSettings settings;
    // The false says that the focal lengths are not known yet, so the estimator derives them from
    // the homographies.
    settings.makeEstimator = [] { return cv::makePtr<cv::detail::HomographyBasedEstimator>(false); };
    settings.makeAdjuster = [] {
        auto adjuster = cv::makePtr<cv::detail::BundleAdjusterRay>();
        // The float constant widens to about 0.800000012, the same value as kSplitThreshold. Pairs
        // that do not exceed it take no part in the refinement.
        adjuster->setConfThresh(static_cast<double>(0.8f));
        return cv::Ptr<cv::detail::Estimator>(adjuster);
    };
    return settings;
}

// Runs one merge and turns its exceptions into an outcome. The Merge object lives inside the try
// block, so its frames and buffers are gone before an error is composed. Missing factories are
// filled from the standard settings, each by itself.
MergeOutcome runMerge(QList<fnd::Image>& photos, const MergeSettings& settings, const MergeHooks& hooks)
{
    MergeOutcome outcome;
    const MergeSettings standard = MergeSettings::standard();
    // A copy, because the caller's settings are const and Merge keeps a reference to what it is
    // given.
    MergeSettings effective = settings;
    if (!effective.makeEstimator)
        effective.makeEstimator = standard.makeEstimator;
    if (!effective.makeAdjuster)
        effective.makeAdjuster = standard.makeAdjuster;
    try {
        Merge merge(effective, hooks);
        outcome.panorama = merge.run(photos);
    } catch (const Abandoned&) {
        outcome.abandoned = true;
    } catch (const Failure& failure) {
        outcome.error = failure.error;
    } catch (const cv::Exception& e) {
        // OpenCV reports its own failed allocations as cv::Exception. That type derives from
        // std::exception, so it has to be caught before the general handler.
        if (e.code == cv::Error::StsNoMem)
            outcome.error = fnd::Error(kMergeErrorDomain, OutOfMemory,
                                       QStringLiteral("There is not enough memory to merge the photos."));
        else
            outcome.error = fnd::Error(kMergeErrorDomain, OpenCVError,
                                       QStringLiteral("The photos could not be merged (%1).")
                                           .arg(QString::fromStdString(e.err.empty() ? e.msg : e.err)));
    } catch (const std::bad_alloc&) {
        outcome.error = fnd::Error(kMergeErrorDomain, OutOfMemory,
                                   QStringLiteral("There is not enough memory to merge the photos."));
    } catch (const std::exception& e) {
        outcome.error = fnd::Error(kMergeErrorDomain, OpenCVError,
                                   QStringLiteral("The photos could not be merged (%1).").arg(QString::fromUtf8(e.what())));
    }
    photos.clear(); // photos not yet converted when the merge stopped early
    return outcome;
}

// Returns a copy made under the lock, so the caller's text cannot change while it is used.
std::string seamFinderName()
{
    std::lock_guard lock(g_seamFinderMutex);
    return g_seamFinderName;
}

// The name is not checked here; an unknown one makes the next stitched run fail.
void setSeamFinderName(const std::string& name)
{
    std::lock_guard lock(g_seamFinderMutex);
    g_seamFinderName = name;
}

void MergeProbe::add(const std::string& stage, double s)
{
    // Appends instead of summing: a merge with two stitched runs lists "warp" twice.
    seconds.emplace_back(stage, s);
}

void setMergeProbe(MergeProbe* probe)
{
    // A null pointer switches the probing off.
    g_probe.store(probe);
}

} // namespace stitching
