/*
 * Checks the engine's rotation, interpolation, smoothing and segment functions against values
 * worked out by hand and against properties that random input must keep. The tests share no state;
 * tables of cases or seeded generators feed them. ExpectVecNear compares vectors by component,
 * while TrueAngle compares rotations, so that quaternions of opposite sign or different length can
 * count as equal. Angles are in degrees, and exact comparisons are used where a result must snap
 * to a value rather than come close.
 */
#include "platform/engine/math.h"

#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

namespace tessellon::math {
namespace {

// The exact angle in degrees between two rotations, without the near-zero cut-off of Angle.
double TrueAngle(const glm::quat& a, const glm::quat& b) {
    // Normalising first makes the result depend on the rotation alone. The product is the turn
    // from a to b: its w is the cosine of half the angle, and its vector part is as long as the
    // sine.
    const glm::quat d = glm::conjugate(glm::normalize(a)) * glm::normalize(b);
    const double vector = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    // atan2 stays precise near zero, where an arccosine of w would not. The absolute value treats
    // q and -q as one rotation and keeps the result in 0 to 180. For a quarter turn both arguments
    // are 0.7071, so atan2 gives 45 degrees, doubled to 90.
    return 2.0 * std::atan2(vector, std::abs(double(d.w))) * 180.0 / 3.14159265358979323846;
}

std::string Str(const glm::vec3& v) {
    std::ostringstream text;
    text << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return text.str();
}

// The checks are non-fatal, so a failure reports every component that is off and a table loop goes
// on. The context names the case, which the line number of this helper cannot.
void ExpectVecNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance,
                   const std::string& context = {}) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << context << " got " << Str(actual);
    EXPECT_NEAR(actual.y, expected.y, tolerance) << context << " got " << Str(actual);
    EXPECT_NEAR(actual.z, expected.z, tolerance) << context << " got " << Str(actual);
}

// ---- Euler angles ----------------------------------------------------------------------------

TEST(EulerTest, TurnsZThenXThenYAboutWorldAxes) {
    struct Case {
        glm::vec3 euler;
        glm::vec3 in;
        glm::vec3 out;
    };
    const Case cases[] = {
        // Single axes: the signs of the left-handed convention.
        {{0, 90, 0}, Forward, Right},
        {{90, 0, 0}, Forward, Down},
        {{0, 0, 90}, Right, Up},
        // x before y: forward tips down, then the turn about y leaves it pointing down
        // (y before x would give right).
        {{90, 90, 0}, Forward, Down},
        // z before x: right rolls to up, then the pitch takes up to forward (x first: up).
        {{90, 0, 90}, Right, Forward},
        // z before y: forward is untouched by the roll, then turns to right (y first: up).
        {{0, 90, 90}, Forward, Right},
    };
    for (const Case& c : cases) {
        ExpectVecNear(Rotate(Euler(c.euler), c.in), c.out, 1e-6f, "Euler" + Str(c.euler));
    }
}

TEST(EulerTest, IsTheProductYThenXThenZ) {
    // The rightmost factor of a quaternion product turns the vector first, so this order means z,
    // then x, then y.
    const glm::quat expected = AngleAxis(-70, Up) * AngleAxis(25, Right) * AngleAxis(130, Forward);
    EXPECT_LT(TrueAngle(Euler(25, -70, 130), expected), 1e-4);
}

// Comparing the angles themselves, not just the rotation, pins down which of the many equal
// triples ToEuler returns: 370 and -10 come back as 10 and 350.
TEST(EulerTest, ReadsBackInZeroTo360) {
    struct Case {
        glm::vec3 in;
        glm::vec3 out;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{30, 45, 60}, {30, 45, 60}},
        {{-30, 0, 0}, {330, 0, 0}},
        {{0, -90, 0}, {0, 270, 0}},
        {{0, 370, -10}, {0, 10, 350}},
        {{10, 200, 300}, {10, 200, 300}},
        {{-45, -45, -45}, {315, 315, 315}},
        // x is read in [-90, 90]: a pitch past the vertical reads as turned round in y and z.
        {{120, 0, 0}, {60, 180, 180}},
        {{0, 0, 180}, {0, 0, 180}},
    };
    for (const Case& c : cases) {
        ExpectVecNear(ToEuler(Euler(c.in)), c.out, 2e-3f, "Euler" + Str(c.in));
    }
}

