#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/brick.h"

// The answers of the backend's room history and restore, read from JSON by field name like
// the other answer records; `error` is set by the client.
namespace tessellon {

struct RoomHistoryEntry {
    double time = 0;   // the room clock of the change
    std::string user;  // the short id of who made it
    std::string kind;  // "submit", "remove", "restore-submit" or "restore-remove"
    std::string uuid;
    std::string type;

    template <class V>
    void Fields(V& v) {
        v("time", time);
        v("user", user);
        v("kind", kind);
        v("uuid", uuid);
        v("type", type);
    }
};

struct RoomHistoryResponse {
    std::int32_t page = 0;
    std::int32_t size = 0;
    std::int64_t total = 0;
    std::vector<RoomHistoryEntry> entries;
    // Set by the client: why there is no page (the service's line, or the network's).
    std::string error;

    template <class V>
    void Fields(V& v) {
        v("page", page);
        v("size", size);
        v("total", total);
        v("entries", entries);
    }
};

struct RoomRestoreResponse {
    std::string result;  // "done"
    double time = 0;     // the room clock the restore's own history entries carry
    std::int64_t placed = 0;
    std::int64_t removed = 0;
    std::string error;  // set by the client when the restore was not done

    template <class V>
    void Fields(V& v) {
        v("result", result);
        v("time", time);
        v("placed", placed);
        v("removed", removed);
    }
};

// The room's stored bricks as a download reads them.
struct RoomBricksResponse {
    std::vector<Brick> bricks;
    std::string error;  // set by the client

    template <class V>
    void Fields(V& v) {
        v("bricks", bricks);
    }
};

}  // namespace tessellon
