#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <glm/vec4.hpp>

namespace tessellon {

// Small labels in a built-in bitmap-like font (stb_easy_font), drawn in pixels over whatever
// is in the current framebuffer. Needs a current GlContext.
class GlText {
public:
    static std::unique_ptr<GlText> Create(std::string& error);
    ~GlText();
    GlText(const GlText&) = delete;
    GlText& operator=(const GlText&) = delete;

    // Draws ASCII text with its top-left corner at (x, y) pixels of a target `targetWidth` by
    // `targetHeight` (the whole framebuffer's viewport must be set), `scale` times the font's
    // 7-pixel height. Text that does not fit the vertex budget is cut.
    void Draw(std::string_view text, float x, float y, float scale, const glm::vec4& color,
              int targetWidth, int targetHeight);

    // Width in pixels of `text` at `scale`.
    static float Width(std::string_view text, float scale);

private:
    GlText(unsigned int program, unsigned int vao, unsigned int vbo)
        : _program(program), _vao(vao), _vbo(vbo) {}
    unsigned int _program, _vao, _vbo;
};

}  // namespace tessellon
