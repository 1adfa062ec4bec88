/*
 * Polls the heading and the simulated location on one shared timer, about 30 times a second, and
 * tells the delegate about changes. Starting either kind of update arms a one-shot timer; tick()
 * reads what is switched on, reports it and arms the timer again while anything is still on.
 * Stopping only clears a flag, and for headings stops the source, so a pending tick finds nothing
 * to do and the chain ends. The heading source is chosen at construction, while ticks take
 * locations from MotionSimulator.
 */
#include "sensors/LocationManager.h"

#include "sensors/MotionManager.h"

#include "foundation/Clock.h"
#include "foundation/Defaults.h"
#include "foundation/Settings.h"

#include <cmath>

namespace sensors {

namespace {
constexpr double kPollInterval = 1.0 / 30.0;

class SimulatedHeading final : public HeadingSource {
public:
    bool available() const override { return MotionSimulator::shared().isHeadingAvailable(); }
    void start() override {}
    void stop() override {}
    std::optional<Heading> latest(uint64_t tick) const override
    {
        if (!available())
            return std::nullopt;
        return MotionSimulator::shared().headingSample(tick, fnd::Clock::now());
    }
};

// Falls back to the simulator when the setting is anything but "qt", and also when the Qt source
// cannot be made, so the result is never null.
std::unique_ptr<HeadingSource> makeHeadingSource()
{
    if (fnd::Settings::value(kMotionBackendKey) == QLatin1String("qt"))
        if (auto qt = makeQtHeadingSource())
            return qt;
    return std::make_unique<SimulatedHeading>();
}

// The shorter way round the circle, from 0 to 180 degrees: 350 and 10 differ by 340, which gives
// 20.
double angleBetween(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}
} // namespace

std::optional<Location> lastKnownLocation()
{
    const QString text = fnd::Settings::value(kLastKnownLocationKey).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QStringList parts = text.split(QLatin1Char(','));
    bool okLat = false, okLon = false;
    // With any number of parts other than two, both flags stay false and the check below rejects
    // the text.
    const double lat = parts.size() == 2 ? parts[0].trimmed().toDouble(&okLat) : 0;
    const double lon = parts.size() == 2 ? parts[1].trimmed().toDouble(&okLon) : 0;
    // The ranges are tested in negated form because every comparison with NaN is false, so a
    // parsed "nan" is rejected too.
    if (!okLat || !okLon || !(lat >= -90 && lat <= 90) || !(lon >= -180 && lon <= 180)) {
        qWarning("Location: the setting %s = \"%s\" is not \"latitude, longitude\" in degrees; no last known place",
                 qPrintable(kLastKnownLocationKey), qPrintable(text));
        return std::nullopt;
    }
    Location l;
    l.latitude = lat;
    l.longitude = lon;
    l.horizontalAccuracy = 65; // metres: a place remembered from a while ago
    l.timestamp = fnd::Clock::now();
    return l;
}

LocationManager::LocationManager(QObject* parent)
    : QObject(parent), m_source(makeHeadingSource()), m_location(lastKnownLocation())
{
}

LocationManager::~LocationManager()
{
    fnd::Clock::cancel(m_timer);
    if (m_updatingHeading)
        m_source->stop();
}

// Asks a temporary source, so the answer follows the current setting and needs no manager.
bool LocationManager::headingAvailable() { return makeHeadingSource()->available(); }

void LocationManager::startUpdatingHeading()
{
    // A repeated start is ignored, which keeps the source's start() and stop() calls paired.
    if (m_updatingHeading)
        return;
    m_updatingHeading = true;
    m_calibrationAsked = false;
    m_source->start();
    schedule();
}

void LocationManager::stopUpdatingHeading()
{
    if (!m_updatingHeading)
        return;
    m_updatingHeading = false;
    m_source->stop();
}

void LocationManager::startUpdatingLocation()
{
    if (m_updatingLocation)
        return;
    m_updatingLocation = true;
    schedule();
}

void LocationManager::stopUpdatingLocation() { m_updatingLocation = false; }

void LocationManager::schedule()
{
    // Heading and location updates may both ask for a tick; without this check each would run its
    // own chain and double the polling rate.
    if (fnd::Clock::isPending(m_timer))
        return;
    m_timer = fnd::Clock::schedule(kPollInterval, this, [this] { tick(); });
}

void LocationManager::tick()
{
    if (!m_updatingHeading && !m_updatingLocation)
        return;
    ++m_ticks;
    QPointer<LocationManager> self(this); // a delegate may drop the manager
    if (m_updatingLocation) {
        const Location now = MotionSimulator::shared().location(fnd::Clock::now());
        const bool moved = !m_location || m_location->latitude != now.latitude || m_location->longitude != now.longitude;
        if (moved) {
            // The old place is copied before it is overwritten, since the delegate receives both.
            // It is empty only when no place was known before.
            const auto old = m_location;
            m_location = now;
            if (m_delegate)
                m_delegate->locationManagerDidUpdateToLocationFromLocation(this, now, old);
            if (!self)
                return;
        }
    }
    // The flag is read after the location callback, so a delegate that stops heading updates there
    // takes effect in this same tick.
    if (m_updatingHeading) {
        if (const auto h = m_source->latest(m_ticks)) {
            const bool first = !m_heading;
            // A negative accuracy marks an invalid heading. A change in validity is reported even
            // if the angle stayed within the filter.
            const bool validityChanged = !first && ((m_heading->headingAccuracy < 0) != (h->headingAccuracy < 0));
            const double moved = first ? 0 : angleBetween(m_heading->magneticHeading, h->magneticHeading);
            // Movement is measured from the last reported heading, not the last sample, so a slow
            // turn adds up. With a filter of 5 and 358 reported, 1 is held back (3 degrees) and 3
            // is reported (5 degrees). A filter of 0 reports every sample, a negative one every
            // change.
            const bool report = first || validityChanged ||
                                (m_headingFilter < 0 ? moved > 0 : moved >= m_headingFilter);
            if (report) {
                m_heading = h;
                if (h->headingAccuracy < 0 && !m_calibrationAsked && m_delegate &&
                    m_delegate->answersShouldDisplayHeadingCalibration()) {
                    // This platform has no calibration screen to show; the answer is only noted.
                    m_calibrationAsked = true;
                    m_delegate->locationManagerShouldDisplayHeadingCalibration(this);
                    if (!self)
                        return;
                }
                // A valid reported heading re-arms the calibration question, so it is put once per
                // spell of invalid headings.
                if (h->headingAccuracy >= 0)
                    m_calibrationAsked = false;
                if (m_delegate)
                    m_delegate->locationManagerDidUpdateHeading(this, *h);
                if (!self)
                    return;
            }
        }
    }
    // The flags are read again because a callback may have stopped updates. If one started them
    // instead, a tick is already pending and schedule() does nothing.
    if (m_updatingHeading || m_updatingLocation)
        schedule();
}

} // namespace sensors
