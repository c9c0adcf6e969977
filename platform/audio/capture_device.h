#pragma once

#include <string>
#include <vector>

namespace tessellon {

// A microphone: captures mono samples at 48 kHz (float, -1..1) while started. Read hands over
// what arrived since the previous read, so the reader decides what to do with the time between
// two frames. Main thread only.
class CaptureDevice {
public:
    static constexpr int Frequency = 48000;

    virtual ~CaptureDevice() = default;
    // For log lines and the console.
    virtual std::string Name() const = 0;
    // False (logged by the device) when capture cannot start.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool started() const = 0;
    // Appends the samples captured since the previous call (nothing while stopped).
    virtual void Read(std::vector<float>& out) = 0;
};

}  // namespace tessellon
