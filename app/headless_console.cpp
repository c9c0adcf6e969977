/*
 * Queues input lines on a reader thread and runs them on the thread that calls AfterFrame, so
 * command handlers run there too. Push and CloseInput are the reader's side; the queue and the
 * closed flag are shared with the frame side under _mutex. AfterFrame settles a waiting command
 * first and takes new lines only while none waits, which keeps the answers in the order of the
 * commands. Answers and the notices from GameEvents leave through the same Emit.
 */
#include "app/headless_console.h"

#include <cctype>
#include <istream>
#include <ostream>

#include "common/game_events.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace tessellon {
namespace {

struct CommandHelp {
    std::string name;
    std::string arguments;
    std::string help;
    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("arguments", arguments);
        v("help", help);
    }
};
struct HelpEvent {
    std::string event = "help";
    std::vector<CommandHelp> commands;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("commands", commands);
    }
};

// What the console repeats of a line it did not understand: enough to recognise it.
std::string Shortened(const std::string& text) {
    constexpr size_t Shown = 40;
    if (text.size() <= Shown) return text;
    // text[40] is the first byte to be dropped. With a two-byte character at 39 and 40, the cut
    // moves back to 39 and the character goes as a whole.
    size_t cut = Shown;
    // Not in the middle of a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "...";
}

}  // namespace

HeadlessConsole::HeadlessConsole(Scene& scene, std::ostream& out, ConsoleCommandRegistry commands)
    : _scene(scene), _out(out), _commands(std::move(commands)) {
    GameEvents::SetListener([this](const std::string& line) { Emit(line); });
}

HeadlessConsole::~HeadlessConsole() {
    // The listener holds this, so it is cleared before the members are destroyed.
    GameEvents::SetListener({});
    // The reader blocks in getline; it ends with the input. Detach rather than hang the exit.
    if (_reader.joinable()) _reader.detach();
}

void HeadlessConsole::StartReading(std::istream& in) {
    _reader = std::thread([this, &in] {
        std::string line;
        while (std::getline(in, line)) Push(line);
        CloseInput();
    });
}

void HeadlessConsole::Push(std::string line) {
    std::lock_guard lock(_mutex);
    _lines.push_back(std::move(line));
}

void HeadlessConsole::CloseInput() {
    std::lock_guard lock(_mutex);
    // Lines already queued still run: AfterFrame looks at this flag only when the queue is empty.
    _inputClosed = true;
}

void HeadlessConsole::Emit(const std::string& line) {
    _out << line << '\n';
    _out.flush();
}

double HeadlessConsole::Now() const {
    return _scene.time().realtimeSinceStartup;
}

bool HeadlessConsole::AfterFrame() {
    if (_pending) CheckPending();
    // Readiness holds back new commands only. A command already started was checked above, so its
    // answer and time-out do not depend on it.
    if (!_pending && !_quit && !_ready()) return true;
    while (!_pending && !_quit) {
        std::string line;
        {
            // Held just for the pop, so that the reader can push further lines while a command
            // runs.
            std::lock_guard lock(_mutex);
            if (_lines.empty()) return !_inputClosed;
            line = std::move(_lines.front());
            _lines.pop_front();
        }
        if (auto command = ParseConsoleLine(line)) Take(*command);
    }
    return !_quit;
}

void HeadlessConsole::Take(const ConsoleCommand& command) {
    // The registry is asked first, so a registered command would take precedence over the built-in
    // help and quit.
    const ConsoleCommandSpec* spec = _commands.Find(command.verb);
    if (!spec) {
        std::string verb = command.verb;
        // The cast matters for bytes above 127: std::tolower is undefined for negative values
        // other than EOF.
        for (char& ch : verb) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (verb == "quit") {
            _quit = true;
        } else if (verb == "help") {
            Emit(Help());
        } else {
            Emit(ConsoleError("unknown command \"" + Shortened(command.verb) +
                              "\" (help lists the commands)"));
        }
        return;
    }
    ConsoleCommandContext context{_scene, command.rest};
    try {
        ConsoleReply reply = spec->run(context);
        if (!reply.pending()) {
            Emit(*reply.answer());
            return;
        }
        // The deadline is a point in real time: a time-out of 30 s asked for at 100 s passes once
        // Now() exceeds 130. Setting _pending also ends the loop in AfterFrame.
        _pending = Pending{spec->name, reply.check(), Now() + reply.timeoutSeconds()};
    } catch (const std::exception& e) {
        Log::Exception(e.what(), "console command " + spec->name);
        Emit(ConsoleError(spec->name + " failed: " + e.what()));
    }
}

void HeadlessConsole::CheckPending() {
    std::optional<std::string> answer;
    try {
        answer = _pending->check();
    } catch (const std::exception& e) {
        Log::Exception(e.what(), "console command " + _pending->name);
        answer = ConsoleError(_pending->name + " failed: " + e.what());
    }
    // The check is asked before the deadline is looked at, so work that finishes in a late frame
    // still gets its real answer.
    if (!answer && Now() > _pending->deadline) {
        answer = ConsoleError(_pending->name + " did not finish in time");
    }
    if (!answer) return;
    _pending.reset();
    Emit(*answer);
}

std::string HeadlessConsole::Help() const {
    HelpEvent help;
    for (const ConsoleCommandSpec& command : _commands.commands()) {
        help.commands.push_back({command.name, command.arguments, command.help});
    }
    // The built-ins are handled in Take and are not in the registry, so they are listed by hand.
    help.commands.push_back({"help", "", "lists the commands"});
    help.commands.push_back({"quit", "", "ends the game"});
    return ToJson(help);
}

}  // namespace tessellon
