#pragma once

#include <chrono>
#include <cstdint>

namespace tessellon {

// The scene's clock readings, as components see them. During a fixed step `deltaTime` is the
// fixed step and `time` the fixed time, as a game engine reports them.
struct Time {
    double time = 0;                       // game time at the start of this frame, seconds
    float deltaTime = 0;                   // seconds since the previous frame
    float fixedDeltaTime = 0.02f;          // the physics step
    double fixedTime = 0;                  // time of the last fixed step
    float maximumDeltaTime = 1.0f / 3.0f;  // a longer frame is counted as this long
    int64_t frameCount = 0;                // frames begun since start-up
    double realtimeSinceStartup = 0;       // from the clock, unaffected by the frame cap
    bool inFixedStep = false;
};

// Where frame times come from: the real clock in the app, a manual one in tests.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the clock started.
    virtual double Now() const = 0;
};

class RealClock final : public Clock {
public:
    RealClock() : _start(std::chrono::steady_clock::now()) {}
    double Now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
    }

private:
    std::chrono::steady_clock::time_point _start;
};

class ManualClock final : public Clock {
public:
    double Now() const override { return _now; }
    void Advance(double seconds) { _now += seconds; }

private:
    double _now = 0;
};

}  // namespace tessellon
