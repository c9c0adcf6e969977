#include "platform/audio/pcm_source_capture.h"

#include <algorithm>
#include <cmath>

namespace tessellon {
namespace {

// A reader that falls further behind than this gets only the newest part, as a device whose
// buffer overran would give it.
constexpr std::uint64_t MaxBacklog = CaptureDevice::Frequency * 2;

}  // namespace

PcmSourceCapture::PcmSourceCapture(std::string name, std::vector<float> samples, Clock clock)
    : _name(std::move(name)), _samples(std::move(samples)), _clock(std::move(clock)) {}

bool PcmSourceCapture::Start() {
    if (_started) return true;
    _started = true;
    _startTime = _clock ? _clock() : 0.0;
    _due = 0;
    _read = 0;
    return true;
}

void PcmSourceCapture::Read(std::vector<float>& out) {
    if (!_started) return;
    if (_clock) {
        const double elapsed = std::max(0.0, _clock() - _startTime);
        // A millionth of a sample of tolerance: clock readings are sums of rounded steps.
        _due = static_cast<std::uint64_t>(std::floor(elapsed * Frequency + 1e-6));
    }
    if (_due <= _read) return;
    if (_due - _read > MaxBacklog) _read = _due - MaxBacklog;
    const std::uint64_t count = _due - _read;
    out.reserve(out.size() + count);
    for (std::uint64_t i = _read; i < _due; ++i) {
        out.push_back(i < _samples.size() ? _samples[i] : 0.0f);
    }
    _read = _due;
}

}  // namespace tessellon
