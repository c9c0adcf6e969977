#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessellon {

// Writes screenshots (PNG, or JPEG or PPM by the extension of a given path) on its own thread: the
// frame is copied on the main thread (Submit takes the pixels) and encoded and written here, each
// path or failure reason logged. A folder that cannot be written only costs the picture.
// Destruction writes what is queued, then stops.
class DesktopScreenshots {
public:
    DesktopScreenshots();
    ~DesktopScreenshots();
    DesktopScreenshots(const DesktopScreenshots&) = delete;
    DesktopScreenshots& operator=(const DesktopScreenshots&) = delete;

    // RGBA8, top row first. An empty path names a new file in Folder().
    void Submit(std::filesystem::path path, int width, int height, std::vector<std::uint8_t> rgba);
    // Blocks until everything submitted so far is written or has failed.
    void Flush();

    // The user's pictures folder (XDG_PICTURES_DIR in the environment, else the one that
    // user-dirs.dirs names, else ~/Pictures, when it exists), else the game's data folder;
    // `dataFolder` overrides the latter.
    static std::filesystem::path Folder(const std::filesystem::path& dataFolder = {});
    std::filesystem::path folder;

private:
    struct Job {
        std::filesystem::path path;
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgba;
    };
    void Work();

    std::mutex _mutex;
    std::condition_variable _wake, _done;
    std::deque<Job> _jobs;
    bool _busy = false;
    bool _stop = false;
    int _count = 0;
    std::thread _worker;
};

}  // namespace tessellon
