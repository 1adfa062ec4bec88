/*
 * Models a phone as a pose plus a few settings and computes every sensor reading from them on
 * demand. The pose becomes an attitude, and gravity, coarse orientation and compass heading are
 * all derived from that attitude, so they agree with each other. Noise is a pure function of
 * sample index and channel, which makes samples repeatable for an unchanged state. Fields are
 * guarded by m_mutex, held only briefly: methods that need another locking method call it before
 * they lock. Changes of pose end in changed(), which posts a notification when the coarse
 * orientation differs.
 */
#include "sensors/MotionSimulator.h"

#include "foundation/Defaults.h"
#include "foundation/Settings.h"
#include "foundation/MainThread.h"
#include "foundation/NotificationCenter.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sensors {

namespace {
constexpr double kPi = std::numbers::pi;

// Scrambles the bits so that neighbouring inputs give unrelated outputs. Each step can be undone,
// so different inputs never collide, but 0 stays 0.
uint64_t mixBits(uint64_t v)
{
    v ^= v >> 33;
    v *= 0xFF51AFD7ED558CCDull;
    v ^= v >> 33;
    v *= 0xC4CEB9FE1A85EC53ull;
    v ^= v >> 33;
    return v;
}

// A standard normal number, fixed for (index, channel).
double gaussian(uint64_t index, uint64_t channel)
{
    // The added 1 keeps index 0 with channel 0 away from the input 0, which mixBits() would return
    // unchanged.
    const uint64_t a = mixBits(index * 0x9E3779B97F4A7C15ull + channel * 0xD1B54A32D192ED03ull + 1);
    const uint64_t b = mixBits(a ^ 0x94D049BB133111EBull);
    // The shift leaves 53 bits, as many as a double holds exactly. Adding 1 keeps u1 above 0, so
    // the logarithm below is finite and the result stays within about 8.6 either way.
    const double u1 = (double(a >> 11) + 1.0) / 9007199254740993.0;
    const double u2 = double(b >> 11) / 9007199254740992.0;
    // The Box-Muller transform: two uniform numbers make one normally distributed number.
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2 * kPi * u2);
}

// Brings an angle onto the compass circle: 725 becomes 5, and -30, whose sign fmod keeps, becomes
// 330.
double wrapDegrees(double d)
{
    d = std::fmod(d, 360.0);
    return d < 0 ? d + 360.0 : d;
}

// Names the side that gravity points to. Above 0.8 on the z axis, within about 37 degrees of lying
// flat, the phone counts as face up or down; otherwise the larger of x and y decides, and a tie
// goes to portrait. Upright, gravity is (0, -1, 0), which gives portrait.
DeviceOrientation orientationOf(const Acceleration& g)
{
    const double ax = std::abs(g.x), ay = std::abs(g.y), az = std::abs(g.z);
    if (az > 0.8)
        return g.z < 0 ? DeviceOrientationFaceUp : DeviceOrientationFaceDown;
    if (ay >= ax)
        return g.y < 0 ? DeviceOrientationPortrait : DeviceOrientationPortraitUpsideDown;
    return g.x < 0 ? DeviceOrientationLandscapeLeft : DeviceOrientationLandscapeRight;
}

// Turns the reference frame's straight down into device axes, hence the inverse of the attitude.
// The result has length 1, in units of g.
Acceleration gravityOf(const Attitude& a)
{
    const auto v = a.inverse().apply({0, 0, -1});
    return {v[0], v[1], v[2]};
}

// A town square somewhere in the temperate north.
Location defaultLocation()
{
    Location l;
    l.latitude = 52.0907;
    l.longitude = 5.1214;
    l.altitude = 5;
    l.horizontalAccuracy = 10;
    return l;
}

std::unique_ptr<MotionSimulator>& sharedSlot()
{
    static std::unique_ptr<MotionSimulator> s;
    return s;
}
std::mutex& sharedMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

MotionSimulator& MotionSimulator::shared()
{
    // Guards the creation of the one instance, so two threads asking first at the same time get
    // the same object.
    std::lock_guard lock(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot) {
        slot = std::make_unique<MotionSimulator>();
        // No m_mutex is needed here: until sharedMutex() is released no other thread can reach the
        // new object.
        slot->m_noise = fnd::Settings::value(QStringLiteral("MotionSimulatorNoise")).toDouble();
    }
    return *slot;
}

