/*
 * Opens one GLFW window with its OpenGL context and turns GLFW's callbacks into a queue of input
 * events. Create claims the single window slot, starts GLFW, makes the context current and hooks
 * up the callbacks, which find their window's state through GLFW's user pointer. PollEvents lets
 * those callbacks run and hands over what they queued. Destruction undoes this in reverse and
 * frees the slot last.
 */
#include "platform/window/desktop_window.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include <epoxy/gl.h>

#include <GLFW/glfw3.h>

#include "platform/engine/log.h"

namespace tessellon {

// State the GLFW callbacks reach through the window's user pointer. It stays at one heap address
// while the owning pointer is moved, so the address given to GLFW remains valid until the window
// is destroyed.
struct DesktopWindow::Impl {
    GLFWwindow* handle = nullptr;
    std::vector<InputEvent> events;
    bool captured = false;
    // True while there is no earlier position to measure from; the next cursor report then only
    // sets lastX and lastY.
    bool firstMove = true;
    double lastX = 0, lastY = 0;
    // The windowed placement to go back to from full screen.
    int windowedX = 0, windowedY = 0, windowedWidth = 0, windowedHeight = 0;
};

namespace {

// Claimed by Create and released by a failed Create or the destructor. GLFW's init and terminate
// act on the whole process, so a second window's end would take the first one down too.
std::atomic<bool> windowAlive{false};
// While set, GLFW errors are collected for Create's error text instead of being logged.
bool creating = false;
std::string creationError;

void RouteGlfwError(int code, const char* description) {
    const std::string text = description ? description : "";
    if (creating) {
        // The first error is kept, so later ones that follow from it do not hide it.
        if (creationError.empty()) creationError = text;
        return;
    }
    Log::Warning("GLFW error " + std::to_string(code) + ": " + text);
}

// Letters, digits and function keys are mapped by offset, so Key must list each of these runs
// without gaps and in GLFW's order: GLFW_KEY_C is 2 past GLFW_KEY_A and becomes the Key 2 past
// Key::A. Key::Count stands for a key with no mapping.
Key FromGlfwKey(int key) {
    if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (key - GLFW_KEY_A));
    if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9)
        return static_cast<Key>(static_cast<int>(Key::Digit0) + (key - GLFW_KEY_0));
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (key - GLFW_KEY_F1));
    switch (key) {
        case GLFW_KEY_SPACE:
            return Key::Space;
        case GLFW_KEY_ENTER:
            return Key::Return;
        case GLFW_KEY_KP_ENTER:
            return Key::Return;
        case GLFW_KEY_ESCAPE:
            return Key::Escape;
        case GLFW_KEY_BACKSPACE:
            return Key::Backspace;
        case GLFW_KEY_TAB:
            return Key::Tab;
        case GLFW_KEY_DELETE:
            return Key::Delete;
        case GLFW_KEY_LEFT_SHIFT:
            return Key::LeftShift;
        case GLFW_KEY_RIGHT_SHIFT:
            return Key::RightShift;
        case GLFW_KEY_LEFT_CONTROL:
            return Key::LeftControl;
        case GLFW_KEY_RIGHT_CONTROL:
            return Key::RightControl;
        case GLFW_KEY_LEFT_ALT:
            return Key::LeftAlt;
        case GLFW_KEY_RIGHT_ALT:
            return Key::RightAlt;
        case GLFW_KEY_UP:
            return Key::UpArrow;
        case GLFW_KEY_DOWN:
            return Key::DownArrow;
        case GLFW_KEY_LEFT:
            return Key::LeftArrow;
        case GLFW_KEY_RIGHT:
            return Key::RightArrow;
        default:
            return Key::Count;
    }
}

// Valid only once Create has set the user pointer, which it does before installing any callback.
DesktopWindow::Impl& Of(GLFWwindow* handle) {
    return *static_cast<DesktopWindow::Impl*>(glfwGetWindowUserPointer(handle));
}

void OnKey(GLFWwindow* handle, int key, int, int action, int) {
    // Auto-repeat is dropped, so a held key gives one down event and one up event.
    if (action == GLFW_REPEAT) return;
    const Key k = FromGlfwKey(key);
    if (k == Key::Count) return;
    InputEvent e;
    e.type = InputEvent::Type::Key;
    e.key = k;
    e.down = action == GLFW_PRESS;
    Of(handle).events.push_back(e);
}

