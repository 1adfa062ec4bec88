/*
 * Turns one frame into keypoints and a matching descriptor matrix. One ORB detector is run on each
 * grid cell in turn with a per-cell feature limit, so a richly textured cell cannot use up the
 * share of a plain one. Keypoints and descriptors are appended in the same cell order, which keeps
 * descriptor row k belonging to keypoint k.
 */
#include "OrbGridFeatures.h"

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

namespace stitching {

cv::detail::ImageFeatures findOrbGridFeatures(const cv::Mat& frame, const OrbGridParams& params)
{
    cv::detail::ImageFeatures features;
    features.img_size = frame.size();

    cv::Mat gray;
    if (frame.channels() == 3)
        cv::cvtColor(frame, gray, cv::COLOR_BGR2GRAY);
    else if (frame.channels() == 4)
        cv::cvtColor(frame, gray, cv::COLOR_BGRA2GRAY);
    else
        gray = frame;

    cv::Ptr<cv::ORB> orb = cv::ORB::create(params.perCell(), params.scaleFactor, params.levels,
                                           params.edgeThreshold, params.firstLevel, 2,
                                           cv::ORB::HARRIS_SCORE, params.patchSize);
    std::vector<cv::Mat> descriptors;
    for (int r = 0; r < params.gridRows; ++r) {
        for (int c = 0; c < params.gridColumns; ++c) {
            // Multiplying before dividing makes neighbouring cells share their edge, so no pixel
            // is lost: 1000 columns over 3 cells give edges 0, 333, 666 and 1000.
            const int xl = c * gray.cols / params.gridColumns;
            const int yl = r * gray.rows / params.gridRows;
            const int xr = (c + 1) * gray.cols / params.gridColumns;
            const int yr = (r + 1) * gray.rows / params.gridRows;
            // A frame narrower than the grid yields empty cells: width 2 over 3 columns starts
            // with 0 to 0.
            if (xr <= xl || yr <= yl)
                continue;
            std::vector<cv::KeyPoint> points;
            cv::Mat cellDescriptors;
            orb->detectAndCompute(gray(cv::Range(yl, yr), cv::Range(xl, xr)), cv::noArray(), points,
                                  cellDescriptors);
            for (cv::KeyPoint& p : points) {
                p.pt.x += static_cast<float>(xl);
                p.pt.y += static_cast<float>(yl);
                features.keypoints.push_back(p);
            }
            if (!cellDescriptors.empty())
                descriptors.push_back(cellDescriptors);
        }
    }
    if (!descriptors.empty()) {
        cv::Mat stacked;
        cv::vconcat(descriptors, stacked);
        stacked.copyTo(features.descriptors);
    }
    return features;
}

} // namespace stitching
