#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon {

// One line of the headless console: a verb and what follows it.
struct ConsoleCommand {
    std::string verb;
    std::string rest;  // everything after the verb, trimmed (a room name may have spaces)
};

// Null for a blank line.
std::optional<ConsoleCommand> ParseConsoleLine(std::string_view line);

// The console's answers, one JSON object a line.
namespace ConsoleEvents {
std::string RoomCreated(const std::string& code);
std::string CreateFailed(const std::string& status);
std::string Joined(const std::string& code, int clientId, int bricks);
std::string JoinFailed(const std::string& status);
std::string Left();
std::string Error(const std::string& message);

struct BrickLine {
    std::string uuid;
    std::string type;
    float pos[3];
    float rot[4];
    int color;
    int headClientId;
};
std::string Bricks(const std::vector<BrickLine>& bricks);

struct Status {
    bool connected;
    bool loading;
    std::string room;
    int clientId;
    int bricks;
    int players;
    std::string status;
};
std::string StatusLine(const Status& status);
}  // namespace ConsoleEvents

}  // namespace tessellon
