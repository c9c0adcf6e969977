/*
 * Creates three service objects, each with a single component, and returns the component where
 * callers need it. The settings work over a store passed by reference, which they do not own.
 */
#include "app/compose_services.h"

#include "app/scene_building.h"
#include "backend/brick_server_interface.h"
#include "common/wait.h"
#include "settings/user_settings.h"

namespace tessellon {

void ComposeWaiter(Scene& scene) {
    Make(scene, "Waiter")->AddComponent<Wait>();
}

UserSettings* ComposeUserSettings(Scene& scene, KeyValueStore& store) {
    GameObject* object = Make(scene, "UserSettings");
    object->SetTag("UserSettings");
    return object->AddComponent<UserSettings>(store);
}

BrickServerInterface* ComposeBackendClient(Scene& scene, const BackendHosts& hosts) {
    GameObject* object = Make(scene, "BrickServerInterface");
    object->SetTag("SendBrickToServer");
    auto* server = object->AddComponent<BrickServerInterface>();
    // Assigned after AddComponent returns, so the component's constructor cannot use the hosts.
    server->hosts = hosts;
    return server;
}

}  // namespace tessellon
