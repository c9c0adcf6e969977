#pragma once

#include "platform/engine/sequence.h"

namespace tessellon {

class AudioSource;

// Covers and uncovers the view with the loading cube (the scene object tagged "LoadingCube",
// whose material's alpha goes 0 -> 1 and back) while fading music with it. Each fade moves the
// alpha by 0.01 x FadeSpeed per frame: 101 frames at speed 1.
class ScreenFadeProvider {
public:
    static inline float FadeSpeed = 1.0f;

    // Enables the cube's renderer and fades it in; the music falls from its current volume to 0.
    static Sequence Fade(AudioSource* music);
    // Fades the cube out (its renderer stays enabled); with modifySound the music rises to
    // maxVolume, which it has at the end.
    static Sequence Unfade(AudioSource* music, float maxVolume, bool modifySound);
};

}  // namespace tessellon
