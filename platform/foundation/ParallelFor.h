#pragma once
// cv::parallel_for_ with its fork and join told to ThreadSanitizer (header only, for the code
// that uses OpenCV). OpenCV runs the chunks of a loop on its TBB worker pool, whose hand-overs a
// distribution's TBB hides from ThreadSanitizer: without this, a chunk reading what the caller
// prepared, or the caller reading what the chunks wrote, shows as a race. The chunks stay
// unordered among themselves, so two chunks touching the same data still show.
#include "foundation/HandOff.h"

#include <opencv2/core/utility.hpp>

#include <utility>

namespace fnd {

template <typename F>
void parallelFor(const cv::Range& range, F&& body, double nstripes = -1.)
{
#if FND_THREAD_SANITIZER
    class Loop final : public cv::ParallelLoopBody {
    public:
        explicit Loop(F& f) : m_body(f) {}
        void operator()(const cv::Range& chunk) const override
        {
            m_start.acquire();
            m_body(chunk);
            m_join.release();
        }
        void join() const { m_join.acquire(); }

    private:
        F& m_body;
        HandOff m_join;
        HandOff m_start; // made last: its release covers everything the loop's making wrote
    };
    const Loop loop(body);
    cv::parallel_for_(range, loop, nstripes);
    loop.join();
#else
    cv::parallel_for_(range, std::forward<F>(body), nstripes);
#endif
}

} // namespace fnd
