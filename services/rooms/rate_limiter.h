#pragma once

namespace tessellon {

// Token buckets for messages and bytes: a client may send `perSecond` on average and a burst of
// one second's worth. Allow() takes from both buckets or from neither.
class RateLimiter {
public:
    RateLimiter(double messagesPerSecond, double bytesPerSecond);
    // now: steady seconds.
    bool Allow(double bytes, double now);

private:
    void Refill(double now);

    double _messagesPerSecond;
    double _bytesPerSecond;
    double _messages;
    double _bytes;
    double _last = -1.0;
};

}  // namespace tessellon
