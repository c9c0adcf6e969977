/*
 * Opens a real window through DesktopWindow, draws two coloured halves with OpenGL, reads them
 * back, and then goes to full screen and back. It needs a window system and a monitor wider than
 * 320 pixels. The steps share one window and build on each other, so their order matters.
 */
#include "platform/window/desktop_window.h"

#include <chrono>
#include <thread>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

namespace tessellon {
namespace {

// Window-system changes arrive as events; a bounded wait (10 s: a loaded machine's X server
// can take a while) for the size to settle.
template <class F>
bool Settles(DesktopWindow& window, F&& done) {
    // At most 2000 rounds of 5 ms, which makes the 10 s. Polling comes first in each round, so
    // done sees the newest size.
    for (int i = 0; i < 2000; ++i) {
        window.PollEvents();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look after the final sleep.
    return done();
}

TEST(DesktopWindowTest, OpensAtItsSizeReadsBackItsPictureTopRowFirstAndSwitchesToFullScreen) {
    std::string error;
    auto window = DesktopWindow::Create({320, 180, false, "test"}, error);
    ASSERT_TRUE(window) << error;
    EXPECT_FALSE(window->Renderer().empty());
    EXPECT_EQ(window->Width(), 320);
    EXPECT_EQ(window->Height(), 180);

    std::string second;
    EXPECT_FALSE(DesktopWindow::Create({}, second)) << "only one window at a time";
    EXPECT_EQ(second, "a window already exists");

    // Red above, blue below.
    glViewport(0, 0, 320, 180);
    glEnable(GL_SCISSOR_TEST);
    // OpenGL counts rows from the bottom, so y from 90 to 179 is the upper half.
    glScissor(0, 90, 320, 90);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 0, 320, 90);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // Read before SwapBuffers, since the back buffer's content is undefined after a swap.
    const auto pixels = window->ReadPixels();
    ASSERT_EQ(pixels.size(), 320u * 180u * 4u);
    EXPECT_EQ(pixels[0], 255) << "the first row is the top one";
    EXPECT_EQ(pixels[2], 0);
    // Column 10 of the bottom row, 179, at four bytes a pixel. Blue is the third byte, hence the +
    // 2.
    const size_t last = (179u * 320u + 10u) * 4u;
    EXPECT_EQ(pixels[last], 0);
    EXPECT_EQ(pixels[last + 2], 255);
    window->SwapBuffers();

    window->SetFullscreen(true);
    EXPECT_TRUE(window->fullscreen());
    EXPECT_TRUE(Settles(*window, [&] { return window->Width() > 320; }))
        << "full screen takes the monitor's size";
    window->SetFullscreen(false);
    EXPECT_FALSE(window->fullscreen());
    EXPECT_TRUE(Settles(*window, [&] { return window->Width() == 320 && window->Height() == 180; }))
        << "back to the window's own size";
    EXPECT_FALSE(window->CloseRequested());

    // Capturing and releasing the pointer is no look: no motion comes of it.
    window->SetPointerCaptured(true);
    window->SetPointerCaptured(false);
    for (const InputEvent& e : window->PollEvents()) EXPECT_NE(e.type, InputEvent::Type::MouseMove);

    // The first window has to go before the next Create, which would otherwise be refused as
    // above.
    window.reset();
    auto again = DesktopWindow::Create({200, 100, false, "again"}, error);
    EXPECT_TRUE(again) << "a window can be opened again after the first is gone: " << error;
}

}  // namespace
}  // namespace tessellon
