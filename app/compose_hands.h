#pragma once

#include <vector>

namespace tessellon {

class BrickHover;
class GameObject;
class HandBrickSpawner;
class HapticsManager;
class InteractableSpawner;
class PositionFloorConnectorsUnderHand;
class PrecisionAttach;
class QuickInteractor;
class RoomConnection;
class Scene;
class SessionManager;
class TemporarilyDisableHand;
struct BrickShape;
struct BuildingParts;

// What the hands add to a held brick's template: the ghost of its snap, the handover between
// hands, its connectors on the held layer while held, its turn rate, taken where it is.
void DecorateHeldForHands(GameObject& root);

struct HandPieces {
    QuickInteractor* quick = nullptr;
    BrickHover* hover = nullptr;
    PrecisionAttach* precision = nullptr;
    TemporarilyDisableHand* lock = nullptr;
    HandBrickSpawner* spawner = nullptr;
    // The patch of floor connectors under the hand, so that bricks snap onto the floor.
    PositionFloorConnectorsUnderHand* floor = nullptr;
};

struct HandsParts {
    HapticsManager* haptics = nullptr;
    HandPieces left;
    HandPieces right;
    // The brick dispensers standing by the building area.
    std::vector<InteractableSpawner*> dispensers;
};

struct HandsInputs {
    const BuildingParts* building = nullptr;
    SessionManager* session = nullptr;
    RoomConnection* connection = nullptr;
};

// The haptics manager (tagged "HapticsManager"); on each hand's interactor its brick hover,
// precision attach and grab lock (its quick interactor comes with the building's hands), on each
// hand its favourite-brick spawner and the floor connectors that follow it; the teleport rays shown
// only while they select; and the dispensers by the building area. Run after the building and the
// session are composed.
HandsParts ComposeHands(Scene& scene, const HandsInputs& inputs);

}  // namespace tessellon
