/*
 * Pins down colour arithmetic with worked values: conversion to and from bytes, the sRGB curve,
 * hue-saturation-value and blending. Most conversions are checked twice, against a table of known
 * results and then by a round trip over many inputs. The table catches an error shared by both
 * directions, which a round trip would cancel out. Tolerances are absolute and apply to each
 * channel; exact comparison is kept for bytes and for values that are merely stored.
 */
#include "platform/engine/color.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tessellon {
namespace {

// Uses EXPECT, not ASSERT, so one failure reports all the channels that are off.
void ExpectColorNear(const Color& actual, const Color& expected, float tolerance) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

TEST(ColorTest, ByteColourClampsScalesAndRounds) {
    struct Case {
        float channel;
        int expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A channel is limited to 0..1, multiplied by 255 and rounded, with ties going to the even
    // byte: 2.5 gives 2 and 3.5 gives 4. Adding a half and truncating would give 3 for the first.
    // NaN has to be handled on purpose, since converting it to an integer is undefined.
    const Case cases[] = {
        {0.0f, 0},
        {1.0f, 255},
        {0.5f, 128},      // 127.5: rounding, not truncation (127)
        {0.2f, 51},       // 51.000001
        {0.998f, 254},    // 254.49
        {0.9981f, 255},   // 254.5155
        {0.1f / 255, 0},  // 0.1
        {0.7f / 255, 1},  // 0.7
        {-0.3f, 0},       // clamped below
        {1.7f, 255},      // clamped above
        {-inf, 0},
        {inf, 255},
        {nan, 0},
        // Exact halves go to the even byte.
        {2.5f / 255, 2},
        {3.5f / 255, 4},
        {253.5f / 255, 254},
        {254.5f / 255, 254},
    };
    for (const Case& c : cases) {
        // The same value goes into all four channels, so this loop cannot notice two of them
        // swapped; the check after it uses four different values.
        const Color32 bytes = Color(c.channel, c.channel, c.channel, c.channel).ToColor32();
        EXPECT_EQ(bytes.r, c.expected) << c.channel;
        EXPECT_EQ(bytes.g, c.expected) << c.channel;
        EXPECT_EQ(bytes.b, c.expected) << c.channel;
        EXPECT_EQ(bytes.a, c.expected) << c.channel;
    }
    // Channels stay in their places.
    EXPECT_EQ(Color(1.0f, 0.5f, 0.2f, 0.0f).ToColor32(), Color32(255, 128, 51, 0));
}

TEST(ColorTest, EveryByteSurvivesTheTripThroughFloat) {
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        // Green runs the other way, and 255 - value never equals value for an integer, so green
        // mixed up with another channel shows up.
        const Color32 in(byte, static_cast<std::uint8_t>(255 - value), byte, byte);
        const Color asFloat = in.ToColor();
        EXPECT_FLOAT_EQ(asFloat.r, static_cast<float>(value) / 255.0f);
        EXPECT_EQ(asFloat.ToColor32(), in) << value;
    }
}

TEST(ColorTest, LinearAndGammaFollowTheSrgbCurve) {
    struct Case {
        float gamma, linear;
    };
    // The curve is linear up to 0.04045 and a shifted power of 2.4 above it: ((0.5 + 0.055) /
    // 1.055)^2.4 = 0.2140. The table has values on both sides of the join and the join itself.
    const Case cases[] = {
        {0.0f, 0.0f},
        {1.0f, 1.0f},
        {0.5f, 0.2140411f},    // a plain power of 2.2 would give 0.2176
        {0.04f, 0.00309598f},  // the linear segment: 0.04 / 12.92
        {0.04045f, 0.00313080f},
        {0.2f, 0.03310477f},
        {0.8f, 0.6038273f},
        {0.01f, 0.000773994f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(GammaToLinearSpace(c.gamma), c.linear, 2e-6f) << c.gamma;
        EXPECT_NEAR(LinearToGammaSpace(c.linear), c.gamma, 2e-6f) << c.linear;
    }
    // The fine steps cross the join, where the two functions could disagree about which branch to
    // take.
    for (int i = 0; i <= 1000; ++i) {
        const float value = static_cast<float>(i) / 1000.0f;
        EXPECT_NEAR(LinearToGammaSpace(GammaToLinearSpace(value)), value, 2e-6f) << value;
    }
    // Alpha is never converted.
    const Color linear = Color(0.5f, 0.04f, 1.0f, 0.5f).Linear();
    // Red and alpha both start at 0.5, yet only red becomes 0.214.
    ExpectColorNear(linear, Color(0.2140411f, 0.00309598f, 1.0f, 0.5f), 2e-6f);
    ExpectColorNear(linear.Gamma(), Color(0.5f, 0.04f, 1.0f, 0.5f), 2e-6f);
}

TEST(ColorTest, HueSaturationValue) {
    struct Case {
        Color rgb;
        Hsv hsv;
    };
    // Hue is a fraction of a full turn. For (0.2, 0.4, 0.8) the spread is 0.6, so saturation is
    // 0.6 / 0.8 = 0.75 and hue is (4 + (0.2 - 0.4) / 0.6) / 6 = 0.6111. For (1, 0, 0.5) the hue
    // comes to -1/12 and must wrap to 11/12. Greys have no spread to divide by; their hue and
    // saturation are 0.
    const Case cases[] = {
        {{1, 0, 0}, {0.0f, 1, 1}},
        {{1, 1, 0}, {1 / 6.0f, 1, 1}},
        {{0, 1, 0}, {1 / 3.0f, 1, 1}},
        {{0, 1, 1}, {0.5f, 1, 1}},
        {{0, 0, 1}, {2 / 3.0f, 1, 1}},
        {{1, 0, 1}, {5 / 6.0f, 1, 1}},
        {{1, 0, 0.5f}, {11 / 12.0f, 1, 1}},
        {{0.2f, 0.4f, 0.8f}, {0.6111111f, 0.75f, 0.8f}},
        {{0.5f, 0.25f, 0.25f}, {0.0f, 0.5f, 0.5f}},
        {{0.3f, 0.6f, 0.45f}, {5 / 12.0f, 0.5f, 0.6f}},
        {{0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}},
        {{0, 0, 0}, {0, 0, 0}},
        {{1, 1, 1}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        const Hsv hsv = Color::RGBToHSV(c.rgb);
        EXPECT_NEAR(hsv.h, c.hsv.h, 1e-6f) << c.rgb.r << " " << c.rgb.g << " " << c.rgb.b;
        EXPECT_NEAR(hsv.s, c.hsv.s, 1e-6f) << c.rgb.r << " " << c.rgb.g << " " << c.rgb.b;
        EXPECT_NEAR(hsv.v, c.hsv.v, 1e-6f) << c.rgb.r << " " << c.rgb.g << " " << c.rgb.b;
        // Hsv has no alpha, so the way back is expected to give an opaque colour.
        ExpectColorNear(Color::HSVToRGB(c.hsv), Color(c.rgb.r, c.rgb.g, c.rgb.b, 1.0f), 1e-6f);
    }
    // Alpha does not enter the hue.
    EXPECT_NEAR(Color::RGBToHSV(Color(0, 1, 0, 0.1f)).h, 1 / 3.0f, 1e-6f);
}

TEST(ColorTest, HsvRoundTripsOverTheCube) {
    // Steps of 0.1 give 11 x 11 x 11 = 1331 colours, including the greys and the ties between
    // channels where the choice of the largest one matters.
    for (int r = 0; r <= 10; ++r) {
        for (int g = 0; g <= 10; ++g) {
            for (int b = 0; b <= 10; ++b) {
                const Color in(static_cast<float>(r) / 10.0f, static_cast<float>(g) / 10.0f,
                               static_cast<float>(b) / 10.0f, 1.0f);
                const Hsv hsv = Color::RGBToHSV(in);
                ASSERT_GE(hsv.h, 0.0f);
                // A hue of 1 would be red a second time, so the range leaves it out.
                ASSERT_LT(hsv.h, 1.0f);
                ExpectColorNear(Color::HSVToRGB(hsv), in, 1e-5f);
            }
        }
    }
}

TEST(ColorTest, HsvToRgbEdges) {
    // The hue wraps round.
    ExpectColorNear(Color::HSVToRGB(1.0f, 1, 1), Color::Red(), 1e-6f);
    // 4/3 is one whole turn past 1/3, which is green.
    ExpectColorNear(Color::HSVToRGB(4 / 3.0f, 1, 1), Color::Green(), 1e-5f);
    // -1/3 must wrap upwards to 2/3. A plain fmod keeps the sign and would leave it negative.
    ExpectColorNear(Color::HSVToRGB(-1 / 3.0f, 1, 1), Color::Blue(), 1e-5f);
    // No saturation is grey whatever the hue.
    ExpectColorNear(Color::HSVToRGB(0.37f, 0, 0.25f), Color(0.25f, 0.25f, 0.25f, 1), 1e-6f);
    // Values above 1 only with hdr.
    ExpectColorNear(Color::HSVToRGB(0, 0.5f, 2.0f, true), Color(2, 1, 1, 1), 1e-6f);
    // Clamping comes after the conversion: (2, 1, 1) is cut to white. Clamping the value
    // beforehand would give (1, 0.5, 0.5) instead.
    ExpectColorNear(Color::HSVToRGB(0, 0.5f, 2.0f, false), Color(1, 1, 1, 1), 1e-6f);
    // A hue that is not a number gives a colour, not undefined behaviour.
    const Color odd = Color::HSVToRGB(std::numeric_limits<float>::quiet_NaN(), 1, 1);
    // The result is the same as for a hue of 0.
    ExpectColorNear(odd, Color::Red(), 1e-6f);
}

TEST(ColorTest, LerpBlendsEveryChannel) {
    const Color from(0, 0.2f, 1, 0);
    const Color to(1, 0.6f, 0, 1);
    // Green is 0.2 + 0.25 * 0.4 = 0.3. Blue runs downwards, 1 - 0.25 = 0.75.
    ExpectColorNear(Color::Lerp(from, to, 0.25f), Color(0.25f, 0.3f, 0.75f, 0.25f), 1e-6f);
    ExpectColorNear(Color::Lerp(from, to, 2.0f), to, 1e-6f);
    ExpectColorNear(Color::Lerp(from, to, -1.0f), from, 1e-6f);
    // Going past the end is allowed here: at 2, green reaches 0.2 + 2 * 0.4 = 1 and blue falls to
    // -1.
    ExpectColorNear(Color::LerpUnclamped(from, to, 2.0f), Color(2, 1.0f, -1, 2), 1e-6f);
}

TEST(ColorTest, DefaultsAndVectorForm) {
    EXPECT_EQ(Color(), Color::Clear());
    // Three components mean an opaque colour, whereas the default colour above is fully
    // transparent.
    EXPECT_EQ(Color(0.1f, 0.2f, 0.3f).a, 1.0f);
    EXPECT_EQ(Color32(), Color32(0, 0, 0, 0));
    const Color c(0.1f, 0.2f, 0.3f, 0.4f);
    // Exact equality is right because the components are passed through without arithmetic.
    EXPECT_EQ(c.ToVec4(), glm::vec4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(Color(c.ToVec4()), c);
}

}  // namespace
}  // namespace tessellon
