/*
 * Keeps a rotation as a unit quaternion and converts it to and from axis-angle, Euler and matrix
 * form. The factories and the product all go through fromQuaternion(), which normalises, so the
 * other methods can rely on unit length. Angles and rotated vectors are read from the matrix,
 * which is computed anew on each call.
 */
#include "sensors/Attitude.h"

#include <algorithm>
#include <cmath>

namespace sensors {

namespace {
Quaternion normalized(Quaternion q)
{
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A zero quaternion has no direction to scale, so it becomes the identity instead of dividing
    // by zero.
    if (n <= 0)
        return {};
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}
} // namespace

Attitude Attitude::fromQuaternion(const Quaternion& q)
{
    Attitude a;
    a.m_q = normalized(q);
    return a;
}

Attitude Attitude::fromAxisAngle(double ax, double ay, double az, double angle)
{
    // A quaternion carries half the angle: 90 degrees about z gives s = 0.707 and (0, 0, 0.707,
    // 0.707). An axis that is not of unit length would change the angle, because normalising
    // rescales x, y, z and w together.
    const double s = std::sin(angle / 2);
    return fromQuaternion({ax * s, ay * s, az * s, std::cos(angle / 2)});
}

Attitude Attitude::fromEuler(double roll, double pitch, double yaw)
{
    // The rightmost factor acts first: roll, then pitch, then yaw. The angle getters assume this
    // order.
    return fromAxisAngle(0, 0, 1, yaw) * fromAxisAngle(1, 0, 0, pitch) * fromAxisAngle(0, 1, 0, roll);
}

Attitude Attitude::fromRotationMatrix(const RotationMatrix& m)
{
    // Shepperd's method: pick the largest diagonal term for stability.
    Quaternion q;
    const double tr = m[0][0] + m[1][1] + m[2][2];
    if (tr > 0) {
        // The trace is 4w² - 1, so s is 4w; the identity has trace 3, s = 4 and w = 1. The other
        // branches do the same with x, y or z: a half turn about x has trace -1, takes the next
        // branch and gets s = 4, x = 1.
        const double s = std::sqrt(tr + 1.0) * 2;
        q = {(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, 0.25 * s};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2;
        q = {0.25 * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s};
    } else if (m[1][1] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2;
        q = {(m[0][1] + m[1][0]) / s, 0.25 * s, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s};
    } else {
        const double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2;
        q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25 * s, (m[1][0] - m[0][1]) / s};
    }
    return fromQuaternion(q);
}

RotationMatrix Attitude::rotationMatrix() const
{
    const auto [x, y, z, w] = m_q;
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
             {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
             {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
}

// R = Rz(yaw) Rx(pitch) Ry(roll): R[2][1] = sin(pitch), R[2][0] = -cos(pitch) sin(roll),
// R[2][2] = cos(pitch) cos(roll), R[0][1] = -sin(yaw) cos(pitch), R[1][1] = cos(yaw) cos(pitch).
double Attitude::pitch() const { return std::asin(std::clamp(rotationMatrix()[2][1], -1.0, 1.0)); }

// Both arguments carry the factor cos(pitch), which is never negative and so cancels in atan2.
// Near a pitch of ±90 degrees both approach zero, and roll and yaw can no longer be told apart.
double Attitude::roll() const
{
    const auto m = rotationMatrix();
    return std::atan2(-m[2][0], m[2][2]);
}

double Attitude::yaw() const
{
    const auto m = rotationMatrix();
    return std::atan2(-m[0][1], m[1][1]);
}

Attitude Attitude::operator*(const Attitude& b) const
{
    const Quaternion& p = m_q;
    const Quaternion& q = b.m_q;
    return fromQuaternion({p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
                           p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z});
}

Attitude Attitude::inverse() const
{
    Attitude a;
    // The conjugate is the inverse only because m_q has unit length.
    a.m_q = {-m_q.x, -m_q.y, -m_q.z, m_q.w};
    return a;
}

// The order matters: the product goes from the current device frame to the reference frame, then
// into other's device frame. With both at pitch 90 degrees, and yaw -15 here against 0 in other,
// the result is a roll of -15; the reverse order would give a yaw of -15.
void Attitude::multiplyByInverseOfAttitude(const Attitude& other) { *this = other.inverse() * *this; }

std::array<double, 3> Attitude::apply(const std::array<double, 3>& v) const
{
    const auto m = rotationMatrix();
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

} // namespace sensors
