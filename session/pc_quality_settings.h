#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/component.h"

namespace tessellon {

// What the program runs on, as the platform reports it.
struct DevicePlatform {
    bool android = false;
    std::string headsetModel;  // as the headset runtime names it; empty without a headset
};

// The quality level and eye-texture scale chosen at start-up (level 0 and 1.0 on Android, level
// 3 and 1.5 elsewhere), and the physics rate by headset model: Quest (any model named so) 72 Hz,
// Rift DK1 60, Rift DK2 75, Rift S 80, anything else 90.
//
// The renderer draws at the chosen level from the first frame on (the level sets the
// multisampling, and `antiAliasing`, when set, replaces the level's samples), and again after
// every ChangeQuality. The eye-texture scale is the drawing resolution of a headset's eyes: it
// applies only when a headset is there (a desktop window draws at its own size, which on the
// software GL of a machine without a graphics card matters a great deal). The room download
// reads its batch multiplier from here: 1 on Android, where a frame has no room to spare,
// DesktopDownloadSpeedMultiplier elsewhere.
class PCQualitySettings final : public Component {
public:
    DevicePlatform platform;
    // The desktop's chosen level (PCQualitySettings), used off Android.
    int pcQualityLevel = 3;
    // Samples per pixel after the level (0: the level's own).
    int antiAliasing = 0;

    static int QualityLevelFor(const DevicePlatform& platform, int pcLevel);
    static float EyeTextureScaleFor(const DevicePlatform& platform);
    static int PhysicsRateFor(const std::string& headsetModel);
    static std::int32_t DownloadSpeedMultiplierFor(const DevicePlatform& platform);

    // The largest multiplier whose loading frames stay within about 8 ms on a desktop (measured
    // with backend_client_bench at 50,000 and 100,000 bricks): 128 bricks made or 256
    // recalculated a frame.
    static constexpr std::int32_t DesktopDownloadSpeedMultiplier = 16;

    void ChangeQuality(int level);
    int qualityLevel() const { return _qualityLevel; }
    float eyeTextureScale() const { return _eyeTextureScale; }
    std::int32_t downloadSpeedMultiplier() const { return _downloadSpeedMultiplier; }

    // Sets the level, the scale, the download multiplier and the scene's physics step; logs the
    // device and its rate.
    void Awake() override;
    // Hands the level to the renderer (after the composition, which sets a default).
    void Start() override;

private:
    void ApplyToRenderer();

    int _qualityLevel = 3;
    float _eyeTextureScale = 1.5f;
    bool _started = false;
    std::int32_t _downloadSpeedMultiplier = DesktopDownloadSpeedMultiplier;
};

}  // namespace tessellon
