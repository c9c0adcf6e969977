/*
 * Picks where screenshots go and writes them from a background thread. Submit queues a job under
 * the mutex and wakes Work, which takes jobs in order, encodes each with the mutex released and
 * logs the outcome. Flush waits until the queue is empty and no job is in progress. The destructor
 * sets the stop flag and joins, and Work leaves its loop only once the queue has drained.
 */
#include "app/desktop_screenshots.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <system_error>

#include "platform/engine/log.h"
#include "platform/render/gl/gl_framebuffer.h"

namespace tessellon {

// The worker starts in the last initialiser and uses the mutex, conditions and queue at once, so
// _worker has to stay the last member declared.
DesktopScreenshots::DesktopScreenshots() : folder(Folder()), _worker([this] { Work(); }) {}

DesktopScreenshots::~DesktopScreenshots() {
    {
        // The flag changes under the mutex so that the worker cannot miss the wake-up between
        // testing its condition and going to sleep.
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    _worker.join();
}

namespace {

// The pictures folder that the desktop's user-dirs.dirs names (XDG_PICTURES_DIR="$HOME/..."),
// when it names one that exists.
std::filesystem::path UserDirsPictures(const char* home) {
    std::filesystem::path config;
    if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c)
        config = c;
    else if (home && *home)
        config = std::filesystem::path(home) / ".config";
    else
        return {};
    std::ifstream file(config / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=";
    while (std::getline(file, line)) {
        // The first line that starts with the key decides: it yields either a folder or nothing,
        // and later lines are not read.
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With a home of /home/u, $HOME/Shots becomes /home/u/Shots; 5 is the length of $HOME.
        if (value.rfind("$HOME", 0) == 0) {
            if (!home || !*home) return {};
            value = std::string(home) + value.substr(5);
        }
        std::error_code ec;
        if (!value.empty() && value.front() == '/' && std::filesystem::is_directory(value, ec))
            return value;
        return {};
    }
    return {};
}

}  // namespace

std::filesystem::path DesktopScreenshots::Folder(const std::filesystem::path& dataFolder) {
    // Taken without an existence test, since Work creates missing parent folders before writing.
    if (const char* pictures = std::getenv("XDG_PICTURES_DIR"); pictures && *pictures)
        return pictures;
    const char* home = std::getenv("HOME");
    if (auto named = UserDirsPictures(home); !named.empty()) return named;
    std::error_code ec;
    if (home && *home &&
        std::filesystem::is_directory(std::filesystem::path(home) / "Pictures", ec))
        return std::filesystem::path(home) / "Pictures";
    if (!dataFolder.empty()) return dataFolder;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::filesystem::path(data) / "tessellon";
    if (home && *home) return std::filesystem::path(home) / ".local/share/tessellon";
    return std::filesystem::temp_directory_path();
}

void DesktopScreenshots::Submit(std::filesystem::path path, int width, int height,
                                std::vector<std::uint8_t> rgba) {
    if (width <= 0 || height <= 0) {
        Log::Warning("No screenshot while the window has no picture (minimised)");
        return;
    }
    std::lock_guard lock(_mutex);
    if (path.empty()) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        // The running count keeps names apart within one second: two such pictures end in -1.png
        // and -2.png.
        path =
            folder / ("tessellon-" + std::string(stamp) + "-" + std::to_string(++_count) + ".png");
    }
    _jobs.push_back({std::move(path), width, height, std::move(rgba)});
    _wake.notify_all();
}

void DesktopScreenshots::Flush() {
    // _busy is needed beside the empty queue because a job leaves the queue before it is written.
    std::unique_lock lock(_mutex);
    // Writing a picture takes well under a second; the bound keeps a stuck disk from hanging
    // the exit.
    _done.wait_for(lock, std::chrono::seconds(30), [this] { return _jobs.empty() && !_busy; });
}

void DesktopScreenshots::Work() {
    std::unique_lock lock(_mutex);
    while (true) {
        _wake.wait(lock, [this] { return _stop || !_jobs.empty(); });
        // Waking with an empty queue means stop was requested; with jobs left, they are written
        // first.
        if (_jobs.empty()) break;
        Job job = std::move(_jobs.front());
        _jobs.pop_front();
        _busy = true;
        // Released during the slow part so that Submit does not wait for the disk.
        lock.unlock();
        std::string error;
        std::error_code ec;
        if (job.path.has_parent_path())
            std::filesystem::create_directories(job.path.parent_path(), ec);
        if (ec) {
            Log::Warning("Screenshot not written: cannot make " + job.path.parent_path().string() +
                         ": " + ec.message());
        } else if (errno = 0;
                   !WritePicture(job.path.string(), job.width, job.height, job.rgba, error)) {
            // Read before the logging below, which may change errno.
            const int cause = errno;
            Log::Warning("Screenshot not written to " + job.path.string() + ": " +
                         (cause ? std::generic_category().message(cause) : error));
        } else {
            Log::Info("Screenshot written to " + job.path.string());
        }
        lock.lock();
        _busy = false;
        _done.notify_all();
    }
}

}  // namespace tessellon
