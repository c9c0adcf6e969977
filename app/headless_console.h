#pragma once

#include <deque>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/console_command.h"

namespace tessellon {

class Scene;

// The headless console, for automation, bots and load: one command a line on standard input,
// one JSON object a line on standard output. It lives outside the scene, so it carries on
// across the scene reloads that leaving a room causes. A command that takes frames (create,
// join, leave) is answered when it has finished or its time-out has passed; later commands
// wait for it. Every command gets exactly one answer, a JSON object with "event". In between,
// the game's notices (GameEvents) are printed the moment they happen, as objects with
// "notice" instead, so that a reader tells them from answers by their first key. Built in:
// `help` (the commands and their arguments) and `quit`. One console at a time: it is the
// notices' listener while it lives.
class HeadlessConsole {
public:
    HeadlessConsole(Scene& scene, std::ostream& out, ConsoleCommandRegistry commands);
    ~HeadlessConsole();
    HeadlessConsole(const HeadlessConsole&) = delete;
    HeadlessConsole& operator=(const HeadlessConsole&) = delete;

    // Commands are taken only once this holds (the game's main menu is up); until then they
    // wait. Default: always ready.
    void SetReady(std::function<bool()> ready) { _ready = std::move(ready); }

    // Reads lines from `in` on a thread of its own until it closes.
    void StartReading(std::istream& in);
    // Takes a line as if it had been read (tests).
    void Push(std::string line);
    void CloseInput();

    // After every frame: answers what has finished and takes the next commands. False once the
    // program should exit (quit, or the input closed with nothing left to do).
    bool AfterFrame();

private:
    struct Pending {
        std::string name;
        ConsoleReply::Check check;
        double deadline = 0;
    };

    void Take(const ConsoleCommand& command);
    void CheckPending();
    void Emit(const std::string& line);
    std::string Help() const;
    double Now() const;

    Scene& _scene;
    std::ostream& _out;
    ConsoleCommandRegistry _commands;
    std::function<bool()> _ready = [] { return true; };
    std::mutex _mutex;
    std::deque<std::string> _lines;
    bool _inputClosed = false;
    bool _quit = false;
    std::thread _reader;
    std::optional<Pending> _pending;
};

}  // namespace tessellon
