/*
 * Converts, compares and blends rotations, and supplies scalar interpolation, angle wrapping,
 * damping and a closest-point query. Euler conversions run through double quaternions and narrow
 * to float at the end; the other rotation functions take quaternions of any length and normalise
 * or divide the length out where their result depends on it, except Rotate, which applies the
 * quaternion as given. Nothing is stored between calls: SmoothDamp keeps its state in the velocity
 * the caller passes back each step. Degenerate rotation input mostly yields the identity instead
 * of a division by zero.
 */
#include "platform/engine/math.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

namespace tessellon::math {
namespace {

constexpr double DegToRadD = 3.14159265358979323846 / 180.0;
constexpr double RadToDegD = 180.0 / 3.14159265358979323846;

// Quaternion arithmetic in double: Euler conversions are ill-conditioned near x = +-90 and the
// extra precision keeps ToEuler(Euler(e)) close to e for every float input.
struct QuatD {
    double w, x, y, z;
};

// Hamilton product. Used as a rotation, the result applies b first and then a, so swapping the
// arguments changes the meaning.
QuatD Mul(const QuatD& a, const QuatD& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
            a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

QuatD Conjugate(const QuatD& q) {
    return {q.w, -q.x, -q.y, -q.z};
}

QuatD AboutX(double radians) {
    return {std::cos(radians / 2), std::sin(radians / 2), 0, 0};
}
QuatD AboutY(double radians) {
    return {std::cos(radians / 2), 0, std::sin(radians / 2), 0};
}
QuatD AboutZ(double radians) {
    return {std::cos(radians / 2), 0, 0, std::sin(radians / 2)};
}

glm::quat ToFloat(const QuatD& q) {
    return glm::quat(static_cast<float>(q.w), static_cast<float>(q.x), static_cast<float>(q.y),
                     static_cast<float>(q.z));
}

// Below this |cos x| the y and z axes coincide to within float precision and their split is
// noise; the whole turn is then read as y.
constexpr double GimbalCosine = 1e-5;

// Narrowing comes before wrapping, so a value that rounds up to 360 in float still ends as 0.
float RadiansToWrappedDegrees(double radians) {
    return WrapDegrees(static_cast<float>(radians * RadToDegD));
}

glm::quat Normalized(const glm::quat& q) {
    const float length = glm::length(q);
    // Written as a negated comparison so that a NaN length takes this branch too.
    if (!(length > 0.0f)) {
        return Identity;
    }
    return q / length;
}

}  // namespace

// ---- Rotations -------------------------------------------------------------------------------

glm::quat Euler(const glm::vec3& degrees) {
    const QuatD qx = AboutX(degrees.x * DegToRadD);
    const QuatD qy = AboutY(degrees.y * DegToRadD);
    const QuatD qz = AboutZ(degrees.z * DegToRadD);
    // Turns about z first, then x, then y. ToEuler takes the product apart in this same order, so
    // the two must change together.
    return ToFloat(Mul(Mul(qy, qx), qz));
}

glm::quat Euler(float x, float y, float z) {
    return Euler(glm::vec3(x, y, z));
}

glm::vec3 ToEuler(const glm::quat& rotation) {
    double n = std::sqrt(double(rotation.w) * rotation.w + double(rotation.x) * rotation.x +
                         double(rotation.y) * rotation.y + double(rotation.z) * rotation.z);
    if (!(n > 0.0)) {
        return glm::vec3(0.0f);
    }
    const QuatD q{rotation.w / n, rotation.x / n, rotation.y / n, rotation.z / n};

    // Entries of the rotation matrix R = Ry * Rx * Rz that fix x and y.
    const double m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
    const double m02 = 2 * (q.x * q.z + q.w * q.y);
    const double m10 = 2 * (q.x * q.y + q.w * q.z);
    const double m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    const double m12 = 2 * (q.y * q.z - q.w * q.x);
    const double m20 = 2 * (q.x * q.z - q.w * q.y);
    const double m22 = 1 - 2 * (q.x * q.x + q.y * q.y);

    // Row 1 of R is (cos x sin z, cos x cos z, -sin x), so this length is |cos x| and the x read
    // from it stays within -90 to 90.
    const double cosX = std::hypot(m10, m11);
    const double x = std::atan2(-m12, cosX);
    // m02 and m22 are sin y and cos y scaled by cos x, which vanish together at x = +-90. There
    // m20 and m00 carry the combined turn: Euler(90, 30, 10) reads back as about (90, 20, 0).
    const double y = cosX > GimbalCosine ? std::atan2(m02, m22) : std::atan2(-m20, m00);
    // z is what remains once x and y are undone; reading it from the remainder keeps
    // Euler(ToEuler(q)) equal to q even where y is poorly determined.
    const QuatD rest = Mul(Conjugate(AboutX(x)), Mul(Conjugate(AboutY(y)), q));
    // With y and x removed, only a turn about z is left, whose half angle is atan2(z, w). If q
    // came in with the opposite sign the result is off by 360 degrees, which the wrapping below
    // removes.
    const double z = cosX > GimbalCosine ? 2 * std::atan2(rest.z, rest.w) : 0.0;

    return glm::vec3(RadiansToWrappedDegrees(x), RadiansToWrappedDegrees(y),
                     RadiansToWrappedDegrees(z));
}

float Angle(const glm::quat& a, const glm::quat& b) {
    const double lengths = double(glm::length(a)) * double(glm::length(b));
    if (!(lengths > 0.0)) {
        return 0.0f;
    }
    // q and -q are the same rotation, hence the absolute value. The cap keeps rounding from
    // pushing acos out of its domain.
    const double dot = std::min(std::abs(double(glm::dot(a, b))) / lengths, 1.0);
    // acos is very sensitive near 1, so rotations less than about 0.16 degrees apart count as
    // equal.
    if (dot > 1.0 - 1e-6) {
        return 0.0f;
    }
    return static_cast<float>(2.0 * std::acos(dot) * RadToDegD);
}

glm::quat AngleAxis(float degrees, const glm::vec3& axis) {
    const float length = glm::length(axis);
    if (!(length > 0.0f)) {
        return Identity;
    }
    const double half = degrees * DegToRadD / 2;
    // Dividing by the length here normalises the axis: 90 degrees about (0, 2, 0) gives s = 0.7071
    // / 2, and y becomes 0.7071 again.
    const float s = static_cast<float>(std::sin(half)) / length;
    return glm::quat(static_cast<float>(std::cos(half)), axis.x * s, axis.y * s, axis.z * s);
}

AngleAndAxis ToAngleAxis(const glm::quat& rotation) {
    const glm::quat q = Normalized(rotation);
    const glm::vec3 v(q.x, q.y, q.z);
    const float sinHalf = glm::length(v);
    // A turn this small has no meaningful axis, so a fixed one is returned and the division below
    // never sees a near-zero length.
    if (!(sinHalf > 1e-7f)) {
        return {0.0f, Right};
    }
    // sinHalf is positive, so the angle lies between 0 and 360; a negative w gives more than 180
    // degrees about the axis, not the shorter turn the other way.
    const float degrees = 2.0f * std::atan2(sinHalf, q.w) * Rad2Deg;
    return {degrees, v / sinHalf};
}

glm::quat FromToRotation(const glm::vec3& from, const glm::vec3& to) {
    const float fromLength = glm::length(from);
    const float toLength = glm::length(to);
    if (!(fromLength > 0.0f) || !(toLength > 0.0f)) {
        return Identity;
    }
    const glm::vec3 f = from / fromLength;
    const glm::vec3 t = to / toLength;
    const float dot = glm::dot(f, t);
    // For opposite directions the half-way quaternion below shrinks to zero and has no direction.
    // Any axis perpendicular to f will do; Right fails only when f lies along it, and then Up
    // works.
    if (dot < -1.0f + 1e-6f) {
        glm::vec3 axis = glm::cross(f, Right);
        if (glm::length(axis) < 1e-3f) {
            axis = glm::cross(f, Up);
        }
        return AngleAxis(180.0f, axis);
    }
    // The half-way quaternion: (1 + cos a, sin a * n) normalised is (cos a/2, sin a/2 * n).
    const glm::vec3 c = glm::cross(f, t);
    return Normalized(glm::quat(1.0f + dot, c.x, c.y, c.z));
}

glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
    const float forwardLength = glm::length(forward);
    if (!(forwardLength > 0.0f)) {
        return Identity;
    }
    const glm::vec3 f = forward / forwardLength;
    glm::vec3 right = glm::cross(up, f);
    const float rightLength = glm::length(right);
    // up is zero or parallel to forward, so it cannot fix the roll; the shortest turn from Forward
    // is used instead.
    if (!(rightLength > 1e-6f)) {
        return FromToRotation(Forward, f);
    }
    right /= rightLength;
    const glm::vec3 trueUp = glm::cross(f, right);
    // Columns are the images of +x, +y, +z.
    return Normalized(glm::quat_cast(glm::mat3(right, trueUp, f)));
}

glm::quat SlerpUnclamped(const glm::quat& a, const glm::quat& b, float t) {
    const glm::quat from = Normalized(a);
    glm::quat to = Normalized(b);
    float dot = glm::dot(from, to);
    if (dot < 0.0f) {
        // The other sign of the same rotation lies on the shorter arc.
        to = -to;
        dot = -dot;
    }
    if (dot > 0.9995f) {
        // Nearly equal: the arc is a straight line to float precision.
        return Normalized(from + (to - from) * t);
    }
    // dot is now between 0 and 0.9995, so theta is at least about 1.8 degrees and the divisions by
    // sinTheta are well conditioned.
    const double theta = std::acos(double(dot));
    const double sinTheta = std::sin(theta);
    const float wa = static_cast<float>(std::sin((1.0 - t) * theta) / sinTheta);
    const float wb = static_cast<float>(std::sin(t * theta) / sinTheta);
    return Normalized(from * wa + to * wb);
}

glm::quat Slerp(const glm::quat& a, const glm::quat& b, float t) {
    return SlerpUnclamped(a, b, Clamp01(t));
}

glm::quat Inverse(const glm::quat& rotation) {
    const float lengthSquared = glm::dot(rotation, rotation);
    if (!(lengthSquared > 0.0f)) {
        return Identity;
    }
    // Dividing by the squared length makes this a true inverse for quaternions that are not unit
    // length as well.
    return glm::conjugate(rotation) / lengthSquared;
}

glm::vec3 Rotate(const glm::quat& rotation, const glm::vec3& vector) {
    return rotation * vector;
}

// ---- Scalars ---------------------------------------------------------------------------------

float Clamp(float value, float min, float max) {
    // A NaN fails both comparisons and is returned unchanged.
    if (value < min) {
        return min;
    }
    if (value > max) {
        return max;
    }
    return value;
}

int Clamp(int value, int min, int max) {
    if (value < min) {
        return min;
    }
    if (value > max) {
        return max;
    }
    return value;
}

float Clamp01(float value) {
    return Clamp(value, 0.0f, 1.0f);
}

float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}
float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}
glm::vec2 Lerp(const glm::vec2& a, const glm::vec2& b, float t) {
    return a + (b - a) * Clamp01(t);
}
glm::vec2 LerpUnclamped(const glm::vec2& a, const glm::vec2& b, float t) {
    return a + (b - a) * t;
}
glm::vec3 Lerp(const glm::vec3& a, const glm::vec3& b, float t) {
    return a + (b - a) * Clamp01(t);
}
glm::vec3 LerpUnclamped(const glm::vec3& a, const glm::vec3& b, float t) {
    return a + (b - a) * t;
}

