#pragma once
// Motion readings in the phone platform's conventions.
//
// Device axes: x to the right of the screen, y to the top of the screen, z out of the screen
// towards the user. The back camera looks along -z. Gravity is in units of g and points down, so
// a phone held upright in portrait reads gravity (0, -1, 0) and one lying face up (0, 0, -1).
//
// The reference frame of an attitude has its z axis vertical (up) and x, y horizontal. An
// attitude is the rotation that takes device coordinates into reference coordinates; its Euler
// angles follow R = Rz(yaw) * Rx(pitch) * Ry(roll): pitch about the device x axis, roll about
// the device y axis, yaw about the vertical, all right-handed.
//
// Relative attitudes: a.multiplyByInverseOfAttitude(ref) makes `a` the rotation from the current
// device frame into the device frame `ref` had. For a phone held upright, turning it to the right
// by t radians turns it about its own y axis by -t, so the relative roll is -t.
#include <array>

namespace sensors {

struct Acceleration {
    double x = 0, y = 0, z = 0;
};

struct RotationRate {
    double x = 0, y = 0, z = 0; // radians per second about the device axes
};

struct Quaternion {
    double x = 0, y = 0, z = 0, w = 1;
};

// Row-major 3x3 matrix: m[row][column].
using RotationMatrix = std::array<std::array<double, 3>, 3>;

class Attitude {
public:
    Attitude() = default; // the identity
    static Attitude fromQuaternion(const Quaternion& q);
    static Attitude fromRotationMatrix(const RotationMatrix& m);
    static Attitude fromEuler(double roll, double pitch, double yaw);
    // A rotation by `angle` radians about the unit axis (ax, ay, az).
    static Attitude fromAxisAngle(double ax, double ay, double az, double angle);

    double roll() const;
    double pitch() const;
    double yaw() const;
    const Quaternion& quaternion() const { return m_q; }
    RotationMatrix rotationMatrix() const;

    // This attitude relative to `other` (see above).
    void multiplyByInverseOfAttitude(const Attitude& other);

    // Composition: (a * b) applies b first, then a.
    Attitude operator*(const Attitude& b) const;
    Attitude inverse() const;
    // Rotates a vector given in device coordinates into reference coordinates.
    std::array<double, 3> apply(const std::array<double, 3>& v) const;

private:
    Quaternion m_q;
};

} // namespace sensors
