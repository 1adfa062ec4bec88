#include "PhotoMerger.h"

#include "foundation/MainThread.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

// What the merger and its merge thread share. `merger` and the delegate are only read on the
// main thread; `abandoned` is set on the main thread (or at exit) under the mutex.
struct PhotoMerger::Job {
    std::mutex mutex;
    std::condition_variable wake;
    bool abandoned = false;
    std::atomic<bool> abandonedFlag{false};
    std::atomic<bool> finished{false};
    PhotoMerger* merger = nullptr;

    void abandon()
    {
        {
            std::lock_guard lock(mutex);
            abandoned = true;
            merger = nullptr;
            abandonedFlag = true;
        }
        wake.notify_all();
    }

    // Runs `call` with the merger and its live delegate on the main thread and waits until it has
    // run; false when the merge has been abandoned (before or while waiting).
    template <typename Call>
    bool deliver(std::shared_ptr<Job> self, Call call)
    {
        if (!QCoreApplication::instance()) { // no main thread to hand over to
            if (abandonedFlag)
                return false;
            if (PhotoMergerDelegate* d = merger ? merger->liveDelegate() : nullptr)
                call(merger, d);
            return !abandonedFlag;
        }
        auto done = std::make_shared<bool>(false);
        std::unique_lock lock(mutex);
        if (abandoned)
            return false;
        fnd::runOnMain([self, done, call] {
            PhotoMerger* target;
            {
                std::lock_guard guard(self->mutex);
                target = self->abandoned ? nullptr : self->merger;
            }
            if (target) {
                if (PhotoMergerDelegate* d = target->liveDelegate())
                    call(target, d); // may delete the merger, which abandons the job
            }
            {
                std::lock_guard guard(self->mutex);
                *done = true;
            }
            self->wake.notify_all();
        });
        wake.wait(lock, [&] { return *done || abandoned; });
        return !abandoned;
    }
};

namespace {

// Every merge thread of the process, joined once it has ended or when the application goes.
class MergeThreads {
public:
    static MergeThreads& instance()
    {
        static MergeThreads threads;
        return threads;
    }

    void start(std::shared_ptr<PhotoMerger::Job> job, std::thread thread)
    {
        std::lock_guard lock(m_mutex);
        reapLocked();
        if (QCoreApplication* app = QCoreApplication::instance(); app && app != m_watchedApp) {
            m_watchedApp = app;
            qAddPostRoutine([] { MergeThreads::instance().abandonAll(); });
        }
        m_entries.push_back({std::move(job), std::move(thread)});
    }

    int running()
    {
        std::lock_guard lock(m_mutex);
        reapLocked();
        return static_cast<int>(m_entries.size());
    }

    // Abandons every merge and waits for its thread.
    void abandonAll()
    {
        std::vector<Entry> entries;
        {
            std::lock_guard lock(m_mutex);
            entries.swap(m_entries);
            m_watchedApp = nullptr;
        }
        for (Entry& e : entries)
            e.job->abandon();
        for (Entry& e : entries)
            if (e.thread.joinable())
                e.thread.join();
    }

    ~MergeThreads() { abandonAll(); }

private:
    struct Entry {
        std::shared_ptr<PhotoMerger::Job> job;
        std::thread thread;
    };

    void reapLocked()
    {
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->job->finished) {
                it->thread.join();
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    QCoreApplication* m_watchedApp = nullptr;
};

PhotoMerger::ThreadStarter& threadStarter()
{
    static PhotoMerger::ThreadStarter starter;
    return starter;
}

const fnd::Error& outOfMemoryError()
{
    static const fnd::Error error(stitching::kMergeErrorDomain, stitching::OutOfMemory,
                                  QStringLiteral("There is not enough memory to merge the photos."));
    return error;
}

// The failure report of last resort: memory may be short just now, so a few tries, a little
// apart. False when it could not be sent (the merge was abandoned or memory never came back).
bool deliverFailure(const std::shared_ptr<PhotoMerger::Job>& job, const fnd::Error& error)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        try {
            job->deliver(job, [error](PhotoMerger* m, PhotoMergerDelegate* d) { d->photomergerDidFailWithError(m, error); });
            return true;
        } catch (...) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5 << attempt));
        }
    }
    return false;
}

