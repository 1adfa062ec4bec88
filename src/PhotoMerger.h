#pragma once
// The stitching driver: turns the capture screen's photo series into one panorama on a
// background thread of its own and reports to its delegate on the main thread.
//
// Use (main thread): `auto* merger = new PhotoMerger; merger->setDelegate(this);
// merger->merge(std::move(photos));` then expect any number of photomergerProcessed() calls and
// exactly one of photomergerFinishedWithImage() or photomergerDidFailWithError(). Every failure
// ends in the failure callback: a merge that cannot get a thread, one that runs out of memory,
// also while it reports; no exception leaves the merge thread.
//
// Rules:
// - Every callback runs on the main thread while the merge thread waits for it to return.
// - The delegate is not owned. A delegate that is a QObject is watched: once it is destroyed it
//   is never called again, even mid-merge. Any other delegate must call setDelegate(nullptr) (or
//   delete the merger) before it goes away.
// - The merger may be deleted at any time on the main thread, also from inside its callbacks.
//   Deleting it abandons a merge in progress: nothing more is delivered, the merge thread stops
//   at its next step and frees what it holds. To get the result, keep the merger until the
//   finished or failed callback has arrived.
// - When the application object is destroyed, merges still running are abandoned and their
//   threads joined, so the process exits cleanly.
#include "foundation/Error.h"
#include "foundation/Image.h"
#include "stitching/MergePipeline.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

class PhotoMerger;

class PhotoMergerDelegate {
public:
    virtual ~PhotoMergerDelegate() = default;
    // The share of the work done, 0 to 1.
    virtual void photomergerProcessed(PhotoMerger* merger, float fraction)
    {
        (void)merger;
        (void)fraction;
    }
    virtual void photomergerFinishedWithImage(PhotoMerger* merger, const fnd::Image& image)
    {
        (void)merger;
        (void)image;
    }
    // The merge failed; the error says why (domain "PhotoMerger", codes stitching::MergeErrorCode).
    virtual void photomergerDidFailWithError(PhotoMerger* merger, const fnd::Error& error)
    {
        (void)merger;
        (void)error;
    }
};

class PhotoMerger {
public:
    PhotoMerger();
    // A merger whose camera estimation steps and size limit come from `settings` (for tests).
    explicit PhotoMerger(stitching::MergeSettings settings);
    ~PhotoMerger();
    PhotoMerger(const PhotoMerger&) = delete;
    PhotoMerger& operator=(const PhotoMerger&) = delete;

    PhotoMergerDelegate* delegate() const;
    void setDelegate(PhotoMergerDelegate* delegate);

    // Starts merging on a new background thread and returns at once. The merger takes the list
    // over and empties it as the photos are converted; pass it with std::move. Main thread only.
    void merge(QList<fnd::Image> photos);

    // True while a merge started by this merger has not ended (main thread).
    bool isMerging() const;
    // Merge threads of all mergers that have not ended yet (main thread).
    static int runningMergeCount();

    // Tests: replaces how merge threads are started; a starter that throws stands for a system
    // that has no thread to give. An empty one restores std::thread.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;
    static void setThreadStarterForTesting(ThreadStarter starter);

    struct Job;

private:
    friend struct Job;
    // The delegate, or nullptr when there is none or a watched delegate has been destroyed.
    PhotoMergerDelegate* liveDelegate() const;

    PhotoMergerDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateWatched = false;
    stitching::MergeSettings m_settings;
    std::vector<std::shared_ptr<Job>> m_jobs;
};

// The process-wide seam-finder setting ("voronoi"); see stitching::seamFinderName().
using stitching::seamFinderName;
using stitching::setSeamFinderName;
