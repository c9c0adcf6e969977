#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessellon {

// What the command line asks of the program.
struct Options {
    bool headless = false;
    bool version = false;
    bool help = false;
    bool console = false;       // read commands on standard input, answer in JSON lines
    bool skipTutorial = false;  // marks the tutorial played before the start, as leaving it does
    int frames = -1;            // run this many frames and exit; -1: until asked to quit
    std::string dataDir;        // the settings store's folder; empty: the user's data folder
    std::string backend;        // one URL for all three backend hosts; empty: keep the settings'
    std::string roomsHost;      // the room service; empty: keep the default
    int roomsPort = 0;
    // The desktop window (see DesktopRunSettings).
    int windowWidth = 1280, windowHeight = 720;
    bool fullscreen = false;
    std::string inputScript;
    long screenshotFrame = -1;
    std::string screenshotPath;
    // The sound devices: "openal" (the system's output and microphone) or "none" (a silent
    // output the console can record, no microphone until one is fed a WAV file); empty: openal
    // with a window, none when headless or on the console.
    std::string audio;

    bool UsesOpenAL() const { return audio.empty() ? !headless && !console : audio == "openal"; }
};

struct ParsedOptions {
    std::optional<Options> options;
    std::string error;  // set when options is empty
};

ParsedOptions ParseOptions(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace tessellon
