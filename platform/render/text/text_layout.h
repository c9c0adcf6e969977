#pragma once

#include <vector>

#include <glm/vec4.hpp>

#include "platform/render/text/rich_text.h"

namespace tessellon {

struct FontSet;

// The rectangle a text is laid out in (canvas units, y up) and how.
struct TextBox {
    float left = 0, bottom = 0, right = 100, top = 30;
    enum class Horizontal { Left, Center, Right } horizontal = Horizontal::Left;
    enum class Vertical { Top, Middle, Bottom } vertical = Vertical::Top;
    bool wrap = true;
    glm::vec4 color{1, 1, 1, 1};
};

// One character placed: its pen position on the baseline and its style.
struct PlacedGlyph {
    char32_t codepoint = 0;
    bool bold = false;
    bool italic = false;
    float x = 0;         // pen position
    float baseline = 0;  // y of the baseline
    float size = 0;      // font height
    // Horizontal offset of the glyph in a monospaced cell (centred).
    float cellOffset = 0;
    glm::vec4 color{1};
};

// A strike-through or underline segment.
struct TextLine {
    float x0 = 0, x1 = 0, y = 0, thickness = 0;
    glm::vec4 color{1};
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    std::vector<TextLine> lines;
    int lineCount = 0;
    // Lines that did not fit the box's height were left out.
    bool truncated = false;
};

// Lays the runs out in the box: broken into lines at spaces (a word wider than the box is broken
// between characters) unless wrap is off, lines stacked from the top by the font's line height,
// aligned as the box says; lines that would reach below the box are left out. Characters that
// reach past the box's sides are kept here; the drawing clips them at the box.
TextLayout LayOutText(const std::vector<TextRun>& runs, FontSet& fonts, const TextBox& box);

}  // namespace tessellon
