/*
 * Owns the single hidden GLFW window and the OpenGL context that comes with it. Create claims
 * contextAlive, starts GLFW, makes the window and makes its context current; a failure undoes the
 * steps already taken, and the destructor gives everything back so that Create can be called
 * again.
 */
#include "platform/render/gl/gl_context.h"

#include <atomic>

#include <epoxy/gl.h>

#include <GLFW/glfw3.h>

#include "platform/engine/log.h"

namespace tessellon {

struct GlContext::Window {
    GLFWwindow* handle = nullptr;
};

namespace {
// Claimed with one atomic exchange, so of two simultaneous Create calls only one goes on.
std::atomic<bool> contextAlive{false};
// While a context is being made, GLFW's complaint becomes part of the one error that Create
// reports; afterwards its errors go to the log.
bool creating = false;
std::string creationError;

void RouteGlfwError(int code, const char* description) {
    const std::string text = description ? description : "";
    if (creating) {
        // The first message is kept as the cause; later ones from the same attempt are dropped.
        if (creationError.empty()) creationError = text;
        return;
    }
    Log::Warning("GLFW error " + std::to_string(code) + ": " + text);
}

std::string WithCause(const std::string& what) {
    return creationError.empty() ? what : what + ": " + creationError;
}
}  // namespace

std::unique_ptr<GlContext> GlContext::Create(std::string& error) {
    if (contextAlive.exchange(true)) {
        error = "a GL context already exists";
        return nullptr;
    }
    // GLFW allows this before glfwInit, and it has to come first for an initialisation failure to
    // be captured.
    glfwSetErrorCallback(RouteGlfwError);
    creating = true;
    creationError.clear();
    if (glfwInit() != GLFW_TRUE) {
        creating = false;
        contextAlive = false;
        error = WithCause("no display for OpenGL (under CI: xvfb-run -a)");
        return nullptr;
    }
    // Hints apply to windows created afterwards, so they must be set between glfwInit, which
    // resets them, and glfwCreateWindow.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    GLFWwindow* handle = glfwCreateWindow(64, 64, "Tessellon", nullptr, nullptr);
    creating = false;
    if (handle == nullptr) {
        glfwTerminate();
        contextAlive = false;
        error = WithCause("no OpenGL 3.3 core context is available");
        return nullptr;
    }
    glfwMakeContextCurrent(handle);
    auto* window = new Window{handle};
    return std::unique_ptr<GlContext>(new GlContext(window));
}

GlContext::GlContext(Window* window) : _window(window) {}

GlContext::~GlContext() {
    glfwDestroyWindow(_window->handle);
    delete _window;
    glfwTerminate();
    // Cleared last, so that no new Create can start GLFW while it is still being shut down here.
    contextAlive = false;
}

std::string GlContext::Renderer() const {
    // glGetString returns null on an error, and a std::string must not be built from null.
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return text ? text : "";
}

std::string GlContext::Version() const {
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return text ? text : "";
}

}  // namespace tessellon
