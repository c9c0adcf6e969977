#pragma once

#include <memory>
#include <string>

namespace tessellon {

// An OpenGL 3.3 core context on a hidden window (GLFW; libepoxy loads the functions), for
// drawing off screen: pictures, tests, and later the desktop window's first piece. Needs a
// display (under CI: `xvfb-run -a`). Create and use it on one thread; GL calls of the other
// gl/ types need it current. Only one may exist at a time.
class GlContext {
public:
    // Null with the reason in `error` when no context can be made (no display, no GL 3.3).
    static std::unique_ptr<GlContext> Create(std::string& error);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // The GL_RENDERER and GL_VERSION strings, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
    std::string Renderer() const;
    std::string Version() const;

private:
    struct Window;
    explicit GlContext(Window* window);
    Window* _window;
};

}  // namespace tessellon