TEST(EulerTest, TinyNegativeAnglesNeverReadAs360) {
    // Floats just below 360 are about 3e-5 apart, so adding 360 to -1e-5 rounds to exactly 360,
    // outside the half-open range, while -1e-3 survives as about 359.999. The values lie on both
    // sides of that limit.
    for (float tiny : {-1e-3f, -1e-5f, -1e-6f, -1e-7f, -1e-9f}) {
        for (int axis = 0; axis < 3; ++axis) {
            glm::vec3 in(0.0f);
            in[axis] = tiny;
            const glm::vec3 out = ToEuler(Euler(in));
            for (int i = 0; i < 3; ++i) {
                EXPECT_GE(out[i], 0.0f) << "Euler" << Str(in) << " got " << Str(out);
                EXPECT_LT(out[i], 360.0f) << "Euler" << Str(in) << " got " << Str(out);
            }
            EXPECT_LT(TrueAngle(Euler(out), Euler(in)), 1e-3);
        }
    }
}

TEST(EulerTest, StraightUpOrDownPutsTheWholeTurnInY) {
    struct Case {
        glm::vec3 in;
        glm::vec3 out;
    };
    const Case cases[] = {
        {{90, 30, 0}, {90, 30, 0}},
        {{270, 30, 0}, {270, 30, 0}},
        // Looking straight down, a roll of z turns the same way as a yaw of -z.
        {{90, 30, 20}, {90, 10, 0}},
        // Looking straight up, a roll of z is a yaw of +z.
        {{-90, 30, 20}, {270, 50, 0}},
    };
    for (const Case& c : cases) {
        // At a pitch of 90 or -90 the y and z turns share one axis, so only their difference or
        // sum can be recovered: 30 - 20 = 10 looking down, 30 + 20 = 50 looking up. It goes into
        // y, and z reads 0.
        const glm::vec3 out = ToEuler(Euler(c.in));
        ExpectVecNear(out, c.out, 2e-2f, "Euler" + Str(c.in));
        EXPECT_LT(TrueAngle(Euler(out), Euler(c.in)), 1e-2) << Str(c.in);
    }
}

TEST(EulerTest, ReadBackRebuildsTheSameRotation) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> degrees(-720.0f, 720.0f);
    for (int i = 0; i < 2000; ++i) {
        glm::vec3 in(degrees(random), degrees(random), degrees(random));
        // A quarter of the inputs get a pitch within 0.0072 degrees of a pole (720 * 1e-5): near
        // 90 for i = 0, 8, 16 and near -90 for i = 4, 12, 20.
        if (i % 4 == 0) {
            // Near the poles, where the y and z turns almost share an axis.
            in.x = (i % 8 == 0 ? 90.0f : -90.0f) + degrees(random) * 1e-5f;
        }
        const glm::vec3 out = ToEuler(Euler(in));
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(out[k], 0.0f) << Str(in);
            ASSERT_LT(out[k], 360.0f) << Str(in);
        }
        // Many triples describe one rotation, so the rotations are compared and not the angles.
        // ASSERT stops at the first failure instead of reporting up to 2000.
        ASSERT_LT(TrueAngle(Euler(out), Euler(in)), 5e-3) << Str(in) << " read " << Str(out);
    }
}

// ---- Angle, angle-axis, inverse --------------------------------------------------------------

TEST(RotationTest, AngleIsTheSmallestTurnBetweenRotations) {
    struct Case {
        glm::quat a;
        glm::quat b;
        float degrees;
    };
    // The angle between unit quaternions is 2 * acos(|dot|). For a 90 degree pitch against a 90
    // degree roll the dot is 0.7071 * 0.7071 = 0.5, which gives 120. The short way counts, so 270
    // reads as 90 and 350 to 10 as 20.
    const Case cases[] = {
        {Identity, Euler(0, 90, 0), 90},
        {Identity, Euler(0, 180, 0), 180},
        {Identity, Euler(0, 270, 0), 90},
        {Euler(0, 350, 0), Euler(0, 10, 0), 20},
        {Euler(90, 0, 0), Euler(0, 0, 90), 120},
        {Identity, Euler(1, 0, 0), 1},
        // The same rotation with the opposite sign.
        {Euler(20, 30, 40), -Euler(20, 30, 40), 0},
        // Unnormalised input.
        {Identity * 2.0f, Euler(0, 90, 0) * 0.5f, 90},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Angle(c.a, c.b), c.degrees, 1e-3f);
        EXPECT_NEAR(Angle(c.b, c.a), c.degrees, 1e-3f);
    }
}

