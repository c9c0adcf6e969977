/*
 * Derives the quality level, eye texture scale, download multiplier and physics rate from the
 * device. Awake computes them and sets the scene's fixed time step; Start hands the rendering part
 * to the render system. A ChangeQuality call between the two just stores the level for Start,
 * while a later one takes effect at once.
 */
#include "session/pc_quality_settings.h"

#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/render_system.h"

namespace tessellon {

int PCQualitySettings::QualityLevelFor(const DevicePlatform& platform, int pcLevel) {
    return platform.android ? 0 : pcLevel;
}

float PCQualitySettings::EyeTextureScaleFor(const DevicePlatform& platform) {
    return platform.android ? 1.0f : 1.5f;
}

std::int32_t PCQualitySettings::DownloadSpeedMultiplierFor(const DevicePlatform& platform) {
    return platform.android ? 1 : DesktopDownloadSpeedMultiplier;
}

int PCQualitySettings::PhysicsRateFor(const std::string& headsetModel) {
    // Matches anywhere in the name, so "Quest 2" gives 72 as well. The names below must match
    // exactly, and any other, an empty one included, gives 90.
    if (headsetModel.find("Quest") != std::string::npos) return 72;
    if (headsetModel == "Rift DK1") return 60;
    if (headsetModel == "Rift DK2") return 75;
    if (headsetModel == "Rift S") return 80;
    return 90;
}

void PCQualitySettings::Awake() {
    _qualityLevel = QualityLevelFor(platform, pcQualityLevel);
    _eyeTextureScale = EyeTextureScaleFor(platform);
    _downloadSpeedMultiplier = DownloadSpeedMultiplierFor(platform);
    const int rate = PhysicsRateFor(platform.headsetModel);
    // The step is the inverse of the rate: 72 gives about 0.0139 s, 90 about 0.0111 s.
    scene().SetFixedDeltaTime(1.0f / static_cast<float>(rate));
    Log::Info("Device is " + platform.headsetModel + ", framerate is " + std::to_string(rate));
}

void PCQualitySettings::Start() {
    ApplyToRenderer();
}

void PCQualitySettings::ChangeQuality(int level) {
    _qualityLevel = level;
    if (_started) ApplyToRenderer();
}

void PCQualitySettings::ApplyToRenderer() {
    _started = true;
    // Without a headset model the scale is 1, so the larger desktop eye texture is not used.
    const float scale = platform.headsetModel.empty() ? 1.0f : _eyeTextureScale;
    QualitySettings quality = QualitySettings::ForLevel(_qualityLevel, scale);
    // Has to follow ForLevel, which builds the whole set; zero or less keeps the level's own
    // sample count.
    if (antiAliasing > 0) quality.msaaSamples = antiAliasing;
    RenderSystem::Of(scene()).quality() = quality;
}

}  // namespace tessellon
