#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

namespace tessellon {

// An off-screen colour + depth target, multisampled when `samples` > 1, that can be read back.
// Needs a current GlContext.
class GlFramebuffer {
public:
    static std::unique_ptr<GlFramebuffer> Create(int width, int height, int samples,
                                                 std::string& error);
    ~GlFramebuffer();
    GlFramebuffer(const GlFramebuffer&) = delete;
    GlFramebuffer& operator=(const GlFramebuffer&) = delete;

    // Makes it the draw target with the whole area as viewport, cleared to `color`.
    void BindAndClear(const glm::vec4& color);
    // Limits drawing to a rectangle, (x, y) from the top-left corner in pixels.
    void SetViewport(int x, int y, int width, int height);
    // RGBA8 pixels, top row first.
    std::vector<std::uint8_t> ReadPixels();

    int Width() const { return _width; }
    // The GL name of the framebuffer that is drawn into.
    unsigned int Id() const { return _draw; }
    int Height() const { return _height; }

private:
    GlFramebuffer(int width, int height) : _width(width), _height(height) {}
    int _width, _height;
    unsigned int _draw = 0, _resolve = 0;
    unsigned int _color = 0, _depth = 0, _resolveColor = 0;
    bool _multisampled = false;
};

// Writes RGBA8 pixels (top row first) as a PNG; false with a reason on failure.
bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error);

// The same as PNG, JPEG (quality 92) or binary PPM by the path's extension (.png, .jpg or
// .jpeg, .ppm; any other is refused); written to a side file and renamed into place, so a
// failed write leaves no half picture.
bool WritePicture(const std::string& path, int width, int height,
                  const std::vector<std::uint8_t>& rgba, std::string& error);

}  // namespace tessellon