TEST(RotationTest, AngleReadsFloatNoiseAsArrived) {
    // A gap of 0.05 degrees must read as exactly 0, so that arrival can be tested with a plain
    // comparison, while 0.5 degrees must still be seen. The cut-off lies between the two.
    EXPECT_EQ(Angle(Euler(10, 20, 30), Euler(10.05f, 20, 30)), 0.0f);
    EXPECT_GT(Angle(Euler(10, 20, 30), Euler(10.5f, 20, 30)), 0.4f);
}

TEST(RotationTest, AngleAxisTurnsAboutAnyLengthOfAxis) {
    ExpectVecNear(Rotate(AngleAxis(90, Up), Forward), Right, 1e-6f);
    ExpectVecNear(Rotate(AngleAxis(90, glm::vec3(0, 5, 0)), Forward), Right, 1e-6f);
    ExpectVecNear(Rotate(AngleAxis(-90, Right), Forward), Up, 1e-6f);
    EXPECT_LT(TrueAngle(AngleAxis(45, glm::vec3(0)), Identity), 1e-6);

    const glm::vec3 axis = glm::normalize(glm::vec3(1, 2, -3));
    // The round trip must give 123 about the same axis, not the equal turn of -123 about the
    // opposite one.
    const AngleAndAxis back = ToAngleAxis(AngleAxis(123, axis));
    EXPECT_NEAR(back.degrees, 123.0f, 1e-3f);
    ExpectVecNear(back.axis, axis, 1e-5f);

    const AngleAndAxis none = ToAngleAxis(Identity);
    EXPECT_EQ(none.degrees, 0.0f);
    EXPECT_EQ(none.axis, Right);
}

TEST(RotationTest, InverseUndoesTheRotation) {
    const glm::quat q = Euler(33, -71, 12);
    const glm::vec3 v(0.3f, -2.0f, 5.0f);
    ExpectVecNear(Rotate(Inverse(q), Rotate(q, v)), v, 1e-5f);
    EXPECT_LT(TrueAngle(q * Inverse(q), Identity), 1e-4);
    // For a non-unit quaternion the inverse is still the true inverse.
    const glm::quat scaled = q * 3.0f;
    // At length 3 the true inverse is the conjugate divided by 9. A bare conjugate would make w of
    // this product 9 instead of 1.
    const glm::quat product = scaled * Inverse(scaled);
    EXPECT_NEAR(product.w, 1.0f, 1e-5f);
    EXPECT_NEAR(glm::length(glm::vec3(product.x, product.y, product.z)), 0.0f, 1e-5f);
}

// ---- LookRotation ----------------------------------------------------------------------------

TEST(LookRotationTest, ForwardAlongZRightAlongUpCrossForward) {
    EXPECT_LT(TrueAngle(LookRotation(Forward, Up), Identity), 1e-5);

    // Looking right: forward becomes +x and right becomes -z (left-handed, y up).
    const glm::quat lookRight = LookRotation(Right, Up);
    ExpectVecNear(Rotate(lookRight, Forward), Right, 1e-6f);
    ExpectVecNear(Rotate(lookRight, Right), Back, 1e-6f);
    ExpectVecNear(Rotate(lookRight, Up), Up, 1e-6f);
    ExpectVecNear(ToEuler(lookRight), {0, 90, 0}, 1e-3f);

    // Looking down tips forward by +90 about x.
    ExpectVecNear(ToEuler(LookRotation(Down, Forward)), {90, 0, 0}, 1e-3f);

    // Up tilted to +x rolls by -90 about z.
    const glm::quat rolled = LookRotation(Forward, Right);
    ExpectVecNear(Rotate(rolled, Up), Right, 1e-6f);
    ExpectVecNear(ToEuler(rolled), {0, 0, 270}, 1e-3f);
}

