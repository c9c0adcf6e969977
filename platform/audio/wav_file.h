#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"

namespace tessellon {

// WAV files in and out: the microphone fed from a file in headless runs, and the sound output
// written to one.
//
// Reading takes RIFF/WAVE with integer PCM of 8, 16, 24 or 32 bits or IEEE floats of 32 or 64
// bits (plain or in the extensible format), 1 to 16 channels at 1 Hz to 768 kHz. Anything else,
// and every inconsistency (a chunk running past the end, a missing or second format chunk, a
// data chunk that is not whole frames, a block size that does not match), is refused with a
// clear error and no clip. Samples come out as floats in -1..1, interleaved as in the file.
struct WavReadResult {
    std::optional<AudioClip> clip;
    std::string error;  // set when clip is empty
};

constexpr std::size_t MaxWavFileBytes = 256u * 1024u * 1024u;

WavReadResult ParseWav(std::span<const std::uint8_t> bytes, std::string name = {});
// Files larger than MaxWavFileBytes are refused before they are read.
WavReadResult ReadWavFile(const std::string& path);

// 16-bit PCM; samples are clamped to -1..1 and rounded.
std::vector<std::uint8_t> EncodeWav(std::span<const float> samples, int frequency,
                                    int channels = 1);
// False, with the reason in `error`, when the file cannot be written.
bool WriteWavFile(const std::string& path, std::span<const float> samples, int frequency,
                  std::string* error = nullptr, int channels = 1);

// The clip as one channel (the channels averaged) at `frequency`, by linear interpolation.
AudioClip ToMono(const AudioClip& clip, int frequency);

}  // namespace tessellon
