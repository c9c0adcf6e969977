#include "catalogue/color_int.h"

#include <cmath>

namespace tessellon {
namespace {

// The low 8 bits of the channel scaled to 0..255 and truncated toward zero, as two's complement
// would give them, without the undefined behaviour of converting a float that is out of range.
std::uint32_t ChannelByte(float channel) {
    const float scaled = channel * 255.0f;
    if (!std::isfinite(scaled)) return 0;
    // fmod of an integral value is exact, so this is the value modulo 256, in (-256, 256).
    const double wrapped = std::fmod(std::trunc(static_cast<double>(scaled)), 256.0);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(wrapped)) & 0xFFu;
}

std::int32_t Pack(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return static_cast<std::int32_t>(((a & 0xFFu) << 24) | ((r & 0xFFu) << 16) |
                                     ((g & 0xFFu) << 8) | (b & 0xFFu));
}

}  // namespace

std::int32_t ColorInt::ColorToInt(const Color& color) {
    return Pack(ChannelByte(color.r), ChannelByte(color.g), ChannelByte(color.b),
                ChannelByte(color.a));
}

std::int32_t ColorInt::Color32ToInt(const Color32& color) {
    return Pack(color.r, color.g, color.b, color.a);
}

Color32 ColorInt::IntToColor32(std::int32_t color) {
    const auto bits = static_cast<std::uint32_t>(color);
    return Color32(static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 8),
                   static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 24));
}

ColorInt::ColorInt(int red, int green, int blue, int alpha)
    : _colorInt(Pack(static_cast<std::uint32_t>(red), static_cast<std::uint32_t>(green),
                     static_cast<std::uint32_t>(blue), static_cast<std::uint32_t>(alpha))) {}

Color ColorInt::GetColor() const {
    if (!_cachedColorSet) {
        _cachedColor = GetColor32().ToColor();
        _cachedColorSet = true;
    }
    return _cachedColor;
}

}  // namespace tessellon
