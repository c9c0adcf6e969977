#pragma once

#include <deque>
#include <iosfwd>
#include <mutex>
#include <string>
#include <thread>

#include "app/console_commands.h"

namespace tessellon {

class Scene;

// The headless console, for automation, bots and load: one command a line on standard input,
// one JSON object a line on standard output. It lives outside the scene, so it carries on across
// the scene reloads that leaving a room causes. A command that takes frames (create, join,
// leave) is answered when it has finished; later commands wait for it.
class HeadlessConsole {
public:
    HeadlessConsole(Scene& scene, std::ostream& out);
    ~HeadlessConsole();
    HeadlessConsole(const HeadlessConsole&) = delete;
    HeadlessConsole& operator=(const HeadlessConsole&) = delete;

    // Reads lines from `in` on a thread of its own until it closes.
    void StartReading(std::istream& in);
    // Takes a line as if it had been read (tests).
    void Push(std::string line);
    void CloseInput();

    // After every frame: answers what has finished and takes the next command. False once the
    // program should exit (quit, or the input closed with nothing left to do).
    bool AfterFrame();

private:
    enum class Pending { None, Create, Join, Leave };

    void Take(const ConsoleCommand& command);
    void CheckPending();
    void Emit(const std::string& line);
    void Finish() { _pending = Pending::None; }

    Scene& _scene;
    std::ostream& _out;
    std::mutex _mutex;
    std::deque<std::string> _lines;
    bool _inputClosed = false;
    bool _quit = false;
    std::thread _reader;

    Pending _pending = Pending::None;
    std::string _pendingCode;
    int _reloadsAtStart = 0;
    int _framesWaited = 0;
};

}  // namespace tessellon
