#pragma once

#include <algorithm>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/log.h"

namespace tessellon {

// A typed event. Subscribers are called in subscription order. Subscribing or unsubscribing
// during a fire is safe: a handler removed during the fire is not called afterwards, a handler
// added during the fire is first called by the next fire. An exception thrown by a handler is
// caught and logged and the other handlers still run. Firing with no subscribers does nothing.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Token = int;

    Token Subscribe(Handler handler) {
        const Token token = _nextToken++;
        _handlers.push_back({token, std::move(handler)});
        return token;
    }

    void Unsubscribe(Token token) {
        for (auto& entry : _handlers) {
            if (entry.token == token) entry.token = 0;
        }
        if (_firing == 0) Compact();
    }

    void UnsubscribeAll() {
        for (auto& entry : _handlers) entry.token = 0;
        if (_firing == 0) Compact();
    }

    bool Empty() const {
        return std::none_of(_handlers.begin(), _handlers.end(),
                            [](const Entry& e) { return e.token != 0; });
    }

    void Fire(Args... args) {
        if (_handlers.empty()) return;
        ++_firing;
        const size_t count = _handlers.size();
        for (size_t i = 0; i < count; ++i) {
            if (_handlers[i].token == 0) continue;
            // Copy: the handler may unsubscribe itself and the vector may grow.
            Handler handler = _handlers[i].handler;
            try {
                handler(args...);
            } catch (const std::exception& e) {
                Log::Exception(e.what(), "event handler");
            } catch (...) {
                Log::Exception("unknown exception", "event handler");
            }
        }
        if (--_firing == 0) Compact();
    }

private:
    struct Entry {
        Token token;
        Handler handler;
    };

    void Compact() {
        std::erase_if(_handlers, [](const Entry& e) { return e.token == 0; });
    }

    std::vector<Entry> _handlers;
    Token _nextToken = 1;
    int _firing = 0;
};

}  // namespace tessellon
