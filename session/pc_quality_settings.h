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
// Rift DK1 60, Rift DK2 75, Rift S 80, anything else 90. The renderer reads the chosen level and
// scale from here, the room download its batch multiplier: 1 on Android, where a frame has no
// room to spare, DesktopDownloadSpeedMultiplier elsewhere.
class PCQualitySettings final : public Component {
public:
    DevicePlatform platform;
    // The desktop's chosen level (PCQualitySettings), used off Android.
    int pcQualityLevel = 3;

    static int QualityLevelFor(const DevicePlatform& platform, int pcLevel);
    static float EyeTextureScaleFor(const DevicePlatform& platform);
    static int PhysicsRateFor(const std::string& headsetModel);
    static std::int32_t DownloadSpeedMultiplierFor(const DevicePlatform& platform);

    // The largest multiplier whose loading frames stay within about 8 ms on a desktop (measured
    // with backend_client_bench at 50,000 and 100,000 bricks): 128 bricks made or 256
    // recalculated a frame.
    static constexpr std::int32_t DesktopDownloadSpeedMultiplier = 16;

    void ChangeQuality(int level) { _qualityLevel = level; }
    int qualityLevel() const { return _qualityLevel; }
    float eyeTextureScale() const { return _eyeTextureScale; }
    std::int32_t downloadSpeedMultiplier() const { return _downloadSpeedMultiplier; }

    // Sets the level, the scale, the download multiplier and the scene's physics step; logs the
    // device and its rate.
    void Awake() override;

private:
    int _qualityLevel = 3;
    float _eyeTextureScale = 1.5f;
    std::int32_t _downloadSpeedMultiplier = DesktopDownloadSpeedMultiplier;
};

}  // namespace tessellon
