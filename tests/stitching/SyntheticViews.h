#pragma once
// Test scenery for the merge: a randomly textured cylinder around the camera, and what a pinhole
// camera standing in its middle sees when turned by a yaw angle. Two seeds give unrelated scenes.
#include "foundation/Image.h"

#include <opencv2/core.hpp>

#include <QImage>
#include <QList>
#include <QSize>

namespace testscene {

class Cylinder {
public:
    explicit Cylinder(unsigned seed, int circumference = 2400, int height = 1400);
    // The view after turning right by `yawDegrees`, `size` pixels, `hfovDegrees` across the width.
    QImage view(double yawDegrees, QSize size = QSize(480, 640), double hfovDegrees = 45.0) const;

private:
    cv::Mat m_texture; // 8-bit, 3 channels, bytes R, G, B
};

// Photos of a sweep: `count` views `stepDegrees` apart, starting at yaw 0.
QList<fnd::Image> sweep(const Cylinder& scene, int count, double stepDegrees = 15.0, QSize size = QSize(480, 640));

} // namespace testscene
