#pragma once

#include <csignal>
#include <string>

namespace tessellon {

class Scene;

// How the desktop window runs the game.
struct DesktopRunSettings {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    int frames = -1;            // stop after this many frames; -1: until the window closes
    std::string inputScript;    // timed events replayed as if typed (see InputScript)
    long screenshotFrame = -1;  // write the picture of this frame to screenshotPath
    std::string screenshotPath;
    std::string dataFolder;  // where screenshots go without a pictures folder
};

// Plays the composed scene in a desktop window: the head camera's view drawn by the GL back end,
// keyboard and mouse standing in for the headset (DesktopSubstitute), the help overlay (F1),
// the frame-rate counter (F3), full screen (F11) and screenshots (F12). Returns the exit code:
// 0 when the window was closed or the frames ran, 1 with one line on standard error when no
// window can be opened (with the hint to use --console), 2 for an unreadable input script.
int RunDesktop(Scene& scene, const DesktopRunSettings& settings,
               const volatile std::sig_atomic_t& stopRequested);

}  // namespace tessellon
