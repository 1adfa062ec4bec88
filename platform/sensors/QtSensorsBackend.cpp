// The machine's own sensors through Qt Sensors.
#include "sensors/LocationManager.h"
#include "sensors/MotionManager.h"

#ifdef PANO_HAVE_QT_SENSORS
#include <QAccelerometer>
#include <QCompass>
#include <QGyroscope>
#include <QRotationSensor>
#include <algorithm>
#include <cmath>
#include <numbers>
#endif

namespace sensors {

#ifdef PANO_HAVE_QT_SENSORS
namespace {
constexpr double kStandardGravity = 9.80665;
constexpr double kDegree = std::numbers::pi / 180.0;

// The back end of that type that reads this machine, or empty. Qt Sensors' dummy plugin answers
// for every machine with made-up readings, and its generic sensors compute theirs from the
// accelerometer, so neither counts without a real accelerometer.
QByteArray machineSensor(const QByteArray& type)
{
    const auto real = [](const QByteArray& id) { return !id.startsWith("dummy."); };
    const QList<QByteArray> accelerometers = QSensor::sensorsForType(QAccelerometer::sensorType);
    const bool realAccelerometer = std::any_of(accelerometers.begin(), accelerometers.end(),
                                               [&](const QByteArray& id) { return real(id) && !id.startsWith("generic."); });
    for (const QByteArray& id : QSensor::sensorsForType(type))
        if (real(id) && (realAccelerometer || !id.startsWith("generic.")))
            return id;
    return {};
}

bool hasSensor(const QByteArray& type) { return !machineSensor(type).isEmpty(); }

void startAt(QSensor& s, double interval)
{
    if (s.identifier().isEmpty()) {
        const QByteArray id = machineSensor(s.type());
        if (id.isEmpty())
            return; // never the dummy plugin in its place
        s.setIdentifier(id);
    }
    if (interval > 0)
        s.setDataRate(std::max(1, int(std::lround(1.0 / interval))));
    s.start();
}

// Qt reports the reaction to gravity in m/s^2 (+9.8 on y when upright); the phone platform
// reports gravity itself in g (-1 on y).
Acceleration toG(const QAccelerometerReading* r)
{
    return {-r->x() / kStandardGravity, -r->y() / kStandardGravity, -r->z() / kStandardGravity};
}

class QtMotion final : public MotionBackend {
public:
    // Combined readings hold gravity and the user's movement together, which deviceMotion() relies
    // on when it subtracts gravity.
    QtMotion() { m_accel.setAccelerationMode(QAccelerometer::Combined); }
    bool deviceMotionAvailable() const override { return hasSensor(QRotationSensor::sensorType); }
    bool accelerometerAvailable() const override { return hasSensor(QAccelerometer::sensorType); }
    void startDeviceMotion(double interval) override
    {
        startAt(m_rotation, interval);
        // The gyroscope is optional: without one, device motion still runs and deviceMotion()
        // leaves rotationRate at its default.
        if (hasSensor(QGyroscope::sensorType))
            startAt(m_gyro, interval);
    }
    void stopDeviceMotion() override
    {
        m_rotation.stop();
        m_gyro.stop();
    }
    void startAccelerometer(double interval) override { startAt(m_accel, interval); }
    void stopAccelerometer() override { m_accel.stop(); }

    std::optional<DeviceMotion> deviceMotion() const override
    {
        const QRotationReading* r = m_rotation.reading();
        // A timestamp of 0 means that no sample has arrived yet, so callers get no value rather
        // than a made-up attitude.
        if (!m_rotation.isActive() || !r || r->timestamp() == 0)
            return std::nullopt;
        // Qt's Euler angles (degrees) follow the same order: z, then x, then y.
        DeviceMotion m;
        m.attitude = Attitude::fromEuler(r->y() * kDegree, r->x() * kDegree, r->z() * kDegree);
        // Gravity comes from the attitude, not from the accelerometer: the inverse turns the
        // world's down vector (0, 0, -1) into device axes, in g.
        const auto g = m.attitude.inverse().apply({0, 0, -1});
        m.gravity = {g[0], g[1], g[2]};
        // Filled in only while the accelerometer runs, which takes a separate
        // startAccelerometer(). Upright and at rest, raw y and gravity y are both -1, which leaves
        // 0.
        if (const QAccelerometerReading* a = m_accel.isActive() ? m_accel.reading() : nullptr) {
            const Acceleration raw = toG(a);
            m.userAcceleration = {raw.x - g[0], raw.y - g[1], raw.z - g[2]};
        }
        if (const QGyroscopeReading* gr = m_gyro.isActive() ? m_gyro.reading() : nullptr)
            m.rotationRate = {gr->x() * kDegree, gr->y() * kDegree, gr->z() * kDegree};
        // Qt's timestamps count microseconds: 2500000 becomes 2.5 s.
        m.timestamp = double(r->timestamp()) / 1e6;
        return m;
    }

    std::optional<AccelerometerData> accelerometerData() const override
    {
        const QAccelerometerReading* a = m_accel.reading();
        if (!m_accel.isActive() || !a || a->timestamp() == 0)
            return std::nullopt;
        return AccelerometerData{toG(a), double(a->timestamp()) / 1e6};
    }

private:
    mutable QRotationSensor m_rotation;
    mutable QAccelerometer m_accel;
    mutable QGyroscope m_gyro;
};

class QtHeading final : public HeadingSource {
public:
    bool available() const override { return hasSensor(QCompass::sensorType); }
    void start() override { startAt(m_compass, 0); }
    void stop() override { m_compass.stop(); }
    std::optional<Heading> latest(uint64_t) const override
    {
        const QCompassReading* r = m_compass.reading();
        if (!m_compass.isActive() || !r || r->timestamp() == 0)
            return std::nullopt;
        Heading h;
        h.magneticHeading = std::fmod(r->azimuth() + 360.0, 360.0);
        h.trueHeading = h.magneticHeading;
        // Qt gives a calibration level from 0 (none) to 1; the platform an accuracy in degrees.
        h.headingAccuracy = r->calibrationLevel() > 0 ? (1.0 - r->calibrationLevel()) * 45.0 + 1.0 : -1.0;
        h.timestamp = double(r->timestamp()) / 1e6;
        return h;
    }

private:
    mutable QCompass m_compass;
};
} // namespace

std::unique_ptr<MotionBackend> makeQtMotionBackend() { return std::make_unique<QtMotion>(); }
std::unique_ptr<HeadingSource> makeQtHeadingSource() { return std::make_unique<QtHeading>(); }
#else
// Without Qt Sensors both factories return null, so callers must check the pointer before using
// it.
std::unique_ptr<MotionBackend> makeQtMotionBackend() { return nullptr; }
std::unique_ptr<HeadingSource> makeQtHeadingSource() { return nullptr; }
#endif

} // namespace sensors
