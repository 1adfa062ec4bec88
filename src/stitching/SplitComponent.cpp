/*
 * Cuts the frame sequence into runs in one pass, looking up the confidence of each neighbouring
 * pair and starting a new run at a weak one.
 */
#include "SplitComponent.h"

namespace cv {
namespace detail {

std::vector<std::vector<int>> splitComponent(const std::vector<ImageFeatures>& features,
                                             const std::vector<MatchesInfo>& pairwise_matches,
                                             float conf_threshold)
{
    std::vector<std::vector<int>> runs;
    const size_t n = features.size();
    if (n == 0)
        return runs;
    runs.push_back({0});
    for (size_t i = 0; i + 1 < n; ++i) {
        // Row i, column i + 1: with n = 4 and i = 1 this is 6.
        const size_t pair = i * n + i + 1;
        const double confidence = pair < pairwise_matches.size() ? pairwise_matches[pair].confidence : 0.0;
        if (!(confidence >= static_cast<double>(conf_threshold))) // a NaN confidence splits too
            runs.emplace_back();
        // Added to whichever run is last, so every frame lands in exactly one.
        runs.back().push_back(static_cast<int>(i + 1));
    }
    return runs;
}

} // namespace detail
} // namespace cv
