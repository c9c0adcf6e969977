/*
 * Checks the conversion between C++ records and JSON text in both directions: ToJson returns text,
 * and FromJson returns a result that holds either a value or an error message. A record takes part
 * through one Fields template that hands each key and member to a visitor, so the same list serves
 * writing and reading. The write tests pin exact text; the read tests pin values, kept defaults
 * and error messages. Several tests send a value through both directions, and the last one does so
 * on four threads at once.
 */
#include "platform/engine/json.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tessellon {
namespace {

// The record most tests here use. Its initial values matter, because a reader leaves them in place
// for each key the text does not have.
struct TestBrick {
    std::string uuid;
    int matId = 0;
    int color = 0;
    std::string type;
    glm::vec3 pos{0.0f};
    // The glm constructor takes w first, so this is the identity rotation, although the JSON
    // object lists x, y, z and then w.
    glm::quat rot{1.0f, 0.0f, 0.0f, 0.0f};
    bool usingNewColor = false;
    int headClientId = 0;
    bool usingHeadStuff = false;

    // The order of the calls is the order of the keys in the written text, and the string, not the
    // member's name, is the key. The members are passed as non-const lvalues so that a reading
    // visitor can assign to them.
    template <class V>
    void Fields(V& v) {
        v("uuid", uuid);
        v("matId", matId);
        v("color", color);
        v("type", type);
        v("pos", pos);
        v("rot", rot);
        v("usingNewColor", usingNewColor);
        v("headClientId", headClientId);
        v("usingHeadStuff", usingHeadStuff);
    }
};

// Puts records inside an array, so that an error path has to carry an index, as in
// bricks[1].matId.
struct TestBrickList {
    std::vector<TestBrick> bricks;
    std::string ownerShortIdPrefix;

    template <class V>
    void Fields(V& v) {
        v("bricks", bricks);
        v("ownerShortIdPrefix", ownerShortIdPrefix);
    }
};

// Both this record and the brick inside it have a "type" key, so a reader that mixed up the
// nesting levels would put the wrong text in one of them.
struct TestMessage {
    std::string type;
    TestBrick brick;

    template <class V>
    void Fields(V& v) {
        v("type", type);
        v("brick", brick);
    }
};

// Written and read as its underlying number, so Bright appears as 7. Dark is negative to show that
// the sign survives the narrow signed type.
enum class Shade : std::int8_t { Dark = -1, Plain = 0, Bright = 7 };

// Defaults that are not zero show that a missing key keeps the record's own default.
struct Mixed {
    std::int64_t big = 42;
    std::uint64_t huge = 0;
    // An 8-bit field is a number in the text, not a character: 9 is written as the digit 9.
    std::uint8_t small = 9;
    std::int16_t shortValue = 0;
    double precise = 0.5;
    Shade shade = Shade::Bright;
    // An optional without a value is written as null, and the key is still present.
    std::optional<std::string> name;
    // Starts filled so that an absent key and a null can be told apart: the first leaves 3, the
    // second empties it.
    std::optional<int> count = 3;
    // The elements of std::vector<bool> are proxies that cannot bind to a bool reference, so this
    // field covers a case that other vectors do not.
    std::vector<bool> flags;
    std::vector<std::vector<int>> grid;
    // Two different non-zero defaults show that a partly given vector keeps its other component.
    glm::vec2 uv{1.0f, 2.0f};
    glm::ivec4 cell{0};

