#pragma once

#include <string_view>

#include "platform/audio/audio_clip.h"

namespace tessellon {

class Resources;

// The soundtrack that ships with the game: a calm loop synthesised here (soft chord pads under
// a plucked arpeggio, C - A minor - F - G, 16 bars at 96 beats a minute), so that the music
// player has something to play without any recorded file. It loops without a seam: every note
// has died away by the end of the bar that holds it.
struct MusicLoop {
    static constexpr std::string_view DefaultPath = "Music/TessellonLoop";
    static constexpr int Frequency = 22050;
    static constexpr int Bars = 16;
    static constexpr float BeatsPerMinute = 96.0f;

    // Mono samples in -1..1, deterministic.
    static AudioClip Synthesize();
    // Adds the loop under DefaultPath unless the resources already hold it.
    static void AddTo(Resources& resources);
};

}  // namespace tessellon
