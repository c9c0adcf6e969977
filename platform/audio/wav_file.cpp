/*
 * Reads WAV bytes into float clips, writes floats as 16-bit PCM, and mixes clips down to one
 * channel. ParseWav walks the chunks once and has ReadFormat vet the format before it accepts any
 * data; only then does it convert the values through Sample, which relies on those checks and
 * makes none of its own. The file functions wrap the in-memory ones and report failures as text.
 * No state is kept between calls.
 */
#include "platform/audio/wav_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tessellon {
namespace {

constexpr std::uint16_t FormatPcm = 1;
constexpr std::uint16_t FormatFloat = 3;
constexpr std::uint16_t FormatExtensible = 0xFFFE;
// The GUID of an extensible format after its leading 16-bit format code.
constexpr std::array<std::uint8_t, 14> ExtensibleGuidTail = {
    0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Built from shifts, so the result does not depend on the host's byte order. The caller makes sure
// that both bytes exist.
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// Compares four bytes without a bounds check; ParseWav tests the length before each call.
bool Tag(std::span<const std::uint8_t> b, std::size_t at, const char* tag) {
    return std::memcmp(b.data() + at, tag, 4) == 0;
}

struct Format {
    std::uint16_t code = 0;
    int channels = 0;
    std::uint32_t frequency = 0;
    int bits = 0;
    std::size_t blockAlign = 0;
};

// ReadWavFile puts the path and " is " in front of this text, so the wording has to carry on that
// sentence.
WavReadResult Fail(std::string why) {
    return {std::nullopt, "not a usable WAV file: " + std::move(why)};
}

// Returns the reason for a refusal, or null when the format is usable. The fields of f are filled
// in before they are checked, so they may be relied on only after a null return.
std::optional<std::string> ReadFormat(std::span<const std::uint8_t> chunk, Format& f) {
    if (chunk.size() < 16) return "the format chunk is too short";
    f.code = U16(chunk, 0);
    f.channels = U16(chunk, 2);
    f.frequency = U32(chunk, 4);
    f.blockAlign = U16(chunk, 12);
    f.bits = U16(chunk, 14);
    if (f.code == FormatExtensible) {
        // The extension is a 16-bit size followed by at least 22 bytes, so the chunk needs 16 + 2
        // + 22 = 40.
        if (chunk.size() < 40 || U16(chunk, 16) < 22) return "the extensible format is too short";
        const int validBits = U16(chunk, 18);
        if (validBits > f.bits) return "more valid bits than bits per sample";
        // The sub-format's code replaces the extensible one, so the checks below treat both kinds
        // of header alike. The valid bits are only compared, not kept: samples are scaled by their
        // full stored width.
        f.code = U16(chunk, 24);
        if (!std::equal(ExtensibleGuidTail.begin(), ExtensibleGuidTail.end(), chunk.begin() + 26))
            return "an unknown extensible sub-format";
    }
    if (f.code != FormatPcm && f.code != FormatFloat)
        return "format " + std::to_string(f.code) + " is neither integer PCM nor float";
    if (f.channels < 1 || f.channels > 16)
        return std::to_string(f.channels) + " channels (1 to 16 are read)";
    if (f.frequency < 1 || f.frequency > 768000)
        return "a sample rate of " + std::to_string(f.frequency) + " Hz";
    const bool pcmBits = f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32;
    const bool floatBits = f.bits == 32 || f.bits == 64;
    if ((f.code == FormatPcm && !pcmBits) || (f.code == FormatFloat && !floatBits))
        return std::to_string(f.bits) + " bits per sample";
    // Guarantees samples packed without padding, which lets ParseWav step by bytes per sample: 2
    // channels of 24 bits need 2 * 3 = 6. With channels and bits already checked, it also keeps
    // blockAlign above zero for the remainder taken there.
    if (f.blockAlign != static_cast<std::size_t>(f.channels) * static_cast<std::size_t>(f.bits / 8))
        return "a block size that does not match the channels and bits";
    return std::nullopt;
}

float Sample(std::span<const std::uint8_t> b, std::size_t at, const Format& f) {
    if (f.code == FormatFloat) {
        if (f.bits == 32) {
            std::uint32_t raw = U32(b, at);
            float value;
            std::memcpy(&value, &raw, sizeof value);
            // Clamping would let a NaN through, so values that are not finite become silence
            // first.
            return std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
        }
        const std::uint64_t raw = static_cast<std::uint64_t>(U32(b, at)) |
                                  (static_cast<std::uint64_t>(U32(b, at + 4)) << 32);
        double value;
        std::memcpy(&value, &raw, sizeof value);
        return std::isfinite(value) ? static_cast<float>(std::clamp(value, -1.0, 1.0)) : 0.0f;
    }
    switch (f.bits) {
        case 8:
            // 8-bit samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255
            // gives about 0.992.
            return (static_cast<float>(b[at]) - 128.0f) / 128.0f;
        case 16:
            return static_cast<float>(static_cast<std::int16_t>(U16(b, at))) / 32768.0f;
        case 24: {
            std::int32_t v = b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
            // Extends the sign from bit 23: the bytes FF FF FF give 0xFFFFFF, and taking away
            // 0x1000000 leaves -1.
            if (v & 0x800000) v -= 0x1000000;
            return static_cast<float>(v) / 8388608.0f;
        }
        default:
            // Only 32-bit integers get here, since ReadFormat admits no other remaining width. The
            // largest one rounds to exactly 1.0 as a float.
            return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(U32(b, at))) /
                                      2147483648.0);
    }
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}
void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

}  // namespace

