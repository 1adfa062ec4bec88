#pragma once
// The simulated phone's motion: it holds how the phone is held and derives every sensor reading
// from that (gravity, attitude, accelerometer samples, compass heading), with optional noise.
//
// The pose is given the way a person holds a camera phone in portrait:
//  - heading: the turn about the vertical, radians, positive when turned to the right;
//  - elevation: the back camera tilted up (positive) or down, radians;
//  - twist: the phone turned about the back camera's line of sight, radians, positive
//    counter-clockwise as the user looks at the screen.
// Pose (0, 0, 0) is the phone upright in portrait, the back camera looking at heading 0 (magnetic
// north plus the compass offset). The virtual camera reads the same pose, so what it sees and
// what the sensors say always agree.
//
// The shared instance is the one the motion manager, the location manager and the virtual camera
// use. Thread-safe: the camera reads it from its own threads.
#include "sensors/Attitude.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>

namespace sensors {

// Posted on the default notification center (main thread) when the phone's coarse orientation
// changes; userInfo "orientation" holds the new DeviceOrientation as an int.
inline const QString kDeviceOrientationDidChangeNotification = QStringLiteral("UIDeviceOrientationDidChangeNotification");

enum DeviceOrientation {
    DeviceOrientationUnknown = 0,
    DeviceOrientationPortrait = 1,
    DeviceOrientationPortraitUpsideDown = 2,
    DeviceOrientationLandscapeLeft = 3,  // turned counter-clockwise: the screen's top on the left
    DeviceOrientationLandscapeRight = 4, // turned clockwise
    DeviceOrientationFaceUp = 5,
    DeviceOrientationFaceDown = 6,
};

struct DeviceMotion {
    Attitude attitude;
    Acceleration gravity;          // g, device axes
    Acceleration userAcceleration; // g, device axes
    RotationRate rotationRate;
    double timestamp = 0;          // seconds (fnd::Clock time)
};

struct AccelerometerData {
    Acceleration acceleration; // g, device axes: gravity plus the user's acceleration
    double timestamp = 0;
};

struct Heading {
    double magneticHeading = 0; // degrees clockwise from magnetic north, [0, 360)
    double trueHeading = 0;     // degrees clockwise from true north
    double headingAccuracy = 0; // degrees; negative when the heading is not valid
    double timestamp = 0;
};

struct Location {
    double latitude = 0, longitude = 0, altitude = 0;
    double horizontalAccuracy = -1; // metres; negative when not valid
    double timestamp = 0;
};

struct Pose {
    double heading = 0, elevation = 0, twist = 0;
};

class MotionSimulator {
public:
    static MotionSimulator& shared();
    // Puts the shared simulator back to its initial state: upright at heading 0, no noise,
    // every sensor available, the compass valid; the noise level from the defaults key
    // "MotionSimulatorNoise" (standard deviation; see setNoise).
    static void resetShared();

    MotionSimulator();

    Pose pose() const;
    void setPose(const Pose& p);
    void turnRight(double radians);
    void tiltUp(double radians);
    void twistCounterClockwise(double radians);

    // Sensor noise: standard deviation of gravity and acceleration readings in g; the attitude
    // is disturbed by the same number in radians and the compass by 20 times it in degrees.
    void setNoise(double sigma);
    double noise() const;

    // Which sensors the phone has (all by default). Without device motion the capture screen
    // works from the accelerometer and the compass.
    void setDeviceMotionAvailable(bool on);
    bool isDeviceMotionAvailable() const;
    void setAccelerometerAvailable(bool on);
    bool isAccelerometerAvailable() const;
    void setHeadingAvailable(bool on);
    bool isHeadingAvailable() const;
    // An uncalibrated compass reports a negative accuracy.
    void setCompassValid(bool valid);
    bool isCompassValid() const;
    // Magnetic heading = heading + offset (degrees); true heading = magnetic + declination.
    void setCompassOffset(double degrees);
    void setDeclination(double degrees);
    void setLocation(const Location& l);
    // The user's own acceleration on top of gravity (a shake), in g, device axes.
    void setUserAcceleration(const Acceleration& a);

    // Readings of the current pose, without noise.
    Attitude attitude() const;
    Acceleration gravity() const;
    double magneticHeadingDegrees() const;
    DeviceOrientation orientation() const;

    // Samples with noise, deterministic in `index` (the sample's sequence number).
    DeviceMotion deviceMotionSample(uint64_t index, double timestamp) const;
    AccelerometerData accelerometerSample(uint64_t index, double timestamp) const;
    Heading headingSample(uint64_t index, double timestamp) const;
    Location location(double timestamp) const;

private:
    void changed(DeviceOrientation before);
    static Attitude attitudeOf(const Pose& p);

    mutable std::mutex m_mutex;
    Pose m_pose;
    double m_noise = 0;
    bool m_deviceMotion = true, m_accelerometer = true, m_heading = true, m_compassValid = true;
    double m_compassOffset = 0, m_declination = 0;
    Location m_location;
    Acceleration m_userAcceleration;
};

} // namespace sensors