    template <class V>
    void Fields(V& v) {
        v("big", big);
        v("huge", huge);
        v("small", small);
        v("shortValue", shortValue);
        v("precise", precise);
        v("shade", shade);
        v("name", name);
        v("count", count);
        v("flags", flags);
        v("grid", grid);
        v("uv", uv);
        v("cell", cell);
    }
};

// Every field but matId differs from its default, so a field that was skipped in writing or
// reading shows up in the comparison.
TestBrick SampleBrick() {
    TestBrick brick;
    brick.uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    brick.color = -14902533;
    brick.type = "4x2";
    brick.pos = {0.1f, -2.5f, 1e20f};
    // Here w and y are the non-zero parts, which is why the expected text shows 0.70710677 under
    // "y" and "w".
    brick.rot = glm::quat(0.70710677f, 0.0f, 0.70710677f, 0.0f);
    brick.usingNewColor = true;
    brick.headClientId = -1;
    brick.usingHeadStuff = true;
    return brick;
}

// Copies the representation with memcpy, which is the defined way to look at it. Comparing bits
// tells -0.0 from 0.0, which compare equal as floats.
std::uint32_t Bits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(JsonWrite, BrickIsOneCompactObjectInFieldOrder) {
    EXPECT_EQ(ToJson(SampleBrick()),
              R"({"uuid":"0f8fad5b-d9cb-469f-a165-70867728950e","matId":0,"color":-14902533,)"
              R"("type":"4x2","pos":{"x":0.1,"y":-2.5,"z":1e+20},)"
              R"("rot":{"x":0,"y":0.70710677,"z":0,"w":0.70710677},)"
              R"("usingNewColor":true,"headClientId":-1,"usingHeadStuff":true})");
}

TEST(JsonWrite, NestedRecordsAndArrays) {
    TestMessage message{"create", SampleBrick()};
    const std::string text = ToJson(message);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(text.rfind(R"({"type":"create","brick":{"uuid":)", 0), 0u) << text;

    TestBrickList list;
    EXPECT_EQ(ToJson(list), R"({"bricks":[],"ownerShortIdPrefix":""})");
    list.bricks = {TestBrick{}, TestBrick{}};
    // The text of a default brick comes from the writer itself; this check is about the brackets
    // and the comma around the two elements.
    const std::string empty = ToJson(TestBrick{});
    EXPECT_EQ(ToJson(list),
              R"({"bricks":[)" + empty + "," + empty + R"(],"ownerShortIdPrefix":""})");

    Mixed mixed;
    mixed.flags = {true, false};
    mixed.grid = {{1, 2}, {}};
    // Emptied by hand because the default is 3, and the expected text needs a null here.
    mixed.count.reset();
    EXPECT_EQ(ToJson(mixed),
              R"({"big":42,"huge":0,"small":9,"shortValue":0,"precise":0.5,"shade":7,)"
              R"("name":null,"count":null,"flags":[true,false],"grid":[[1,2],[]],)"
              R"("uv":{"x":1,"y":2},"cell":{"x":0,"y":0,"z":0,"w":0}})");
}

// The text has just enough digits to give the same float again: a third needs eight, 0.33333334.
// The exponent form appears where it is shorter, as 1e-05 is than 0.00001. JSON has no form for
// NaN or the infinities, so they become null.
TEST(JsonWrite, FloatsInShortestRoundTripText) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.1f, "0.1"},
        {1.0f, "1"},
        {-2.5f, "-2.5"},
        {100.0f, "100"},
        {1.0f / 3.0f, "0.33333334"},
        {16777216.0f, "16777216"},
        {1e20f, "1e+20"},
        {1e-5f, "1e-05"},
        {-0.0f, "-0.0"},
        {FLT_MAX, "3.4028235e+38"},
        {FLT_MIN, "1.1754944e-38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {std::numeric_limits<float>::infinity(), "null"},
        {-std::numeric_limits<float>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToJson(c.value), c.text) << "bits " << Bits(c.value);
    }
    EXPECT_EQ(ToJson(0.1), "0.1");
    EXPECT_EQ(ToJson(0.1f + 0.2f), "0.3");
    // The number of digits follows the type. The float sum is the float nearest to 0.3, so "0.3"
    // is enough; the double sum lies just above the double nearest to 0.3 and needs 17 digits.
    EXPECT_EQ(ToJson(0.1 + 0.2), "0.30000000000000004");
}

