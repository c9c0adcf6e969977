#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/capture_device.h"

namespace tessellon {

// A microphone that "hears" recorded samples (a WAV file fed in headless runs and tests): from
// Start on, the samples come out at 48 kHz by the clock, as a real device would deliver them;
// after the last one it hears silence. Without a clock, Advance feeds it by hand.
class PcmSourceCapture final : public CaptureDevice {
public:
    using Clock = std::function<double()>;

    // `samples` are mono at 48 kHz.
    PcmSourceCapture(std::string name, std::vector<float> samples, Clock clock = {});

    std::string Name() const override { return _name; }
    bool Start() override;
    void Stop() override { _started = false; }
    bool started() const override { return _started; }
    void Read(std::vector<float>& out) override;

    // Without a clock: `count` more samples become due.
    void Advance(std::size_t count) { _due += count; }
    // The clock's time at Start (0 without a clock).
    double startTime() const { return _startTime; }
    // Every recorded sample has been read.
    bool ended() const { return _read >= _samples.size(); }
    double lengthSeconds() const { return static_cast<double>(_samples.size()) / Frequency; }

private:
    std::string _name;
    std::vector<float> _samples;
    Clock _clock;
    bool _started = false;
    double _startTime = 0.0;
    std::uint64_t _due = 0;
    std::uint64_t _read = 0;
};

}  // namespace tessellon
