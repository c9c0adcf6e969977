// Rich-text tags and text layout with the real DejaVu fonts: styles, bad tags, UTF-8, wrapping,
// alignment and the lines left out of a box too low for them.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/render/text/font.h"
#include "platform/render/text/rich_text.h"
#include "platform/render/text/text_layout.h"

namespace tessellon {
namespace {

std::string Narrow(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) out += c < 128 ? char(c) : '?';
    return out;
}

// The runs as "text|flags" strings: b bold, i italic, u underline, s strike, c colour,
// m monospace, and the size.
std::vector<std::string> Describe(const std::vector<TextRun>& runs) {
    std::vector<std::string> out;
    for (const TextRun& run : runs) {
        std::string d = Narrow(run.text) + "|";
        if (run.style.bold) d += 'b';
        if (run.style.italic) d += 'i';
        if (run.style.underline) d += 'u';
        if (run.style.strikethrough) d += 's';
        if (run.style.color) d += 'c';
        if (run.style.monospace) d += 'm';
        d += std::to_string(int(run.style.size));
        out.push_back(d);
    }
    return out;
}

TEST(RichText, TagsStyleTheirTextAndBadTagsLeaveTheRestPlain) {
    struct Case {
        const char* text;
        std::vector<std::string> runs;
    };
    const std::vector<Case> cases = {
        {"plain", {"plain|36"}},
        {"a<b>b</b>c", {"a|36", "b|b36", "c|36"}},
        {"<s>x</s><u>y</u><i>z</i>", {"x|s36", "y|u36", "z|i36"}},
        {"<color=#FF000080>r</color><color=red>n</color>", {"r|c36", "n|c36"}},
        {"<size=72>L</size><size=50%>h</size><size=+4>p</size>", {"L|72", "h|18", "p|40"}},
        {"<mspace=0.6em>123456</mspace>", {"123456|m36"}},
        {"one<br>two", {"one\ntwo|36"}},
        // A lone '<' and a tag that is not well formed are characters.
        {"a < b <3 <>", {"a < b <3 <>|36"}},
        // Unknown tag: it and everything after it are text, in the style in force.
        {"<b>x<wave>y</b>", {"x<wave>y</b>|b36"}},
        // Closing what is not the innermost open tag.
        {"<b><s>x</b>y</s>", {"x</b>y</s>|bs36"}},
        {"</b>x", {"</b>x|36"}},
        // A bad value counts as a tag not understood.
        {"<size=big>x", {"<size=big>x|36"}},
        {"<color=#12>x", {"<color=#12>x|36"}},
        // Tags left open end with the text.
        {"<b>open", {"open|b36"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(ParseRichText(c.text, 36.0f)), c.runs) << c.text;
    }
    const auto colour = ParseRichText("<color=#FF000080>r", 36.0f);
    EXPECT_EQ(*colour.at(0).style.color, glm::vec4(1, 0, 0, 128.0f / 255.0f));
    EXPECT_FLOAT_EQ(*ParseRichText("<mspace=0.5em>1", 40.0f).at(0).style.monospace, 20.0f);
}

TEST(RichText, Utf8DecodesAndMalformedBytesBecomeReplacementCharacters) {
    EXPECT_EQ(DecodeUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), U"a\u00E9\u20AC\U0001F600");
    EXPECT_EQ(DecodeUtf8("\xFF"
                         "a\xC3"),
              U"\uFFFDa\uFFFD");
    EXPECT_EQ(DecodeUtf8("\xC0\xAF"), U"\uFFFD\uFFFD") << "overlong";
    EXPECT_EQ(DecodeUtf8("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD") << "surrogate";
}

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        fonts = FontSet::LoadDefault(error);
        ASSERT_NE(fonts, nullptr) << error;
    }

    TextLayout Lay(const std::string& text, TextBox box, float size = 20.0f) {
        return LayOutText(ParseRichText(text, size), *fonts, box);
    }

    static std::vector<float> Baselines(const TextLayout& layout) {
        std::vector<float> out;
        for (const PlacedGlyph& g : layout.glyphs) {
            if (out.empty() || out.back() != g.baseline) out.push_back(g.baseline);
        }
        return out;
    }

    std::unique_ptr<FontSet> fonts;
};

TEST_F(LayoutTest, WordsWrapAtTheBoxWidthAndLongWordsBreak) {
    TextBox box{0, -1000, 100, 0};
    const TextLayout one = Lay("aaa bbb", {0, -1000, 1000, 0});
    EXPECT_EQ(one.lineCount, 1);
    const TextLayout wrapped = Lay("aaa bbb ccc ddd", box);
    EXPECT_GE(wrapped.lineCount, 2);
    for (const PlacedGlyph& g : wrapped.glyphs) EXPECT_LE(g.x, 100.0f);
    // The first glyph of every line starts at the left edge: no space carried over.
    for (float baseline : Baselines(wrapped)) {
        for (const PlacedGlyph& g : wrapped.glyphs) {
            if (g.baseline == baseline) {
                EXPECT_FLOAT_EQ(g.x, 0.0f);
                break;
            }
        }
    }
    const TextLayout longWord = Lay(std::string(40, 'm'), box);
    EXPECT_GT(longWord.lineCount, 2);
    const TextLayout unwrapped = Lay(std::string(40, 'm'), [&] {
        TextBox b = box;
        b.wrap = false;
        return b;
    }());
    EXPECT_EQ(unwrapped.lineCount, 1);
    EXPECT_GT(unwrapped.glyphs.back().x, 100.0f) << "kept; the drawing clips it";
}

TEST_F(LayoutTest, LinesThatDoNotFitTheBoxAreLeftOut) {
    const TextLayout layout = Lay("one\ntwo\nthree\nfour", {0, -50, 500, 0});
    EXPECT_EQ(layout.lineCount, 2);
    EXPECT_TRUE(layout.truncated);
    for (const PlacedGlyph& g : layout.glyphs) EXPECT_GT(g.baseline, -50.0f);
    EXPECT_FALSE(Lay("one", {0, -50, 500, 0}).truncated);
}

TEST_F(LayoutTest, AlignmentAndMonospaceCells) {
    TextBox box{0, -100, 400, 0};
    box.horizontal = TextBox::Horizontal::Center;
    box.vertical = TextBox::Vertical::Middle;
    const TextLayout centred = Lay("ab", box);
    const float left = centred.glyphs.front().x;
    EXPECT_GT(left, 150.0f);
    EXPECT_LT(left, 200.0f);
    EXPECT_LT(centred.glyphs.front().baseline, -40.0f);
    box.horizontal = TextBox::Horizontal::Right;
    EXPECT_GT(Lay("ab", box).glyphs.front().x, 350.0f);

    const TextLayout mono = Lay("<mspace=30>1i1</mspace>", {0, -100, 400, 0});
    ASSERT_EQ(mono.glyphs.size(), 3u);
    EXPECT_FLOAT_EQ(mono.glyphs[1].x, 30.0f);
    EXPECT_FLOAT_EQ(mono.glyphs[2].x, 60.0f);
    EXPECT_GT(mono.glyphs[1].cellOffset, mono.glyphs[0].cellOffset) << "a narrow i is centred";

    const TextLayout struck = Lay("<s>ab</s> c", {0, -100, 400, 0});
    EXPECT_EQ(struck.lines.size(), 2u) << "one segment per struck character";
}

}  // namespace
}  // namespace tessellon
