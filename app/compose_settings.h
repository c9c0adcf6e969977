#pragma once

namespace tessellon {

class AudioSource;
class Scene;
class SessionManager;
class UserSettings;
struct BrickWorldParts;

// The settings controls on the settings pages: each is set from its setting without an event
// when the settings page opens (SessionManager::UpdateSettingsUI) and writes its setting back
// when the player changes it.
void ComposeSettingsControls(Scene& scene, SessionManager& session, UserSettings& settings);

// The settings' change events (and the values the brick world reads) to the components that
// apply them.
struct SettingsReceivers {
    BrickWorldParts* brickWorld = nullptr;
    AudioSource* musicPlayer = nullptr;
    SessionManager* session = nullptr;
};
void WireSettings(UserSettings& settings, const SettingsReceivers& receivers);

}  // namespace tessellon