// Restores the defaults inside the existing object instead of replacing it, so references handed
// out by shared() stay valid.
void MotionSimulator::resetShared()
{
    MotionSimulator& s = shared();
    const DeviceOrientation before = s.orientation();
    {
        std::lock_guard lock(s.m_mutex);
        s.m_pose = {};
        s.m_noise = fnd::Settings::value(QStringLiteral("MotionSimulatorNoise")).toDouble();
        s.m_deviceMotion = s.m_accelerometer = s.m_heading = s.m_compassValid = true;
        s.m_compassOffset = s.m_declination = 0;
        s.m_location = defaultLocation();
        s.m_userAcceleration = {};
    }
    // Called after the block has released m_mutex, because changed() locks it again through
    // orientation().
    s.changed(before);
}

MotionSimulator::MotionSimulator() : m_location(defaultLocation()) {}

// The product applies from right to left: twist first, then tilt, then heading. A positive
// rotation about the vertical runs counter-clockwise seen from above, so the heading is negated to
// make larger values turn right. A heading of pi/2 with no tilt or twist points the camera along
// +x.
Attitude MotionSimulator::attitudeOf(const Pose& p)
{
    // Upright in portrait: the device's y axis is vertical and its back camera (-z) looks along
    // the reference frame's +y. Then the turn about the vertical, the camera's tilt about the
    // device x axis and the twist about the device z axis.
    return Attitude::fromAxisAngle(0, 0, 1, -p.heading) * Attitude::fromAxisAngle(1, 0, 0, kPi / 2 + p.elevation) *
           Attitude::fromAxisAngle(0, 0, 1, p.twist);
}

Pose MotionSimulator::pose() const
{
    std::lock_guard lock(m_mutex);
    return m_pose;
}

void MotionSimulator::setPose(const Pose& p)
{
    // The old orientation has to be read before the pose is overwritten, or changed() would have
    // nothing to compare with.
    const DeviceOrientation before = orientation();
    {
        std::lock_guard lock(m_mutex);
        m_pose = p;
    }
    changed(before);
}

void MotionSimulator::turnRight(double radians)
{
    Pose p = pose();
    p.heading += radians;
    setPose(p);
}

void MotionSimulator::tiltUp(double radians)
{
    Pose p = pose();
    // Tilt stops at straight up or down, so 89 degrees plus a step of 5 gives 90. This limit is
    // applied here and not in setPose(), which stores its argument as it is.
    p.elevation = std::clamp(p.elevation + radians, -kPi / 2, kPi / 2);
    setPose(p);
}

void MotionSimulator::twistCounterClockwise(double radians)
{
    Pose p = pose();
    p.twist += radians;
    setPose(p);
}

// Must be called without m_mutex held: it locks through orientation(), and observers run directly
// from here on the main thread may call back into the simulator.
void MotionSimulator::changed(DeviceOrientation before)
{
    const DeviceOrientation now = orientation();
    if (now == before)
        return;
    // The orientation is captured by value, so a post handed to the main thread reports this
    // change even if the phone has moved on since.
    auto post = [now] {
        fnd::NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification,
                                                       {{QStringLiteral("orientation"), int(now)}});
    };
    if (!QCoreApplication::instance())
        return;
    if (fnd::isMainThread())
        post();
    else
        fnd::runOnMain(post);
}

#define SIM_FLAG(setter, getter, member)                                                                               \
    void MotionSimulator::setter(bool on)                                                                              \
    {                                                                                                                  \
        std::lock_guard lock(m_mutex);                                                                                 \
        member = on;                                                                                                   \
    }                                                                                                                  \
    bool MotionSimulator::getter() const                                                                               \
    {                                                                                                                  \
        std::lock_guard lock(m_mutex);                                                                                 \
        return member;                                                                                                 \
    }
// Each use defines a setter and getter pair under the lock. The flags only record availability or
// validity: the sample methods do not check the three availability flags, so that is left to the
// caller. m_heading is such a flag, not an angle.
SIM_FLAG(setDeviceMotionAvailable, isDeviceMotionAvailable, m_deviceMotion)
SIM_FLAG(setAccelerometerAvailable, isAccelerometerAvailable, m_accelerometer)
SIM_FLAG(setHeadingAvailable, isHeadingAvailable, m_heading)
SIM_FLAG(setCompassValid, isCompassValid, m_compassValid)
#undef SIM_FLAG

void MotionSimulator::setNoise(double sigma)
{
    std::lock_guard lock(m_mutex);
    m_noise = std::max(0.0, sigma);
}

double MotionSimulator::noise() const
{
    std::lock_guard lock(m_mutex);
    return m_noise;
}

