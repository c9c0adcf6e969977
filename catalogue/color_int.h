#pragma once

#include <cstdint>

#include "platform/engine/color.h"

namespace tessellon {

// A colour as one signed 32-bit integer: alpha in bits 24 to 31, red 16 to 23, green 8 to 15,
// blue 0 to 7 (ARGB). Every colour that leaves the device travels in this form; as a signed
// value every opaque colour is negative (opaque white is -1).
//
// The object form holds one colour and computes its float form on first request. Not
// thread-safe (the cache is filled lazily).
class ColorInt {
public:
    // Float to int: each channel times 255, truncated toward zero, low 8 bits kept. No clamping
    // or rounding: 0.5 gives 127, 1 gives 255, 300/255 wraps to 44. A channel that is not a
    // finite number gives 0.
    static std::int32_t ColorToInt(const Color& color);
    static std::int32_t Color32ToInt(const Color32& color);
    static Color32 IntToColor32(std::int32_t color);

    explicit ColorInt(std::int32_t colorInt) : _colorInt(colorInt) {}
    // Each channel keeps only its low 8 bits (red 300 becomes 44).
    ColorInt(int red, int green, int blue, int alpha);
    // Opaque.
    ColorInt(int red, int green, int blue) : ColorInt(red, green, blue, 255) {}
    explicit ColorInt(const Color32& color) : _colorInt(Color32ToInt(color)) {}

    std::int32_t GetInt() const { return _colorInt; }
    Color32 GetColor32() const { return IntToColor32(_colorInt); }
    // Each byte divided by 255; computed on the first call, then cached.
    Color GetColor() const;

private:
    std::int32_t _colorInt;
    mutable Color _cachedColor;
    mutable bool _cachedColorSet = false;
};

}  // namespace tessellon
