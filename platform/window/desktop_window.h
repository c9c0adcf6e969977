#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/input_event.h"

namespace tessellon {

// The game's desktop window: visible, resizable, windowed or full screen, with a current OpenGL
// 3.3 core context (libepoxy loads the functions) whose default framebuffer is the picture. Its
// keyboard, mouse and focus events come out of PollEvents as InputEvents. Create and use it on
// one thread; only one may exist at a time, and not together with a GlContext.
class DesktopWindow {
public:
    struct Settings {
        int width = 1280;
        int height = 720;
        bool fullscreen = false;
        std::string title = "Tessellon";
    };

    // Null with one line in `error` when no window can be made (no display, no GL 3.3).
    static std::unique_ptr<DesktopWindow> Create(const Settings& settings, std::string& error);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Everything that happened since the last call, in order.
    std::vector<InputEvent> PollEvents();
    bool CloseRequested() const;
    void SwapBuffers();

    // The drawable size in pixels; 0 × 0 while minimised.
    int Width() const;
    int Height() const;

    bool fullscreen() const { return _fullscreen; }
    void SetFullscreen(bool fullscreen);
    // A captured pointer is hidden and reports unbounded motion (mouse look).
    void SetPointerCaptured(bool captured);

    // The picture just drawn (before SwapBuffers), RGBA8, top row first.
    std::vector<std::uint8_t> ReadPixels() const;

    std::string Renderer() const;

    struct Impl;

private:
    explicit DesktopWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
    bool _fullscreen = false;
};

}  // namespace tessellon
