/*
 * Exercises the WAV writer, the parser and the conversion to mono. One test goes through a real
 * file; the parser tests mostly work on bytes in memory that WavBuilder lays out from its fields.
 * A test sets or spoils fields, calls Build and gives the result to ParseWav, which yields either
 * a clip or an error text. The refusal tests look for a phrase in that text, so rewording a parser
 * message can break them.
 */
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "platform/audio/wav_file.h"

namespace tessellon {
namespace {

// Low byte first, as RIFF stores numbers: 0xFFFE becomes FE FF.
void Put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v & 0xFF));
    b.push_back(std::uint8_t(v >> 8));
}
// Shifting the value instead of copying its memory gives little-endian output on any host: 22050
// (0x5622) becomes 22 56 00 00.
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
// Takes exactly four characters and no terminator, which is why the format tag is spelled with a
// trailing space.
void Tag(std::vector<std::uint8_t>& b, const char* t) {
    b.insert(b.end(), t, t + 4);
}

// A WAV file built by hand, so each case can break exactly one thing.
struct WavBuilder {
    std::uint16_t code = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 48000;
    std::uint16_t bits = 16;
    // Added to the correct block size, so a nonzero value makes that field disagree with the
    // channels and bits.
    int blockAlignDelta = 0;
    bool extensible = false;
    // Has an effect only together with extensible, since the plain format chunk carries no GUID.
    bool badGuid = false;
    std::vector<std::uint8_t> data;
    bool dataBeforeFormat = false;
    bool secondFormat = false;
    bool withFormat = true;
    bool withData = true;
    std::vector<std::uint8_t> extraChunk;  // an unknown odd-sized chunk before the data