TEST(LookRotationTest, AnyForwardAndUpGiveAProperRotation) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> component(-3.0f, 3.0f);
    for (int i = 0; i < 500; ++i) {
        const glm::vec3 forward(component(random), component(random), component(random));
        const glm::vec3 up(component(random), component(random), component(random));
        const glm::vec3 f = glm::normalize(forward);
        // With up almost parallel to forward the roll is undefined and float noise would decide
        // the checks below, so such samples are skipped.
        if (glm::length(glm::cross(f, up)) < 1e-2f) {
            continue;
        }
        const glm::quat q = LookRotation(forward, up);
        ASSERT_NEAR(glm::length(q), 1.0f, 1e-5f);
        ExpectVecNear(Rotate(q, Forward), f, 1e-4f, "forward");
        const glm::vec3 newUp = Rotate(q, Up);
        EXPECT_NEAR(glm::dot(newUp, f), 0.0f, 1e-4f);
        EXPECT_GT(glm::dot(newUp, up), 0.0f);
        // A dot product with a unit vector equals the other vector's length only when both point
        // the same way, so this single check fixes the direction of right as up cross forward.
        EXPECT_NEAR(glm::dot(glm::cross(up, f), Rotate(q, Right)), glm::length(glm::cross(up, f)),
                    1e-3f);
    }
}

TEST(LookRotationTest, DegenerateInputs) {
    EXPECT_LT(TrueAngle(LookRotation(glm::vec3(0), Up), Identity), 1e-6);
    // Forward along up still points forward where asked.
    ExpectVecNear(Rotate(LookRotation(Up, Up), Forward), Up, 1e-6f);
    ExpectVecNear(Rotate(LookRotation(Down * 3.0f, Up), Forward), Down, 1e-6f);
    // Against the forward axis itself: a half turn.
    ExpectVecNear(Rotate(FromToRotation(Forward, Back), Forward), Back, 1e-6f);
}

// ---- Slerp -----------------------------------------------------------------------------------

TEST(SlerpTest, InterpolatesAlongTheShorterArc) {
    struct Case {
        glm::quat a;
        glm::quat b;
        float t;
        glm::quat expected;
        bool clamped;
    };
    const glm::quat quarter = Euler(0, 90, 0);
    // The unclamped rows carry on at the same rate: t = 2 on a 90 degree arc gives 180, and t =
    // -0.5 gives -45. The arc of the last row is 0.01 degrees, where the usual slerp formula
    // divides by a sine close to 0.
    const Case cases[] = {
        {Identity, quarter, 0.5f, Euler(0, 45, 0), true},
        {Identity, quarter, 0.25f, Euler(0, 22.5f, 0), true},
        {Identity, quarter, 0.0f, Identity, true},
        {Identity, quarter, 1.0f, quarter, true},
        // The other sign of the target is the same rotation: still the short way.
        {Identity, -quarter, 0.5f, Euler(0, 45, 0), true},
        // Across zero.
        {Euler(0, 350, 0), Euler(0, 10, 0), 0.5f, Identity, true},
        {Euler(0, 350, 0), Euler(0, 10, 0), 0.75f, Euler(0, 5, 0), true},
        // Clamped at the ends.
        {Identity, quarter, 2.0f, quarter, true},
        {Identity, quarter, -0.5f, Identity, true},
        // Unclamped extrapolates.
        {Identity, quarter, 2.0f, Euler(0, 180, 0), false},
        {Identity, quarter, -0.5f, Euler(0, -45, 0), false},
        // Nearly equal rotations.
        {Euler(0, 10, 0), Euler(0, 10.01f, 0), 0.5f, Euler(0, 10.005f, 0), true},
    };
    for (const Case& c : cases) {
        const glm::quat got = c.clamped ? Slerp(c.a, c.b, c.t) : SlerpUnclamped(c.a, c.b, c.t);
        // TrueAngle normalises its input and would hide a result of the wrong length, so the
        // length is checked separately.
        EXPECT_NEAR(glm::length(got), 1.0f, 1e-5f);
        EXPECT_LT(TrueAngle(got, c.expected), 1e-3) << "t " << c.t << " read " << Str(ToEuler(got));
    }
}

TEST(SlerpTest, MovesAtConstantAngularSpeed) {
    const glm::quat a = Euler(10, 20, 30);
    const glm::quat b = Euler(80, -60, 100);
    const double total = TrueAngle(a, b);
    // 0.125 is exact in binary, so the loop reaches t = 1 without drift. A normalised linear blend
    // would match at the ends and the middle but fail between them.
    for (float t = 0.0f; t <= 1.0f; t += 0.125f) {
        EXPECT_NEAR(TrueAngle(a, Slerp(a, b, t)), total * t, 1e-3) << t;
    }
}

// ---- Scalar helpers --------------------------------------------------------------------------