float InverseLerp(float a, float b, float value) {
    // Avoids dividing by zero. A reversed range works: InverseLerp(10, 0, 2.5) is -7.5 / -10 =
    // 0.75.
    if (a == b) {
        return 0.0f;
    }
    return Clamp01((value - a) / (b - a));
}

float SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    // The cubic 3t^2 - 2t^3 has zero slope at both ends; t = 0.25 becomes 0.15625.
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
}

float Repeat(float t, float length) {
    // floor, unlike truncation, brings negative t into range: Repeat(-30, 360) is -30 + 360 = 330.
    // Rounding can make the result equal to length itself. A zero length gives NaN.
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float WrapDegrees(float degrees) {
    float wrapped = std::fmod(degrees, 360.0f);
    // fmod keeps the sign of its first argument, so -390 leaves -30 and becomes 330.
    if (wrapped < 0.0f) {
        wrapped += 360.0f;
    }
    // A tiny negative angle plus 360 rounds to 360 in float.
    if (wrapped >= 360.0f) {
        wrapped = 0.0f;
    }
    // Adding zero turns -0, which fmod gives for -360, into +0.
    return wrapped + 0.0f;
}

float DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    // The result is above -180 and at most 180: from 350 to 10 it is 20, from 10 to 350 it is 340
    // - 360 = -20.
    if (delta > 180.0f) {
        delta -= 360.0f;
    }
    return delta;
}

