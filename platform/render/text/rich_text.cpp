/*
 * Turns tagged UTF-8 text into runs of code points that each carry one style. ParseRichText walks
 * the bytes once: ReadTag checks the syntax at a '<', Apply writes the tag's effect into a copy of
 * the style, and a stack keeps the style to go back to at the closing tag. Bytes gather in a
 * pending buffer and go through DecodeUtf8 when the style is about to change, so a flush has to
 * come before the style is replaced. The search for '<' can work on bytes because the bytes of a
 * multi-byte UTF-8 character all have the high bit set.
 */
#include "platform/render/text/rich_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace tessellon {
namespace {

constexpr char32_t Replacement = 0xFFFD;

// The cast matters: std::isalnum is undefined for negative values, which a plain char can hold for
// bytes from 0x80 up.
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
}

struct Tag {
    bool closing = false;
    std::string name;
    std::string value;
    std::size_t length = 0;  // bytes from '<' to '>' inclusive
};

// A well-formed tag at text[at] ('<'), or none.
std::optional<Tag> ReadTag(std::string_view text, std::size_t at) {
    std::size_t i = at + 1;
    Tag tag;
    if (i < text.size() && text[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const std::size_t nameStart = i;
    // A name has to start with a letter, so the '<' in "a < b" or "<3" stays text.
    if (i >= text.size() || !std::isalpha(static_cast<unsigned char>(text[i]))) return std::nullopt;
    while (i < text.size() && IsNameChar(text[i])) ++i;
    tag.name = std::string(text.substr(nameStart, i - nameStart));
    for (char& c : tag.name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only an opening tag may carry a value. In a closing tag the '=' is left standing and fails
    // the '>' test below.
    if (i < text.size() && text[i] == '=' && !tag.closing) {
        const std::size_t valueStart = ++i;
        while (i < text.size() && text[i] != '>' && text[i] != '<') ++i;
        tag.value = std::string(text.substr(valueStart, i - valueStart));
        // One pair of matching quotes is dropped. The length test keeps a lone quote, which is its
        // own front and back, from being cut.
        if (tag.value.size() >= 2 && (tag.value.front() == '"' || tag.value.front() == '\'') &&
            tag.value.back() == tag.value.front()) {
            tag.value = tag.value.substr(1, tag.value.size() - 2);
        }
    }
    // A value also stops at '<', so a tag that runs into the next one is refused here. Its own '<'
    // becomes text and the scan meets the next tag separately.
    if (i >= text.size() || text[i] != '>') return std::nullopt;
    tag.length = i - at + 1;
    return tag;
}

std::optional<float> ParseNumber(std::string_view text) {
    float value = 0.0f;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // std::from_chars takes a minus sign but no plus, so the plus of "+4" is stepped over first.
    if (begin != end && *begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // The number has to use up the whole text: "12px" stops at 'p' and is refused.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<glm::vec4> ParseColor(std::string value) {
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Named {
        const char* name;
        glm::vec4 color;
    };
    static const Named names[] = {
        {"black", {0, 0, 0, 1}},         {"white", {1, 1, 1, 1}},
        {"red", {1, 0, 0, 1}},           {"green", {0, 1, 0, 1}},
        {"blue", {0, 0, 1, 1}},          {"yellow", {1, 0.92f, 0.016f, 1}},
        {"orange", {1, 0.5f, 0, 1}},     {"purple", {0.63f, 0.13f, 0.94f, 1}},
        {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
    };
    for (const Named& named : names) {
        if (value == named.name) return named.color;
    }
    if (value.empty() || value[0] != '#') return std::nullopt;
    const std::string_view hex = std::string_view(value).substr(1);
    // Three or six digits leave alpha at 1; four or eight set it.
    if (hex.size() != 6 && hex.size() != 8 && hex.size() != 3 && hex.size() != 4) {
        return std::nullopt;
    }
    const bool shortForm = hex.size() <= 4;
    const std::size_t digits = shortForm ? 1 : 2;
    float channels[4] = {1, 1, 1, 1};
    for (std::size_t c = 0; c < hex.size() / digits; ++c) {
        unsigned int v = 0;
        const char* begin = hex.data() + c * digits;
        auto [ptr, ec] = std::from_chars(begin, begin + digits, v, 16);
        if (ec != std::errc() || ptr != begin + digits) return std::nullopt;
        // A single digit stands for the same digit twice, which is times 17. In "#f80" the f gives
        // 15 * 17 = 255, the 8 gives 136 and the 0 gives 0, so the colour is (1, 0.533, 0, 1).
        channels[c] = shortForm ? float(v * 17) / 255.0f : float(v) / 255.0f;
    }
    return glm::vec4(channels[0], channels[1], channels[2], channels[3]);
}

// Applies an opening tag to a style; false when the tag or its value is not understood.
bool Apply(const Tag& tag, TextStyle& style) {
    const std::string& n = tag.name;
    if (n == "b") {
        style.bold = true;
    } else if (n == "i") {
        style.italic = true;
    } else if (n == "u") {
        style.underline = true;
    } else if (n == "s") {
        style.strikethrough = true;
    } else if (n == "color") {
        auto color = ParseColor(tag.value);
        if (!color) return false;
        style.color = color;
    } else if (n == "size") {
        std::string_view v = tag.value;
        if (v.empty()) return false;
        if (v.back() == '%') {
            auto percent = ParseNumber(v.substr(0, v.size() - 1));
            if (!percent || *percent < 0) return false;
            // Relative to the size in force, so nested tags multiply: 50% inside 50% of 36 gives
            // 9.
            style.size *= *percent / 100.0f;
        } else if (v.front() == '+' || v.front() == '-') {
            auto delta = ParseNumber(v);
            if (!delta) return false;
            // Clamped at zero: "-40" at size 36 gives 0, not -4.
            style.size = std::max(0.0f, style.size + *delta);
        } else {
            auto size = ParseNumber(v);
            if (!size || *size < 0) return false;
            style.size = *size;
        }
    } else if (n == "mspace") {
        std::string_view v = tag.value;
        const bool em = v.size() > 2 && v.substr(v.size() - 2) == "em";
        auto value = ParseNumber(em ? v.substr(0, v.size() - 2) : v);
        if (!value || *value < 0) return false;
        // An em width is fixed with the size in force at this tag: "0.5em" at size 36 gives 18,
        // and a size tag nested inside does not change it.
        style.monospace = em ? *value * style.size : *value;
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else {
            out.push_back(Replacement);
            ++i;
            continue;
        }
        // The last continuation byte has to lie inside the text, or the loop below would read past
        // its end.
        bool ok = i + std::size_t(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + std::size_t(k)]);
            if ((c & 0xC0) != 0x80) {
                ok = false;
            } else {
                // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
                cp = (cp << 6) | (c & 0x3F);
            }
        }
        // UTF-8 allows only the shortest form of a code point; C0 80 would spell 0 in two bytes
        // and is refused.
        const bool overlong =
            (extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
        if (!ok || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(Replacement);
            // Only one byte is skipped, so decoding picks up again at the very next one. A cut-off
            // E2 82 therefore gives two replacement characters.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += std::size_t(extra) + 1;
    }
    return out;
}

std::vector<TextRun> ParseRichText(std::string_view text, float fontSize) {
    std::vector<TextRun> runs;
    struct Open {
        std::string name;
        TextStyle style;  // the style before the tag
    };
    std::vector<Open> open;
    TextStyle style;
    style.size = fontSize;
    std::string pending;  // UTF-8 bytes in the current style
    const auto flush = [&] {
        if (pending.empty()) return;
        // Neighbouring stretches of equal style become one run, so an empty tag pair in the middle
        // of a word does not split it.
        if (!runs.empty() && runs.back().style == style) {
            runs.back().text += DecodeUtf8(pending);
        } else {
            runs.push_back({DecodeUtf8(pending), style});
        }
        pending.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '<') {
            pending += text[i++];
            continue;
        }
        const std::optional<Tag> tag = ReadTag(text, i);
        if (!tag) {
            pending += text[i++];
            continue;
        }
        bool understood = true;
        if (tag->closing) {
            // Line breaks are never put on the stack, so a closing tag for one cannot match and
            // turns the rest into plain text.
            understood = !open.empty() && open.back().name == tag->name;
            if (understood) {
                flush();
                style = open.back().style;
                open.pop_back();
            }
        } else if (tag->name == "br") {
            pending += '\n';
        } else {
            // Apply works on a copy because the old style is still needed twice: for the pending
            // bytes and as the style to restore.
            TextStyle next = style;
            understood = Apply(*tag, next);
            if (understood) {
                flush();
                open.push_back({tag->name, style});
                style = next;
            }
        }
        if (!understood) {
            // The rest is plain text.
            pending += std::string(text.substr(i));
            break;
        }
        i += tag->length;
    }
    flush();
    return runs;
}

}  // namespace tessellon