TEST(ScalarTest, RepeatAndDeltaAngle) {
    struct RepeatCase {
        float t, length, expected;
    };
    // The result lies in [0, length) for negative input too: -10 gives 350, where the remainder
    // from fmod would be -10.
    const RepeatCase repeats[] = {
        {370, 360, 10}, {-10, 360, 350}, {720, 360, 0}, {2.5f, 1, 0.5f}, {-0.25f, 1, 0.75f},
    };
    for (const RepeatCase& c : repeats) {
        EXPECT_NEAR(Repeat(c.t, c.length), c.expected, 1e-5f) << c.t << " " << c.length;
    }

    struct DeltaCase {
        float current, target, expected;
    };
    // The result is the shortest signed turn, in (-180, 180]. From -170 to 170 the plain
    // difference of 340 wraps to -20, and a half turn reads as +180 whether the target is 180,
    // -180 or 540.
    const DeltaCase deltas[] = {
        {10, 30, 20},   {350, 10, 20}, {10, 350, -20}, {0, 180, 180},
        {0, -180, 180}, {0, 540, 180}, {1080, 90, 90}, {-170, 170, -20},
    };
    for (const DeltaCase& c : deltas) {
        EXPECT_NEAR(DeltaAngle(c.current, c.target), c.expected, 1e-4f)
            << c.current << " -> " << c.target;
    }
}

TEST(ScalarTest, WrapDegreesIsHalfOpen) {
    EXPECT_EQ(WrapDegrees(360.0f), 0.0f);
    EXPECT_EQ(WrapDegrees(-360.0f), 0.0f);
    EXPECT_EQ(WrapDegrees(-1e-7f), 0.0f);
    // -0.0f equals 0.0f, so EXPECT_EQ could not see a leftover sign.
    EXPECT_FALSE(std::signbit(WrapDegrees(-0.0f)));
    EXPECT_NEAR(WrapDegrees(-90.0f), 270.0f, 1e-5f);
    EXPECT_NEAR(WrapDegrees(725.0f), 5.0f, 1e-4f);
}

TEST(ScalarTest, LerpsAndClamps) {
    EXPECT_FLOAT_EQ(Lerp(2, 4, 0.25f), 2.5f);
    EXPECT_FLOAT_EQ(Lerp(2, 4, 1.5f), 4.0f);
    EXPECT_FLOAT_EQ(Lerp(2, 4, -1.0f), 2.0f);
    EXPECT_FLOAT_EQ(LerpUnclamped(2, 4, 1.5f), 5.0f);
    EXPECT_FLOAT_EQ(LerpUnclamped(2, 4, -1.0f), 0.0f);
    EXPECT_EQ(Lerp(glm::vec3(0), glm::vec3(2, 4, 6), 2.0f), glm::vec3(2, 4, 6));
    EXPECT_EQ(LerpUnclamped(glm::vec2(0), glm::vec2(2, 4), 1.5f), glm::vec2(3, 6));

    EXPECT_FLOAT_EQ(InverseLerp(10, 20, 12.5f), 0.25f);
    EXPECT_FLOAT_EQ(InverseLerp(20, 10, 12.5f), 0.75f);
    EXPECT_FLOAT_EQ(InverseLerp(10, 20, 25), 1.0f);
    EXPECT_FLOAT_EQ(InverseLerp(10, 20, 5), 0.0f);
    // An empty range would mean 0 / 0, so it reads as 0.
    EXPECT_FLOAT_EQ(InverseLerp(10, 10, 10), 0.0f);

    EXPECT_EQ(Clamp(5.0f, 0.0f, 3.0f), 3.0f);
    EXPECT_EQ(Clamp(-5.0f, 0.0f, 3.0f), 0.0f);
    EXPECT_EQ(Clamp(7, 1, 9), 7);
    EXPECT_EQ(Clamp(17, 1, 9), 9);
    EXPECT_EQ(Clamp01(1.0001f), 1.0f);
    EXPECT_EQ(Clamp01(-0.5f), 0.0f);
}

