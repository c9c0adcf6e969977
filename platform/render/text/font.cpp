/*
 * Loads scalable fonts through FreeType and turns characters into advances in em units and 8-bit
 * coverage pictures. Load opens the face and hands it to a FontFace, which frees it on
 * destruction. Advance and Render share that face and its single glyph slot, so each sets its own
 * pixel size before loading a character and takes what it needs before the next load.
 */
#include "platform/render/text/font.h"

#include <cstdlib>
#include <filesystem>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace tessellon {

namespace {
constexpr int MetricPixels = 256;

FT_Library SharedLibrary() {
    // One library for the process, never freed: faces may be freed at any time before exit.
    static FT_Library library = [] {
        FT_Library handle = nullptr;
        if (FT_Init_FreeType(&handle) != 0) return static_cast<FT_Library>(nullptr);
        return handle;
    }();
    // Null if FreeType failed to start; the static keeps that result, so later calls do not try
    // again.
    return library;
}
}  // namespace

std::unique_ptr<FontFace> FontFace::Load(const std::string& path, std::string& error) {
    FT_Library library = SharedLibrary();
    if (!library) {
        error = "FreeType could not start";
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0 || !face) {
        error = "cannot read the font " + path;
        return nullptr;
    }
    // Checked before the division by units_per_EM below, which is only meaningful for scalable
    // faces. No FontFace owns the face yet, so it is freed by hand.
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        error = "the font " + path + " is not scalable";
        return nullptr;
    }
    std::unique_ptr<FontFace> font(new FontFace());
    font->_face = face;
    const float units = float(face->units_per_EM);
    font->_ascender = float(face->ascender) / units;
    // Font units become em units: with 2048 units per em, a descender of -512 gives -0.25.
    font->_descender = float(face->descender) / units;
    font->_lineHeight = float(face->height) / units;
    return font;
}

FontFace::~FontFace() {
    if (_face) FT_Done_Face(static_cast<FT_Face>(_face));
}

float FontFace::Advance(char32_t codepoint) {
    if (auto it = _advances.find(codepoint); it != _advances.end()) return it->second;
    auto* face = static_cast<FT_Face>(_face);
    // Half an em stands in when the character cannot be loaded, and it is cached like a measured
    // advance.
    float advance = 0.5f;
    FT_Set_Pixel_Sizes(face, 0, MetricPixels);
    if (FT_Load_Char(face, FT_ULong(codepoint), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
        // FreeType gives the advance in 64ths of a pixel: 8192 is 128 pixels, or 0.5 em at 256
        // pixels per em.
        advance = float(face->glyph->advance.x) / 64.0f / float(MetricPixels);
    }
    _advances.emplace(codepoint, advance);
    return advance;
}

FontFace::Bitmap FontFace::Render(char32_t codepoint, int pixelSize) {
    Bitmap bitmap;
    auto* face = static_cast<FT_Face>(_face);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
    if (FT_Load_Char(face, FT_ULong(codepoint), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) {
        return bitmap;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& source = slot->bitmap;
    // The copy below takes one byte per pixel, so other formats yield an empty bitmap.
    if (source.pixel_mode != FT_PIXEL_MODE_GRAY) return bitmap;
    bitmap.width = int(source.width);
    bitmap.height = int(source.rows);
    bitmap.left = slot->bitmap_left;
    bitmap.top = slot->bitmap_top;
    bitmap.pixels.resize(std::size_t(bitmap.width) * std::size_t(bitmap.height));
    for (int y = 0; y < bitmap.height; ++y) {
        // Source rows may be padded while the result is packed: with width 5 and pitch 8, row 2 is
        // read from offset 16 and written at 10.
        const unsigned char* row = source.buffer + std::ptrdiff_t(y) * source.pitch;
        std::copy(row, row + bitmap.width,
                  bitmap.pixels.begin() + std::ptrdiff_t(y) * bitmap.width);
    }
    return bitmap;
}

std::unique_ptr<FontSet> FontSet::LoadDefault(std::string& error) {
    std::filesystem::path folder = "/usr/share/fonts/truetype/dejavu";
    // An empty variable counts as unset.
    if (const char* overridden = std::getenv("TESSELLON_FONT_DIR"); overridden && *overridden) {
        folder = overridden;
    }
    auto fonts = std::make_unique<FontSet>();
    fonts->regular = FontFace::Load((folder / "DejaVuSans.ttf").string(), error);
    if (!fonts->regular) return nullptr;
    fonts->bold = FontFace::Load((folder / "DejaVuSans-Bold.ttf").string(), error);
    // Both faces are required; returning here also frees the regular one, and `error` keeps the
    // reason from Load.
    if (!fonts->bold) return nullptr;
    return fonts;
}

}  // namespace tessellon