// Quotes, backslashes and control characters below 0x20 are escaped; the slash, 0x7F and valid
// multi-byte characters go out unchanged. F4 8F BF BF is U+10FFFF, the last code point, and
// passes, while F4 90 80 80 lies beyond it and turns into four replacement characters. The case
// with a zero byte gives its length, 13, because a plain literal would end at that byte.
TEST(JsonWrite, StringsEscapedAndAlwaysValidUtf8) {
    const struct {
        std::string value;
        std::string text;
    } cases[] = {
        {"plain", R"("plain")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"a/b", R"("a/b")"},
        {"line\nfeed\ttab\rret\bback\fform", R"("line\nfeed\ttab\rret\bback\fform")"},
        {std::string("nul\0one\x01unit\x1f", 13), R"("nul\u0000one\u0001unit\u001f")"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"\x7F", "\"\x7F\""},
        // Bytes that are not UTF-8 become U+FFFD, one per byte.
        {"bad\xFF", "\"bad\xEF\xBF\xBD\""},
        {"cut\xE2\x82", "\"cut\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"over\xC0\xAF", "\"over\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"surrogate\xED\xA0\x80", "\"surrogate\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"beyond\xF4\x90\x80\x80", "\"beyond\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
    };
    for (const auto& c : cases) {
        const std::string text = ToJson(c.value);
        EXPECT_EQ(text, c.text);
        // Whatever went in, the output parses.
        const auto back = FromJson<std::string>(text);
        ASSERT_TRUE(back.Ok()) << back.Error();
        // Replaced bytes cannot be recovered, so the original is expected back only when the text
        // holds no replacement character.
        if (c.text.find("\xEF\xBF\xBD") == std::string::npos) {
            EXPECT_EQ(back.Value(), c.value);
        }
    }
}

TEST(JsonRead, BrickRoundTripsExactly) {
    const TestBrick brick = SampleBrick();
    const auto back = FromJson<TestBrick>(ToJson(brick));
    ASSERT_TRUE(back.Ok()) << back.Error();
    EXPECT_EQ(back->uuid, brick.uuid);
    EXPECT_EQ(back->matId, brick.matId);
    EXPECT_EQ(back->color, brick.color);
    EXPECT_EQ(back->type, brick.type);
    EXPECT_EQ(back->pos, brick.pos);
    EXPECT_EQ(back->rot, brick.rot);
    EXPECT_EQ(back->usingNewColor, brick.usingNewColor);
    EXPECT_EQ(back->headClientId, brick.headClientId);
    EXPECT_EQ(back->usingHeadStuff, brick.usingHeadStuff);
}

TEST(JsonRead, FloatsReadBackBitForBit) {
    // The list starts with the awkward values. Rounding a text to double and then to float can end
    // one float away from rounding it once, which is what the last pair would reveal, in both
    // signs.
    std::vector<float> values = {0.1f, -0.0f, 1.0f / 3.0f, FLT_MAX, -FLT_MAX, FLT_MIN,
                                 std::numeric_limits<float>::denorm_min(), 16777215.0f,
                                 // Its shortest text lands exactly between two floats when
                                 // read as a double.
                                 7.038531e-26f, -7.038531e-26f};
    // A sweep across every exponent and many mantissas.
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 40009) {
        float value = 0;
        // The loop counts in 64 bits because its bound, 2 to the 32nd, does not fit in 32; a
        // 32-bit counter would wrap and never reach it. Every value inside the loop fits, so the
        // cast loses nothing.
        const auto raw = static_cast<std::uint32_t>(bits);
        std::memcpy(&value, &raw, sizeof value);
        // NaN and the infinities are written as null, so they have no number to read back.
        if (std::isfinite(value)) {
            values.push_back(value);
        }
    }
    const auto back = FromJson<std::vector<float>>(ToJson(values));
    ASSERT_TRUE(back.Ok()) << back.Error();
    ASSERT_EQ(back->size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The comparison is on bits, so a lost sign on zero would fail here.
        ASSERT_EQ(Bits((*back)[i]), Bits(values[i])) << "written as " << ToJson(values[i]);
    }
}

// A float field takes integer and exponent forms alike and rounds to the nearest float. 1e-50 is
// below the smallest float and becomes 0 without an error, while a number too large for a float is
// refused, as the wrong-type test shows.
TEST(JsonRead, FloatFieldsAcceptAnyNumberText) {
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"1", 1.0f},
        {"-3", -3.0f},
        {"2.50", 2.5f},
        {"1E2", 100.0f},
        {"1e-50", 0.0f},
        {"0.10000000149011612", 0.1f},
        {"18446744073709551615", 18446744073709551615.0f},
        {"3.4028235e38", FLT_MAX},  // rounds down to the largest float
    };
    for (const auto& c : cases) {
        const auto back = FromJson<float>(c.text);
        ASSERT_TRUE(back.Ok()) << c.text << ": " << back.Error();
        EXPECT_EQ(Bits(back.Value()), Bits(c.value)) << c.text;
    }
}

