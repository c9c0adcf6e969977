#include "platform/audio/voice/voice_receiver.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/voice/voice_packet.h"

namespace tessellon {
namespace {

// A packet this far behind what was played belongs to an earlier stream of the same speaker
// (a restarted client); the receiver starts over with it.
constexpr std::int64_t RestartDistance = 1000;
// Quieter than this (about -50 dBFS) a skipped frame is not heard.
constexpr float QuietRms = 0.003f;

std::size_t SamplesOf(double seconds) {
    return static_cast<std::size_t>(std::max(0.0, seconds) * VoiceSampleRate);
}

float Rms(std::span<const float> frame) {
    double sum = 0.0;
    for (float s : frame) sum += static_cast<double>(s) * s;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(frame.size())));
}

}  // namespace

VoiceReceiver::VoiceReceiver(std::unique_ptr<AudioStream> stream) : _stream(std::move(stream)) {
    if (!_stream) _stream = std::make_unique<SilentAudioStream>();
}

std::int64_t VoiceReceiver::Unwrap(std::uint16_t sequence) {
    if (!_haveReference) {
        _haveReference = true;
        _reference = sequence;
        return _reference;
    }
    const auto delta = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(sequence - static_cast<std::uint16_t>(_reference)));
    const std::int64_t extended = _reference + delta;
    _reference = std::max(_reference, extended);
    return extended;
}

void VoiceReceiver::Receive(std::span<const std::uint8_t> bytes, double now) {
    const auto packet = ParseVoicePacket(bytes);
    if (!packet) {
        ++_stats.malformed;
        return;
    }
    if (_muted) return;
    const std::int64_t sequence = Unwrap(packet->sequence);
    if (_havePlayed && sequence <= _lastPlayed) {
        if (_lastPlayed - sequence < RestartDistance) {
            ++_stats.late;
            return;
        }
        // A new stream from this speaker: forget the old one.
        _buffer.clear();
        _playing = false;
        _havePlayed = false;
        _reference = sequence;
    }
    if (_buffer.contains(sequence)) {
        ++_stats.duplicates;
        return;
    }
    // A speaker who paused and talks again: the spurt that was still stretching ends, so the
    // pause is not filled with made-up sound.
    if (_playing && _buffer.empty() && (packet->talkStart || sequence > _next + MaxGapFrames)) {
        EndSpurt();
    }
    _buffer.emplace(
        sequence, Entry{{packet->payload.begin(), packet->payload.end()}, packet->talkStart, now});
    ++_stats.packets;
    while (_buffer.size() > Capacity) {
        const std::int64_t dropped = _buffer.begin()->first;
        _buffer.erase(_buffer.begin());
        ++_stats.overflow;
        if (_playing && dropped >= _next) _next = _buffer.begin()->first;
    }
}

std::size_t VoiceReceiver::DelaySamples() const {
    return _stream->QueuedSamples() + _buffer.size() * VoiceFrameSamples;
}

bool VoiceReceiver::TryStart(double now, std::size_t target) {
    if (_buffer.empty()) return false;
    const auto& oldest = *_buffer.begin();
    const std::size_t buffered = _buffer.size() * VoiceFrameSamples;
    const std::size_t waited = SamplesOf(now - oldest.second.arrival);
    if (buffered + waited < target) return false;
    _playing = true;
    _next = oldest.first;
    _stretched = 0;
    _fadeIn = true;
    _overTargetSince = -1.0;
    ++_stats.talkSpurts;
    return true;
}

void VoiceReceiver::Emit(Frame& frame) {
    for (float& s : frame) s = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    if (_fadeIn) {
        for (std::size_t i = 0; i < FadeSamples; ++i) {
            frame[i] *= static_cast<float>(i) / static_cast<float>(FadeSamples);
        }
        _fadeIn = false;
    }
    _meter.Measure(frame, VoiceFrameSeconds);
    _stream->Queue(frame);
}

void VoiceReceiver::EndSpurt() {
    if (!_playing) return;
    // What is queued ends on speech; a made-up frame that fades to nothing closes it softly.
    _decoder.Conceal(_frame);
    for (std::size_t i = 0; i < VoiceFrameSamples; ++i) {
        _frame[i] *= 1.0f - static_cast<float>(i) / static_cast<float>(VoiceFrameSamples - 1);
    }
    ++_stats.concealed;
    Emit(_frame);
    _playing = false;
}

bool VoiceReceiver::ShouldTrim(const Frame& frame, std::size_t target, double now) {
    const std::size_t slack = 2 * VoiceFrameSamples;
    const std::size_t delay = DelaySamples() + VoiceFrameSamples;
    if (delay <= target + slack) {
        _overTargetSince = -1.0;
        return false;
    }
    if (_overTargetSince < 0.0) _overTargetSince = now;
    // Far behind, skip at once; a little behind, wait for a pause between words.
    if (delay > target + 10 * VoiceFrameSamples) return true;
    return now - _overTargetSince >= TrimAfterSeconds && Rms(frame) < QuietRms;
}

void VoiceReceiver::Pump(double now) {
    if (_lastPump >= 0.0) {
        const double step = std::clamp(now - _lastPump, 0.0, 0.1);
        _pumpInterval = 0.8 * _pumpInterval + 0.2 * step;
    }
    const double sinceLast = _lastPump >= 0.0 ? std::max(0.0, now - _lastPump) : 0.0;
    _lastPump = now;
    if (_muted) {
        _meter.Decay(sinceLast);
        return;
    }
    // Enough to last until the next pump, and one frame more.
    const std::size_t lowWater = SamplesOf(std::clamp(_pumpInterval * 1.5, 0.005, 0.06));
    const std::size_t target = lowWater + VoiceFrameSamples;
    if (!_playing && !TryStart(now, target)) {
        _meter.Decay(sinceLast);
        return;
    }
    bool emitted = false;
    for (int guard = 0; guard < static_cast<int>(Capacity) && _playing; ++guard) {
        const std::size_t queued = _stream->QueuedSamples();
        if (queued >= target) break;
        const auto it = _buffer.find(_next);
        if (it != _buffer.end()) {
            if (_decoder.Decode(it->second.payload, _frame)) {
                ++_stats.decoded;
            } else {
                ++_stats.undecodable;
                ++_stats.concealed;
                _decoder.Conceal(_frame);
            }
            _buffer.erase(it);
            _havePlayed = true;
            _lastPlayed = _next++;
            _stretched = 0;
            if (ShouldTrim(_frame, target, now)) {
                ++_stats.trimmed;
                continue;
            }
            Emit(_frame);
            emitted = true;
            continue;
        }
        if (queued >= lowWater) break;  // it may still come
        if (!_buffer.empty()) {
            // Lost (or further behind than the ones after it): made up, and its time passes.
            _decoder.Conceal(_frame);
            ++_stats.concealed;
            _havePlayed = true;
            _lastPlayed = _next++;
            _stretched = 0;
            Emit(_frame);
            emitted = true;
            continue;
        }
        if (_stretched >= MaxStretchFrames - 1) {
            EndSpurt();
            emitted = true;
            break;
        }
        _decoder.Conceal(_frame);
        ++_stats.concealed;
        ++_stretched;
        Emit(_frame);
        emitted = true;
    }
    if (!emitted) _meter.Decay(sinceLast);
}

void VoiceReceiver::SetMuted(bool muted) {
    if (muted == _muted) return;
    _muted = muted;
    if (!muted) return;
    EndSpurt();
    _buffer.clear();
    _meter.Reset();
}

}  // namespace tessellon
