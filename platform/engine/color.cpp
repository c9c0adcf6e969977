/*
 * Converts colours between floats, bytes, linear and gamma space, and hue, saturation and value,
 * and blends them. The functions share no state. Channels are clamped only on the way to bytes and
 * in HSVToRGB without hdr; Lerp clamps its factor instead, and the linear and gamma conversions
 * leave alpha alone.
 */
#include "platform/engine/color.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/math.h"

namespace tessellon {
namespace {

// Nearest integer with halves to even, independent of the floating-point environment.
float RoundHalfToEven(float value) {
    const float below = std::floor(value);
    const float fraction = value - below;
    if (fraction > 0.5f) {
        return below + 1.0f;
    }
    if (fraction < 0.5f) {
        return below;
    }
    // Exactly halfway, the even neighbour wins: 2.5 gives 2 and 3.5 gives 4.
    return std::fmod(below, 2.0f) == 0.0f ? below : below + 1.0f;
}

std::uint8_t ChannelToByte(float channel) {
    // Caught first, because converting a NaN to an integer is undefined.
    if (std::isnan(channel)) {
        return 0;
    }
    return static_cast<std::uint8_t>(RoundHalfToEven(math::Clamp01(channel) * 255.0f));
}

}  // namespace

Color32 Color::ToColor32() const {
    return {ChannelToByte(r), ChannelToByte(g), ChannelToByte(b), ChannelToByte(a)};
}

Color Color32::ToColor() const {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

float GammaToLinearSpace(float value) {
    // The sRGB curve is straight near black. Negative values take this branch too, so pow does not
    // get a negative base.
    if (value <= 0.04045f) {
        return value / 12.92f;
    }
    return static_cast<float>(std::pow((double(value) + 0.055) / 1.055, 2.4));
}

float LinearToGammaSpace(float value) {
    if (value <= 0.0031308f) {
        return value * 12.92f;
    }
    return static_cast<float>(1.055 * std::pow(double(value), 1.0 / 2.4) - 0.055);
}

Color Color::Linear() const {
    return {GammaToLinearSpace(r), GammaToLinearSpace(g), GammaToLinearSpace(b), a};
}

Color Color::Gamma() const {
    return {LinearToGammaSpace(r), LinearToGammaSpace(g), LinearToGammaSpace(b), a};
}

Color Color::Lerp(const Color& from, const Color& to, float t) {
    return LerpUnclamped(from, to, math::Clamp01(t));
}

Color Color::LerpUnclamped(const Color& from, const Color& to, float t) {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
            from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t};
}

Hsv Color::RGBToHSV(const Color& color) {
    const float max = std::max({color.r, color.g, color.b});
    const float min = std::min({color.r, color.g, color.b});
    const float chroma = max - min;
    Hsv hsv;
    hsv.v = max;
    // Black and greys have no hue; returning here also avoids dividing by zero.
    if (max == 0.0f || chroma == 0.0f) {
        return hsv;
    }
    hsv.s = chroma / max;
    // The sector of the dominant channel, offset by where the other two sit between each other.
    float sixths;
    // Blue must beat both others strictly, so magenta (1, 0, 1) falls to the red case: sixths is
    // -1, the hue -1/6, and the wrap below makes it 5/6.
    if (color.b > color.g && color.b > color.r) {
        sixths = 4.0f + (color.r - color.g) / chroma;
    } else if (color.g > color.r) {
        sixths = 2.0f + (color.b - color.r) / chroma;
    } else {
        sixths = (color.g - color.b) / chroma;
    }
    hsv.h = sixths / 6.0f;
    if (hsv.h < 0.0f) {
        hsv.h += 1.0f;
    }
    return hsv;
}

Color Color::HSVToRGB(float h, float s, float v, bool hdr) {
    Color out(v, v, v, 1.0f);
    if (s != 0.0f) {
        // A hue that is not finite would make the sector undefined; read it as red.
        const float sixths = std::isfinite(h) ? math::Repeat(h, 1.0f) * 6.0f : 0.0f;
        const float sector = std::floor(sixths);
        const float f = sixths - sector;
        // Within a sector p is the lowest channel, q falls and t rises. Hue 0.25 at full
        // saturation and value gives sector 1 with f 0.5, so the result is (0.5, 1, 0).
        const float p = v * (1.0f - s);
        const float q = v * (1.0f - s * f);
        const float t = v * (1.0f - s * (1.0f - f));
        switch (static_cast<int>(sector) % 6) {
            case 0:
                out = {v, t, p};
                break;
            case 1:
                out = {q, v, p};
                break;
            case 2:
                out = {p, v, t};
                break;
            case 3:
                out = {p, q, v};
                break;
            case 4:
                out = {t, p, v};
                break;
            default:
                out = {v, p, q};
                break;
        }
    }
    // With hdr set, a value above 1 stays in the channels.
    if (!hdr) {
        out.r = math::Clamp01(out.r);
        out.g = math::Clamp01(out.g);
        out.b = math::Clamp01(out.b);
    }
    return out;
}

}  // namespace tessellon