TEST(JsonRead, MissingKeysKeepDefaultsUnknownKeysAndOrderDoNotMatter) {
    const auto brick = FromJson<TestBrick>(
        R"( { "type" : "2x2", "extra": {"deep": [1, {"x": null}, "s"]}, "usingHeadStuff": true,
              "pos": {"z": 3, "y": 2, "x": 1, "w": 9}, "uuid": "u", "alsoUnknown": 1e300 } )");
    ASSERT_TRUE(brick.Ok()) << brick.Error();
    EXPECT_EQ(brick->type, "2x2");
    EXPECT_EQ(brick->uuid, "u");
    // Components are matched by key, so neither the reversed order nor the extra "w" shifts a
    // value.
    EXPECT_EQ(brick->pos, glm::vec3(1, 2, 3));
    EXPECT_TRUE(brick->usingHeadStuff);
    EXPECT_EQ(brick->rot, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(brick->matId, 0);
    EXPECT_FALSE(brick->usingNewColor);

    const auto mixed = FromJson<Mixed>(R"({"uv":{"y":5},"name":null,"count":null})");
    ASSERT_TRUE(mixed.Ok()) << mixed.Error();
    EXPECT_EQ(mixed->big, 42);
    EXPECT_EQ(mixed->small, 9);
    EXPECT_EQ(mixed->shade, Shade::Bright);
    // Only y was given; x keeps the 1 from the record's own default, not a zero.
    EXPECT_EQ(mixed->uv, glm::vec2(1, 5));
    EXPECT_FALSE(mixed->name.has_value());
    EXPECT_FALSE(mixed->count.has_value());

    const auto empty = FromJson<Mixed>("{}");
    ASSERT_TRUE(empty.Ok());
    EXPECT_EQ(empty->count, 3);
    EXPECT_FALSE(empty->name.has_value());
}

TEST(JsonRead, EveryFieldKindRoundTrips) {
    Mixed mixed;
    // The smallest 64-bit value has no positive counterpart, so reading the digits first and
    // negating afterwards would overflow.
    mixed.big = std::numeric_limits<std::int64_t>::min();
    mixed.huge = std::numeric_limits<std::uint64_t>::max();
    mixed.small = 255;
    mixed.shortValue = -32768;
    // A sum that needs all 17 digits, so any shortening in the text would change it.
    mixed.precise = 0.1 + 0.2;
    mixed.shade = Shade::Dark;
    mixed.name = "";
    mixed.count = -1;
    mixed.flags = {false, true, true};
    mixed.grid = {{}, {-1, 0, 1}};
    mixed.uv = {-0.5f, 1e-30f};
    mixed.cell = {1, -2, 3, -4};
    const auto back = FromJson<Mixed>(ToJson(mixed));
    ASSERT_TRUE(back.Ok()) << back.Error();
    EXPECT_EQ(back->big, mixed.big);
    EXPECT_EQ(back->huge, mixed.huge);
    EXPECT_EQ(back->small, mixed.small);
    EXPECT_EQ(back->shortValue, mixed.shortValue);
    EXPECT_EQ(back->precise, mixed.precise);
    EXPECT_EQ(back->shade, mixed.shade);
    EXPECT_EQ(back->name, mixed.name);
    EXPECT_EQ(back->count, mixed.count);
    EXPECT_EQ(back->flags, mixed.flags);
    EXPECT_EQ(back->grid, mixed.grid);
    EXPECT_EQ(back->uv, mixed.uv);
    EXPECT_EQ(back->cell, mixed.cell);
}

