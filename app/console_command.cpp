/*
 * Splits console lines into commands, builds their replies and keeps the registry that maps a verb
 * to its command. A line is parsed into verb and rest, the verb is looked up, and the command
 * found gives back a reply that either holds its answer or a check to be polled.
 */
#include "app/console_command.h"

#include <algorithm>
#include <cctype>

#include "platform/engine/json.h"

namespace tessellon {
namespace {

std::string_view Trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// The character is taken as unsigned because std::tolower is undefined for negative values, which
// bytes above 127 can be.
std::string Lower(std::string_view s) {
    std::string lower(s);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

struct MessageEvent {
    std::string event;
    std::string message;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("message", message);
    }
};

}  // namespace

std::optional<ConsoleCommand> ParseConsoleLine(std::string_view line) {
    line = Trim(line);
    if (line.empty()) return std::nullopt;
    const size_t space = line.find_first_of(" \t");
    ConsoleCommand command;
    command.verb = std::string(line.substr(0, space));
    if (space != std::string_view::npos) command.rest = std::string(Trim(line.substr(space)));
    return command;
}

std::string ConsoleError(const std::string& message) {
    return ToJson(MessageEvent{"error", message});
}

ConsoleReply ConsoleReply::Now(std::string answer) {
    ConsoleReply reply;
    reply._answer = std::move(answer);
    return reply;
}

// The answer stays empty, which is what makes pending() true.
ConsoleReply ConsoleReply::Later(Check check, double timeoutSeconds) {
    ConsoleReply reply;
    reply._check = std::move(check);
    reply._timeoutSeconds = timeoutSeconds;
    return reply;
}

// Names are stored in lower case, which Find relies on. A replacement keeps the old command's
// place in the order.
void ConsoleCommandRegistry::Add(ConsoleCommandSpec command) {
    command.name = Lower(command.name);
    for (ConsoleCommandSpec& existing : _commands) {
        if (existing.name == command.name) {
            existing = std::move(command);
            return;
        }
    }
    _commands.push_back(std::move(command));
}

const ConsoleCommandSpec* ConsoleCommandRegistry::Find(std::string_view name) const {
    const std::string lower = Lower(name);
    for (const ConsoleCommandSpec& command : _commands) {
        // Points into the vector, so a later Add can invalidate it.
        if (command.name == lower) return &command;
    }
    return nullptr;
}

}  // namespace tessellon
