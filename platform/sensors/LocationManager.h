#pragma once
// The location manager: compass headings and the last known location, reported to a delegate on
// the main thread. Headings are looked at 30 times a second and reported when they change by more
// than the heading filter (kHeadingFilterNone: every change).
//
// The back end follows the "MotionBackend" setting: the shared MotionSimulator, or Qt Sensors'
// compass ("qt"; without a compass headingAvailable() is false and nothing is reported). The
// location always comes from the simulator's fixed place. Like a phone's, a new manager already
// knows the last place the system knew: the setting "SimulatedLastKnownLocation" ("latitude,
// longitude" in degrees; none by default), until its own updates report one.
#include "sensors/MotionSimulator.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

namespace sensors {

class LocationManager;

// Every callback is optional: the defaults do nothing. The manager asks
// locationManagerShouldDisplayHeadingCalibration only of a delegate whose
// answersShouldDisplayHeadingCalibration() is true.
class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void locationManagerDidUpdateHeading(LocationManager*, const Heading&) {}
    virtual void locationManagerDidUpdateToLocationFromLocation(LocationManager*, const Location& /*newLocation*/,
                                                                const std::optional<Location>& /*oldLocation*/) {}
    virtual bool answersShouldDisplayHeadingCalibration() const { return false; }
    virtual bool locationManagerShouldDisplayHeadingCalibration(LocationManager*) { return false; }
};

constexpr double kHeadingFilterNone = -1.0;

inline const QString kLastKnownLocationKey = QStringLiteral("SimulatedLastKnownLocation");
// The place the setting names; nothing when it is not set or not a place (which is warned about).
std::optional<Location> lastKnownLocation();

class HeadingSource {
public:
    virtual ~HeadingSource() = default;
    virtual bool available() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual std::optional<Heading> latest(uint64_t tick) const = 0;
};
std::unique_ptr<HeadingSource> makeQtHeadingSource(); // null without Qt Sensors

class LocationManager : public QObject {
    Q_OBJECT
public:
    explicit LocationManager(QObject* parent = nullptr);
    ~LocationManager() override;

    static bool headingAvailable();
    static bool locationServicesEnabled() { return true; }

    void setDelegate(LocationManagerDelegate* d) { m_delegate = d; }
    LocationManagerDelegate* delegate() const { return m_delegate; }

    void setHeadingFilter(double degrees) { m_headingFilter = degrees; }
    double headingFilter() const { return m_headingFilter; }
    void startUpdatingHeading();
    void stopUpdatingHeading();
    bool isUpdatingHeading() const { return m_updatingHeading; }
    // The last heading reported (also an invalid one), or nothing yet.
    std::optional<Heading> heading() const { return m_heading; }

    void startUpdatingLocation();
    void stopUpdatingLocation();
    std::optional<Location> location() const { return m_location; }

private:
    void tick();
    void schedule();

    LocationManagerDelegate* m_delegate = nullptr;
    std::unique_ptr<HeadingSource> m_source;
    double m_headingFilter = 1.0;
    bool m_updatingHeading = false, m_updatingLocation = false;
    bool m_calibrationAsked = false;
    uint64_t m_ticks = 0;
    quint64 m_timer = 0;
    std::optional<Heading> m_heading;
    std::optional<Location> m_location;
};

} // namespace sensors
