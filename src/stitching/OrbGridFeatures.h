#pragma once
// The merge's features finder: ORB run separately on a grid of side-by-side cells of the grey
// frame, keypoints shifted back into frame coordinates, descriptors stacked in cell order.
#include <opencv2/core.hpp>
#include <opencv2/stitching/detail/matchers.hpp>

namespace stitching {

struct OrbGridParams {
    int gridColumns = 3;
    int gridRows = 1;
    int features = 1500;          // for the whole frame; each cell gets its share (see perCell())
    float scaleFactor = 1.3f;
    int levels = 5;
    int firstLevel = 0;
    int edgeThreshold = 31;
    int patchSize = 31;

    // features x (cells + 99) / 100 / cells in integer arithmetic: 510 for 1500 over 3 cells.
    int perCell() const
    {
        const int cells = gridColumns * gridRows;
        return features * (cells + 99) / 100 / cells;
    }
};

// The features of an 8-bit, 3-channel frame (channel 0 weighted as blue in the grey conversion).
// img_idx is left to the caller. Safe to call for several frames in parallel.
cv::detail::ImageFeatures findOrbGridFeatures(const cv::Mat& frame, const OrbGridParams& params = {});

} // namespace stitching