TEST(JsonRead, ArrayOfRecordsAndNestedMessage) {
    TestBrickList list;
    list.ownerShortIdPrefix = "ab12cd34";
    for (int i = 0; i < 3; ++i) {
        // Each brick gets its own uuid and x, so elements that were swapped or repeated would be
        // noticed.
        TestBrick brick = SampleBrick();
        brick.uuid = "brick-" + std::to_string(i);
        brick.pos.x = static_cast<float>(i) * 0.1f;
        list.bricks.push_back(brick);
    }
    const auto back = FromJson<TestBrickList>(ToJson(list));
    ASSERT_TRUE(back.Ok()) << back.Error();
    ASSERT_EQ(back->bricks.size(), 3u);
    EXPECT_EQ(back->ownerShortIdPrefix, "ab12cd34");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back->bricks[i].uuid, "brick-" + std::to_string(i));
        EXPECT_EQ(back->bricks[i].pos.x, static_cast<float>(i) * 0.1f);
    }

    const auto message = FromJson<TestMessage>(
        R"({"type":"create","brick":{"uuid":"x","type":"1x1","headClientId":4}})");
    ASSERT_TRUE(message.Ok()) << message.Error();
    EXPECT_EQ(message->type, "create");
    EXPECT_EQ(message->brick.type, "1x1");
    EXPECT_EQ(message->brick.headClientId, 4);
}

