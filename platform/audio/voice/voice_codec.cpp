/*
 * Wraps an Opus encoder and decoder that each handle one fixed-length mono frame per call. Each
 * constructor publishes its state only after the codec was created, so a null state marks a failed
 * setup and the other methods check for it. Both codecs carry history from frame to frame, so
 * frames must be passed in order, with Conceal called in the place of each lost one.
 */
#include "platform/audio/voice/voice_codec.h"

#include <algorithm>
#include <string>

#include <opus/opus.h>

#include "platform/engine/log.h"

namespace tessellon {

// Owns the codec, so it is also freed when a constructor returns early.
struct VoiceEncoder::State {
    OpusEncoder* encoder = nullptr;
    ~State() {
        if (encoder) opus_encoder_destroy(encoder);
    }
};

struct VoiceDecoder::State {
    OpusDecoder* decoder = nullptr;
    ~State() {
        if (decoder) opus_decoder_destroy(decoder);
    }
};

VoiceEncoder::VoiceEncoder() {
    int error = OPUS_OK;
    // Kept local until setup is complete; the early return leaves _state null.
    auto state = std::make_unique<State>();
    state->encoder = opus_encoder_create(VoiceSampleRate, 1, OPUS_APPLICATION_VOIP, &error);
    if (error != OPUS_OK || state->encoder == nullptr) {
        Log::Error(std::string("The voice encoder could not be made: ") + opus_strerror(error));
        return;
    }
    opus_encoder_ctl(state->encoder, OPUS_SET_BITRATE(VoiceBitrate));
    opus_encoder_ctl(state->encoder, OPUS_SET_VBR(1));
    opus_encoder_ctl(state->encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    _state = std::move(state);
}

VoiceEncoder::~VoiceEncoder() = default;

// Any frame length other than VoiceFrameSamples, or an empty `out`, gives 0 without touching the
// encoder.
std::size_t VoiceEncoder::Encode(std::span<const float> frame, std::span<std::uint8_t> out) {
    if (!_state || frame.size() != VoiceFrameSamples || out.empty()) return 0;
    // Opus treats this as a hard limit, so a frame never exceeds what Decode accepts, even when
    // `out` is larger.
    const opus_int32 capacity =
        static_cast<opus_int32>(std::min<std::size_t>(out.size(), MaxVoicePayloadBytes));
    const opus_int32 bytes = opus_encode_float(
        _state->encoder, frame.data(), static_cast<int>(VoiceFrameSamples), out.data(), capacity);
    // Opus reports errors as negative numbers, which become 0 here.
    return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

VoiceDecoder::VoiceDecoder() {
    int error = OPUS_OK;
    auto state = std::make_unique<State>();
    state->decoder = opus_decoder_create(VoiceSampleRate, 1, &error);
    if (error != OPUS_OK || state->decoder == nullptr) {
        Log::Error(std::string("The voice decoder could not be made: ") + opus_strerror(error));
        return;
    }
    _state = std::move(state);
}

VoiceDecoder::~VoiceDecoder() = default;

bool VoiceDecoder::Decode(std::span<const std::uint8_t> packet, std::span<float> out) {
    if (!_state || out.size() < VoiceFrameSamples || packet.empty() ||
        packet.size() > MaxVoicePayloadBytes) {
        return false;
    }
    // Opus reads the duration from the packet header, before the decoder's history is touched. A
    // malformed packet gives a negative count and fails the same comparison.
    const auto length = static_cast<opus_int32>(packet.size());
    // A packet of any other duration would shift the speaker's timeline; it is not voice of ours.
    if (opus_packet_get_nb_samples(packet.data(), length, VoiceSampleRate) !=
        static_cast<int>(VoiceFrameSamples)) {
        return false;
    }
    // Decoding goes through a local buffer, so a failure halfway leaves the caller's samples as
    // they were.
    float decoded[VoiceFrameSamples];
    const int samples = opus_decode_float(_state->decoder, packet.data(), length, decoded,
                                          static_cast<int>(VoiceFrameSamples), 0);
    if (samples != static_cast<int>(VoiceFrameSamples)) return false;
    std::copy(decoded, decoded + VoiceFrameSamples, out.begin());
    return true;
}

void VoiceDecoder::Conceal(std::span<float> out) {
    if (out.size() < VoiceFrameSamples) return;
    // A null packet asks Opus to extrapolate from its history, which also moves the decoder on by
    // one frame. Without a decoder, or on an error, the frame is filled with silence; an `out`
    // that is too short is left alone.
    if (!_state || opus_decode_float(_state->decoder, nullptr, 0, out.data(),
                                     static_cast<int>(VoiceFrameSamples),
                                     0) != static_cast<int>(VoiceFrameSamples)) {
        std::fill(out.begin(), out.begin() + VoiceFrameSamples, 0.0f);
    }
}

// Clears the history but keeps the decoder, so no new allocation can fail.
void VoiceDecoder::Reset() {
    if (_state) opus_decoder_ctl(_state->decoder, OPUS_RESET_STATE);
}

}  // namespace tessellon
