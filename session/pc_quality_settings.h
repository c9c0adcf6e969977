#pragma once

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
// scale from here.
class PCQualitySettings final : public Component {
public:
    DevicePlatform platform;
    // The desktop's chosen level (PCQualitySettings), used off Android.
    int pcQualityLevel = 3;

    static int QualityLevelFor(const DevicePlatform& platform, int pcLevel);
    static float EyeTextureScaleFor(const DevicePlatform& platform);
    static int PhysicsRateFor(const std::string& headsetModel);

    void ChangeQuality(int level) { _qualityLevel = level; }
    int qualityLevel() const { return _qualityLevel; }
    float eyeTextureScale() const { return _eyeTextureScale; }

    // Sets the level, the scale and the scene's physics step; logs the device and its rate.
    void Awake() override;

private:
    int _qualityLevel = 3;
    float _eyeTextureScale = 1.5f;
};

}  // namespace tessellon