TEST(ScalarTest, SmoothStepIsHermiteBetweenTheEnds) {
    struct Case {
        float from, to, t, expected;
    };
    // t is clamped before it is curved, so -1 and 3 give the ends. For 2 to 4 at 0.75 the curve
    // gives 0.84375, and 2 + 2 * 0.84375 = 3.6875.
    const Case cases[] = {
        {0, 10, 0.25f, 1.5625f},  // 3t^2 - 2t^3 = 0.15625 (linear: 2.5, edge form: 0.0185)
        {0, 10, 0.5f, 5.0f},     {0, 10, 0.75f, 8.4375f}, {10, 0, 0.25f, 8.4375f},
        {2, 4, 0.75f, 3.6875f},  {2, 4, -1.0f, 2.0f},     {2, 4, 3.0f, 4.0f},
        {-1, 1, 0.1f, -0.944f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(SmoothStep(c.from, c.to, c.t), c.expected, 1e-5f)
            << c.from << " " << c.to << " " << c.t;
    }
}

TEST(ScalarTest, MoveTowardsStopsOnTheTarget) {
    EXPECT_FLOAT_EQ(MoveTowards(0, 10, 3), 3.0f);
    EXPECT_FLOAT_EQ(MoveTowards(10, 0, 3), 7.0f);
    EXPECT_FLOAT_EQ(MoveTowards(9, 10, 3), 10.0f);
    EXPECT_FLOAT_EQ(MoveTowards(5, 10, -1), 4.0f);

    // The distance is 5, so a step of 2.5 covers half of it. A step of exactly 5 must land on the
    // target with no rounding left over.
    ExpectVecNear(MoveTowards(glm::vec3(0), glm::vec3(3, 4, 0), 2.5f), {1.5f, 2, 0}, 1e-6f);
    EXPECT_EQ(MoveTowards(glm::vec3(0), glm::vec3(3, 4, 0), 5.0f), glm::vec3(3, 4, 0));
    EXPECT_EQ(MoveTowards(glm::vec3(1), glm::vec3(1), 2.0f), glm::vec3(1));
    ExpectVecNear(MoveTowards(glm::vec3(0), glm::vec3(0, 0, 2), -1.0f), {0, 0, -1}, 1e-6f);
}

TEST(ScalarTest, ApproximatelyIsRelative) {
    // The allowed gap grows with the values: at 1e6 a difference of 0.5 (5e-7 of the value) passes
    // and 2 (2e-6) fails. Next to zero there is almost nothing to scale by, so even 1e-30 differs.
    EXPECT_TRUE(Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Approximately(1.0f, 1.00001f));
    EXPECT_TRUE(Approximately(1e6f, 1e6f + 0.5f));
    EXPECT_FALSE(Approximately(1e6f, 1e6f + 2.0f));
    EXPECT_TRUE(Approximately(0.0f, 0.0f));
    EXPECT_TRUE(Approximately(-0.0f, 0.0f));
    EXPECT_FALSE(Approximately(0.0f, 1e-30f));
}

// ---- Smoothing -------------------------------------------------------------------------------

TEST(SmoothDampTest, FirstStepMatchesTheCriticallyDampedSpring) {
    // omega = 2 / 0.3, x = omega * 0.02, decay = 1 / (1 + x + 0.48 x^2 + 0.235 x^3).
    float velocity = 0.0f;
    // velocity is updated by reference and carries the motion into the next call. With omega =
    // 6.6667 and decay = 0.87533, the distance left is (10 + 6.6667 * 10 * 0.02) * 0.87533 =
    // 9.9204, so the value is about 0.0796; the velocity is 6.6667^2 * 10 * 0.02 * 0.87533 =
    // 7.7807.
    const float value = SmoothDamp(0.0f, 10.0f, velocity, 0.3f, Infinity, 0.02f);
    EXPECT_NEAR(value, 0.079585f, 1e-4f);
    EXPECT_NEAR(velocity, 7.78072f, 1e-3f);
}

TEST(SmoothDampTest, CoversAboutSixtyPercentInOneSmoothTimeAndNeverOvershoots) {
    // A critically damped spring with omega = 2 / T has (1 + 2) e^-2 = 40.6% left after T.
    const float smoothTime = 0.5f;
    const float dt = 1.0f / 90.0f;
    float value = 0.0f;
    float velocity = 0.0f;
    float previous = value;
    // 450 frames of 1/90 second make 5 seconds, or ten smooth times. Frame 45 falls at 0.5
    // seconds, one smooth time, where 40.6% must be left.
    for (int frame = 1; frame <= 450; ++frame) {
        value = SmoothDamp(value, 1.0f, velocity, smoothTime, Infinity, dt);
        ASSERT_LE(value, 1.0f) << frame;
        ASSERT_GE(value, previous) << frame;
        previous = value;
        if (frame == 45) {
            EXPECT_NEAR(1.0f - value, 0.406f, 0.01f);
        }
    }
    EXPECT_NEAR(value, 1.0f, 1e-3f);
}

TEST(SmoothDampTest, MaxSpeedCapsTheSpeed) {
    float value = 0.0f;
    float velocity = 0.0f;
    for (int frame = 0; frame < 50; ++frame) {
        value = SmoothDamp(value, 1000.0f, velocity, 0.2f, 5.0f, 0.02f);
        EXPECT_LE(velocity, 5.0f + 1e-3f);
    }
    // One second at no more than 5 per second.
    EXPECT_LE(value, 5.0f);
    // The lower bound shows that the speed does build up; a value that hardly moved would pass the
    // other checks.
    EXPECT_GT(value, 3.0f);
}

TEST(SmoothDampTest, StopsOnTheTargetInsteadOfPassingIt) {
    float velocity = 100.0f;
    // At a speed of 100 the spring formula alone would carry the value to about 15 in this step,
    // so the result is held at 10. The velocity is cleared as well, or the next call would start
    // by leaving the target.
    EXPECT_EQ(SmoothDamp(9.9f, 10.0f, velocity, 0.3f, Infinity, 0.1f), 10.0f);
    EXPECT_EQ(velocity, 0.0f);
}

TEST(SmoothDampTest, ZeroDeltaTimeChangesNothing) {
    float velocity = 3.0f;
    // With no time passing there is no rate to work out, and dividing by the delta time would put
    // NaN or infinity into the velocity. The second call adds a smooth time of 0.
    EXPECT_EQ(SmoothDamp(4.0f, 4.0f, velocity, 0.3f, Infinity, 0.0f), 4.0f);
    EXPECT_EQ(velocity, 3.0f);
    EXPECT_EQ(SmoothDamp(1.0f, 4.0f, velocity, 0.0f, Infinity, 0.0f), 1.0f);
    EXPECT_EQ(velocity, 3.0f);
}

TEST(SmoothDampTest, AngleTakesTheShortWayRound) {
    struct Case {
        float from, to, arrival;
    };
    // The result continues from the start, so 350 toward 10 arrives at 370.
    const Case cases[] = {{350, 10, 370}, {10, 350, -10}, {0, 90, 90}, {720, 0, 720}};
    for (const Case& c : cases) {
        float angle = c.from;
        float velocity = 0.0f;
        // The sign of the expected travel lets one check serve both directions. From 720 to 0
        // there is no travel, so the difference stays 0 and either sign passes.
        const float step = c.arrival > c.from ? 1.0f : -1.0f;
        for (int frame = 0; frame < 200; ++frame) {
            const float next = SmoothDampAngle(angle, c.to, velocity, 0.2f, Infinity, 0.02f);
            ASSERT_GE((next - angle) * step, 0.0f) << c.from << " -> " << c.to;
            angle = next;
        }
        EXPECT_NEAR(angle, c.arrival, 1e-2f) << c.from << " -> " << c.to;
    }
}

// ---- Geometry --------------------------------------------------------------------------------

TEST(GeometryTest, ClosestPointOnSegmentClampsToTheEnds) {
    const glm::vec3 a(1, 0, 0);
    const glm::vec3 b(5, 0, 0);
    struct Case {
        glm::vec3 point;
        glm::vec3 expected;
    };
    // The position along the segment is dot(point - a, b - a) / 16. (3, 2, -1) gives 8 / 16 = 0.5,
    // the middle, while (-4, 1, 0) gives -1.25 and (9, -3, 2) gives 2, which are clamped to the
    // ends.
    const Case cases[] = {
        {{3, 2, -1}, {3, 0, 0}},
        {{-4, 1, 0}, a},
        {{9, -3, 2}, b},
        {{1, 7, 0}, a},
    };
    for (const Case& c : cases) {
        ExpectVecNear(ClosestPointOnSegment(c.point, a, b), c.expected, 1e-6f, Str(c.point));
    }
    // A tilted segment: the projection of (0, 2, 0) on (0,0,0)-(2,2,0) is its middle.
    ExpectVecNear(ClosestPointOnSegment({0, 2, 0}, {0, 0, 0}, {2, 2, 0}), {1, 1, 0}, 1e-6f);
    // A segment of no length has a squared length of 0 to divide by, so its one point must come
    // back exactly.
    EXPECT_EQ(ClosestPointOnSegment({3, 3, 3}, a, a), a);
}

}  // namespace
}  // namespace tessellon::math
