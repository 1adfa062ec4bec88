/*
 * Runs blocks in order on one thread. async appends to a deque under the lock and wakes the loop,
 * which takes the front block and runs it with the lock released, so a block may itself call
 * async. The destructor sets a stop flag, and the loop leaves once the deque is empty. The state
 * is shared with the thread, so it survives a detach.
 */
#include "DispatchQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace fnd {

struct DispatchQueue::Impl {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void()>> q;
    bool stopping = false;
    std::thread thread;
    std::thread::id id;

    void loop()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lk(m);
                cv.wait(lk, [&] { return stopping || !q.empty(); });
                if (q.empty())
                    return;
                fn = std::move(q.front());
                q.pop_front();
            }
            fn();
        }
    }
};

DispatchQueue::DispatchQueue(QString label) : m_label(std::move(label)), d(std::make_shared<Impl>())
{
    d->thread = std::thread([impl = d] { impl->loop(); });
    d->id = d->thread.get_id();
}

DispatchQueue::~DispatchQueue()
{
    {
        std::lock_guard lk(d->m);
        d->stopping = true;
    }
    d->cv.notify_all();
    if (d->thread.joinable()) {
        if (std::this_thread::get_id() == d->id)
            d->thread.detach();
        else
            d->thread.join();
    }
}

void DispatchQueue::async(std::function<void()> fn)
{
    {
        std::lock_guard lk(d->m);
        d->q.push_back(std::move(fn));
    }
    d->cv.notify_one();
}

void DispatchQueue::sync(const std::function<void()>& fn)
{
    if (isCurrent()) {
        fn();
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    async([&] {
        fn();
        // The lock is held across the notify because m and cv live on the waiting caller's stack:
        // the caller cannot return and destroy them until this block lets go.
        std::lock_guard lk(m);
        done = true;
        cv.notify_one();
    });
    std::unique_lock lk(m);
    cv.wait(lk, [&] { return done; });
}

bool DispatchQueue::isCurrent() const { return std::this_thread::get_id() == d->id; }

} // namespace fnd
