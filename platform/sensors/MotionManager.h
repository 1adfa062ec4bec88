#pragma once
// The motion manager: device motion (attitude and gravity) and raw accelerometer samples, read on
// demand. Nothing is queued: deviceMotion() and accelerometerData() give the latest sample, or
// nothing before the first one after the start (one update interval in).
//
// The back end is a setting: the defaults key "MotionBackend" is "simulated" (the default; the
// shared MotionSimulator) or "qt" (the machine's sensors through Qt Sensors, when built with it:
// rotation sensor for the attitude, accelerometer for gravity; a machine without them has no
// device motion and no accelerometer).
//
// Used on the main thread.
#include "sensors/MotionSimulator.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace sensors {

inline const QString kMotionBackendKey = QStringLiteral("MotionBackend");

class MotionBackend;

class MotionManager {
public:
    MotionManager();
    explicit MotionManager(std::unique_ptr<MotionBackend> backend); // a given back end (tests)
    ~MotionManager();
    MotionManager(const MotionManager&) = delete;
    MotionManager& operator=(const MotionManager&) = delete;

    bool isDeviceMotionAvailable() const;
    bool isAccelerometerAvailable() const;

    void setDeviceMotionUpdateInterval(double seconds);
    double deviceMotionUpdateInterval() const { return m_motionInterval; }
    void startDeviceMotionUpdates();
    void stopDeviceMotionUpdates();
    bool isDeviceMotionActive() const { return m_motionActive; }
    std::optional<DeviceMotion> deviceMotion() const;

    void setAccelerometerUpdateInterval(double seconds);
    double accelerometerUpdateInterval() const { return m_accelInterval; }
    void startAccelerometerUpdates();
    void stopAccelerometerUpdates();
    bool isAccelerometerActive() const { return m_accelActive; }
    std::optional<AccelerometerData> accelerometerData() const;

private:
    std::unique_ptr<MotionBackend> m_backend;
    double m_motionInterval = 0.01, m_accelInterval = 0.01;
    bool m_motionActive = false, m_accelActive = false;
};

// A source of motion samples behind the manager.
class MotionBackend {
public:
    virtual ~MotionBackend() = default;
    virtual bool deviceMotionAvailable() const = 0;
    virtual bool accelerometerAvailable() const = 0;
    virtual void startDeviceMotion(double interval) = 0;
    virtual void stopDeviceMotion() = 0;
    virtual void startAccelerometer(double interval) = 0;
    virtual void stopAccelerometer() = 0;
    virtual std::optional<DeviceMotion> deviceMotion() const = 0;
    virtual std::optional<AccelerometerData> accelerometerData() const = 0;
};

// The phone's coarse orientation from the configured back end (Unknown with Qt Sensors).
DeviceOrientation currentDeviceOrientation();

// The back end named by the "MotionBackend" setting. "qt" in a build without Qt Sensors gives a
// back end without device motion or accelerometer (never the simulator in its place).
std::unique_ptr<MotionBackend> makeMotionBackend();
// The names the "MotionBackend" setting knows: "simulated" (also an empty or missing setting), "qt".
bool isKnownMotionBackend(const QString& name);
QString motionBackendName(); // the setting, "simulated" when not set

// Watches a motion manager until its first reading. `done` runs once, on the main thread: with an
// empty text at the first device-motion or accelerometer reading, or with what is wrong: the back
// end has neither, or no reading came within `seconds` (fnd::Clock time). Polls ten times a second.
class FirstMotionReading : public QObject {
    Q_OBJECT
public:
    FirstMotionReading(std::unique_ptr<MotionManager> manager, double seconds, std::function<void(const QString& problem)> done,
                       QObject* parent = nullptr);
    ~FirstMotionReading() override;
    void start();

private:
    void poll();
    std::unique_ptr<MotionManager> m_manager;
    double m_seconds, m_started = 0;
    std::function<void(const QString&)> m_done;
    quint64 m_timer = 0;
};
// Qt Sensors back end; null when the build has no Qt Sensors.
std::unique_ptr<MotionBackend> makeQtMotionBackend();

} // namespace sensors