float MoveTowards(float current, float target, float maxDelta) {
    if (std::abs(target - current) <= maxDelta) {
        return target;
    }
    // A negative maxDelta moves away from the target.
    return current + (target - current >= 0.0f ? maxDelta : -maxDelta);
}

glm::vec3 MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxDistanceDelta) {
    const glm::vec3 toTarget = target - current;
    const float distance = glm::length(toTarget);
    // The zero test comes first because even a negative step, which moves away from the target,
    // has no direction to follow when both points coincide.
    if (distance == 0.0f || (maxDistanceDelta >= 0.0f && distance <= maxDistanceDelta)) {
        return target;
    }
    return current + toTarget / distance * maxDistanceDelta;
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                 float deltaTime) {
    // No time has passed, so velocity is left as it was too.
    if (!(deltaTime > 0.0f)) {
        return current;
    }
    // The critically damped spring with omega = 2 / smoothTime, its decay e^-x approximated by a
    // Taylor-like polynomial that stays stable for large steps.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // At x = 1 this is 1 / 2.715 = 0.3683, against e^-1 = 0.3679.
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);

    const float originalTarget = target;
    const float maxChange = maxSpeed * smoothTime;
    // Limits speed by shortening the gap the spring sees: target is moved to within maxChange of
    // current, so the real target is kept aside for the overshoot test.
    const float change = Clamp(current - target, -maxChange, maxChange);
    target = current - change;

    // temp must be taken from the old velocity before the next line overwrites it; both the new
    // velocity and the output depend on it.
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;

    // Both sides true means rising past the target, both false means falling onto or past it.
    if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
        // The step passed the target: stop on it.
        output = originalTarget;
        velocity = 0.0f;
    }
    return output;
}

