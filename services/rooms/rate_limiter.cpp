/*
 * Two buckets, full at the start, are topped up on each call from the time passed since the
 * previous one; a refused call keeps that refill.
 */
#include "services/rooms/rate_limiter.h"

#include <algorithm>

namespace tessellon {

RateLimiter::RateLimiter(double messagesPerSecond, double bytesPerSecond)
    : _messagesPerSecond(messagesPerSecond),
      _bytesPerSecond(bytesPerSecond),
      _messages(messagesPerSecond),
      _bytes(bytesPerSecond) {}

void RateLimiter::Refill(double now) {
    // A negative _last means no call yet, so the first adds nothing.
    if (_last < 0.0) _last = now;
    const double elapsed = std::max(0.0, now - _last);
    _last = now;
    _messages = std::min(_messagesPerSecond, _messages + elapsed * _messagesPerSecond);
    _bytes = std::min(_bytesPerSecond, _bytes + elapsed * _bytesPerSecond);
}

bool RateLimiter::Allow(double bytes, double now) {
    Refill(now);
    if (_messages < 1.0 || _bytes < bytes) return false;
    _messages -= 1.0;
    _bytes -= bytes;
    return true;
}

}  // namespace tessellon
