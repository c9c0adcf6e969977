#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec4.hpp>

namespace tessellon {

// How a stretch of text is drawn.
struct TextStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    // Gamma-space colour; none: the text element's colour.
    std::optional<glm::vec4> color;
    // Height of the font in canvas units.
    float size = 36.0f;
    // Every character takes this advance (canvas units), centred in it: "<mspace=...>".
    std::optional<float> monospace;

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A stretch of characters in one style; "\n" in the text breaks the line.
struct TextRun {
    std::u32string text;
    TextStyle style;
};

// The text of a UTF-8 string with its rich-text tags applied: <b>, <i>, <u>, <s>,
// <color=#RRGGBB[AA]> or a colour name, <size=N> (canvas units), <size=N%>, <size=+N>/<size=-N>,
// <mspace=N> (canvas units) or <mspace=Nem>, and <br>, each closed by </name> (<br> stands
// alone). A '<' that does not start a well-formed tag is a character. From the first tag that
// is well formed but unknown, or that closes a tag that is not the innermost open one, the rest
// of the text (that tag included) is plain characters in the style in force there; tags left
// open end with the text. Bytes that are not UTF-8 read as U+FFFD.
std::vector<TextRun> ParseRichText(std::string_view text, float fontSize);

// UTF-8 to code points (U+FFFD for malformed bytes).
std::u32string DecodeUtf8(std::string_view text);

}  // namespace tessellon
