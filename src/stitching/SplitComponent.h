#pragma once
// Splits a photo sequence into runs of consecutive frames that match well enough to be stitched
// together. Lives beside the stitching module's own functions.
#include <opencv2/stitching/detail/matchers.hpp>

#include <vector>

namespace cv {
namespace detail {

// Runs of frame indices in increasing order. The first run starts with frame 0; frame i + 1 opens
// a new run when the confidence of the pair (i, i + 1) in the n x n table `pairwise_matches`
// (row-major) is below `conf_threshold` (equal keeps the run; not-a-number splits). Only neighbours are
// compared. No frames give no runs; a pair missing from a short table counts as unmatched.
std::vector<std::vector<int>> splitComponent(const std::vector<ImageFeatures>& features,
                                             const std::vector<MatchesInfo>& pairwise_matches,
                                             float conf_threshold);

} // namespace detail
} // namespace cv
