// Draws a small built room (bricks with studs in several colours, a ghost, the menu board's
// join page, an avatar's name label, a pointer ray) through the GL back end into a PNG.
//
//   tessellon-room-picture OUT.png [--width PIXELS] [--height PIXELS] [--samples N]
//
// Needs a display (under CI: xvfb-run -a); without one, or without OpenGL 3.3, it prints one
// error line and exits with 1.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/camera.h"
#include "platform/render/gl/gl_context.h"
#include "platform/render/gl/gl_framebuffer.h"
#include "platform/render/gl/gl_render_backend.h"
#include "platform/render/render_system.h"
#include "rendering/picture/room_picture.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "tessellon-room-picture: %s\n", message.c_str());
    return 1;
}

int Run(int argc, char** argv) {
    using namespace tessellon;
    std::string out;
    int width = 960, height = 720, samples = 4;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto number = [&](int& value) {
            if (i + 1 >= argc) return false;
            char* end = nullptr;
            const long parsed = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || parsed < 1 || parsed > 8192) return false;
            value = int(parsed);
            return true;
        };
        if (arg == "--width") {
            if (!number(width)) return Fail("--width takes 1 to 8192");
        } else if (arg == "--height") {
            if (!number(height)) return Fail("--height takes 1 to 8192");
        } else if (arg == "--samples") {
            if (!number(samples)) return Fail("--samples takes 1 to 8192");
        } else if (out.empty() && !arg.empty() && arg[0] != '-') {
            out = arg;
        } else {
            return Fail(
                "usage: tessellon-room-picture OUT.png [--width N] [--height N] [--samples N]");
        }
    }
    if (out.empty()) {
        return Fail("usage: tessellon-room-picture OUT.png [--width N] [--height N] [--samples N]");
    }
    Log::SetConsoleEnabled(false);
    std::string error;
    auto context = GlContext::Create(error);
    if (!context) return Fail(error);
    auto framebuffer = GlFramebuffer::Create(width, height, 1, error);
    if (!framebuffer) return Fail(error);
    auto backend = GlRenderBackend::Create(error);
    if (!backend) return Fail(error);
    backend->SetMainTarget({framebuffer->Id(), width, height});
    int written = 1;
    {
        Scene scene;
        RenderSystem& system = RenderSystem::Of(scene);
        system.quality().msaaSamples = samples;
        ComposeRoomPicture(scene);
        system.SetBackend(std::move(backend));
        scene.Frame(1.0f / 60.0f);
        const auto pixels = framebuffer->ReadPixels();
        if (!WritePng(out, width, height, pixels, error)) return Fail(error);
        written = 0;
        system.SetBackend(nullptr);
    }
    std::printf("%s %dx%d (%s)\n", out.c_str(), width, height, context->Renderer().c_str());
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}
