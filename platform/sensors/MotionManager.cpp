#include "sensors/MotionManager.h"

#include "foundation/Clock.h"
#include "foundation/Defaults.h"
#include "foundation/Settings.h"

#include <cmath>

namespace sensors {

namespace {

// Samples of the shared simulator on a regular grid of the update interval, counted from the
// start, so the same time always gives the same (noisy) sample.
class SimulatedMotion final : public MotionBackend {
public:
    bool deviceMotionAvailable() const override { return MotionSimulator::shared().isDeviceMotionAvailable(); }
    bool accelerometerAvailable() const override { return MotionSimulator::shared().isAccelerometerAvailable(); }
    void startDeviceMotion(double interval) override { m_motion = {true, fnd::Clock::now(), interval}; }
    void stopDeviceMotion() override { m_motion.on = false; }
    void startAccelerometer(double interval) override { m_accel = {true, fnd::Clock::now(), interval}; }
    void stopAccelerometer() override { m_accel.on = false; }

    std::optional<DeviceMotion> deviceMotion() const override
    {
        uint64_t index;
        double stamp;
        if (!deviceMotionAvailable() || !m_motion.latest(index, stamp))
            return std::nullopt;
        return MotionSimulator::shared().deviceMotionSample(index, stamp);
    }

    std::optional<AccelerometerData> accelerometerData() const override
    {
        uint64_t index;
        double stamp;
        if (!accelerometerAvailable() || !m_accel.latest(index, stamp))
            return std::nullopt;
        return MotionSimulator::shared().accelerometerSample(index, stamp);
    }

private:
    struct Stream {
        bool on = false;
        double start = 0, interval = 0.01;
        bool latest(uint64_t& index, double& stamp) const
        {
            if (!on)
                return false;
            const double step = interval > 0 ? interval : 0.01;
            const double n = std::floor((fnd::Clock::now() - start) / step + 1e-9);
            if (n < 1)
                return false;
            index = uint64_t(n);
            stamp = start + n * step;
            return true;
        }
    };
    Stream m_motion, m_accel;
};

} // namespace

std::unique_ptr<MotionBackend> makeMotionBackend()
{
    if (fnd::Settings::value(kMotionBackendKey) == QLatin1String("qt"))
        if (auto qt = makeQtMotionBackend())
            return qt;
    return std::make_unique<SimulatedMotion>();
}

DeviceOrientation currentDeviceOrientation()
{
    if (fnd::Settings::value(kMotionBackendKey) == QLatin1String("qt"))
        return DeviceOrientationUnknown;
    return MotionSimulator::shared().orientation();
}

MotionManager::MotionManager() : m_backend(makeMotionBackend()) {}
MotionManager::~MotionManager()
{
    stopDeviceMotionUpdates();
    stopAccelerometerUpdates();
}

bool MotionManager::isDeviceMotionAvailable() const { return m_backend->deviceMotionAvailable(); }
bool MotionManager::isAccelerometerAvailable() const { return m_backend->accelerometerAvailable(); }

void MotionManager::setDeviceMotionUpdateInterval(double seconds)
{
    m_motionInterval = seconds;
    if (m_motionActive)
        m_backend->startDeviceMotion(seconds);
}

void MotionManager::startDeviceMotionUpdates()
{
    if (m_motionActive)
        return;
    m_motionActive = true;
    m_backend->startDeviceMotion(m_motionInterval);
}

void MotionManager::stopDeviceMotionUpdates()
{
    if (!m_motionActive)
        return;
    m_motionActive = false;
    m_backend->stopDeviceMotion();
}

std::optional<DeviceMotion> MotionManager::deviceMotion() const
{
    return m_motionActive ? m_backend->deviceMotion() : std::nullopt;
}

void MotionManager::setAccelerometerUpdateInterval(double seconds)
{
    m_accelInterval = seconds;
    if (m_accelActive)
        m_backend->startAccelerometer(seconds);
}

void MotionManager::startAccelerometerUpdates()
{
    if (m_accelActive)
        return;
    m_accelActive = true;
    m_backend->startAccelerometer(m_accelInterval);
}

void MotionManager::stopAccelerometerUpdates()
{
    if (!m_accelActive)
        return;
    m_accelActive = false;
    m_backend->stopAccelerometer();
}

std::optional<AccelerometerData> MotionManager::accelerometerData() const
{
    return m_accelActive ? m_backend->accelerometerData() : std::nullopt;
}

} // namespace sensors
