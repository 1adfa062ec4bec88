/*
 * Chooses a source of motion samples from the settings and puts start, stop and interval handling
 * in front of it. MotionManager keeps the active flags and intervals and asks its back end for a
 * sample only while that stream is active. The simulated back end stores no samples: it works out
 * from the clock which grid point was passed last and has the shared simulator compute that one.
 * FirstMotionReading sits on top, starts the streams that are available and polls until one
 * delivers or time runs out.
 */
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
    // Availability is asked of the simulator on every call, so switching a sensor off there
    // silences a stream that is already running.
    bool deviceMotionAvailable() const override { return MotionSimulator::shared().isDeviceMotionAvailable(); }
    bool accelerometerAvailable() const override { return MotionSimulator::shared().isAccelerometerAvailable(); }
    // Each start moves the origin of the grid to the present, so sample numbers begin again.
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
            // An interval of zero or less falls back to 0.01 seconds, which also keeps the
            // division below defined.
            const double step = interval > 0 ? interval : 0.01;
            // With a step of 0.01, a read 0.035 seconds after the start gives n = 3 and the stamp
            // start + 0.03. The small addend lets a quotient that rounding left at 2.9999999999
            // count as 3 instead of repeating sample 2.
            const double n = std::floor((fnd::Clock::now() - start) / step + 1e-9);
            // Grid point 0 is the start itself and is not a sample, so nothing is given until a
            // full step has passed.
            if (n < 1)
                return false;
            index = uint64_t(n);
            stamp = start + n * step;
            return true;
        }
    };
    Stream m_motion, m_accel;
};

// What a machine without motion sensors offers.
class NoMotion final : public MotionBackend {
public:
    bool deviceMotionAvailable() const override { return false; }
    bool accelerometerAvailable() const override { return false; }
    void startDeviceMotion(double) override {}
    void stopDeviceMotion() override {}
    void startAccelerometer(double) override {}
    void stopAccelerometer() override {}
    std::optional<DeviceMotion> deviceMotion() const override { return std::nullopt; }
    std::optional<AccelerometerData> accelerometerData() const override { return std::nullopt; }
};

} // namespace

QString motionBackendName()
{
    // A setting of blanks only counts as not set, because it is trimmed before the test.
    const QString name = fnd::Settings::value(kMotionBackendKey).trimmed();
    return name.isEmpty() ? QStringLiteral("simulated") : name;
}

bool isKnownMotionBackend(const QString& name)
{
    return name.isEmpty() || name == QLatin1String("simulated") || name == QLatin1String("qt");
}

std::unique_ptr<MotionBackend> makeMotionBackend()
{
    // Only the exact name "qt" leads away from the simulator; an unknown name gets the simulator
    // too, so callers that care must ask isKnownMotionBackend() first.
    if (motionBackendName() == QLatin1String("qt")) {
        if (auto qt = makeQtMotionBackend())
            return qt;
        return std::make_unique<NoMotion>();
    }
    return std::make_unique<SimulatedMotion>();
}

// Takes over the manager, which lives as long as this object. Nothing is watched until start() is
// called.
FirstMotionReading::FirstMotionReading(std::unique_ptr<MotionManager> manager, double seconds,
                                       std::function<void(const QString&)> done, QObject* parent)
    : QObject(parent), m_manager(std::move(manager)), m_seconds(seconds), m_done(std::move(done))
{
}

FirstMotionReading::~FirstMotionReading() { fnd::Clock::cancel(m_timer); }

void FirstMotionReading::start()
{
    if (!m_manager->isDeviceMotionAvailable() && !m_manager->isAccelerometerAvailable()) {
        // Even this immediate failure is reported through the clock, like the other results, and
        // not by a direct call inside start().
        m_timer = fnd::Clock::schedule(0, this, [this] {
            m_timer = 0;
            m_done(QStringLiteral("this machine has no motion sensors (no rotation sensor, no accelerometer)"));
        });
        return;
    }
    m_started = fnd::Clock::now();
    if (m_manager->isDeviceMotionAvailable())
        m_manager->startDeviceMotionUpdates();
    if (m_manager->isAccelerometerAvailable())
        m_manager->startAccelerometerUpdates();
    m_timer = fnd::Clock::schedule(0.1, this, [this] { poll(); });
}

void FirstMotionReading::poll()
{
    // This timer has fired, so its id is forgotten before anything else; the id is set again only
    // if another poll is scheduled.
    m_timer = 0;
    // The reading is looked for before the time limit, so one that is there at the very last poll
    // still counts as success.
    if (m_manager->deviceMotion() || m_manager->accelerometerData()) {
        m_manager->stopDeviceMotionUpdates();
        m_manager->stopAccelerometerUpdates();
        m_done(QString());
        return;
    }
    // The tolerance keeps rounding in the clock from costing one more poll: with a limit of 1
    // second, 0.9999999999 already counts as reached.
    if (fnd::Clock::now() - m_started >= m_seconds - 1e-9) {
        m_manager->stopDeviceMotionUpdates();
        m_manager->stopAccelerometerUpdates();
        m_done(QStringLiteral("the motion sensors gave no reading within %1 seconds").arg(m_seconds));
        return;
    }
    m_timer = fnd::Clock::schedule(0.1, this, [this] { poll(); });
}


DeviceOrientation currentDeviceOrientation()
{
    if (motionBackendName() == QLatin1String("qt"))
        return DeviceOrientationUnknown;
    return MotionSimulator::shared().orientation();
}

MotionManager::MotionManager() : m_backend(makeMotionBackend()) {}
MotionManager::MotionManager(std::unique_ptr<MotionBackend> backend) : m_backend(std::move(backend)) {}
MotionManager::~MotionManager()
{
    // The back end is a member and still exists here, so active streams can be stopped before it
    // is destroyed.
    stopDeviceMotionUpdates();
    stopAccelerometerUpdates();
}

bool MotionManager::isDeviceMotionAvailable() const { return m_backend->deviceMotionAvailable(); }
bool MotionManager::isAccelerometerAvailable() const { return m_backend->accelerometerAvailable(); }

void MotionManager::setDeviceMotionUpdateInterval(double seconds)
{
    m_motionInterval = seconds;
    // A running stream is started again with the new interval, without a stop in between. The
    // simulated back end then counts from now, so deviceMotion() is empty until one new interval
    // has passed.
    if (m_motionActive)
        m_backend->startDeviceMotion(seconds);
}

void MotionManager::startDeviceMotionUpdates()
{
    // A repeated start is ignored; passing it on would reset the simulated grid and hold back the
    // next sample.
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
    // As with device motion, a change while active restarts the stream, and an inactive one just
    // keeps the value for its next start.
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
