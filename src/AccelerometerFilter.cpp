/*
 * Smooths accelerometer samples one at a time, keeping the filtered axes and the last time between
 * calls. Both filters get their weight from smoothingFactor, which derives it from the time since
 * the previous sample, and then update their axes. Samples must come in time order, with times of
 * zero or more, because a negative stored time marks a filter that has had no sample.
 */
#include "AccelerometerFilter.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kAccelerometerMinStep = 0.02;          // g
constexpr double kAccelerometerNoiseAttenuation = 3.0;

double norm(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }
} // namespace

void AccelerometerFilter::addAccelerationWithTimestamp(const sensors::Acceleration& accel, double timestamp)
{
    m_x = accel.x;
    m_y = accel.y;
    m_z = accel.z;
    m_lastTimestamp = timestamp;
}

bool AccelerometerFilter::smoothingFactor(const sensors::Acceleration& a, double timestamp, bool lowpass, double& alpha)
{
    if (m_lastTimestamp < 0) {
        m_lastTimestamp = timestamp;
        return false;
    }
    const double dt = timestamp - m_lastTimestamp;
    // With m_RC at 0.2 s and samples 0.05 s apart, alpha is 0.05 / 0.25 = 0.2.
    alpha = dt / (dt + m_RC);
    if (m_adaptive) {
        // d is 0 for a change of magnitude up to the minimum step, 1 from twice that.
        const double d = std::clamp(std::abs(norm(m_x, m_y, m_z) - norm(a.x, a.y, a.z)) / kAccelerometerMinStep - 1.0, 0.0, 1.0);
        // Magnitudes 1.00 and 1.03 give d = 0.5, so an alpha of 0.2 becomes 0.1 / 3 + 0.1 = 0.133
        // either way. Small changes cut the low-pass weight to a third; large ones do so for the
        // high-pass.
        alpha = lowpass ? (1.0 - d) * alpha / kAccelerometerNoiseAttenuation + d * alpha
                        : d * alpha / kAccelerometerNoiseAttenuation + (1.0 - d) * alpha;
    }
    m_lastTimestamp = timestamp;
    return true;
}

void LowpassFilter::addAccelerationWithTimestamp(const sensors::Acceleration& a, double timestamp)
{
    double alpha = 0;
    if (!smoothingFactor(a, timestamp, true, alpha))
        return;
    m_x = a.x * alpha + m_x * (1.0 - alpha);
    m_y = a.y * alpha + m_y * (1.0 - alpha);
    m_z = a.z * alpha + m_z * (1.0 - alpha);
}

QString LowpassFilter::name() const
{
    return isAdaptive() ? QStringLiteral("Adaptive Lowpass Filter") : QStringLiteral("Lowpass Filter");
}

void HighpassFilter::addAccelerationWithTimestamp(const sensors::Acceleration& a, double timestamp)
{
    double alpha = 0;
    if (!smoothingFactor(a, timestamp, false, alpha))
        return;
    m_x = alpha * (m_x + a.x - m_lastX);
    m_y = alpha * (m_y + a.y - m_lastY);
    m_z = alpha * (m_z + a.z - m_lastZ);
    // Saved after use, because the lines above need the previous raw sample to get the change.
    m_lastX = a.x;
    m_lastY = a.y;
    m_lastZ = a.z;
}

QString HighpassFilter::name() const
{
    return isAdaptive() ? QStringLiteral("Adaptive Highpass Filter") : QStringLiteral("Highpass Filter");
}
