#pragma once

#include <cstdint>

#include <glm/vec4.hpp>

// Float and byte colours with the engine's conversions. Colours are in gamma (sRGB) space unless a
// function says otherwise; alpha is linear and never converted between spaces.
namespace tessellon {

struct Color32;

// Hue, saturation and value, each in [0, 1]; hue goes round the colour circle from red (0) through
// yellow (1/6), green (1/3), cyan (1/2), blue (2/3) and magenta (5/6) back to red.
struct Hsv {
    float h = 0.0f;
    float s = 0.0f;
    float v = 0.0f;
};

// A float colour. Channels are nominally 0..1 but are not clamped (HDR values and blends may leave
// the range); the default colour is transparent black (0, 0, 0, 0).
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color() = default;
    constexpr Color(float red, float green, float blue, float alpha = 1.0f)
        : r(red), g(green), b(blue), a(alpha) {}
    constexpr explicit Color(const glm::vec4& rgba) : r(rgba.r), g(rgba.g), b(rgba.b), a(rgba.a) {}

    static constexpr Color White() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color Black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    static constexpr Color Clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static constexpr Color Red() { return {1.0f, 0.0f, 0.0f, 1.0f}; }
    static constexpr Color Green() { return {0.0f, 1.0f, 0.0f, 1.0f}; }
    static constexpr Color Blue() { return {0.0f, 0.0f, 1.0f, 1.0f}; }

    constexpr glm::vec4 ToVec4() const { return {r, g, b, a}; }

    // Each channel clamped to 0..1, multiplied by 255 and rounded to the nearest byte, halves to
    // even (0.5 gives 128, where truncation would give 127). NaN gives 0.
    Color32 ToColor32() const;

    // This gamma-space colour in linear space (the exact piecewise sRGB curve); alpha unchanged.
    Color Linear() const;
    // This linear-space colour in gamma space; alpha unchanged.
    Color Gamma() const;

    // Channel-wise blend, alpha included; t clamped to [0, 1] (Lerp) or not (LerpUnclamped).
    static Color Lerp(const Color& from, const Color& to, float t);
    static Color LerpUnclamped(const Color& from, const Color& to, float t);

    // Hue, saturation and value of the colour's red, green and blue (alpha ignored). Grey and
    // black have hue 0 and saturation 0; black has value 0.
    static Hsv RGBToHSV(const Color& color);
    // The opaque colour of a hue, saturation and value. The hue wraps (1 is red again). With
    // hdr false the channels are clamped to 0..1, otherwise a value above 1 gives channels above 1.
    static Color HSVToRGB(float h, float s, float v, bool hdr = true);
    static Color HSVToRGB(const Hsv& hsv, bool hdr = true) {
        return HSVToRGB(hsv.h, hsv.s, hsv.v, hdr);
    }

    constexpr Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    constexpr Color operator-(const Color& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr Color operator*(float k) const { return {r * k, g * k, b * k, a * k}; }
    friend constexpr bool operator==(const Color&, const Color&) = default;
};

// A colour of four bytes, 0..255 per channel; the default is transparent black.
struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    constexpr Color32() = default;
    constexpr Color32(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha)
        : r(red), g(green), b(blue), a(alpha) {}

    // Each byte divided by 255.
    Color ToColor() const;

    friend constexpr bool operator==(const Color32&, const Color32&) = default;
};

// One channel through the sRGB curve, gamma to linear and back. Values below 0 follow the linear
// segment; values above 1 follow the power segment.
float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);

}  // namespace tessellon