// The value decides, not the way it is written: 5.0 and 1e3 are whole and accepted, 2.5 is not.
// 2147483647.5 is refused although cutting off the fraction would bring it into range, and text,
// booleans, null and arrays are not converted.
TEST(JsonRead, IntegerFieldsTakeWholeNumbersInRangeOnly) {
    const struct {
        const char* text;
        std::optional<int> value;  // none: an error
    } cases[] = {
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"5.0", 5},
        {"1e3", 1000},
        {"-0.0", 0},
        {"2.5", std::nullopt},
        {"1e10", std::nullopt},
        {"2147483647.5", std::nullopt},
        {"\"1\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto back = FromJson<int>(c.text);
        if (c.value) {
            ASSERT_TRUE(back.Ok()) << c.text << ": " << back.Error();
            EXPECT_EQ(back.Value(), *c.value) << c.text;
        } else {
            EXPECT_FALSE(back.Ok()) << c.text << " read as " << back.Value();
        }
    }
    // The limits are those of the field's own type: 256 is one too many for a byte, and -1 must
    // not wrap round to 4294967295.
    EXPECT_FALSE(FromJson<std::uint8_t>("256").Ok());
    EXPECT_FALSE(FromJson<std::uint32_t>("-1").Ok());
    EXPECT_EQ(FromJson<std::uint64_t>("18446744073709551615").Value(),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(FromJson<std::int64_t>("-9223372036854775808").Value(),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(FromJson<std::int64_t>("9223372036854775808").Ok());
    // Written with an exponent, but still above the limit of about 9.22e18. Converting such a
    // double to a 64-bit integer is undefined in C++, so the range has to be settled before the
    // conversion.
    EXPECT_FALSE(FromJson<std::int64_t>("9.3e18").Ok());
}

// The reader's parser refuses integer literals beyond 64 bits; a backend answer may carry one
// under a key the client never reads, and a float field may hold one.
TEST(JsonRead, IntegersBeyondSixtyFourBitsAreNumbers) {
    const auto ignored = FromJson<TestBrick>(
        R"({"uuid":"a","serverClock":123456789012345678901234567890,"headClientId":2,)"
        R"("seen":[-99999999999999999999,18446744073709551616]})");
    // One long number comes before a wanted key, so the read has to go on correctly past it. The
    // other two stand inside an array, one negative and one just above the unsigned 64-bit
    // maximum.
    ASSERT_TRUE(ignored.Ok()) << ignored.Error();
    EXPECT_EQ(ignored->uuid, "a");
    EXPECT_EQ(ignored->headClientId, 2);

    const auto floats = FromJson<TestBrick>(
        R"({"pos":{"x":18446744073709551616,"y":-100000000000000000000000,"z":0}})");
    ASSERT_TRUE(floats.Ok()) << floats.Error();
    // This is 2 to the 64th, which a float holds exactly; the next value is rounded to the nearest
    // float.
    EXPECT_EQ(floats->pos.x, 18446744073709551616.0f);
    EXPECT_EQ(floats->pos.y, -1e23f);
    EXPECT_EQ(FromJson<double>("123456789012345678901234567890").Value(),
              123456789012345678901234567890.0);

    // Into an integer field it is a clear error naming the field, never a wrapped value.
    const auto integer = FromJson<TestBrick>(R"({"uuid":"a","color":18446744073709551616})");
    ASSERT_FALSE(integer.Ok());
    EXPECT_NE(integer.Error().find("color"), std::string::npos) << integer.Error();
    // Each literal is one step outside its type. Wrapping would turn the first into 0 and the
    // second into 9223372036854775807.
    EXPECT_FALSE(FromJson<std::uint64_t>("18446744073709551616").Ok());
    EXPECT_FALSE(FromJson<std::int64_t>("-9223372036854775809").Ok());

    // Digits inside a text stay text, and a malformed number stays malformed.
    EXPECT_EQ(FromJson<TestBrick>(R"({"uuid":"123456789012345678901234567890"})")->uuid,
              "123456789012345678901234567890");
    // A leading zero, a trailing letter, a doubled sign and an object that is never closed. The
    // digits exceed 64 bits, so whatever lets long numbers through must not let these through with
    // them.
    for (const char* bad : {"[0123456789012345678901]", "[123456789012345678901x]",
                            "[--123456789012345678901]", "{\"a\":123456789012345678901"}) {
        EXPECT_FALSE(FromJson<std::vector<double>>(bad).Ok()) << bad;
    }
}

// These doubles are whole numbers near or beyond the 64-bit integer limits. Where their text has
// neither fraction nor exponent it looks like an integer literal, and it must still come back as
// the same double.
TEST(JsonWrite, LargeDoublesReadBack) {
    const std::vector<double> values = {0x1p63, -0x1p63, 0x1p64,  1.5e19,   12345678901234567e3,
                                        -1e22,  1e22,    DBL_MAX, -DBL_MAX, 9.2e18,
                                        -9.2e18};
    const std::string text = ToJson(values);
    const auto back = FromJson<std::vector<double>>(text);
    ASSERT_TRUE(back.Ok()) << back.Error() << " in " << text;
    EXPECT_EQ(*back, values) << text;
}

TEST(JsonRead, StringEscapesAreDecoded) {
    const struct {
        const char* text;
        std::string value;
    } cases[] = {
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\/\"\\\b\f\n\r\t")", "/\"\\\b\f\n\r\t"},
        {R"("a\u0000b")", std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        const auto back = FromJson<std::string>(c.text);
        ASSERT_TRUE(back.Ok()) << c.text << ": " << back.Error();
        EXPECT_EQ(back.Value(), c.value) << c.text;
    }
}

TEST(JsonRead, MalformedTextIsAnErrorNeverAPartialRecord) {
    // Many of these are accepted by looser parsers: comments, single quotes, bare keys, trailing
    // commas, leading zeros, a plus sign and NaN. Inside strings, a raw tab, a byte that is not
    // UTF-8 and half of a surrogate pair are refused as well.
    const char* texts[] = {
        "",
        "   ",
        "{",
        "}",
        R"({"uuid":})",
        R"({"uuid":"a",})",
        R"({"uuid":"a"} x)",
        R"({"uuid":"a"}{})",
        R"({"uuid" "a"})",
        R"({uuid:"a"})",
        R"({'uuid':'a'})",
        R"({"uuid":"a" /* note */})",
        R"({"matId":01})",
        R"({"matId":+1})",
        R"({"matId":1.})",
        R"({"matId":NaN})",
        R"({"matId":Infinity})",
        R"({"pos":{"x":-}})",
        R"({"uuid":"unterminated})",
        "{\"uuid\":\"tab\there\"}",
        "{\"uuid\":\"bad\xFF\"}",
        R"({"uuid":"\ud800"})",
        R"({"uuid":"\x41"})",
        // Parts that no field reads are checked too.
        R"({"uuid":"a","junk":[1,2,]})",
        R"({"uuid":"a","junk":{"k" 1}})",
        R"({"uuid":"a","junk":tru})",
    };
    for (const char* text : texts) {
        const auto back = FromJson<TestBrick>(text);
        EXPECT_FALSE(back.Ok()) << text;
        // The fixed prefix sets syntax errors apart from the type errors of the next test, which
        // begin with a field path or with what was expected.
        EXPECT_EQ(back.Error().rfind("not valid JSON: ", 0), 0u) << text << ": " << back.Error();
        // A failed result has no value to hand out and throws as an empty optional does, so a
        // caller that ignores the error does not get a half-filled record.
        EXPECT_THROW((void)back.Value(), std::bad_optional_access);
    }
}

