#include "assets/music_loop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "platform/engine/resources.h"

namespace tessellon {
namespace {

constexpr double Pi = 3.14159265358979323846;

double NoteHertz(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Adds a note: a sine with a soft second harmonic, an attack and an exponential decay, cut to
// silence at its end so nothing rings into the next bar.
void AddNote(std::vector<float>& out, int frequency, double start, double length, int midi,
             float level, double attack, double decay) {
    const auto first = static_cast<std::size_t>(start * frequency);
    const auto count = static_cast<std::size_t>(length * frequency);
    const double hertz = NoteHertz(midi);
    for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / frequency;
        const double envelope = std::min(1.0, t / attack) * std::exp(-t / decay) *
                                std::min(1.0, (length - t) / 0.05);  // fade out before the end
        const double wave =
            std::sin(2 * Pi * hertz * t) + 0.25 * std::sin(4 * Pi * hertz * t + 0.3);
        out[first + i] += static_cast<float>(level * envelope * wave);
    }
}

}  // namespace

AudioClip MusicLoop::Synthesize() {
    AudioClip clip;
    clip.name = std::string(DefaultPath);
    clip.frequency = Frequency;
    clip.channels = 1;
    const double beat = 60.0 / BeatsPerMinute;
    const double bar = 4 * beat;
    clip.samples.assign(static_cast<std::size_t>(Bars * bar * Frequency), 0.0f);

    // C, A minor, F, G: root, third and fifth around middle C.
    const std::array<std::array<int, 3>, 4> chords = {
        {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}}};
    for (int b = 0; b < Bars; ++b) {
        const auto& chord = chords[static_cast<std::size_t>(b % 4)];
        const double barStart = b * bar;
        for (int note : chord) {
            AddNote(clip.samples, Frequency, barStart, bar, note - 12, 0.10f, 0.4, 2.5);
        }
        // The arpeggio: eighth notes up and down the chord, an octave above.
        static constexpr std::array<int, 8> Pattern = {0, 1, 2, 1, 0, 1, 2, 1};
        for (std::size_t e = 0; e < Pattern.size(); ++e) {
            const int note = chord[static_cast<std::size_t>(Pattern[e])] + 12;
            const double start = barStart + static_cast<double>(e) * beat / 2;
            AddNote(clip.samples, Frequency, start, beat / 2, note, 0.12f, 0.005, 0.18);
        }
    }
    float peak = 0;
    for (float s : clip.samples) peak = std::max(peak, std::abs(s));
    if (peak > 0) {
        const float gain = 0.8f / peak;
        for (float& s : clip.samples) s *= gain;
    }
    return clip;
}

void MusicLoop::AddTo(Resources& resources) {
    const std::string path(DefaultPath);
    if (resources.Has(path)) return;
    resources.Add<AudioClip>(path, std::make_shared<const AudioClip>(Synthesize()));
}

}  // namespace tessellon