void OnMouseButton(GLFWwindow* handle, int button, int action, int) {
    InputEvent e;
    e.type = InputEvent::Type::MouseButton;
    if (button == GLFW_MOUSE_BUTTON_LEFT)
        e.button = MouseButton::Left;
    else if (button == GLFW_MOUSE_BUTTON_RIGHT)
        e.button = MouseButton::Right;
    else if (button == GLFW_MOUSE_BUTTON_MIDDLE)
        e.button = MouseButton::Middle;
    else
        return;
    e.down = action == GLFW_PRESS;
    Of(handle).events.push_back(e);
}

// Reports motion as the difference from the last position: from x 100 to x 103 the delta is 3.
// GLFW's y grows downwards, so a positive delta y is a move down.
void OnCursor(GLFWwindow* handle, double x, double y) {
    DesktopWindow::Impl& impl = Of(handle);
    if (!impl.firstMove) {
        InputEvent e;
        e.type = InputEvent::Type::MouseMove;
        e.delta = {static_cast<float>(x - impl.lastX), static_cast<float>(y - impl.lastY)};
        impl.events.push_back(e);
    }
    impl.firstMove = false;
    impl.lastX = x;
    impl.lastY = y;
}

void OnScroll(GLFWwindow* handle, double, double y) {
    InputEvent e;
    e.type = InputEvent::Type::Wheel;
    e.delta = {0.0f, static_cast<float>(y)};
    Of(handle).events.push_back(e);
}

void OnFocus(GLFWwindow* handle, int focused) {
    InputEvent e;
    e.type = InputEvent::Type::Focus;
    e.down = focused == GLFW_TRUE;
    Of(handle).events.push_back(e);
}

}  // namespace

std::unique_ptr<DesktopWindow> DesktopWindow::Create(const Settings& settings, std::string& error) {
    // The exchange tests and claims the slot in one step. This early return must not go through
    // fail, which would release the slot the existing window holds.
    if (windowAlive.exchange(true)) {
        error = "a window already exists";
        return nullptr;
    }
    // GLFW allows this before glfwInit, and it has to come first for errors of the init itself to
    // be caught.
    glfwSetErrorCallback(RouteGlfwError);
    creating = true;
    creationError.clear();
    // Ends the collecting, gives the slot back and adds GLFW's own words in brackets when there
    // are any.
    auto fail = [&](const std::string& what) {
        creating = false;
        windowAlive = false;
        error = creationError.empty() ? what : what + " (" + creationError + ")";
        return nullptr;
    };
    if (glfwInit() != GLFW_TRUE) return fail("no display to open the game window on");
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    // A null monitor means a plain window, so a full screen request without a primary monitor
    // falls back to the windowed size.
    GLFWmonitor* monitor = settings.fullscreen ? glfwGetPrimaryMonitor() : nullptr;
    int width = settings.width, height = settings.height;
    if (monitor) {
        // Taking the monitor's current mode as the size avoids a change of resolution.
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
            width = mode->width;
            height = mode->height;
        }
    }
    GLFWwindow* handle = glfwCreateWindow(width, height, settings.title.c_str(), monitor, nullptr);
    if (!handle) {
        // GLFW is already running here, unlike after a failed glfwInit, so it must be shut down
        // before the slot is released.
        glfwTerminate();
        return fail("no OpenGL 3.3 core context for the game window");
    }
    creating = false;
    glfwMakeContextCurrent(handle);
    // Acts on the current context, so it must follow glfwMakeContextCurrent. Swaps then wait for
    // one screen refresh.
    glfwSwapInterval(1);
    auto impl = std::make_unique<Impl>();
    impl->handle = handle;
    impl->windowedWidth = settings.width;
    impl->windowedHeight = settings.height;
    // Set before the callbacks, since each of them dereferences it.
    glfwSetWindowUserPointer(handle, impl.get());
    glfwSetKeyCallback(handle, OnKey);
    glfwSetMouseButtonCallback(handle, OnMouseButton);
    glfwSetCursorPosCallback(handle, OnCursor);
    glfwSetScrollCallback(handle, OnScroll);
    glfwSetWindowFocusCallback(handle, OnFocus);
    // The constructor is private, which rules out std::make_unique.
    auto window = std::unique_ptr<DesktopWindow>(new DesktopWindow(std::move(impl)));
    window->_fullscreen = monitor != nullptr;
    return window;
}