// A message is the path to the value, then what was expected and what was found. The path is left
// out when the whole document has the wrong type. Numbers are repeated in the writer's form, so
// 1e39 is reported as 1e+39; text and arrays are only named by kind.
TEST(JsonRead, WrongTypesNameTheField) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {R"([])", "expected an object, got an array"},
        {R"("brick")", "expected an object, got text"},
        {R"({"uuid":7})", "uuid: expected text, got 7"},
        {R"({"uuid":null})", "uuid: expected text, got null"},
        {R"({"matId":"1"})", "matId: expected an integer from -2147483648 to 2147483647, got text"},
        {R"({"matId":2.5})", "matId: expected an integer from -2147483648 to 2147483647, got 2.5"},
        {R"({"color":3000000000})",
         "color: expected an integer from -2147483648 to 2147483647, got 3000000000"},
        {R"({"usingNewColor":1})", "usingNewColor: expected true or false, got 1"},
        {R"({"usingNewColor":"true"})", "usingNewColor: expected true or false, got text"},
        {R"({"pos":[1,2,3]})", "pos: expected an object, got an array"},
        {R"({"pos":{"x":"1"}})", "pos.x: expected a number, got text"},
        {R"({"rot":{"w":1e39}})", "rot.w: expected a number in the 32-bit float range, got 1e+39"},
        {R"({"rot":{"w":-3.5e38}})",
         "rot.w: expected a number in the 32-bit float range, got -3.5e+38"},
    };
    for (const auto& c : cases) {
        const auto back = FromJson<TestBrick>(c.text);
        EXPECT_FALSE(back.Ok()) << c.text;
        // The whole message is compared, so a change of wording in the reader has to be made here
        // too.
        EXPECT_EQ(back.Error(), c.error) << c.text;
    }

    const auto list = FromJson<TestBrickList>(
        R"({"ownerShortIdPrefix":"ab","bricks":[{"uuid":"a"},{"matId":2.5}]})");
    // Indices count from zero: the first brick is fine and the second one fails, which fails the
    // whole read.
    EXPECT_EQ(list.Error(),
              "bricks[1].matId: expected an integer from -2147483648 to 2147483647, got 2.5");
    const auto grid = FromJson<Mixed>(R"({"grid":[[1],[2,"x"]]})");
    EXPECT_EQ(grid.Error(),
              "grid[1][1]: expected an integer from -2147483648 to 2147483647, got text");
    const auto flags = FromJson<Mixed>(R"({"flags":[true,0]})");
    EXPECT_EQ(flags.Error(), "flags[1]: expected true or false, got 0");
    const auto small = FromJson<Mixed>(R"({"small":-1})");
    // The range in the message comes from the field's type, here 0 to 255 for a byte.
    EXPECT_EQ(small.Error(), "small: expected an integer from 0 to 255, got -1");
}

TEST(JsonRead, ThreadsReadAndWriteAtOnceAndReleaseTheirBuffers) {
    std::vector<std::thread> threads;
    // Sized before any thread starts and never resized, so each thread can count in its own
    // element without a lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 2000; ++i) {
                TestBrick brick = SampleBrick();
                // Gives each thread its own range, for example 300000 to 301999 for the last one,
                // so a value that leaked in from another thread could not pass as correct.
                brick.matId = t * 100000 + i;
                // Dividing by 7 mostly gives floats with long texts, which makes the exact
                // comparison below worth more.
                brick.pos.y = static_cast<float>(i) / 7.0f;
                // Threads 1 and 3 release their buffers after rounds 0, 100, 200 and so on, so
                // their next read has to work without them while the other threads carry on.
                const auto back = FromJson<TestBrick>(ToJson(brick));
                // The Ok check comes first because the fields may be looked at only when there is
                // a value.
                if (!back.Ok() || back->matId != brick.matId || back->pos != brick.pos) {
                    ++failures[t];
                }
                // Half the threads let go of their parser's buffers now and then.
                if (t % 2 == 1 && i % 100 == 0) ReleaseThreadJsonBuffers();
            }
        });
    }
    for (auto& thread : threads) {
        // The counters may be read only after all threads have finished; the join also keeps the
        // captured vector alive for as long as they use it.
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace tessellon