float SmoothDampAngle(float current, float target, float& velocity, float smoothTime,
                      float maxSpeed, float deltaTime) {
    // Picks the equivalent target nearest to current: from 350 towards 10 it aims at 370. The
    // result is not wrapped and may leave 0 to 360.
    target = current + DeltaAngle(current, target);
    return SmoothDamp(current, target, velocity, smoothTime, maxSpeed, deltaTime);
}

bool Approximately(float a, float b) {
    // The tolerance scales with the larger value, about 0.001 at 1000. The tiny floor is needed
    // because the comparison is strict: without it 0 would not match 0.
    const float tolerance = std::max(1e-6f * std::max(std::abs(a), std::abs(b)),
                                     std::numeric_limits<float>::denorm_min() * 8.0f);
    return std::abs(b - a) < tolerance;
}

// ---- Geometry --------------------------------------------------------------------------------

glm::vec3 ClosestPointOnSegment(const glm::vec3& point, const glm::vec3& a, const glm::vec3& b) {
    const glm::vec3 ab = b - a;
    const float lengthSquared = glm::dot(ab, ab);
    if (!(lengthSquared > 0.0f)) {
        return a;
    }
    // Projects the point onto the line as a fraction of ab, then clamps to the ends. For a = (0,
    // 0, 0), b = (4, 0, 0) and point (1, 3, 0), t = 4 / 16 = 0.25, giving (1, 0, 0).
    const float t = Clamp01(glm::dot(point - a, ab) / lengthSquared);
    return a + ab * t;
}

}  // namespace tessellon::math