// The merge thread's body. Nothing leaves it as an exception: every failure, also one while
// reporting, ends as a failure report (or silence once the merge is abandoned).
void mergeBody(std::shared_ptr<PhotoMerger::Job> job, QList<fnd::Image> photos, stitching::MergeSettings settings) noexcept
{
    struct Finished {
        PhotoMerger::Job& job;
        ~Finished() { job.finished = true; }
    } finished{*job};
    try {
        stitching::MergeHooks hooks;
        hooks.progress = [&job](float fraction) {
            return job->deliver(job, [fraction](PhotoMerger* m, PhotoMergerDelegate* d) { d->photomergerProcessed(m, fraction); });
        };
        hooks.abandoned = [&job] { return job->abandonedFlag.load(); };

        stitching::MergeOutcome outcome = stitching::runMerge(photos, settings, hooks);
        if (outcome.abandoned)
            return;
        if (outcome.error.isNull()) {
            const fnd::Image panorama = std::move(outcome.panorama);
            outcome.panorama = fnd::Image();
            job->deliver(job, [panorama](PhotoMerger* m, PhotoMergerDelegate* d) {
                d->photomergerFinishedWithImage(m, panorama);
            });
            return;
        }
        std::fprintf(stderr, "%s\n", qPrintable(outcome.error.localizedDescription));
        const fnd::Error error = outcome.error;
        outcome = stitching::MergeOutcome();
        deliverFailure(job, error);
    } catch (...) {
        // Out of memory (or worse) while merging or reporting: what the merge held is gone now.
        photos.clear();
        if (!job->abandonedFlag)
            deliverFailure(job, outOfMemoryError());
    }
}

} // namespace

PhotoMerger::PhotoMerger() : m_settings(stitching::MergeSettings::standard()) {}

PhotoMerger::PhotoMerger(stitching::MergeSettings settings) : m_settings(std::move(settings)) {}

PhotoMerger::~PhotoMerger()
{
    for (const auto& job : m_jobs)
        job->abandon();
}

PhotoMergerDelegate* PhotoMerger::delegate() const
{
    return liveDelegate();
}

void PhotoMerger::setDelegate(PhotoMergerDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject*>(delegate);
    m_delegateWatched = !m_delegateObject.isNull();
}

PhotoMergerDelegate* PhotoMerger::liveDelegate() const
{
    if (m_delegateWatched && m_delegateObject.isNull())
        return nullptr;
    return m_delegate;
}

void PhotoMerger::merge(QList<fnd::Image> photos)
{
    std::erase_if(m_jobs, [](const std::shared_ptr<Job>& job) { return job->finished.load(); });
    auto job = std::make_shared<Job>();
    job->merger = this;
    std::thread thread;
    try {
        auto body = [job, photos = std::move(photos), settings = m_settings]() mutable {
            mergeBody(job, std::move(photos), std::move(settings));
        };
        thread = threadStarter() ? threadStarter()(std::move(body)) : std::thread(std::move(body));
    } catch (...) {
        thread = std::thread();
    }
    m_jobs.push_back(job);
    if (thread.joinable()) {
        MergeThreads::instance().start(std::move(job), std::move(thread));
        return;
    }
    // No thread for the merge (the system is out of threads or memory): the failure is reported
    // like any other, from the event loop, and the merge has ended once it has been.
    std::fprintf(stderr, "The merge could not be started.\n");
    const fnd::Error error(stitching::kMergeErrorDomain, stitching::OutOfMemory,
                           QStringLiteral("There is not enough memory to merge the photos."));
    fnd::runOnMain([job, error] {
        PhotoMerger* target;
        {
            std::lock_guard guard(job->mutex);
            target = job->abandoned ? nullptr : job->merger;
        }
        job->finished = true;
        if (PhotoMergerDelegate* d = target ? target->liveDelegate() : nullptr)
            d->photomergerDidFailWithError(target, error);
    });
}

void PhotoMerger::setThreadStarterForTesting(ThreadStarter starter) { threadStarter() = std::move(starter); }

bool PhotoMerger::isMerging() const
{
    for (const auto& job : m_jobs)
        if (!job->finished)
            return true;
    return false;
}

int PhotoMerger::runningMergeCount()
{
    return MergeThreads::instance().running();
}