DesktopWindow::DesktopWindow(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

DesktopWindow::~DesktopWindow() {
    // The window goes before GLFW itself, and _impl outlives both because members are destroyed
    // after this body. The slot is freed last, so no new Create can start GLFW before this
    // shutdown is done.
    glfwDestroyWindow(_impl->handle);
    glfwTerminate();
    windowAlive = false;
}

std::vector<InputEvent> DesktopWindow::PollEvents() {
    glfwPollEvents();
    // Hands the queue over and leaves an empty one for the next call.
    return std::exchange(_impl->events, {});
}

bool DesktopWindow::CloseRequested() const {
    return glfwWindowShouldClose(_impl->handle) == GLFW_TRUE;
}

void DesktopWindow::SwapBuffers() {
    glfwSwapBuffers(_impl->handle);
}

int DesktopWindow::Width() const {
    int w = 0, h = 0;
    // The framebuffer size is in pixels; the window size, in screen coordinates, can differ on a
    // scaled display.
    glfwGetFramebufferSize(_impl->handle, &w, &h);
    return w;
}

int DesktopWindow::Height() const {
    int w = 0, h = 0;
    glfwGetFramebufferSize(_impl->handle, &w, &h);
    return h;
}

void DesktopWindow::SetFullscreen(bool fullscreen) {
    if (fullscreen == _fullscreen) return;
    GLFWwindow* handle = _impl->handle;
    if (fullscreen) {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        // Returning with _fullscreen unchanged lets a later call try again.
        if (!mode) {
            Log::Warning("No monitor to go full screen on; staying in a window");
            return;
        }
        // Saved before the switch, because afterwards GLFW would report the full screen placement.
        glfwGetWindowPos(handle, &_impl->windowedX, &_impl->windowedY);
        glfwGetWindowSize(handle, &_impl->windowedWidth, &_impl->windowedHeight);
        glfwSetWindowMonitor(handle, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    } else {
        glfwSetWindowMonitor(handle, nullptr, _impl->windowedX, _impl->windowedY,
                             _impl->windowedWidth, _impl->windowedHeight, GLFW_DONT_CARE);
    }
    _fullscreen = fullscreen;
}

void DesktopWindow::SetPointerCaptured(bool captured) {
    // A repeated call must not reach the end of this method, where firstMove is set and a real
    // move would be lost.
    if (captured == _impl->captured) return;
    _impl->captured = captured;
    glfwSetInputMode(_impl->handle, GLFW_CURSOR,
                     captured ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
    if (captured && glfwRawMouseMotionSupported())
        glfwSetInputMode(_impl->handle, GLFW_RAW_MOUSE_MOTION, GLFW_TRUE);
    // The jump of the pointer when it is captured or released is no look.
    _impl->firstMove = true;
}

std::vector<std::uint8_t> DesktopWindow::ReadPixels() const {
    const int w = Width(), h = Height();
    std::vector<std::uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // A minimised window has a 0 × 0 framebuffer and gives an empty picture without touching GL.
    if (pixels.empty()) return pixels;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // Rows are packed without padding, to match the w * 4 bytes per row used below.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL's rows run bottom up.
    const size_t row = static_cast<size_t>(w) * 4;
    std::vector<std::uint8_t> line(row);
    // Swaps rows from the outside in: with 720 rows, 0 with 719 up to 359 with 360. The middle row
    // of an odd height stays in place.
    for (int y = 0; y < h / 2; ++y) {
        std::uint8_t* a = pixels.data() + static_cast<size_t>(y) * row;
        std::uint8_t* b = pixels.data() + static_cast<size_t>(h - 1 - y) * row;
        std::copy(a, a + row, line.data());
        std::copy(b, b + row, a);
        std::copy(line.data(), line.data() + row, b);
    }
    return pixels;
}

std::string DesktopWindow::Renderer() const {
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // glGetString can return null, from which a std::string must not be built.
    return text ? text : "";
}

}  // namespace tessellon
