/*
 * Paints a random texture once, in the constructor, and then resamples it for each requested view
 * by mapping every output pixel back through a pinhole camera to a texture position. A sweep asks
 * for such views at growing yaw, so neighbouring photos share texture wherever their fields
 * overlap. The random generator is local and seeded, so the same seed and dimensions give the same
 * scene.
 */
#include "SyntheticViews.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <numbers>

namespace testscene {

Cylinder::Cylinder(unsigned seed, int circumference, int height)
{
    cv::RNG rng(seed);
    m_texture = cv::Mat(height, circumference, CV_8UC3, cv::Scalar(110, 120, 100));
    auto colour = [&] { return cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256)); };
    for (int i = 0; i < 2500; ++i) {
        const cv::Point a(rng.uniform(0, circumference), rng.uniform(0, height));
        switch (rng.uniform(0, 3)) {
        case 0:
            cv::rectangle(m_texture, a, a + cv::Point(rng.uniform(4, 40), rng.uniform(4, 40)), colour(), cv::FILLED);
            break;
        case 1:
            cv::circle(m_texture, a, rng.uniform(3, 20), colour(), cv::FILLED, cv::LINE_AA);
            break;
        default:
            cv::line(m_texture, a, a + cv::Point(rng.uniform(-40, 40), rng.uniform(-40, 40)), colour(), 2, cv::LINE_AA);
            break;
        }
    }
    cv::GaussianBlur(m_texture, m_texture, cv::Size(3, 3), 0.8);
}

QImage Cylinder::view(double yawDegrees, QSize size, double hfovDegrees) const
{
    const int w = size.width(), h = size.height();
    // Degrees times pi / 360 is half the field of view in radians; 480 pixels across 45 degrees
    // give f of about 579 pixels.
    const double f = 0.5 * w / std::tan(hfovDegrees * std::numbers::pi / 360.0);
    const double radius = m_texture.cols / (2 * std::numbers::pi);
    const double yaw = yawDegrees * std::numbers::pi / 180.0;
    cv::Mat mapX(h, w, CV_32F), mapY(h, w, CV_32F);
    for (int v = 0; v < h; ++v) {
        for (int u = 0; u < w; ++u) {
            const double x = (u + 0.5 - 0.5 * w) / f;
            const double y = (v + 0.5 - 0.5 * h) / f;
            double tx = (yaw + std::atan(x)) * radius;
            tx = std::fmod(tx, double(m_texture.cols));
            // fmod keeps the sign of its first argument, so columns left of yaw 0 come out
            // negative and need one turn added.
            if (tx < 0)
                tx += m_texture.cols;
            mapX.at<float>(v, u) = static_cast<float>(tx - 0.5);
            mapY.at<float>(v, u) = static_cast<float>(0.5 * m_texture.rows + y / std::sqrt(1 + x * x) * radius - 0.5);
        }
    }
    cv::Mat out;
    cv::remap(m_texture, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_WRAP);
    // The QImage only borrows the pixels of `out`, which are freed on return, hence the deep copy.
    return QImage(out.data, out.cols, out.rows, static_cast<qsizetype>(out.step), QImage::Format_RGB888).copy();
}

QList<fnd::Image> sweep(const Cylinder& scene, int count, double stepDegrees, QSize size)
{
    QList<fnd::Image> photos;
    for (int i = 0; i < count; ++i)
        photos.append(fnd::Image(scene.view(i * stepDegrees, size)));
    return photos;
}

} // namespace testscene
