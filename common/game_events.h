#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/engine/json.h"

namespace tessellon {

// What happens in the game that someone watching wants to hear of without asking: the player
// connected or was disconnected, another player came or went, another player placed or removed
// a brick, an error was shown to the player. The part of the game that knows it tells it with
// one line where it happens:
//
//     GameEvents::Emit("player-joined", PlayerNotice{clientId});
//
// where the record (any record with Fields, see platform/engine/json.h) carries the details.
// The listener (the headless console) gets each as one JSON object, {"notice":NAME, ...the
// record's fields}. Without a listener an Emit costs one check; nothing is kept. The listener
// is the process's, not the scene's, so it hears the scene after every reload. Main thread only.
class GameEvents {
public:
    using Listener = std::function<void(const std::string& line)>;

    // Replaces the listener; an empty one stops the telling.
    static void SetListener(Listener listener) { ListenerRef() = std::move(listener); }
    static bool Listening() { return static_cast<bool>(ListenerRef()); }

    template <class Record>
    static void Emit(std::string_view name, const Record& details) {
        if (!Listening()) return;
        Deliver(ToJson(Notice<Record>{std::string(name), details}));
    }
    // A notice without details.
    static void Emit(std::string_view name) { Emit(name, Nothing{}); }

private:
    template <class Record>
    struct Notice {
        std::string notice;
        Record details;
        template <class V>
        void Fields(V& v) {
            v("notice", notice);
            details.Fields(v);
        }
    };
    struct Nothing {
        template <class V>
        void Fields(V&) {}
    };

    static void Deliver(const std::string& line) {
        // A copy: the listener may replace itself.
        Listener listener = ListenerRef();
        if (listener) listener(line);
    }
    static Listener& ListenerRef() {
        static Listener listener;
        return listener;
    }
};

// The details of the game's own notices.
struct ClientNotice {  // "connected", "player-joined", "player-left"
    std::string room;  // the room code
    int clientId = -1;
    template <class V>
    void Fields(V& v) {
        v("room", room);
        v("clientId", clientId);
    }
};
struct ReasonNotice {  // "disconnected"
    std::string reason;
    template <class V>
    void Fields(V& v) {
        v("reason", reason);
    }
};
struct MessageNotice {  // "error": the text the player was shown
    std::string message;
    template <class V>
    void Fields(V& v) {
        v("message", message);
    }
};
struct BrickNotice {  // "brick-placed", "brick-removed": by another player
    std::string uuid;
    std::string type;
    int clientId = -1;  // who did it
    template <class V>
    void Fields(V& v) {
        v("uuid", uuid);
        v("type", type);
        v("clientId", clientId);
    }
};

}  // namespace tessellon
