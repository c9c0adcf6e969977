/*
 * Provides an off-screen colour and depth target, reads it back as RGBA bytes with the top row
 * first, and writes such bytes to picture files. Drawing goes to _draw; if that is multisampled,
 * ReadPixels first resolves it into _resolve, because glReadPixels cannot read multisampled
 * storage. The usual order is Create, BindAndClear, draw, ReadPixels, WritePicture, and all but
 * the last need a current GL context.
 */
#include "platform/render/gl/gl_framebuffer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <epoxy/gl.h>
#include <stb_image_write.h>

namespace tessellon {

std::unique_ptr<GlFramebuffer> GlFramebuffer::Create(int width, int height, int samples,
                                                     std::string& error) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        error = "framebuffer size out of range";
        return nullptr;
    }
    // Each GL name is stored in the object as soon as it is generated, so an early return below
    // lets the destructor delete what exists so far. Deleting a bound framebuffer also returns the
    // binding to 0.
    std::unique_ptr<GlFramebuffer> fb(new GlFramebuffer(width, height));
    GLint maxSamples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // An unsupported count is adjusted, not refused: 16 with a driver limit of 8 gives 8, and 0
    // gives 1.
    samples = std::clamp(samples, 1, static_cast<int>(maxSamples));
    fb->_multisampled = samples > 1;

    glGenFramebuffers(1, &fb->_draw);
    glBindFramebuffer(GL_FRAMEBUFFER, fb->_draw);
    glGenRenderbuffers(1, &fb->_color);
    glBindRenderbuffer(GL_RENDERBUFFER, fb->_color);
    // A count of 0 asks for ordinary single-sample storage, so one call serves both cases. Colour
    // and depth must use the same count, or the framebuffer is incomplete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, fb->_multisampled ? samples : 0, GL_RGBA8,
                                     width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, fb->_color);
    glGenRenderbuffers(1, &fb->_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, fb->_depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, fb->_multisampled ? samples : 0,
                                     GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, fb->_depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "draw framebuffer incomplete";
        return nullptr;
    }
    // The resolve target has no depth buffer, since only colour is ever copied into it.
    if (fb->_multisampled) {
        glGenFramebuffers(1, &fb->_resolve);
        glBindFramebuffer(GL_FRAMEBUFFER, fb->_resolve);
        glGenRenderbuffers(1, &fb->_resolveColor);
        glBindRenderbuffer(GL_RENDERBUFFER, fb->_resolveColor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  fb->_resolveColor);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            error = "resolve framebuffer incomplete";
            return nullptr;
        }
    }
    // The new target is not left bound, so BindAndClear has to come before drawing.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return fb;
}

GlFramebuffer::~GlFramebuffer() {
    const GLuint framebuffers[2] = {_draw, _resolve};
    const GLuint renderbuffers[3] = {_color, _depth, _resolveColor};
    // GL ignores the name 0 in these calls, so objects that were not made need no test.
    glDeleteFramebuffers(2, framebuffers);
    glDeleteRenderbuffers(3, renderbuffers);
}

void GlFramebuffer::BindAndClear(const glm::vec4& color) {
    glBindFramebuffer(GL_FRAMEBUFFER, _draw);
    glViewport(0, 0, _width, _height);
    // glClear obeys the scissor box and the depth mask, so state left by earlier drawing could
    // keep parts of the target from being cleared.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(color.r, color.g, color.b, color.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GlFramebuffer::SetViewport(int x, int y, int width, int height) {
    // The caller's y counts down from the top edge, GL's up from the bottom: in a target 100 high,
    // y 10 with height 30 becomes 60.
    glViewport(x, _height - y - height, width, height);
}