WavReadResult ParseWav(std::span<const std::uint8_t> bytes, std::string name) {
    if (bytes.size() < 12 || !Tag(bytes, 0, "RIFF") || !Tag(bytes, 8, "WAVE"))
        return Fail("no RIFF/WAVE header");
    // The size field does not count the first 8 bytes. The sum is made in 64 bits, as a field near
    // the 32-bit limit would otherwise wrap and pass the length check. Bytes after riffEnd are
    // ignored.
    const std::uint64_t riffEnd = static_cast<std::uint64_t>(U32(bytes, 4)) + 8;
    if (riffEnd > bytes.size()) return Fail("the file is cut short");
    const std::size_t end = static_cast<std::size_t>(riffEnd);

    std::optional<Format> format;
    std::optional<std::span<const std::uint8_t>> data;
    std::size_t at = 12;
    // Fewer than 8 bytes cannot hold a chunk header, so such a tail is ignored. Chunks with other
    // tags are stepped over.
    while (at + 8 <= end) {
        const std::uint64_t size = U32(bytes, at + 4);
        const std::size_t body = at + 8;
        if (body + size > end) return Fail("a chunk runs past the end of the file");
        const auto chunk = bytes.subspan(body, static_cast<std::size_t>(size));
        if (Tag(bytes, at, "fmt ")) {
            if (format) return Fail("a second format chunk");
            Format f;
            if (auto error = ReadFormat(chunk, f)) return Fail(*error);
            format = f;
        } else if (Tag(bytes, at, "data")) {
            if (!format) return Fail("the data comes before the format");
            if (data) return Fail("a second data chunk");
            data = chunk;
        }
        // An odd-sized chunk is followed by a pad byte: a size of 5 moves on by 8 + 5 + 1 = 14. If
        // the last chunk lacks its pad, this lands past the end and the loop just stops.
        at = body + static_cast<std::size_t>(size) + (size & 1);
    }
    if (!format) return Fail("no format chunk");
    if (!data) return Fail("no data chunk");
    // An empty data chunk passes and gives a clip without samples.
    if (data->size() % format->blockAlign != 0) return Fail("the data is not whole frames");

    AudioClip clip;
    clip.name = std::move(name);
    clip.frequency = static_cast<int>(format->frequency);
    clip.channels = format->channels;
    const std::size_t bytesPerSample = static_cast<std::size_t>(format->bits / 8);
    const std::size_t count = data->size() / bytesPerSample;
    clip.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        clip.samples[i] = Sample(*data, i * bytesPerSample, *format);
    return {std::move(clip), {}};
}

