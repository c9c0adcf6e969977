/*
 * Parses console lines and writes the console's answers as JSON. Each function in ConsoleEvents
 * fills a small private struct and passes it to ToJson, which reads the members through the
 * struct's Fields template. The strings given to Fields are the keys of the output, so renaming
 * one changes what a reader of the console receives, while renaming a member does not.
 */
#include "app/console_commands.h"

#include <array>

#include "platform/engine/json.h"

namespace tessellon {
namespace {

// Returns a view into the caller's text, so the result is valid only as long as that text is.
std::string_view Trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

struct EventOnly {
    std::string event;
    template <class V>
    void Fields(V& v) {
        v("event", event);
    }
};
struct CodeEvent {
    std::string event;
    std::string code;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("code", code);
    }
};
struct StatusEvent {
    std::string event;
    std::string status;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("status", status);
    }
};
struct MessageEvent {
    std::string event;
    std::string message;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("message", message);
    }
};
// The event name is a default value, so the function that builds the answer sets only the data.
struct JoinedEvent {
    std::string event = "joined";
    std::string code;
    int clientId = -1;
    int bricks = 0;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("code", code);
        v("clientId", clientId);
        v("bricks", bricks);
    }
};
struct BrickRecord {
    std::string uuid;
    std::string type;
    // Vectors rather than fixed arrays, so that they are written as JSON arrays; Bricks always
    // fills three numbers here and four in rot.
    std::vector<float> pos;
    std::vector<float> rot;
    int color = 0;
    int headClientId = -1;
    template <class V>
    void Fields(V& v) {
        v("uuid", uuid);
        v("type", type);
        v("pos", pos);
        v("rot", rot);
        v("color", color);
        v("headClientId", headClientId);
    }
};
struct BricksEvent {
    std::string event = "bricks";
    std::vector<BrickRecord> bricks;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("bricks", bricks);
    }
};
struct StatusLineEvent {
    std::string event = "status";
    bool connected = false;
    bool loading = false;
    std::string room;
    int clientId = -1;
    int bricks = 0;
    int players = 0;
    std::string status;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("connected", connected);
        v("loading", loading);
        v("room", room);
        v("clientId", clientId);
        v("bricks", bricks);
        v("players", players);
        v("status", status);
    }
};

}  // namespace

// With "  join  My Room " the verb is "join" and the rest "My Room": the space within the name
// survives. The verb keeps the case it was typed in.
std::optional<ConsoleCommand> ParseConsoleLine(std::string_view line) {
    line = Trim(line);
    if (line.empty()) return std::nullopt;
    const size_t space = line.find_first_of(" \t");
    ConsoleCommand command;
    // Without a space the position is npos, and substr then takes the whole line as the verb,
    // leaving the rest empty.
    command.verb = std::string(line.substr(0, space));
    if (space != std::string_view::npos) command.rest = std::string(Trim(line.substr(space)));
    return command;
}

namespace ConsoleEvents {

std::string RoomCreated(const std::string& code) {
    return ToJson(CodeEvent{"room-created", code});
}
std::string CreateFailed(const std::string& status) {
    return ToJson(StatusEvent{"create-failed", status});
}
std::string Joined(const std::string& code, int clientId, int bricks) {
    JoinedEvent e;
    e.code = code;
    e.clientId = clientId;
    e.bricks = bricks;
    return ToJson(e);
}
std::string JoinFailed(const std::string& status) {
    return ToJson(StatusEvent{"join-failed", status});
}
std::string Left() {
    return ToJson(EventOnly{"left"});
}
std::string Error(const std::string& message) {
    return ToJson(MessageEvent{"error", message});
}

std::string Bricks(const std::vector<BrickLine>& bricks) {
    BricksEvent e;
    for (const auto& b : bricks) {
        // The values are matched to BrickRecord's members by position, so this order must follow
        // the declaration there. An empty list still gives a "bricks" event, with no entries.
        e.bricks.push_back({b.uuid,
                            b.type,
                            {b.pos[0], b.pos[1], b.pos[2]},
                            {b.rot[0], b.rot[1], b.rot[2], b.rot[3]},
                            b.color,
                            b.headClientId});
    }
    return ToJson(e);
}

std::string StatusLine(const Status& s) {
    StatusLineEvent e;
    e.connected = s.connected;
    e.loading = s.loading;
    e.room = s.room;
    e.clientId = s.clientId;
    e.bricks = s.bricks;
    e.players = s.players;
    e.status = s.status;
    return ToJson(e);
}

}  // namespace ConsoleEvents
}  // namespace tessellon
