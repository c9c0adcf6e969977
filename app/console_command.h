#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon {

class Scene;

// One line of the headless console: a verb and what follows it.
struct ConsoleCommand {
    std::string verb;
    std::string rest;  // everything after the verb, trimmed (a room name may have spaces)
};

// Null for a blank line.
std::optional<ConsoleCommand> ParseConsoleLine(std::string_view line);

// The console's generic answer to a refused command: {"event":"error","message":…}.
std::string ConsoleError(const std::string& message);

// What a command gives back: its answer line at once, or a check that the console runs after
// every frame until it gives the answer. A check that has not answered within its time-out is
// answered for it with an error, so every command gets exactly one answer.
class ConsoleReply {
public:
    using Check = std::function<std::optional<std::string>()>;

    static ConsoleReply Now(std::string answer);
    static ConsoleReply Later(Check check, double timeoutSeconds = DefaultTimeoutSeconds);

    static constexpr double DefaultTimeoutSeconds = 120;

    bool pending() const { return !_answer; }
    const std::optional<std::string>& answer() const { return _answer; }
    const Check& check() const { return _check; }
    double timeoutSeconds() const { return _timeoutSeconds; }

private:
    std::optional<std::string> _answer;
    Check _check;
    double _timeoutSeconds = 0;
};

// What a command runs with: the scene (the current one: commands outlive scene reloads) and
// the rest of its line.
struct ConsoleCommandContext {
    Scene& scene;
    const std::string& rest;
};

struct ConsoleCommandSpec {
    std::string name;       // lower case; typed in any case
    std::string arguments;  // for help, e.g. "CODE"
    std::string help;       // one line
    std::function<ConsoleReply(ConsoleCommandContext&)> run;
};

// The commands of the console, each added by the part of the game it drives (its own
// *_console_commands.cpp), so that no one file lists them all.
class ConsoleCommandRegistry {
public:
    // A second command of the same name replaces the first.
    void Add(ConsoleCommandSpec command);
    // Case-insensitive; null for an unknown name.
    const ConsoleCommandSpec* Find(std::string_view name) const;
    // In the order they were added.
    const std::vector<ConsoleCommandSpec>& commands() const { return _commands; }

private:
    std::vector<ConsoleCommandSpec> _commands;
};

// Every command of the game: the session's and those of the other parts.
void AddGameConsoleCommands(ConsoleCommandRegistry& registry);

}  // namespace tessellon
