/*
 * Draws text as triangles of one colour in pixel coordinates, with a program, vertex array and
 * buffer that Create makes once. Each Draw has stb_easy_font lay the string out as quads, turns
 * them into triangles at the wanted position and scale, and streams those into the buffer. Only
 * the GL objects outlive a call, and the destructor needs the context current to delete them.
 */
#include "platform/render/gl/gl_text.h"

#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "platform/render/gl/gl_shader.h"

// The font is a header of static functions; not all of them are used here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wconversion"
#include <stb_easy_font.h>
#pragma GCC diagnostic pop

namespace tessellon {
namespace {

// Pixels with y down from the top become clip space: on a target 200 wide x = 50 gives -0.5, and y
// = 0 gives 1, the top edge.
constexpr const char* VertexSource = R"(#version 330 core
layout(location = 0) in vec2 position;
uniform vec2 target;
void main() {
    gl_Position = vec4(position.x / target.x * 2.0 - 1.0, 1.0 - position.y / target.y * 2.0,
                       0.0, 1.0);
}
)";

constexpr const char* FragmentSource = R"(#version 330 core
uniform vec4 color;
out vec4 fragment;
void main() { fragment = color; }
)";

}  // namespace

std::unique_ptr<GlText> GlText::Create(std::string& error) {
    const unsigned int program = gl::LinkProgram(VertexSource, FragmentSource, error);
    if (program == 0) return nullptr;
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    return std::unique_ptr<GlText>(new GlText(program, vao, vbo));
}

GlText::~GlText() {
    glDeleteBuffers(1, &_vbo);
    glDeleteVertexArrays(1, &_vao);
    glDeleteProgram(_program);
}

float GlText::Width(std::string_view text, float scale) {
    // stb reads up to a terminating zero, which a string_view does not promise.
    std::string copy(text);
    return static_cast<float>(stb_easy_font_width(copy.data())) * scale;
}

void GlText::Draw(std::string_view text, float x, float y, float scale, const glm::vec4& color,
                  int targetWidth, int targetHeight) {
    std::string copy(text);
    // stb_easy_font writes quads of 4 vertices, 16 bytes each (x, y, z, colour).
    std::vector<char> buffer(64 * 1024);
    const int quads = stb_easy_font_print(0, 0, copy.data(), nullptr, buffer.data(),
                                          static_cast<int>(buffer.size()));
    std::vector<float> triangles;
    triangles.reserve(static_cast<std::size_t>(quads) * 12);
    const auto* v = reinterpret_cast<const float*>(buffer.data());
    for (int q = 0; q < quads; ++q) {
        // Four vertices of 16 bytes are 16 floats, so corner k has its x at k * 4 and its y right
        // after.
        const float* quad = v + q * 16;
        auto corner = [&](int k) {
            triangles.push_back(x + quad[k * 4] * scale);
            triangles.push_back(y + quad[k * 4 + 1] * scale);
        };
        // The core profile has no quads, so each becomes two triangles along the diagonal from
        // corner 0 to 2.
        for (int k : {0, 1, 2, 0, 2, 3}) corner(k);
    }
    glUseProgram(_program);
    glUniform2f(glGetUniformLocation(_program, "target"), static_cast<float>(targetWidth),
                static_cast<float>(targetHeight));
    glUniform4f(glGetUniformLocation(_program, "color"), color.r, color.g, color.b, color.a);
    // Labels cover whatever depth is stored. Blending stays as the caller set it, so the colour's
    // alpha counts only when it is on.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(_vao);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangles.size() * sizeof(float)),
                 triangles.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles.size() / 2));
    glBindVertexArray(0);
    glEnable(GL_DEPTH_TEST);
}

}  // namespace tessellon
