#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/log.h"

namespace tessellon {

// A list of handlers fired in the order they were added. A handler may add or remove handlers
// (its own included) while the event fires: removed ones are not called again, added ones wait
// for the next firing. An exception thrown by a handler is caught and logged, and the remaining
// handlers still run. Not thread-safe: a room client and its events live on one thread.
template <class... Args>
class RoomEvent {
public:
    using Handler = std::function<void(Args...)>;

    explicit RoomEvent(std::string name = "room event") : _name(std::move(name)) {}

    // Returns a token for Remove; tokens are never reused by one event.
    int Add(Handler handler) {
        auto entry = std::make_shared<Entry>(Entry{_nextToken++, std::move(handler), true});
        _entries.push_back(entry);
        return entry->token;
    }

    void Remove(int token) {
        for (auto it = _entries.begin(); it != _entries.end(); ++it) {
            if ((*it)->token == token) {
                (*it)->alive = false;
                _entries.erase(it);
                return;
            }
        }
    }

    void Clear() {
        for (auto& entry : _entries) entry->alive = false;
        _entries.clear();
    }

    std::size_t Count() const { return _entries.size(); }

    void Fire(Args... args) const {
        const auto snapshot = _entries;
        for (const auto& entry : snapshot) {
            if (!entry->alive) continue;
            try {
                entry->handler(args...);
            } catch (const std::exception& e) {
                Log::Exception(e.what(), _name);
            } catch (...) {
                Log::Exception("unknown exception", _name);
            }
        }
    }

private:
    struct Entry {
        int token;
        Handler handler;
        bool alive;
    };

    std::string _name;
    std::vector<std::shared_ptr<Entry>> _entries;
    int _nextToken = 1;
};

}  // namespace tessellon
