#include "PhotoMerger.h"

#include "foundation/MainThread.h"

#include <QCoreApplication>

#include <atomic>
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

void mergeBody(std::shared_ptr<PhotoMerger::Job> job, QList<fnd::Image> photos, stitching::MergeSettings settings)
{
    stitching::MergeHooks hooks;
    hooks.progress = [&job](float fraction) {
        return job->deliver(job, [fraction](PhotoMerger* m, PhotoMergerDelegate* d) { d->photomergerProcessed(m, fraction); });
    };
    hooks.abandoned = [&job] { return job->abandonedFlag.load(); };

    stitching::MergeOutcome outcome = stitching::runMerge(photos, settings, hooks);
    if (!outcome.abandoned) {
        if (outcome.error.isNull()) {
            const fnd::Image panorama = std::move(outcome.panorama);
            outcome.panorama = fnd::Image();
            job->deliver(job, [panorama](PhotoMerger* m, PhotoMergerDelegate* d) {
                d->photomergerFinishedWithImage(m, panorama);
            });
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(outcome.error.localizedDescription));
            const fnd::Error error = outcome.error;
            job->deliver(job, [error](PhotoMerger* m, PhotoMergerDelegate* d) { d->photomergerDidFailWithError(m, error); });
        }
    }
    job->finished = true;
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
    m_jobs.push_back(job);
    std::thread thread(mergeBody, job, std::move(photos), m_settings);
    MergeThreads::instance().start(std::move(job), std::move(thread));
}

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
