/*
 * Places the characters of styled runs in a box. The runs are first flattened into items with
 * their advances, then gathered into lines word by word, then trimmed of trailing spaces, and
 * finally stacked and aligned. The order counts: alignment needs the trimmed widths, and the
 * vertical position needs the heights of all lines before the first one is placed. Items point at
 * the styles inside the runs, which therefore have to stay unchanged during the call.
 */
#include "platform/render/text/text_layout.h"

#include <algorithm>

#include "platform/render/text/font.h"

namespace tessellon {
namespace {

struct Item {
    char32_t codepoint;
    const TextStyle* style;
    float advance;
};

// A maxSize of 0 means that nothing has given the line a height yet; LayOutText then falls back to
// the size of the first run.
struct Line {
    std::vector<Item> items;
    float width = 0;
    float maxSize = 0;
};

// A line can break only at these two. A no-break space counts as part of a word.
bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t';
}

}  // namespace

TextLayout LayOutText(const std::vector<TextRun>& runs, FontSet& fonts, const TextBox& box) {
    TextLayout layout;
    const float maxWidth = std::max(0.0f, box.right - box.left);
    // Characters with their advances.
    std::vector<Item> items;
    for (const TextRun& run : runs) {
        FontFace& face = fonts.Face(run.style.bold);
        for (char32_t c : run.text) {
            // Dropped so that "\r\n" makes one line break and the '\r' no glyph.
            if (c == U'\r') continue;
            const float advance = c == U'\n'            ? 0.0f
                                  : run.style.monospace ? *run.style.monospace
                                                        : face.Advance(c) * run.style.size;
            items.push_back({c, &run.style, advance});
        }
    }
    // Break into lines.
    std::vector<Line> lines(1);
    // Growing the vector can move the lines, so a pointer into it has to be fetched again after
    // each call.
    const auto newLine = [&] { lines.emplace_back(); };
    std::size_t i = 0;
    while (i < items.size()) {
        if (items[i].codepoint == U'\n') {
            // The break itself gives its line a height, so a blank line is as tall as the style
            // its "\n" was written in.
            lines.back().maxSize = std::max(lines.back().maxSize, items[i].style->size);
            newLine();
            ++i;
            continue;
        }
        // The next word, with the spaces before it.
        std::size_t end = i;
        while (end < items.size() && IsSpace(items[end].codepoint)) ++end;
        while (end < items.size() && !IsSpace(items[end].codepoint) &&
               items[end].codepoint != U'\n') {
            ++end;
        }
        float spaces = 0, word = 0;
        std::size_t wordStart = i;
        while (wordStart < end && IsSpace(items[wordStart].codepoint))
            spaces += items[wordStart++].advance;
        for (std::size_t k = wordStart; k < end; ++k) word += items[k].advance;
        Line* line = &lines.back();
        // Spaces count only together with the word after them. With a width of 100, a line at 60,
        // spaces of 5 and a word of 40 the sum is 105, so the word starts the next line at 0. An
        // empty line takes the word however wide it is.
        if (box.wrap && !line->items.empty() && line->width + spaces + word > maxWidth) {
            newLine();
            line = &lines.back();
            i = wordStart;  // spaces at a break are dropped
            spaces = 0;
        }
        for (std::size_t k = i; k < end; ++k) {
            // A word longer than the whole box is broken between characters.
            if (box.wrap && !line->items.empty() && k >= wordStart &&
                line->width + items[k].advance > maxWidth && word > maxWidth) {
                // With a width of 25, a word of four characters of 10 each is split two and two,
                // as the third would reach 30. A line holds at least one character even when that
                // alone is too wide.
                newLine();
                line = &lines.back();
            }
            line->items.push_back(items[k]);
            line->width += items[k].advance;
            line->maxSize = std::max(line->maxSize, items[k].style->size);
        }
        i = end;
    }
    // Trailing spaces do not count for alignment.
    for (Line& line : lines) {
        while (!line.items.empty() && IsSpace(line.items.back().codepoint)) {
            line.width -= line.items.back().advance;
            line.items.pop_back();
        }
        if (line.maxSize == 0) line.maxSize = runs.empty() ? 0 : runs.front().style.size;
    }
    // Stack from the top; keep the lines that fit.
    const FontFace& face = *fonts.regular;
    float total = 0;
    std::vector<float> heights;
    for (const Line& line : lines) {
        heights.push_back(line.maxSize * face.lineHeight());
        total += heights.back();
    }
    const float boxHeight = box.top - box.bottom;
    float top = box.top;
    // Text taller than the box starts at the top whatever the alignment, so the first lines are
    // the ones kept. For a box from 0 to 30 and a total of 20, the top is 25 for Middle and 20 for
    // Bottom.
    if (total <= boxHeight) {
        if (box.vertical == TextBox::Vertical::Middle) top = box.top - (boxHeight - total) * 0.5f;
        if (box.vertical == TextBox::Vertical::Bottom) top = box.bottom + total;
    }
    float y = top;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const Line& line = lines[l];
        // The largest size of the line sets the baseline, and smaller text in the line sits on the
        // same one.
        const float baseline = y - line.maxSize * face.ascender();
        const float lineBottom = y - heights[l];
        y = lineBottom;
        // The slack of 1% of the line's height absorbs rounding, as with Bottom alignment the last
        // line ends right on the box's edge.
        if (lineBottom < box.bottom - 0.01f * heights[l]) {
            layout.truncated = true;
            break;
        }
        ++layout.lineCount;
        float x = box.left;
        // With wrap off the difference can be negative: a line of 140 in a box from 0 to 100
        // starts at -20 and sticks out equally on both sides.
        if (box.horizontal == TextBox::Horizontal::Center)
            x = box.left + (maxWidth - line.width) * 0.5f;
        if (box.horizontal == TextBox::Horizontal::Right) x = box.right - line.width;
        for (const Item& item : line.items) {
            const TextStyle& style = *item.style;
            const glm::vec4 color = style.color ? *style.color : box.color;
            // A space makes no glyph but still moves the pen and gets its piece of underline or
            // strike-through.
            if (!IsSpace(item.codepoint)) {
                PlacedGlyph glyph;
                glyph.codepoint = item.codepoint;
                glyph.bold = style.bold;
                glyph.italic = style.italic;
                glyph.x = x;
                glyph.baseline = baseline;
                glyph.size = style.size;
                glyph.color = color;
                // Half of what the glyph leaves free in its cell: a cell of 20 and an own advance
                // of 12 give 4.
                if (style.monospace) {
                    glyph.cellOffset =
                        (item.advance -
                         fonts.Face(style.bold).Advance(item.codepoint) * style.size) *
                        0.5f;
                }
                layout.glyphs.push_back(glyph);
            }
            const float thickness = std::max(style.size * 0.06f, 0.5f);
            // Each character adds its own segment; they join up because one ends at the x where
            // the next begins.
            if (style.strikethrough) {
                layout.lines.push_back(
                    {x, x + item.advance, baseline + style.size * 0.28f, thickness, color});
            }
            if (style.underline) {
                layout.lines.push_back(
                    {x, x + item.advance, baseline - style.size * 0.12f, thickness, color});
            }
            x += item.advance;
        }
    }
    return layout;
}

}  // namespace tessellon
