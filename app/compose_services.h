#pragma once

namespace tessellon {

class BrickServerInterface;
class KeyValueStore;
class Scene;
class UserSettings;
struct BackendHosts;

// The deferred-action helper on the object named "Waiter".
void ComposeWaiter(Scene& scene);

// The settings component (tagged "UserSettings") over the store that outlives the scene.
UserSettings* ComposeUserSettings(Scene& scene, KeyValueStore& store);

// The backend client (tagged "SendBrickToServer") talking to the given hosts.
BrickServerInterface* ComposeBackendClient(Scene& scene, const BackendHosts& hosts);

}  // namespace tessellon
