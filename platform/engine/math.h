#pragma once

#include <limits>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

// Scalar, vector and rotation helpers with the engine's conventions: y up, left-handed (x right,
// z forward), metres, angles in degrees. A positive turn about an axis is clockwise when looking
// along the axis, so a turn of +90 about y takes forward to right, +90 about x takes forward to
// down and +90 about z takes right to up.
//
// Rotations are glm::quat (w, x, y, z); "a * b" applies b first, in a's local frame. Functions
// that take rotations accept unnormalised quaternions unless they say otherwise and return unit
// quaternions. All functions are pure and thread-safe.
namespace tessellon::math {

inline constexpr float Pi = 3.14159265358979323846f;
inline constexpr float Deg2Rad = Pi / 180.0f;
inline constexpr float Rad2Deg = 180.0f / Pi;
inline constexpr float Infinity = std::numeric_limits<float>::infinity();

inline constexpr glm::vec3 Right{1.0f, 0.0f, 0.0f};
inline constexpr glm::vec3 Left{-1.0f, 0.0f, 0.0f};
inline constexpr glm::vec3 Up{0.0f, 1.0f, 0.0f};
inline constexpr glm::vec3 Down{0.0f, -1.0f, 0.0f};
inline constexpr glm::vec3 Forward{0.0f, 0.0f, 1.0f};
inline constexpr glm::vec3 Back{0.0f, 0.0f, -1.0f};

inline constexpr glm::quat Identity{1.0f, 0.0f, 0.0f, 0.0f};

// ---- Rotations -------------------------------------------------------------------------------

// The rotation given by Euler angles in degrees: it turns by z about the z axis, then by x about
// the x axis, then by y about the y axis (all world axes), i.e. qy * qx * qz.
glm::quat Euler(const glm::vec3& degrees);
glm::quat Euler(float x, float y, float z);

// Euler angles of a rotation, each in [0, 360), such that Euler(ToEuler(q)) is q. The x angle
// comes from [-90, 90] (so 120 about x reads back as (60, 180, 180)). When x is within a hair of
// +-90 the y and z turns are about the same axis; the whole turn is then reported in y and z is 0.
glm::vec3 ToEuler(const glm::quat& rotation);

// The angle in degrees, in [0, 180], of the smallest turn that takes one rotation to the other;
// q and -q are the same rotation. Rotations whose unit dot product is within 1e-6 of 1 (closer
// than about 0.16 degrees) read as 0, so that a rotation that has been interpolated onto its
// target reads as arrived despite float noise.
float Angle(const glm::quat& a, const glm::quat& b);

// A turn of the given degrees about an axis (any length; a zero axis gives the identity).
glm::quat AngleAxis(float degrees, const glm::vec3& axis);

struct AngleAndAxis {
    float degrees;   // in [0, 360]
    glm::vec3 axis;  // unit length; (1, 0, 0) for the identity
};
AngleAndAxis ToAngleAxis(const glm::quat& rotation);

// The rotation whose forward (+z) points along `forward` and whose up (+y) lies in the plane of
// `forward` and `up`, on up's side. Right = up x forward, which is +x for forward +z and up +y
// (left-handed). A zero forward gives the identity; a forward parallel to up gives the shortest
// turn that takes +z to forward.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = Up);

// The shortest turn that takes direction `from` to direction `to` (any lengths; zero gives the
// identity). Opposite directions turn 180 degrees about an axis perpendicular to `from`.
glm::quat FromToRotation(const glm::vec3& from, const glm::vec3& to);

// Spherical interpolation along the shorter arc, at constant angular speed. Slerp clamps t to
// [0, 1]; SlerpUnclamped extrapolates beyond the ends.
glm::quat Slerp(const glm::quat& a, const glm::quat& b, float t);
glm::quat SlerpUnclamped(const glm::quat& a, const glm::quat& b, float t);

// The inverse rotation (for non-unit quaternions, the true inverse).
glm::quat Inverse(const glm::quat& rotation);

// The vector turned by a unit rotation.
glm::vec3 Rotate(const glm::quat& rotation, const glm::vec3& vector);

// ---- Scalars ---------------------------------------------------------------------------------

float Clamp(float value, float min, float max);
int Clamp(int value, int min, int max);
float Clamp01(float value);

// a + (b - a) * t, with t clamped to [0, 1] (Lerp) or not (LerpUnclamped).
float Lerp(float a, float b, float t);
float LerpUnclamped(float a, float b, float t);
glm::vec2 Lerp(const glm::vec2& a, const glm::vec2& b, float t);
glm::vec2 LerpUnclamped(const glm::vec2& a, const glm::vec2& b, float t);
glm::vec3 Lerp(const glm::vec3& a, const glm::vec3& b, float t);
glm::vec3 LerpUnclamped(const glm::vec3& a, const glm::vec3& b, float t);

// Where value lies between a and b, clamped to [0, 1]; 0 when a equals b.
float InverseLerp(float a, float b, float value);

// Hermite interpolation from `from` to `to`: t is clamped to [0, 1], eased by 3t^2 - 2t^3, and
// used as a lerp factor. Note the arguments: the ends first, the factor last.
float SmoothStep(float from, float to, float t);

// t wrapped into [0, length] for positive length (t - floor(t / length) * length). Float rounding
// can yield exactly `length` for t just below a multiple; use WrapDegrees when that matters.
float Repeat(float t, float length);

// An angle in degrees wrapped into [0, 360), never 360 itself; -0 reads as 0.
float WrapDegrees(float degrees);

// The signed shortest difference target - current in degrees, in (-180, 180].
float DeltaAngle(float current, float target);

// Moves current toward target by at most maxDelta without passing it (a negative maxDelta moves
// away).
float MoveTowards(float current, float target, float maxDelta);
glm::vec3 MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxDistanceDelta);

// Critically damped smoothing toward target: reaches it in roughly smoothTime seconds without
// overshoot (a step that would pass the target stops on it and zeroes the velocity). `velocity`
// is the caller's state, updated every call. maxSpeed caps how far behind the target is followed
// (maxSpeed * smoothTime); pass Infinity for no cap. deltaTime is the frame time; 0 or less
// changes nothing. smoothTime is taken as at least 0.0001.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                 float deltaTime);

// SmoothDamp for angles in degrees: heads for the nearest equivalent of target (350 toward 10
// goes up through 360). The result is continuous with current, not wrapped.
float SmoothDampAngle(float current, float target, float& velocity, float smoothTime,
                      float maxSpeed, float deltaTime);

// True when a and b differ by less than a millionth of the larger magnitude (or a few of the
// smallest floats near zero).
bool Approximately(float a, float b);

// ---- Geometry --------------------------------------------------------------------------------

// The point of the segment from a to b closest to point (the projection clamped to the segment);
// a when the segment has no length.
glm::vec3 ClosestPointOnSegment(const glm::vec3& point, const glm::vec3& a, const glm::vec3& b);

}  // namespace tessellon::math
