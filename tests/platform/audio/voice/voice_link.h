#pragma once

// A microphone, a sender, a network with its faults and a receiver playing into a sound output,
// all on one simulated clock: the two ends run their frames at their own rate and phase, as two
// programs would.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/audio/pcm_sink_audio_backend.h"
#include "platform/audio/pcm_source_capture.h"
#include "platform/audio/voice/voice_receiver.h"
#include "platform/audio/voice/voice_sender.h"

namespace tessellon::testing {

struct NetworkFaults {
    double delay = 0.001;      // one way, seconds
    double jitter = 0.0;       // extra delay, uniform in 0..jitter (reorders packets)
    double loss = 0.0;         // share of packets lost
    double duplicates = 0.0;   // share sent twice
    double undecodable = 0.0;  // share whose payload is not one 20 ms frame
    double junk = 0.0;         // share followed by a packet of junk bytes
    double late = 0.0;         // share held back by `lateBy`
    double lateBy = 0.25;
    std::uint32_t seed = 7;
};

class VoiceLink {
private:
    struct InFlight {
        double arrival;
        std::vector<std::uint8_t> bytes;
    };

    bool Chance(double p) {
        return p > 0 && std::uniform_real_distribution<double>(0, 1)(_random) < p;
    }

    void Put(std::vector<std::uint8_t> bytes) {
        double arrival = _now + _faults.delay;
        if (_faults.jitter > 0)
            arrival += std::uniform_real_distribution<double>(0, _faults.jitter)(_random);
        if (Chance(_faults.late)) arrival += _faults.lateBy;
        _inFlight.push_back({arrival, std::move(bytes)});
    }

    void SenderFrame() {
        sender.Pump(
            &mic, transmit,
            [this](std::span<const std::uint8_t> packet) {
                std::vector<std::uint8_t> bytes(packet.begin(), packet.end());
                if (Chance(_faults.loss)) return;
                if (Chance(_faults.undecodable)) {
                    bytes.resize(3);
                    bytes.push_back(0x00);  // a 10 ms frame
                    bytes.push_back(0x42);
                }
                if (Chance(_faults.duplicates)) Put(bytes);
                if (Chance(_faults.junk)) Put({0xDE, 0xAD, 0xBE, 0xEF, 0x00});
                Put(std::move(bytes));
            },
            _senderTick);
    }

    void ReceiverFrame() {
        std::stable_sort(
            _inFlight.begin(), _inFlight.end(),
            [](const InFlight& a, const InFlight& b) { return a.arrival < b.arrival; });
        std::size_t delivered = 0;
        while (delivered < _inFlight.size() && _inFlight[delivered].arrival <= _now) {
            receiver.Receive(_inFlight[delivered].bytes, _now);
            ++delivered;
        }
        _inFlight.erase(_inFlight.begin(), _inFlight.begin() + std::ptrdiff_t(delivered));
        receiver.Pump(_now);
        sink.EndFrame();
        volumes.emplace_back(_now, receiver.volume());
    }

    NetworkFaults _faults;
    std::mt19937 _random;
    double _senderTick;
    double _receiverTick;
    double _now = 0.0;
    double _nextSend = 0.0;
    double _nextReceive;
    std::vector<InFlight> _inFlight;

public:
    VoiceLink(std::vector<float> speech, NetworkFaults faults, double senderTick = 1.0 / 72,
              double receiverTick = 1.0 / 72, double receiverPhase = 0.0053)
        : _faults(faults),
          _random(faults.seed),
          _senderTick(senderTick),
          _receiverTick(receiverTick),
          _nextReceive(receiverPhase),
          mic("speech", std::move(speech), [this] { return _now; }),
          sink([this] { return _now; }),
          receiver(sink.CreateStream(48000)) {
        mic.Start();
        sink.EndFrame();
        sink.StartRecording();
    }

    // Runs both ends until `seconds` of simulated time have passed since the start.
    void RunUntil(double seconds) {
        while (true) {
            const double next = std::min(_nextSend, _nextReceive);
            if (next > seconds) break;
            _now = next;
            if (_nextSend <= _nextReceive) {
                SenderFrame();
                _nextSend += _senderTick;
            } else {
                ReceiverFrame();
                _nextReceive += _receiverTick;
            }
        }
        _now = seconds;
    }

    const std::vector<float>& Output() const { return sink.recordedSamples(); }

    bool transmit = true;
    // The receiver's volume after each of its frames, with the time.
    std::vector<std::pair<double, float>> volumes;

    PcmSourceCapture mic;
    VoiceSender sender;
    PcmSinkAudioBackend sink;
    VoiceReceiver receiver;
};

}  // namespace tessellon::testing
