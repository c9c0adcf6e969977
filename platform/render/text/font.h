#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessellon {

// One TrueType face through FreeType: metrics in em units (multiply by the font size) and
// glyph pictures at a fixed pixel size for an atlas. Main thread only.
class FontFace {
public:
    // Null with the reason in `error` when the file cannot be read as a font.
    static std::unique_ptr<FontFace> Load(const std::string& path, std::string& error);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // The advance of a character; a character the font lacks advances as its missing-glyph box.
    float Advance(char32_t codepoint);
    float ascender() const { return _ascender; }
    float descender() const { return _descender; }  // negative: below the baseline
    float lineHeight() const { return _lineHeight; }

    // A glyph as coverage bytes, `width` by `height` rows (top row first), with its top-left
    // corner at (left, top) pixels from the pen position on the baseline (y up).
    struct Bitmap {
        int width = 0;
        int height = 0;
        int left = 0;
        int top = 0;
        std::vector<std::uint8_t> pixels;
    };
    Bitmap Render(char32_t codepoint, int pixelSize);

private:
    FontFace() = default;
    void* _face = nullptr;
    float _ascender = 0.8f, _descender = -0.2f, _lineHeight = 1.2f;
    std::unordered_map<char32_t, float> _advances;
};

// The faces the user interface draws with: DejaVu Sans and its bold.
struct FontSet {
    std::unique_ptr<FontFace> regular;
    std::unique_ptr<FontFace> bold;

    // From the folder of the DejaVu fonts (the TESSELLON_FONT_DIR environment variable, else
    // the distribution's /usr/share/fonts/truetype/dejavu); null with a reason when missing.
    static std::unique_ptr<FontSet> LoadDefault(std::string& error);
    FontFace& Face(bool isBold) { return isBold && bold ? *bold : *regular; }
};

}  // namespace tessellon
