// The stitching driver end to end on synthetic sweeps: runs, progress, the panorama, failures,
// and the merger's lifetime rules.
#include "ChildProcess.h"
#include "ImageBridge.h"
#include "PhotoMerger.h"
#include "SyntheticViews.h"
#include "foundation/MainThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <system_error>

// Allocation failures on demand: the thread that arms them sees its next allocations fail.
namespace {
// A countdown, one per thread: arming it with 3 makes the next three calls to operator new on that
// thread throw and the fourth succeed. Other threads have their own counter at 0, so the main
// thread can go on spinning while the merge thread fails.
thread_local int t_failingAllocations = 0;
}
#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer leaves alone what Qt, OpenCV and TBB allocate and free (tools/tsan.supp): they
// pass their own memory between their threads (Qt's pool runnables and image data, OpenCV's loops
// on the TBB pool) in ways it cannot see. With operator new replaced here, their requests would
// come from this program and show as races again, so those made from these libraries' own code
// stay out of its view, as the suppressions keep them. Every other caller (ours, the C++
// library's) stays checked.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
namespace {
// A fixed array, because the table is filled during the first allocation. A growing container
// would call operator new again while the static in unseenLibraries() is still being initialised.
struct CodeRanges {
    struct Range {
        std::uintptr_t begin, end;
    };
    // Segments beyond the 64th are not recorded, so callers in them count as ordinary, checked
    // callers.
    Range ranges[64];
    int count = 0;
};
// The executable segments of Qt Core and Gui, OpenCV and TBB, found without allocating.
const CodeRanges& unseenLibraries()
{
    // Filled once, by the first allocation or release to ask; a library loaded after that is not
    // in the table.
    static const CodeRanges found = [] {
        CodeRanges r;
        // The callback has no captures so that it converts to a C function pointer; the table
        // travels through the data argument instead. Both returns are 0 because a non-zero value
        // would end the walk over the loaded objects.
        dl_iterate_phdr(
            [](dl_phdr_info* info, std::size_t, void* data) {
                auto* r = static_cast<CodeRanges*>(data);
                const char* name = info->dlpi_name ? info->dlpi_name : "";
                // The leading slash ties each match to the start of a file name, so "/libopencv_"
                // takes in all OpenCV modules whatever their directory.
                const bool unseen = std::strstr(name, "/libQt6Core.so") || std::strstr(name, "/libQt6Gui.so") ||
                                    std::strstr(name, "/libopencv_") || std::strstr(name, "/libtbb");
                if (!unseen)
                    return 0;
                for (int i = 0; i < info->dlpi_phnum && r->count < 64; ++i) {
                    const ElfW(Phdr)& h = info->dlpi_phdr[i];
                    // Only executable segments matter, since the addresses looked up are return
                    // addresses. With a load address of 0x10000, a p_vaddr of 0x2000 and a p_memsz
                    // of 0x500, the half-open range is 0x12000 to 0x12500.
                    if (h.p_type == PT_LOAD && (h.p_flags & PF_X))
                        r->ranges[r->count++] = {info->dlpi_addr + h.p_vaddr, info->dlpi_addr + h.p_vaddr + h.p_memsz};
                }
                return 0;
            },
            &r);
        return r;
    }();
    return found;
}
bool fromUnseenLibrary(const void* caller)
{
    const auto at = reinterpret_cast<std::uintptr_t>(caller);
    const CodeRanges& r = unseenLibraries();
    for (int i = 0; i < r.count; ++i)
        if (at >= r.ranges[i].begin && at < r.ranges[i].end)
            return true;
    return false;
}
// May return null, which operator new turns into bad_alloc. The caller is the code that invoked
// operator new, not operator new itself.
void* allocate(std::size_t size, const void* caller)
{
    if (!fromUnseenLibrary(caller))
        return std::malloc(size);
    // Begin and end must pair up on the same thread. Nothing between them throws, so the end is
    // reached even when malloc returns null.
    __tsan_ignore_thread_begin();
    void* p = std::malloc(size);
    __tsan_ignore_thread_end();
    return p;
}
// Goes by who calls delete, not by who allocated the block. Both paths end in free, so a block
// allocated on one path may be released on the other.
void release(void* p, const void* caller)
{
    if (!fromUnseenLibrary(caller))
        return std::free(p);
    __tsan_ignore_thread_begin();
    std::free(p);
    __tsan_ignore_thread_end();
}
} // namespace
// Macros rather than code inside the helpers: the builtin gives the return address of the function
// it is expanded in. Here that is the caller of operator new or delete; inside allocate() it would
// be an address within operator new.
#define PANO_ALLOCATE(size) allocate(size, __builtin_return_address(0))
#define PANO_RELEASE(p) release(p, __builtin_return_address(0))
#else
#define PANO_ALLOCATE(size) std::malloc(size)
#define PANO_RELEASE(p) std::free(p)
#endif
// Replaces the global operator for the whole test program. The library's default array and nothrow
// forms forward here, so they obey the countdown too.
void* operator new(std::size_t size)
{
    if (t_failingAllocations > 0) {
        // Counted down before the throw, so that each failure uses up one unit and the thread
        // recovers by itself.
        --t_failingAllocations;
        throw std::bad_alloc();
    }
    // A request for 0 bytes asks for 1, because malloc(0) may return null and that would be taken
    // for exhausted memory.
    if (void* p = PANO_ALLOCATE(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Both forms have to end in free, because the operator new above gets its memory from malloc.
void operator delete(void* p) noexcept { PANO_RELEASE(p); }
void operator delete(void* p, std::size_t) noexcept { PANO_RELEASE(p); }

namespace {

// Runs the event loop of the calling thread until the condition holds, which is how queued
// delegate calls get through. The condition is tested before the clock, so one that already holds
// returns true without handling any event.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Built on first use and shared by the tests. Photos from town() match each other; mixing in one
// from elsewhere() forces a break between runs.
const testscene::Cylinder& town()
{
    static const testscene::Cylinder scene(7);
    return scene;
}
const testscene::Cylinder& elsewhere()
{
    static const testscene::Cylinder scene(99);
    return scene;
}

// What the delegate heard, kept outside it so it can be checked after the delegate is gone.
struct Heard {
    std::vector<float> progress;
    std::optional<fnd::Image> image;
    std::optional<fnd::Error> error;
    bool offMainThread = false;
    int afterDestruction = 0;
    // True once either outcome has been told. Progress alone does not count.
    bool ended() const { return image || error; }
};

class Recorder : public QObject, public PhotoMergerDelegate {
public:
    explicit Recorder(Heard& heard) : m_heard(heard) {}
    ~Recorder() override { m_destroyed = true; }
    std::function<void(PhotoMerger*)> onProgress;

    void photomergerProcessed(PhotoMerger* merger, float fraction) override
    {
        note();
        m_heard.progress.push_back(fraction);
        // Comes last, after the value is stored, because the hook may delete the merger that is
        // calling. Nothing here touches the merger afterwards.
        if (onProgress)
            onProgress(merger);
    }
    void photomergerFinishedWithImage(PhotoMerger*, const fnd::Image& image) override
    {
        note();
        m_heard.image = image;
    }
    void photomergerDidFailWithError(PhotoMerger*, const fnd::Error& error) override
    {
        note();
        m_heard.error = error;
    }

private:
    void note()
    {
        if (!fnd::isMainThread())
            m_heard.offMainThread = true;
        if (m_destroyed)
            ++m_heard.afterDestruction;
    }
    Heard& m_heard;
    bool m_destroyed = false;
};

// The order of the locals matters: the merger is destroyed first, then the recorder it calls, then
// the record the recorder writes to. Must run on the main thread, whose events it handles.
Heard mergeAndWait(QList<fnd::Image> photos, stitching::MergeSettings settings = stitching::MergeSettings::standard())
{
    Heard heard;
    Recorder recorder(heard);
    PhotoMerger merger(std::move(settings));
    merger.setDelegate(&recorder);
    merger.merge(std::move(photos));
    EXPECT_TRUE(spinUntil([&] { return heard.ended(); })) << "the merge never ended";
    // The outcome may be told before the merger counts as idle, so idleness is awaited separately.
    EXPECT_TRUE(spinUntil([&] { return !merger.isMerging(); }));
    EXPECT_FALSE(heard.offMainThread);
    return heard;
}

// The progress the merger reports: three fixed steps, then five weighted steps per stitched run.
std::vector<float> expectedProgress(const std::vector<int>& stitchedRunSizes, int n)
{
    std::vector<float> values = {0.03f, 0.12f, 0.34f};
    float p = 0.34f;
    for (int k : stitchedRunSizes)
        for (float w : {0.23f, 0.1236949f, 0.034557056f, 0.014326223f, 0.23912406f}) {
            // A run counts by its share of the photos. For a run of 3 out of 4 the first step adds
            // 3 * 0.23 / 4 = 0.1725 and gives 0.5125. Runs that are not stitched are left out of
            // the list and add nothing.
            p += (static_cast<float>(k) * w) / static_cast<float>(n);
            values.push_back(p);
        }
    return values;
}

void expectProgress(const std::vector<float>& got, const std::vector<float>& expected)
{
    // Keeps the loop from reading past the shorter list. A failed ASSERT here leaves only this
    // helper; the calling test carries on.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_FLOAT_EQ(got[i], expected[i]) << "value " << i;
}

// The frame the bridge makes of a photo, as a platform image.
QImage frameOf(const fnd::Image& photo)
{
    // The holder frees the frame on return; the platform image has its own copy of the pixels. The
    // common RGB32 format lets == compare images pixel by pixel.
    IplImageHolder frame(CreateIplImageFromUIImage(photo));
    return UIImageFromIplImage(frame.get()).bitmap().convertToFormat(QImage::Format_RGB32);
}

TEST(PhotoMerger, OnePhotoIsItsOwnFrame)
{
    const QList<fnd::Image> photos = testscene::sweep(town(), 1);
    const Heard heard = mergeAndWait(photos);
    ASSERT_TRUE(heard.image);
    EXPECT_FALSE(heard.error);
    // Three quarters of the 480x640 photo.
    EXPECT_EQ(heard.image->size(), QSizeF(360, 480));
    EXPECT_EQ(heard.image->bitmap().convertToFormat(QImage::Format_RGB32), frameOf(photos[0]));
    expectProgress(heard.progress, expectedProgress({}, 1));
}

TEST(PhotoMerger, FifteenMatchingPhotosAreOneRun)
{
    testing::internal::CaptureStdout();
    const Heard heard = mergeAndWait(testscene::sweep(town(), 15));
    // Fetched before the first ASSERT: a failing one leaves the test at once and would leave
    // stdout captured.
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(heard.image) << (heard.error ? heard.error->localizedDescription.toStdString() : "");
    EXPECT_NE(console.find("[\n0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,\n]\n"), std::string::npos) << console;
    EXPECT_NE(console.find("Resizing Image to 360x480"), std::string::npos);
    expectProgress(heard.progress, expectedProgress({15}, 15));
    // All 15 photos are in the one run, so its share is 1 and the five weights count in full: 0.34
    // + 0.6417022 = 0.9817022.
    EXPECT_NEAR(heard.progress.back(), 0.34f + 0.6417022f, 1e-5);
    // 210 degrees of turn plus one 45-degree view at about 435 px per radian.
    EXPECT_GT(heard.image->size().width(), 1800);
    // 360 pixels across 45 degrees give 180 / tan(22.5°), about 435 px per radian; 255 degrees are
    // 4.45 radians, so about 1936 px are expected.
    EXPECT_LT(heard.image->size().width(), 2200);
    EXPECT_GE(heard.image->size().height(), 480);
}

TEST(PhotoMerger, TwoUnrelatedPhotosAreJoinedByTheStripAssembly)
{
    QList<fnd::Image> photos = testscene::sweep(town(), 1);
    photos += testscene::sweep(elsewhere(), 1);
    const QImage second = frameOf(photos[1]);
    testing::internal::CaptureStdout();
    const Heard heard = mergeAndWait(photos);
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(heard.image);
    // Two 360-wide frames sharing a 160-wide strip: 360 + 360 - 160 = 560.
    EXPECT_EQ(heard.image->size(), QSizeF(560, 480));
    EXPECT_NE(console.find("[\n0,\n1,\n]\n"), std::string::npos) << console;
    // The second frame starts at column 200, so panorama column 360 is its column 160, the first
    // one right of the cross-fade. From there on it must be unchanged.
    EXPECT_EQ(heard.image->bitmap().convertToFormat(QImage::Format_RGB32).copy(360, 0, 200, 480),
              second.copy(160, 0, 200, 480));
    expectProgress(heard.progress, expectedProgress({}, 2));
}

TEST(PhotoMerger, ARunOfThreeAndASingleFrame)
{
    QList<fnd::Image> photos = testscene::sweep(town(), 3);
    photos += testscene::sweep(elsewhere(), 1);
    const QImage fourth = frameOf(photos[3]);
    const Heard heard = mergeAndWait(photos);
    ASSERT_TRUE(heard.image);
    expectProgress(heard.progress, expectedProgress({3}, 4));
    // The last part is the raw fourth frame: right of its strip it shows that frame as it is.
    const QImage pano = heard.image->bitmap().convertToFormat(QImage::Format_RGB32);
    // Parts are centred vertically, and the stitched run may be higher than 480. In a 500-high
    // panorama the frame starts at row 10.
    const int y = (pano.height() - 480) / 2;
    EXPECT_EQ(pano.copy(pano.width() - 200, y, 200, 480), fourth.copy(160, 0, 200, 480));
}

TEST(PhotoMerger, MergerWithoutDelegateCompletesAndTheCallerListIsTakenOver)
{
    QList<fnd::Image> photos = testscene::sweep(town(), 2);
    const QList<fnd::Image> copyKept = photos; // another holder of the same photos stays valid
    PhotoMerger merger;
    merger.merge(std::move(photos));
    // Reads the list after the move on purpose: merge() has to leave it empty.
    EXPECT_TRUE(photos.isEmpty());
    // Checked before any event is handled, so the merge has to count as running as soon as merge()
    // returns.
    EXPECT_TRUE(merger.isMerging());
    EXPECT_TRUE(spinUntil([&] { return !merger.isMerging(); }));
    EXPECT_EQ(copyKept.size(), 2);
    EXPECT_FALSE(copyKept[1].isNull());
}

// ---------------------------------------------------------------- failures

class FailingEstimator : public cv::detail::Estimator {
public:
    enum Mode { ReturnFalse, NonFinite, Throw };
    // With a real estimator given, that one runs first and the mode then spoils its result;
    // without one, the mode acts alone.
    explicit FailingEstimator(Mode mode, cv::Ptr<cv::detail::Estimator> real = {}) : m_mode(mode), m_real(real) {}

private:
    bool estimate(const std::vector<cv::detail::ImageFeatures>& features,
                  const std::vector<cv::detail::MatchesInfo>& pairwise,
                  std::vector<cv::detail::CameraParams>& cameras) override
    {
        // A failure of the real estimator is passed on before the mode applies.
        if (m_real && !(*m_real)(features, pairwise, cameras))
            return false;
        switch (m_mode) {
        case ReturnFalse: return false;
        case NonFinite:
            // Makes sure there is a camera 0 to spoil even when no real estimator filled the list.
            cameras.resize(features.size());
            cameras[0].focal = std::numeric_limits<double>::quiet_NaN();
            // Reports success, so the merger can notice the failure only by looking at the camera
            // values.
            return true;
        case Throw: CV_Error(cv::Error::StsInternal, "estimator broke");
        }
        return false;
    }
    Mode m_mode;
    cv::Ptr<cv::detail::Estimator> m_real;
};

// One row of the failure table. The photos are made only when the row runs, and configure changes
// a fresh copy of the standard settings. The seam finder comes last so that rows using the default
// can leave it out.
struct FailureCase {
    const char* name;
    std::function<QList<fnd::Image>()> photos;
    std::function<void(stitching::MergeSettings&)> configure;
    int code;
    const char* seamFinder = "voronoi";
};

TEST(PhotoMerger, EveryFailureReachesTheDelegateAsAnError)
{
    using FE = FailingEstimator;
    auto two = [] { return testscene::sweep(town(), 2); };
    auto none = [](stitching::MergeSettings&) {};
    const FailureCase cases[] = {
        {"no photos", [] { return QList<fnd::Image>(); }, none, stitching::NoPhotos},
        {"a frame without pixels",
         [] { auto p = testscene::sweep(town(), 3); p[1] = fnd::Image(); return p; }, none,
         stitching::FrameWithoutPixels},
        {"unknown seam finder", two, none, stitching::UnknownSeamFinder, "seamless"},
        {"camera estimate fails", two,
         [](auto& s) { s.makeEstimator = [] { return cv::makePtr<FE>(FE::ReturnFalse); }; },
         stitching::CameraEstimationFailed},
        {"camera estimate not finite", two,
         [](auto& s) {
             s.makeEstimator = [] {
                 return cv::makePtr<FE>(FE::NonFinite, cv::makePtr<cv::detail::HomographyBasedEstimator>());
             };
         },
         stitching::CameraEstimationFailed},
        {"bundle adjustment fails", two,
         [](auto& s) { s.makeAdjuster = [] { return cv::makePtr<FE>(FE::ReturnFalse); }; },
         stitching::BundleAdjustmentFailed},
        {"bundle adjustment not finite", two,
         [](auto& s) {
             // Captured by value below, since the factory is called long after this lambda has
             // returned.
             auto real = stitching::MergeSettings::standard().makeAdjuster;
             s.makeAdjuster = [real] { return cv::makePtr<FE>(FE::NonFinite, real()); };
         },
         stitching::BundleAdjustmentFailed},
        {"result too large", two, [](auto& s) { s.maxPanoramaPixels = 100000; }, stitching::PanoramaTooLarge},
        {"OpenCV raises", two,
         [](auto& s) { s.makeEstimator = [] { return cv::makePtr<FE>(FE::Throw); }; }, stitching::OpenCVError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stitching::MergeSettings settings = stitching::MergeSettings::standard();
        c.configure(settings);
        setSeamFinderName(c.seamFinder);
        testing::internal::CaptureStdout();
        const Heard heard = mergeAndWait(c.photos(), settings);
        const std::string console = testing::internal::GetCapturedStdout();
        // The name is shared by all mergers, so it is put back before the first ASSERT; otherwise
        // a failing row would pass "seamless" on to later tests.
        setSeamFinderName("voronoi");
        ASSERT_TRUE(heard.error);
        EXPECT_FALSE(heard.image);
        EXPECT_EQ(heard.error->domain, "PhotoMerger");
        EXPECT_EQ(heard.error->code, c.code) << heard.error->localizedDescription.toStdString();
        EXPECT_FALSE(heard.error->localizedDescription.isEmpty());
        if (c.code == stitching::UnknownSeamFinder) {
            EXPECT_NE(console.find("Can't create the following seam finder 'seamless'\n"), std::string::npos);
        }
        if (c.code == stitching::OpenCVError) {
            EXPECT_TRUE(heard.error->localizedDescription.contains("estimator broke"));
        }
        if (c.code == stitching::FrameWithoutPixels) {
            expectProgress(heard.progress, {0.03f}); // nothing follows the failed step
        }
    }
    // The process lives on and the next merge works.
    EXPECT_TRUE(mergeAndWait(testscene::sweep(town(), 2)).image);
}

// ---------------------------------------------------------------- lifetime

TEST(PhotoMerger, AMergeWithoutAThreadFailsThroughTheDelegate)
{
    // Throws what std::thread throws when the system cannot start a thread. The replacement holds
    // for every merger until the empty function at the end of the test clears it.
    PhotoMerger::setThreadStarterForTesting([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    Heard heard;
    Recorder recorder(heard);
    const int before = PhotoMerger::runningMergeCount();
    {
        PhotoMerger merger;
        merger.setDelegate(&recorder);
        EXPECT_NO_THROW(merger.merge(testscene::sweep(town(), 2)));
        // No thread exists, yet the merger stays busy: the failure is told later from the event
        // loop, not from inside merge().
        EXPECT_TRUE(merger.isMerging()) << "until the failure has been told";
        EXPECT_TRUE(spinUntil([&] { return heard.ended(); }));
        ASSERT_TRUE(heard.error.has_value());
        EXPECT_EQ(heard.error->domain, stitching::kMergeErrorDomain);
        EXPECT_EQ(heard.error->code, stitching::OutOfMemory);
        EXPECT_FALSE(merger.isMerging());
        EXPECT_EQ(PhotoMerger::runningMergeCount(), before);
    }
    // A merger gone before its failure is told: nothing is told.
    Heard late;
    Recorder lateRecorder(late);
    auto* merger = new PhotoMerger;
    merger->setDelegate(&lateRecorder);
    merger->merge(testscene::sweep(town(), 2));
    // Deleted before any event is handled, so the failure is still pending; the processEvents()
    // call then gives it the chance to arrive.
    delete merger;
    QCoreApplication::processEvents();
    EXPECT_FALSE(late.ended());
    PhotoMerger::setThreadStarterForTesting({});
}

TEST(PhotoMerger, RunningOutOfMemoryWhileReportingStillReportsAFailure)
{
    // The estimator is made on the merge thread: from there on its allocations fail for a while,
    // through the merge's own error and into the report of it.
    for (int failing : {1, 2, 3, 6}) {
        SCOPED_TRACE(failing);
        stitching::MergeSettings settings = stitching::MergeSettings::standard();
        auto real = settings.makeEstimator;
        settings.makeEstimator = [real, failing] {
            // Made before the countdown is armed, or its own allocations would use up the
            // failures.
            auto estimator = real();
            t_failingAllocations = failing;
            return estimator;
        };
        const Heard heard = mergeAndWait(testscene::sweep(town(), 3), settings);
        ASSERT_TRUE(heard.error.has_value());
        EXPECT_EQ(heard.error->code, stitching::OutOfMemory) << heard.error->localizedDescription.toStdString();
        EXPECT_FALSE(heard.image.has_value());
    }
}

TEST(PhotoMerger, DelegateDestroyedMidMergeIsNeverCalledAgain)
{
    Heard heard;
    auto* recorder = new Recorder(heard);
    // deleteLater, because the recorder is still inside its own callback. Further progress calls
    // before the deletion may ask again, which Qt allows.
    recorder->onProgress = [recorder](PhotoMerger*) { recorder->deleteLater(); };
    PhotoMerger merger;
    merger.setDelegate(recorder);
    merger.merge(testscene::sweep(town(), 3));
    // Waits for the merger to be idle, not for an outcome: with the delegate gone, none is
    // recorded.
    ASSERT_TRUE(spinUntil([&] { return !merger.isMerging(); }));
    EXPECT_EQ(heard.afterDestruction, 0);
    EXPECT_GE(heard.progress.size(), 1u);
    EXPECT_FALSE(heard.ended());
    EXPECT_EQ(merger.delegate(), nullptr);
}

TEST(PhotoMerger, MergerDeletedMidMergeAbandonsIt)
{
    Heard heard;
    Recorder recorder(heard);
    auto* merger = new PhotoMerger;
    merger->setDelegate(&recorder);
    recorder.onProgress = [](PhotoMerger* m) { delete m; }; // from inside its own callback
    const int before = PhotoMerger::runningMergeCount();
    merger->merge(testscene::sweep(town(), 4));
    // The merger no longer exists to be asked, so the static count shows when its abandoned merge
    // has ended.
    ASSERT_TRUE(spinUntil([&] { return PhotoMerger::runningMergeCount() == before; }));
    EXPECT_EQ(heard.progress.size(), 1u);
    EXPECT_FALSE(heard.ended());
}

// Started in a child process: begins a merge and returns at once, so the application object is
// destroyed while the merge thread runs.
TEST(PhotoMergerExit, ChildLeavesWhileMerging)
{
    if (!qEnvironmentVariableIsSet("PANO_MERGE_EXIT_CHILD"))
        GTEST_SKIP() << "runs only inside ProcessExitsCleanlyDuringAMerge";
    // Static, because the merge goes on after the test body returns and locals would be gone by
    // then.
    static Heard heard;
    static Recorder recorder(heard);
    // Never deleted, so the exit must cope; kept reachable so a leak check does not count it.
    static PhotoMerger* merger = nullptr;
    merger = new PhotoMerger;
    merger->setDelegate(&recorder);
    merger->merge(testscene::sweep(town(), 15));
    // The first progress value shows that the merge is under way; the test then returns without
    // waiting for its end.
    spinUntil([&] { return !heard.progress.empty(); }); // well inside the merge
}

TEST(PhotoMergerExit, ProcessExitsCleanlyDuringAMerge)
{
    // The variable is what makes the child merge at all. Without it the child test would skip
    // itself and still exit with 0, and nothing would be tested.
    const testsupport::ChildRun child =
        testsupport::runSelf({"--gtest_filter=PhotoMergerExit.ChildLeavesWhileMerging"}, {"PANO_MERGE_EXIT_CHILD=1"}, 30000);
    ASSERT_TRUE(child.finished);
    // Checked apart from the exit code so that a crash at exit shows up together with what the
    // child wrote to standard error.
    EXPECT_TRUE(child.normalExit) << child.standardError.toStdString();
    EXPECT_EQ(child.exitCode, 0);
}

} // namespace