void MotionSimulator::setCompassOffset(double degrees)
{
    std::lock_guard lock(m_mutex);
    m_compassOffset = degrees;
}

void MotionSimulator::setDeclination(double degrees)
{
    std::lock_guard lock(m_mutex);
    m_declination = degrees;
}

void MotionSimulator::setLocation(const Location& l)
{
    std::lock_guard lock(m_mutex);
    m_location = l;
}

void MotionSimulator::setUserAcceleration(const Acceleration& a)
{
    std::lock_guard lock(m_mutex);
    m_userAcceleration = a;
}

Attitude MotionSimulator::attitude() const { return attitudeOf(pose()); }

Acceleration MotionSimulator::gravity() const { return gravityOf(attitude()); }

DeviceOrientation MotionSimulator::orientation() const { return orientationOf(gravity()); }

double MotionSimulator::magneticHeadingDegrees() const
{
    const Attitude a = attitude();
    // The compass follows the back camera's line of sight; looking straight up or down it
    // follows the top of the phone instead.
    auto look = a.apply({0, 0, -1});
    // Close to vertical, the line of sight has almost no horizontal part, and its direction would
    // be rounding noise.
    if (std::hypot(look[0], look[1]) < 1e-6)
        look = a.apply({0, 1, 0});
    std::lock_guard lock(m_mutex);
    // With x as the first argument, +y reads 0 degrees and +x reads 90, clockwise like a compass.
    // A heading of 355 with an offset of 10 wraps to 5.
    return wrapDegrees(std::atan2(look[0], look[1]) * 180 / kPi + m_compassOffset);
}

DeviceMotion MotionSimulator::deviceMotionSample(uint64_t index, double timestamp) const
{
    const double sigma = noise();
    DeviceMotion m;
    m.timestamp = timestamp;
    m.attitude = attitude();
    // Multiplying on the right applies the small error in the phone's own axes, after which
    // gravity is derived from the disturbed attitude so that the two still match.
    if (sigma > 0)
        m.attitude = m.attitude * Attitude::fromEuler(sigma * gaussian(index, 1), sigma * gaussian(index, 2),
                                                      sigma * gaussian(index, 3));
    m.gravity = gravityOf(m.attitude);
    std::lock_guard lock(m_mutex);
    m.userAcceleration = {m_userAcceleration.x + sigma * gaussian(index, 4), m_userAcceleration.y + sigma * gaussian(index, 5),
                          m_userAcceleration.z + sigma * gaussian(index, 6)};
    m.rotationRate = {sigma * gaussian(index, 7), sigma * gaussian(index, 8), sigma * gaussian(index, 9)};
    return m;
}

// Adds gravity and user acceleration, as a real accelerometer cannot separate them; upright, at
// rest and without noise it reads (0, -1, 0). Its noise channels differ from those of
// deviceMotionSample(), so equal indices do not share errors.
AccelerometerData MotionSimulator::accelerometerSample(uint64_t index, double timestamp) const
{
    const double sigma = noise();
    const Acceleration g = gravity();
    std::lock_guard lock(m_mutex);
    AccelerometerData d;
    d.timestamp = timestamp;
    d.acceleration = {g.x + m_userAcceleration.x + sigma * gaussian(index, 11),
                      g.y + m_userAcceleration.y + sigma * gaussian(index, 12),
                      g.z + m_userAcceleration.z + sigma * gaussian(index, 13)};
    return d;
}

Heading MotionSimulator::headingSample(uint64_t index, double timestamp) const
{
    const double sigma = noise();
    // A sigma of 0.1 spreads the heading by 2 degrees. The sum is wrapped again because noise can
    // push it past north.
    const double magnetic = wrapDegrees(magneticHeadingDegrees() + 20 * sigma * gaussian(index, 21));
    std::lock_guard lock(m_mutex);
    Heading h;
    h.timestamp = timestamp;
    h.magneticHeading = magnetic;
    // A magnetic heading of 350 with a declination of 15 gives a true heading of 5.
    h.trueHeading = wrapDegrees(magnetic + m_declination);
    // A negative accuracy marks the heading as invalid, while the angles are still filled in. A
    // valid one reports 5 degrees, or 7 with a sigma of 0.1.
    h.headingAccuracy = m_compassValid ? 5.0 + 20 * sigma : -1.0;
    return h;
}

Location MotionSimulator::location(double timestamp) const
{
    std::lock_guard lock(m_mutex);
    // The stamp goes on a copy, so the stored place keeps its own timestamp.
    Location l = m_location;
    l.timestamp = timestamp;
    return l;
}

} // namespace sensors
