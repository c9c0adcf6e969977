#pragma once

#include <string>

#include "backend/backend_client_settings.h"
#include "platform/room/client/room_client.h"

namespace tessellon {

class KeyValueStore;
class Scene;

// What the program hands the scene's composition: things that live longer than one scene
// (the settings store survives reloads) and the choices made on the command line.
struct GameContext {
    KeyValueStore* settingsStore = nullptr;
    BackendHosts hosts;
    // Certificate authorities (PEM) the HTTP client trusts instead of the system's; empty: the
    // system's. Every request to the backend service checks the certificate against them.
    std::string caFile;
    // Where the upstream error text sends players for help; empty: the sentence is left out.
    std::string communityLink;
    RoomServiceAddress rooms = RoomServiceAddressFromEnvironment();
};

// Sets up what the program keeps for its whole life: the layer table, the scene systems, and
// the templates, meshes and clips in the resources. Run once before the first composition.
void PrepareGameResources(Scene& scene, const GameContext& context);

// Builds the one game scene: every object, its components and the wiring of their references
// and events, part by part (the compose_*.h functions). Run at start-up and again after every
// scene reload.
void ComposeGameScene(Scene& scene, const GameContext& context);

}  // namespace tessellon
