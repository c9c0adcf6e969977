/*
 * Pins down the conversions between colours and 32-bit ints, and the palette's two-way map between
 * ids and colours. The int holds alpha in its top byte, then red, green and blue, so an opaque
 * colour comes out negative. The palette tests use these ints as a compact way to state the
 * expected colours. A palette lookup that fails gives an empty optional and logs an error.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "catalogue/brick_color_map.h"
#include "catalogue/color_int.h"
#include "platform/engine/log.h"

namespace tessellon {
namespace {

// Literals above 0x7FFFFFFF do not fit a signed int. The cast keeps their bits, so 0xFFFFFFFF
// becomes -1 and the tables can show one channel per pair of digits.
constexpr std::int32_t Hex(std::uint32_t bits) {
    return static_cast<std::int32_t>(bits);
}

TEST(ColorInt, FloatColoursTruncateAndWrapEachChannel) {
    struct Case {
        Color color;
        std::int32_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Half gives 0.5 * 255 = 127.5, cut to 127 (0x7F), where rounding would give 0x80. A channel
    // that cannot be converted leaves the others alone: infinite red with full green still gives
    // 0xFF00FF00.
    const Case cases[] = {
        {{1, 1, 1, 1}, -1},
        {{0, 0, 0, 1}, -16777216},
        {{0.5f, 0.5f, 0.5f, 1}, Hex(0xFF7F7F7F)},
        {{1, 0, 0, 1}, Hex(0xFFFF0000)},
        {{0, 1, 0, 0}, Hex(0x0000FF00)},
        {{0, 0, 1, 0.5f}, Hex(0x7F0000FF)},
        {{0, 0, 0, 0}, 0},
        // Just below a step truncates down: 254.99 gives 254.
        {{254.99f / 255.0f, 0, 0, 1}, Hex(0xFFFE0000)},
        // No clamping: 300 keeps its low 8 bits (44); -1 wraps to 255 as two's complement.
        {{300.0f / 255.0f, 0, 0, 1}, Hex(0xFF2C0000)},
        {{-1.0f / 255.0f, 0, 0, 1}, Hex(0xFFFF0000)},
        // Values that would be undefined to convert become 0.
        {{nan, 0, 0, 1}, Hex(0xFF000000)},
        {{inf, 1, 0, 1}, Hex(0xFF00FF00)},
        {{1e30f, 0, 0, 1}, Hex(0xFF000000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.color.r << ", " << c.color.g << ", " << c.color.b << ", " << c.color.a);
        EXPECT_EQ(ColorInt::ColorToInt(c.color), c.expected);
    }
}

TEST(ColorInt, ByteColoursRoundTripThroughTheInt) {
    for (int v = 0; v < 256; ++v) {
        const auto b = static_cast<std::uint8_t>(v);
        const auto other = static_cast<std::uint8_t>(255 - v);
        // The value under test takes each of the four channel positions in turn, beside different
        // neighbours, so swapped channels would show up.
        for (const Color32 c : {Color32(b, other, 0, 255), Color32(0, b, other, 1),
                                Color32(other, 7, b, 200), Color32(9, other, 3, b)}) {
            // An assertion stops at the first mismatch; otherwise a broken conversion could report
            // up to 1024 of them.
            ASSERT_EQ(ColorInt::IntToColor32(ColorInt::Color32ToInt(c)), c);
        }
    }
    // Alpha 0x78 leaves the sign bit clear, so this literal fits a signed int without Hex.
    EXPECT_EQ(ColorInt::Color32ToInt(Color32(0x12, 0x34, 0x56, 0x78)), 0x78123456);
    EXPECT_EQ(ColorInt::IntToColor32(-1), Color32(255, 255, 255, 255));
    // Alpha 0x80 sets the sign bit, so the top byte must come back as 128 without the sign
    // spreading into it.
    EXPECT_EQ(ColorInt::IntToColor32(Hex(0x80FF0001)), Color32(255, 0, 1, 128));
}

TEST(ColorInt, ObjectFormKeepsLowBitsAndDefaultsToOpaque) {
    const ColorInt wrapped(300, 0, 0, 255);
    // 300 is 256 + 44, so 44 remains.
    EXPECT_EQ(wrapped.GetColor32(), Color32(44, 0, 0, 255));
    EXPECT_EQ(ColorInt(-1, 256, 511, 0).GetColor32(), Color32(255, 0, 255, 0));
    // With no alpha given it is 255, and 10, 20, 30 become the bytes 0A, 14, 1E.
    EXPECT_EQ(ColorInt(10, 20, 30).GetInt(), Hex(0xFF0A141E));
    EXPECT_EQ(ColorInt(Color32(1, 2, 3, 4)).GetInt(), 0x04010203);

    const ColorInt grey(Hex(0xFF7F7F7F));
    const Color first = grey.GetColor();
    // Truncation is not undone on the way back: a half stored as 127 returns as about 0.498.
    EXPECT_FLOAT_EQ(first.r, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(first.a, 1.0f);
    EXPECT_EQ(grey.GetColor(), first);
}

TEST(BrickColorMap, PaletteRowsHaveTheirColourInts) {
    // The position in this array is the material id. Row 0, for example, is red 0x22 = 34, green
    // 0x8A = 138, blue 0xDD = 221.
    const std::uint32_t expected[BrickColorMap::PaletteSize] = {
        0xFF228ADD, 0xFF3A9F49, 0xFFEE8100, 0xFFE04B90, 0xFFDB1A12,
        0xFF8DB731, 0xFFECD027, 0xFF0A71A1, 0x00000000, 0xFFD18056,
        0xFF6C320F, 0xFF000001, 0xFFDEDEDE, 0xFF000000, 0xFF8A8A8A};
    for (int id = 0; id < BrickColorMap::PaletteSize; ++id) {
        SCOPED_TRACE(id);
        const auto color = BrickColorMap::ColorFromID(id);
        ASSERT_TRUE(color.has_value());
        EXPECT_EQ(ColorInt::Color32ToInt(*color), Hex(expected[id]));
        // Going there and back for each id also proves that the palette colours differ, since two
        // equal ones could not both return their own id.
        EXPECT_EQ(BrickColorMap::IDFromColor(*color), id);
    }
}

TEST(BrickColorMap, BlackAndNearBlackStayApart) {
    const Color32 eleven = *BrickColorMap::ColorFromID(11);
    const Color32 thirteen = *BrickColorMap::ColorFromID(13);
    EXPECT_EQ(eleven, Color32(0, 0, 1, 255));
    EXPECT_EQ(thirteen, Color32(0, 0, 0, 255));
    EXPECT_EQ(BrickColorMap::IDFromColor(Color32(0, 0, 0, 255)), 13);
    EXPECT_EQ(BrickColorMap::IDFromColor(Color32(0, 0, 1, 255)), 11);
    EXPECT_EQ(BrickColorMap::ColorFromID(8), Color32(0, 0, 0, 0));
    // Ids 8 and 13 share the same red, green and blue and differ in alpha alone, so the reverse
    // lookup has to include alpha.
    EXPECT_EQ(BrickColorMap::IDFromColor(Color32(0, 0, 0, 0)), 8);
}

TEST(BrickColorMap, UnknownIdsAndColoursAreRefusedWithAnError) {
    LogCapture log;
    // 15 is the first id past the end, as the palette runs from 0 to 14.
    for (int id : {15, -1, 1000, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(BrickColorMap::ColorFromID(id).has_value());
    }
    EXPECT_EQ(log.Count(LogLevel::Error, "material id"), 4);
    EXPECT_TRUE(log.Contains("material id 15"));

    // Exact match on all four channels: a palette colour with another alpha is not in it.
    EXPECT_FALSE(BrickColorMap::IDFromColor(Color32(34, 138, 221, 254)).has_value());
    EXPECT_FALSE(BrickColorMap::IDFromColor(Color32(1, 2, 3, 255)).has_value());
    // The total is the four refused ids plus the two refused colours, one error each.
    EXPECT_EQ(log.Count(LogLevel::Error), 6);
}

TEST(BrickColorMap, WarmingAgainRebuildsTheSameMaps) {
    BrickColorMap::WarmColorDictionary();
    BrickColorMap::WarmColorDictionary();
    // One lookup in each direction, so both maps are seen to survive the repeated warming.
    EXPECT_EQ(BrickColorMap::ColorFromID(4), Color32(219, 26, 18, 255));
    EXPECT_EQ(BrickColorMap::IDFromColor(Color32(138, 138, 138, 255)), 14);
}

}  // namespace
}  // namespace tessellon
