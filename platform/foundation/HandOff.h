#pragma once
// Hand-offs between threads that pass through libraries built without ThreadSanitizer (Qt's
// queued calls and thread pools, OpenCV's TBB pool): their locks are invisible to it, so it sees
// the receiving thread touch what the sending thread wrote with nothing ordering the two. A
// HandOff tells it about the order the library keeps: made on the sending side (everything that
// thread did before counts as released), acquired on the receiving side before it touches what
// was handed over. In other builds it is empty and costs nothing.
//
//     QThreadPool::globalInstance()->start(fnd::handedOff([data] { use(data); }));
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define FND_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FND_THREAD_SANITIZER 1
#endif
#endif

#if FND_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace fnd {

class HandOff {
public:
#if FND_THREAD_SANITIZER
    // The edge is the object's own address, so that neither side reads anything the other wrote
    // to find it. Every copy or move releases again at its new place, so a hand-off that is the
    // last member of what is handed over covers that object's copying into the library's storage.
    HandOff() { release(); }
    HandOff(const HandOff&) { release(); }
    HandOff(HandOff&&) noexcept { release(); }
    HandOff& operator=(const HandOff&)
    {
        release();
        return *this;
    }
    HandOff& operator=(HandOff&&) noexcept
    {
        release();
        return *this;
    }
    void release() const { __tsan_release(const_cast<HandOff*>(this)); }
    void acquire() const { __tsan_acquire(const_cast<HandOff*>(this)); }
#else
    void release() const {}
    void acquire() const {}
#endif
};

// `fn` wrapped for a hand-off: calling the wrapper acquires before `fn` runs, and so does
// destroying it (what `fn` holds may be freed on the receiving side without ever running, as when
// a queued call's receiver has gone). Hand the wrapper itself to the library (or a std::function
// made of it that only the library's code calls): what our code writes after the last release
// must not be read by our code on the other side.
template <typename F>
class HandedOff {
public:
    explicit HandedOff(F fn) : m_fn(std::move(fn)) {}
    HandedOff(const HandedOff&) = default;
    HandedOff(HandedOff&&) = default;
    HandedOff& operator=(const HandedOff&) = default;
    HandedOff& operator=(HandedOff&&) = default;
    ~HandedOff() { m_handOff.acquire(); }

    // Releases again once `fn` has run, for the side that waits for the call and then frees the
    // wrapper (a blocking queued call).
    template <typename... Args>
    decltype(auto) operator()(Args&&... args)
    {
        m_handOff.acquire();
        const struct Ran {
            const HandOff& handOff;
            ~Ran() { handOff.release(); }
        } ran{m_handOff};
        return m_fn(std::forward<Args>(args)...);
    }

private:
    F m_fn;
    [[no_unique_address]] HandOff m_handOff; // made, copied and moved after `fn`: its release comes last
};

template <typename F>
HandedOff<std::decay_t<F>> handedOff(F&& fn)
{
    return HandedOff<std::decay_t<F>>(std::forward<F>(fn));
}

} // namespace fnd
