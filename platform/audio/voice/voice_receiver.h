#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "platform/audio/audio_stream.h"
#include "platform/audio/voice/voice_codec.h"
#include "platform/audio/voice/voice_format.h"
#include "platform/audio/voice/voice_level_meter.h"

namespace tessellon {

// One remote speaker's voice, from packets to the stream that plays it: a jitter buffer that
// puts packets back in order, the decoder, and the speaking volume of what it plays.
//
// Timing: Pump (once per frame) keeps the stream fed a little more than one frame ahead of the
// device. A talk spurt starts once that much has arrived (or the first packet has waited that
// long). A packet missing while later ones are here is concealed when the stream is about to run
// dry; when nothing is here at all, up to MaxStretchFrames frames are made up without giving up
// on the missing one (a packet that is only late then still plays, and the delay grows by what
// was made up), after which the spurt ends, faded to silence. A delay that stays well above what
// the timing needs is brought back down by skipping quiet frames. Spurts start with a short fade
// in, so neither end clicks.
//
// Bad input: packets that do not parse, duplicates, packets whose time has been played, and
// packets beyond the buffer's capacity (the oldest go) are dropped and counted; a frame that
// does not decode is concealed. Nothing here throws.
class VoiceReceiver {
public:
    static constexpr std::size_t Capacity = 50;      // frames: one second
    static constexpr int MaxStretchFrames = 3;       // made-up frames before a spurt ends
    static constexpr std::int64_t MaxGapFrames = 5;  // a jump beyond this starts a new spurt
    static constexpr std::size_t FadeSamples = 120;  // 2.5 ms
    static constexpr double TrimAfterSeconds = 0.3;  // of too much delay, before skipping

    struct Stats {
        std::uint64_t packets = 0;    // taken into the buffer
        std::uint64_t malformed = 0;  // not voice packets
        std::uint64_t late = 0;       // their time had been played
        std::uint64_t duplicates = 0;
        std::uint64_t overflow = 0;     // dropped because the buffer was full
        std::uint64_t decoded = 0;      // frames played from packets
        std::uint64_t undecodable = 0;  // packets that did not decode (concealed)
        std::uint64_t concealed = 0;    // frames made up
        std::uint64_t trimmed = 0;      // frames skipped to bring the delay down
        std::uint64_t talkSpurts = 0;
    };

    explicit VoiceReceiver(std::unique_ptr<AudioStream> stream);

    // A packet as it came from the room at `now` (seconds).
    void Receive(std::span<const std::uint8_t> bytes, double now);
    // Feeds the stream with what is due; once per frame, with the same clock as Receive.
    void Pump(double now);

    // Muted: packets are dropped as they come, what plays fades out, the volume falls to 0.
    void SetMuted(bool muted);
    bool muted() const { return _muted; }
    // The speaking volume, 0..1, of what was last handed to the stream.
    float volume() const { return _meter.volume(); }
    bool playing() const { return _playing; }
    // Samples between a packet arriving now and its sound: queued on the stream plus buffered.
    std::size_t DelaySamples() const;
    AudioStream& stream() { return *_stream; }
    const Stats& stats() const { return _stats; }

private:
    struct Entry {
        std::vector<std::uint8_t> payload;
        bool talkStart = false;
        double arrival = 0.0;
    };
    using Frame = std::array<float, VoiceFrameSamples>;

    std::int64_t Unwrap(std::uint16_t sequence);
    bool TryStart(double now, std::size_t target);
    void Emit(Frame& frame);
    void EndSpurt();
    bool ShouldTrim(const Frame& frame, std::size_t target, double now);

    std::unique_ptr<AudioStream> _stream;
    VoiceDecoder _decoder;
    VoiceLevelMeter _meter;
    std::map<std::int64_t, Entry> _buffer;
    bool _haveReference = false;
    std::int64_t _reference = 0;
    bool _playing = false;
    std::int64_t _next = 0;
    bool _havePlayed = false;
    std::int64_t _lastPlayed = 0;
    int _stretched = 0;
    bool _fadeIn = false;
    bool _muted = false;
    double _lastPump = -1.0;
    double _pumpInterval = 1.0 / 72.0;
    double _overTargetSince = -1.0;
    Frame _frame{};
    Stats _stats;
};

}  // namespace tessellon