std::vector<std::uint8_t> GlFramebuffer::ReadPixels() {
    GLuint source = _draw;
    if (_multisampled) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, _draw);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _resolve);
        // Combines the samples of each pixel into one. GL requires equally sized rectangles when
        // the source is multisampled.
        glBlitFramebuffer(0, 0, _width, _height, 0, 0, _width, _height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        source = _resolve;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    // The buffer has no room for row padding. An alignment of 8 left by other code would pad a
    // 12-byte row (width 3) to 16 and write past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const auto w = static_cast<std::size_t>(_width);
    const auto h = static_cast<std::size_t>(_height);
    std::vector<std::uint8_t> pixels(w * h * 4);
    glReadPixels(0, 0, _width, _height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL's first row is the bottom one.
    for (std::size_t y = 0; y < h / 2; ++y) {
        // Swaps row y with its mirror image. For a height of 5, rows 0 and 4 and rows 1 and 3
        // change places, and row 2 stays.
        std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(y * w * 4),
                         pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * w * 4),
                         pixels.begin() + static_cast<std::ptrdiff_t>((h - 1 - y) * w * 4));
    }
    // Binds the draw target again so that drawing can go on after a read.
    glBindFramebuffer(GL_FRAMEBUFFER, _draw);
    return pixels;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error) {
    // Widening before the product avoids int overflow: 30000 x 30000 x 4 is 3.6 billion, more than
    // a 32-bit int holds.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        error = "pixel buffer does not match the picture size";
        return false;
    }
    // The picture is written under a neighbouring name and renamed once complete, so a failed
    // write leaves any earlier file at path untouched.
    const std::string temporary = path + ".partial";
    // The last argument is the row stride in bytes; a result of 0 means failure.
    if (stbi_write_png(temporary.c_str(), width, height, 4, rgba.data(), width * 4) == 0) {
        std::remove(temporary.c_str());
        error = "could not write " + path;
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        error = "could not write " + path;
        return false;
    }
    return true;
}

namespace {

// Binary PPM has no alpha, so each row is repacked from four bytes per pixel to three. The size of
// rgba is not checked here; the caller must have done so.
bool WritePpm(const std::string& path, int width, int height,
              const std::vector<std::uint8_t>& rgba) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fprintf(file, "P6\n%d %d\n255\n", width, height) > 0;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; ok && y < height; ++y) {
        const std::uint8_t* in = rgba.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            row[static_cast<std::size_t>(x) * 3 + 0] = in[x * 4 + 0];
            row[static_cast<std::size_t>(x) * 3 + 1] = in[x * 4 + 1];
            row[static_cast<std::size_t>(x) * 3 + 2] = in[x * 4 + 2];
        }
        ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
    }
    // fclose stands first so that the file is closed even after a failed write. It also flushes,
    // so a full disk may show up only in its result.
    return std::fclose(file) == 0 && ok;
}

// Returns the extension with its dot, or an empty string when the last dot belongs to a directory:
// "a/B.PNG" gives ".png", "out.d/pic" gives "".
std::string LowerExtension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    // std::tolower is undefined for negative values, which a plain char may hold for non-ASCII
    // bytes, hence the unsigned char parameter.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

}  // namespace

// Chooses the format by extension alone. PNG leaves early because WritePng does its own size check
// and rename; for the others, nothing is created on disk until extension and size have passed.
bool WritePicture(const std::string& path, int width, int height,
                  const std::vector<std::uint8_t>& rgba, std::string& error) {
    const std::string ext = LowerExtension(path);
    if (ext == ".png") return WritePng(path, width, height, rgba, error);
    if (ext != ".jpg" && ext != ".jpeg" && ext != ".ppm") {
        error = "a picture is .png, .jpg or .ppm, not \"" + path + "\"";
        return false;
    }
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        error = "pixel buffer does not match the picture size";
        return false;
    }
    const std::string temporary = path + ".partial";
    // The JPEG writer ignores the fourth channel, so alpha is lost there too; 92 is its quality on
    // a scale up to 100.
    const bool written =
        ext == ".ppm" ? WritePpm(temporary, width, height, rgba)
                      : stbi_write_jpg(temporary.c_str(), width, height, 4, rgba.data(), 92) != 0;
    // The short circuit keeps an incomplete temporary from being renamed to path.
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        error = "could not write " + path;
        return false;
    }
    return true;
}

}  // namespace tessellon
