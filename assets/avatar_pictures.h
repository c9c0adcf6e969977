#pragma once

#include <array>
#include <string>
#include <vector>

#include "assets/picture.h"

namespace tessellon {

class Resources;

// The avatar's face pictures and the speaking indicator, drawn by code: eyes and mouths in a
// cartoon style, dark on a clear background (128 x 64 pixels), and a speaker icon with one, two
// or three sound waves (64 x 64). Picture numbers start at 1, as the avatar's appearance counts
// them; the same number always gives the same picture.
struct AvatarPictures {
    static constexpr int EyesCount = 8;
    static constexpr int MouthCount = 8;
    static constexpr int VolumeCount = 3;

    static std::string EyesPath(int number);   // "AvatarFaces/Eyes1"
    static std::string MouthPath(int number);  // "AvatarFaces/Mouth1"
    static std::string VolumePath(int index);  // "AvatarUI/Volume0" (quiet) .. "Volume2"

    // 1..EyesCount / 1..MouthCount / 0..VolumeCount-1; an empty picture outside.
    static Picture Eyes(int number);
    static Picture Mouth(int number);
    static Picture Volume(int index);

    // Every picture into the resources under its path.
    static void AddTo(Resources& resources);
};

}  // namespace tessellon
