#pragma once
// Filters over three-axis accelerometer samples (in g): the pass-through base, a first-order
// low-pass (gravity from a raw accelerometer) and a first-order high-pass (the user's own
// movement), each optionally adaptive. All arithmetic in double precision.
#include "sensors/Attitude.h"

#include <QString>

class AccelerometerFilter {
public:
    AccelerometerFilter() = default;
    virtual ~AccelerometerFilter() = default;

    // The base filter copies the sample and its time.
    virtual void addAccelerationWithTimestamp(const sensors::Acceleration& accel, double timestamp);
    virtual QString name() const { return QStringLiteral("You should not see this"); }

    void setCutoffFrequency(double hz) { m_RC = 1.0 / hz; }
    bool isAdaptive() const { return m_adaptive; }
    void setAdaptive(bool on) { m_adaptive = on; }
    double x() const { return m_x; }
    double y() const { return m_y; }
    double z() const { return m_z; }
    double lastTimestamp() const { return m_lastTimestamp; }

protected:
    explicit AccelerometerFilter(double cutoffHz) : m_lastTimestamp(-1), m_RC(1.0 / cutoffHz) {}
    // The common step: false for the first sample (only its time is kept), else the smoothing
    // factor alpha for this sample, adjusted when adaptive (see the filters).
    bool smoothingFactor(const sensors::Acceleration& accel, double timestamp, bool lowpass, double& alpha);

    bool m_adaptive = false;
    double m_x = 0, m_y = 0, m_z = 0;
    double m_lastTimestamp = 0;
    double m_RC = 0;
};

class LowpassFilter : public AccelerometerFilter {
public:
    explicit LowpassFilter(double cutoffHz) : AccelerometerFilter(cutoffHz) {}
    void addAccelerationWithTimestamp(const sensors::Acceleration& accel, double timestamp) override;
    QString name() const override;
};

class HighpassFilter : public AccelerometerFilter {
public:
    explicit HighpassFilter(double cutoffHz) : AccelerometerFilter(cutoffHz) {}
    void addAccelerationWithTimestamp(const sensors::Acceleration& accel, double timestamp) override;
    QString name() const override;

private:
    double m_lastX = 0, m_lastY = 0, m_lastZ = 0;
};