WavReadResult ReadWavFile(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return {std::nullopt, "cannot read " + path + ": " + error.message()};
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > MaxWavFileBytes) {
        return {std::nullopt, path + " is larger than " +
                                  std::to_string(MaxWavFileBytes / (1024 * 1024)) + " MB"};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return {std::nullopt, "cannot open " + path};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The file may have shrunk since its size was taken; a partial read is refused rather than
    // parsed.
    if (in.gcount() != static_cast<std::streamsize>(bytes.size()))
        return {std::nullopt, "cannot read all of " + path};
    // The clip is named after the file without folder or extension: "sounds/step.wav" becomes
    // "step".
    WavReadResult result = ParseWav(bytes, std::filesystem::path(path).stem().string());
    if (!result.clip) result.error = path + " is " + result.error;
    return result;
}

std::vector<std::uint8_t> EncodeWav(std::span<const float> samples, int frequency, int channels) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    const auto ch = static_cast<std::uint16_t>(std::max(channels, 1));
    const auto rate = static_cast<std::uint32_t>(std::max(frequency, 1));
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The 36 is 4 for "WAVE", 24 for the format chunk with its header, and 8 for the data header.
    // At two bytes per sample the data size is even, so no pad byte is needed.
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, FormatPcm);
    Put16(out, ch);
    Put32(out, rate);
    Put32(out, rate * ch * 2);
    Put16(out, static_cast<std::uint16_t>(ch * 2));
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (float s : samples) {
        const float clamped = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
        // Scaling by 32767 keeps 1.0 within 16 bits, and -1.0 becomes -32767. Sample divides by
        // 32768, so full scale reads back as about 0.99997.
        const auto v = static_cast<std::int16_t>(std::lround(clamped * 32767.0f));
        Put16(out, static_cast<std::uint16_t>(v));
    }
    return out;
}

bool WriteWavFile(const std::string& path, std::span<const float> samples, int frequency,
                  std::string* error, int channels) {
    const auto bytes = EncodeWav(samples, frequency, channels);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

// Averages the channels first, then resamples the single channel that results. A clip without a
// whole frame, or a rate that is not positive, gives an empty clip that still has its name and the
// requested frequency.
AudioClip ToMono(const AudioClip& clip, int frequency) {
    AudioClip mono;
    mono.name = clip.name;
    mono.channels = 1;
    mono.frequency = frequency;
    const std::size_t channels = static_cast<std::size_t>(std::max(clip.channels, 1));
    // The division drops an incomplete last frame.
    const std::size_t frames = clip.samples.size() / channels;
    if (frames == 0 || clip.frequency <= 0 || frequency <= 0) return mono;
    std::vector<float> down(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c) sum += clip.samples[i * channels + c];
        down[i] = sum / static_cast<float>(channels);
    }
    if (clip.frequency == frequency) {
        mono.samples = std::move(down);
        return mono;
    }
    // Source frames per output frame. From 48000 to 16000 Hz the step is 3, and 10 source frames
    // give floor(9 / 3) + 1 = 4 outputs, at 0, 3, 6 and 9. Counting from frames - 1 keeps the last
    // position within the source.
    const double step = static_cast<double>(clip.frequency) / frequency;
    const auto count =
        static_cast<std::size_t>(std::floor(static_cast<double>(frames - 1) / step)) + 1;
    mono.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(i) * step;
        const auto k = static_cast<std::size_t>(x);
        const float t = static_cast<float>(x - static_cast<double>(k));
        const float a = down[k];
        // The last source frame has no right neighbour, so it is blended with itself.
        const float b = k + 1 < frames ? down[k + 1] : a;
        mono.samples[i] = a + (b - a) * t;
    }
    return mono;
}

}  // namespace tessellon