    std::vector<std::uint8_t> FormatChunk() const {
        std::vector<std::uint8_t> f;
        Tag(f, "fmt ");
        // The plain fields take 16 bytes. The extension adds 2 + 2 + 4 + 2 + 14 = 24, which makes
        // 40. A field added below must be counted here too.
        Put32(f, extensible ? 40 : 16);
        // In the extensible form this field holds just the marker; the real sample code follows
        // later, as the first two bytes of the sub-format GUID.
        Put16(f, extensible ? 0xFFFE : code);
        Put16(f, channels);
        Put32(f, rate);
        Put32(f, rate * channels * bits / 8);
        Put16(f, std::uint16_t(channels * bits / 8 + blockAlignDelta));
        Put16(f, bits);
        if (extensible) {
            Put16(f, 22);
            Put16(f, bits);
            Put32(f, 4);
            Put16(f, code);
            const std::uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                           0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
            // These 14 bytes complete the 16-byte GUID begun by the code. Flipping one bit of the
            // last byte leaves the code itself valid, so a parser that looks at the code alone
            // would miss the damage.
            f.insert(f.end(), tail, tail + 14);
            if (badGuid) f.back() ^= 1;
        }
        return f;
    }
    std::vector<std::uint8_t> Build() const {
        std::vector<std::uint8_t> body;
        Tag(body, "WAVE");
        // The data chunk is put together first, apart from the body, so that it can go on either
        // side of the format chunk.
        std::vector<std::uint8_t> d;
        Tag(d, "data");
        Put32(d, std::uint32_t(data.size()));
        d.insert(d.end(), data.begin(), data.end());
        // Chunks start at even offsets. The pad byte is not counted in the size: three bytes of
        // data give a size of 3 followed by four bytes.
        if (data.size() % 2) d.push_back(0);
        if (dataBeforeFormat && withData) body.insert(body.end(), d.begin(), d.end());
        if (withFormat) {
            auto f = FormatChunk();
            body.insert(body.end(), f.begin(), f.end());
            if (secondFormat) body.insert(body.end(), f.begin(), f.end());
        }
        if (!extraChunk.empty()) {
            Tag(body, "LIST");
            Put32(body, std::uint32_t(extraChunk.size()));
            body.insert(body.end(), extraChunk.begin(), extraChunk.end());
            if (extraChunk.size() % 2) body.push_back(0);
        }
        if (!dataBeforeFormat && withData) body.insert(body.end(), d.begin(), d.end());
        std::vector<std::uint8_t> out;
        Tag(out, "RIFF");
        // Counts the WAVE tag and the chunks but not the eight bytes of RIFF tag and size. With
        // four data bytes and a plain format, the body is 4 + 24 + 12 = 40 bytes and the file 48.
        Put32(out, std::uint32_t(body.size()));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};

TEST(Wav, WrittenFilesReadBackAsTheSameSamples) {
    std::vector<float> samples;
    for (int i = 0; i < 480; ++i) samples.push_back(0.8f * std::sin(0.05f * float(i)));
    samples.push_back(1.5f);  // clamped
    samples.push_back(-2.0f);
    // The random part of the name keeps test runs at the same time from writing over each other's
    // file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("tessellon-wav-" + std::to_string(std::random_device{}()) + ".wav");
    std::string error;
    ASSERT_TRUE(WriteWavFile(path.string(), samples, 22050, &error)) << error;
    const WavReadResult read = ReadWavFile(path.string());
    // Removed before the checks, because a failed ASSERT returns at once and would leave the file
    // behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(read.clip) << read.error;
    EXPECT_EQ(read.clip->frequency, 22050);
    EXPECT_EQ(read.clip->channels, 1);
    ASSERT_EQ(read.clip->samples.size(), samples.size());
    // Stops before the last two samples, which come back clamped and are checked separately. The
    // tolerance is two steps of a 16-bit sample.
    for (std::size_t i = 0; i + 2 < samples.size(); ++i) {
        EXPECT_NEAR(read.clip->samples[i], samples[i], 1.0f / 16384) << i;
    }
    EXPECT_NEAR(read.clip->samples[480], 1.0f, 1e-4f);
    EXPECT_NEAR(read.clip->samples[481], -1.0f, 1e-4f);
}

TEST(Wav, EverySampleFormatReadsToTheSameValues) {
    // +0.5 and -0.25 in each encoding.
    struct Case {
        const char* name;
        std::uint16_t code;
        std::uint16_t bits;
        bool extensible;
        std::vector<std::uint8_t> data;
    };
    auto f32 = [](float v) {
        std::uint32_t raw;
        std::memcpy(&raw, &v, 4);
        std::vector<std::uint8_t> b;
        Put32(b, raw);
        return b;
    };
    auto f64 = [](double v) {
        std::uint64_t raw;
        std::memcpy(&raw, &v, 8);
        std::vector<std::uint8_t> b;
        // The low half goes first, so that all eight bytes are in little-endian order.
        Put32(b, std::uint32_t(raw));
        Put32(b, std::uint32_t(raw >> 32));
        return b;
    };
    auto join = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // 8-bit samples are unsigned around 128: (192 - 128) / 128 = 0.5 and (96 - 128) / 128 = -0.25.
    // The wider integers are signed: 0x4000 is 16384 / 32768 = 0.5, and 0xE000 is -8192 / 32768 =
    // -0.25.
    const std::vector<Case> cases = {
        {"8-bit", 1, 8, false, {192, 96}},
        {"16-bit", 1, 16, false, {0x00, 0x40, 0x00, 0xE0}},
        {"24-bit", 1, 24, false, {0x00, 0x00, 0x40, 0x00, 0x00, 0xE0}},
        {"32-bit", 1, 32, false, {0, 0, 0, 0x40, 0, 0, 0, 0xE0}},
        {"float", 3, 32, false, join(f32(0.5f), f32(-0.25f))},
        {"double", 3, 64, false, join(f64(0.5), f64(-0.25))},
        {"extensible 16-bit", 1, 16, true, {0x00, 0x40, 0x00, 0xE0}},
        {"extensible float", 3, 32, true, join(f32(0.5f), f32(-0.25f))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavBuilder w;
        w.code = c.code;
        w.bits = c.bits;
        w.extensible = c.extensible;
        w.data = c.data;
        // Build adds a pad byte after these three. A parser that skipped just the stated size
        // would look for the data tag one byte too early.
        w.extraChunk = {1, 2, 3};  // unknown chunks of odd size are skipped
        const WavReadResult r = ParseWav(w.Build());
        ASSERT_TRUE(r.clip) << r.error;
        ASSERT_EQ(r.clip->samples.size(), 2u);
        EXPECT_NEAR(r.clip->samples[0], 0.5f, 1e-6f);
        EXPECT_NEAR(r.clip->samples[1], -0.25f, 1e-6f);
    }
}

TEST(Wav, MalformedFilesAreRefusedWithAReason) {
    // Two mono 16-bit frames of silence, valid until a case breaks something.
    const std::vector<std::uint8_t> frame = {0, 0, 0, 0};
    struct Case {
        const char* name;
        std::function<void(WavBuilder&)> breakIt;
        const char* reason;
    };
    // Each case names a phrase the error must contain, so a file refused for the wrong reason
    // fails as well. The case without a format leaves out the data too, as data with no format
    // ahead of it is a different error.
    const std::vector<Case> cases = {
        {"format 2 (ADPCM)", [](WavBuilder& w) { w.code = 2; }, "neither integer PCM nor float"},
        {"12 bits", [](WavBuilder& w) { w.bits = 12; }, "bits per sample"},
        {"64-bit integers", [](WavBuilder& w) { w.bits = 64; }, "bits per sample"},
        {"no channels", [](WavBuilder& w) { w.channels = 0; }, "channels"},
        {"no sample rate", [](WavBuilder& w) { w.rate = 0; }, "sample rate"},
        {"wrong block size", [](WavBuilder& w) { w.blockAlignDelta = 2; }, "block size"},
        {"unknown sub-format", [](WavBuilder& w) { w.extensible = w.badGuid = true; },
         "sub-format"},
        {"half a frame",
         [](WavBuilder& w) {
             // One and a half 2-byte frames. Build writes the true size and the pad, so the chunk
             // itself is sound and just the frame count is wrong.
             w.data = {0, 0, 0};
         },
         "whole frames"},
        {"data first", [](WavBuilder& w) { w.dataBeforeFormat = true; }, "before the format"},
        {"two formats", [](WavBuilder& w) { w.secondFormat = true; }, "second format"},
        {"no format", [](WavBuilder& w) { w.withFormat = w.withData = false; }, "no format"},
        {"no data", [](WavBuilder& w) { w.withData = false; }, "no data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavBuilder w;
        w.data = frame;
        c.breakIt(w);
        const WavReadResult r = ParseWav(w.Build());
        EXPECT_FALSE(r.clip);
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
    }

    WavBuilder good;
    good.data = frame;
    const auto bytes = good.Build();
    ASSERT_TRUE(ParseWav(bytes).clip);
    // Cut anywhere, the file is refused (never read past its end).
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        EXPECT_FALSE(ParseWav(std::span(bytes.data(), cut)).clip) << cut;
    }
    auto chunkPastEnd = bytes;
    // With a plain format chunk, the data tag is at offset 36 and its size at 40. Changing the low
    // byte turns a size of 4 into 255.
    chunkPastEnd[40] = 0xFF;  // the data chunk claims more than the file holds
    EXPECT_NE(ParseWav(chunkPastEnd).error.find("past the end"), std::string::npos);
    auto notWave = bytes;
    notWave[8] = 'X';
    EXPECT_NE(ParseWav(notWave).error.find("RIFF/WAVE"), std::string::npos);
    EXPECT_FALSE(ReadWavFile("/nonexistent/speech.wav").clip);
}

TEST(Wav, AnyDamageToAFileIsReadOrRefusedNeverReadPastItsEnd) {
    WavBuilder w;
    w.channels = 2;
    w.bits = 24;
    // 60 bytes are ten stereo 24-bit frames of 6 bytes each.
    for (int i = 0; i < 60; ++i) w.data.push_back(std::uint8_t(i * 7));
    w.extraChunk = {9, 9, 9, 9, 9};
    const auto good = w.Build();
    // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        auto bytes = good;
        const int flips = 1 + int(random() % 4);
        for (int f = 0; f < flips; ++f) bytes[random() % bytes.size()] = std::uint8_t(random());
        // A third of the rounds are also cut short, to anything from empty to one byte less than
        // the whole.
        if (round % 3 == 0) bytes.resize(random() % bytes.size());
        // Copied into a buffer of exactly its size, so the sanitizers see any read past it.
        const std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
        const WavReadResult r = ParseWav(exact);
        if (r.clip) {
            // Written as two comparisons that must hold, so a NaN fails as well.
            for (float v : r.clip->samples) ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
        } else {
            EXPECT_FALSE(r.error.empty());
        }
    }
}

TEST(Wav, ToMonoAveragesChannelsAndKeepsPitchAcrossRates) {
    AudioClip stereo;
    stereo.frequency = 44100;
    stereo.channels = 2;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 44100; ++i) {
        // 441 Hz at 44100 is 100 samples a cycle. The right channel has half the level, so the
        // average is (1 + 0.5) / 2 = 0.75 of the sine.
        const float v = float(std::sin(2 * pi * 441.0 * i / 44100.0));
        stereo.samples.push_back(v);
        stereo.samples.push_back(v * 0.5f);
    }
    const AudioClip mono = ToMono(stereo, 48000);
    EXPECT_EQ(mono.channels, 1);
    EXPECT_EQ(mono.frequency, 48000);
    EXPECT_NEAR(double(mono.samples.size()), 48000.0, 2.0);
    // 441 Hz at 0.75 amplitude: compare against the ideal resampled sine.
    double worst = 0.0;
    for (std::size_t i = 0; i < mono.samples.size(); ++i) {
        // The ideal is taken at the same instant as the sample. At the steepest point the sine
        // moves about 0.043 per sample, so even a delay of one sample would exceed the 0.01 limit.
        const double ideal = 0.75 * std::sin(2 * pi * 441.0 * double(i) / 48000.0);
        worst = std::max(worst, std::abs(mono.samples[i] - ideal));
    }
    EXPECT_LT(worst, 0.01);
    EXPECT_TRUE(ToMono(AudioClip{}, 48000).samples.empty());
}

}  // namespace
}  // namespace tessellon
