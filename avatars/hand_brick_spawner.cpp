/*
 * Times the two face buttons frame by frame and turns long holds into stored favourites and short
 * presses into new bricks. Update runs CheckButtonDown and then HandleButtonHold for each button,
 * and both work on that button's one ButtonDownInfo. The order matters: a release is handled and
 * its state cleared first, so the hold step can't store anything on the frame of the release. A
 * down frame of 0 means the button is up.
 */
#include "avatars/hand_brick_spawner.h"

#include "catalogue/brick_data.h"
#include "catalogue/color_int.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/physics/rigidbody.h"
#include "platform/room/networked_transform.h"
#include "platform/room/room_connection.h"
#include "platform/xr/xr_direct_interactor.h"
#include "session/session_manager.h"
#include "shared_state/brick_id.h"
#include "shared_state/building_brick_sync.h"
#include "snapping/brick_attach.h"
#include "snapping/brick_hover.h"
#include "snapping/brick_world_services.h"
#include "snapping/quick_interactor.h"

namespace tessellon {

// A button with no entry yet gets a shared empty one, so reading never adds to the map and the
// returned reference doesn't dangle.
const HandBrickSpawner::ButtonDownInfo& HandBrickSpawner::Info(ControllerButton button) const {
    static const ButtonDownInfo none;
    const auto found = _infoForButtons.find(button);
    return found == _infoForButtons.end() ? none : found->second;
}

void HandBrickSpawner::Update() {
    RoomConnection* connection = roomConnection.Get();
    const Input* input = scene().GetSystem<Input>();
    if (!connection || !connection->connected() || !input) return;
    for (ControllerButton button : _buttons) {
        CheckButtonDown(*input, button);
        HandleButtonHold(button);
    }
}

bool HandBrickSpawner::Held(const Input& input, ControllerButton button) const {
    const Hand hand = leftHand ? Hand::Left : Hand::Right;
    if (input.GetButton(hand, button)) return true;
    return mouseCountsAsUpperButton && !leftHand && button == ControllerButton::UpperButton &&
           input.GetMouseButton(MouseButton::Left);
}

// A missing interactor or session manager doesn't count as busy, so the spawner also works without
// them.
bool HandBrickSpawner::Busy() const {
    const XRDirectInteractor* hand = _interactor.Get();
    const SessionManager* session = sessionManager.Get();
    return (hand && hand->hasSelection()) || (session && session->InGameMenuUp());
}

void HandBrickSpawner::CheckButtonDown(const Input& input, ControllerButton button) {
    ButtonDownInfo& info = _infoForButtons[button];
    const std::int64_t frame = time().frameCount;
    if (Held(input, button)) {
        // Only the first held frame is noted; overwriting it on later frames would keep the count
        // at 0.
        if (!info.ButtonDown()) info._buttonDownAt = static_cast<std::int32_t>(frame);
        return;
    }
    if (!info.ButtonDown()) return;
    // A button first seen down at frame 100 and up at frame 129 was down for 29 frames and spawns
    // a brick; up at frame 130 it counts 30 and doesn't.
    const std::int32_t frames = info.FramesDownFor(frame);
    if (frames > 0 && frames < LongPressFrames) HandleButtonPress(button);
    info._buttonDownAt = 0;
    // Lowering the flag lets the next hold store a favourite again.
    info.ButtonHoldCallbackCalled = false;
}

void HandBrickSpawner::HandleButtonHold(ControllerButton button) {
    ButtonDownInfo& info = _infoForButtons[button];
    // One hold stores at most once. A hold that grows long while the hand is busy isn't used up:
    // the flag stays down, so it can still store once the hand is free.
    if (Busy() || !info.ButtonDown() || info.ButtonHoldCallbackCalled ||
        info.FramesDownFor(time().frameCount) < LongPressFrames) {
        return;
    }
    std::string type;
    std::int32_t color = 0;
    const BrickHover* hover = _brickHover.Get();
    const GameObject* pointed = hover ? hover->HoveredBrick() : nullptr;
    // A pointed brick with a BrickAttach wins; the picker tiles are asked only when there is none.
    if (const auto* attach = pointed ? pointed->GetComponent<BrickAttach>() : nullptr) {
        type = attach->normalPrefabName;
        color = ColorInt::Color32ToInt(attach->Color());
    } else if (const QuickInteractor* quick = _quickInteractor.Get()) {
        // The first hovered object that yields a tile decides, in the order the interactor lists
        // them.
        for (const QuickInteractable* interactable : quick->HoveredObjects()) {
            if (auto tile = interactable->PickerTileBrick()) {
                type = tile->prefabName;
                color = tile->color;
                break;
            }
        }
    }
    if (type.empty()) return;  // nothing pointed at yet: the next frame looks again

    // The service is looked up when the handle is empty. Without one the pulse is skipped, but the
    // favourite is still stored.
    if (!_hapticsManager) _hapticsManager = HapticsService::Find();
    if (HapticsService* haptics = _hapticsManager.Get()) {
        haptics->PlayHaptics(StoredPulseFrequency, StoredPulseAmplitude, StoredPulseSeconds,
                             !leftHand, leftHand);
    }
    ++spawnerSetIndex;
    info.SavedPrefabName = type;
    info.SavedColor = color;
    // Raised only after a favourite was stored, so the early returns above leave the hold free to
    // try again.
    info.ButtonHoldCallbackCalled = true;
}

GameObject* HandBrickSpawner::HandleButtonPress(ControllerButton button) {
    const ButtonDownInfo& info = _infoForButtons[button];
    // An empty type name means that nothing was stored on this button yet, so a short press does
    // nothing.
    if (Busy() || info.SavedPrefabName.empty()) return nullptr;
    // A favourite stored by an older build may name a type this one no longer has.
    const BrickData::Brick entry = BrickData::BrickByPrefabName(info.SavedPrefabName);
    if (!entry.Found()) {
        Log::Error("Cannot spawn the favourite brick \"" + info.SavedPrefabName +
                   "\": no such brick type");
        return nullptr;
    }
    RoomConnection* connection = roomConnection.Get();
    const Transform* at = spawnLocation.Get();
    // The last of the checks that come before Instantiate: a press refused up to here makes no
    // object in the room.
    if (!connection || !at) return nullptr;
    NetworkedObjectOptions options;
    options.ownedByThisClient = true;
    options.preventOwnershipTakeover = false;
    options.destroyWhenOwnerLeaves = true;
    options.destroyWhenLastClientLeaves = true;
    GameObject* brick =
        connection->Instantiate(info.SavedPrefabName, at->position(), at->rotation(), options);
    if (!brick) {
        Log::Error("Could not make the favourite brick " + info.SavedPrefabName);
        return nullptr;
    }
    Transform& t = brick->transform();
    // Multiplying on the right turns the brick by its type's rotation in its own axes, on top of
    // the hand's rotation. Swapping the factors would turn it about the world axes.
    t.SetRotation(t.rotation() * math::Euler(entry.Rotation));
    // The offset is added to the local position, so it runs along the parent's axes and doesn't
    // turn with the hand.
    t.SetLocalPosition(t.localPosition() + entry.HandSpawnerPositionOffset);
    if (auto* pose = brick->GetComponent<NetworkedTransform>()) pose->ClearOwnership();
    if (auto* sync = brick->GetComponent<BuildingBrickSync>()) {
        sync->EnableNewColors();
        sync->SetColor(info.SavedColor);
        // The id is fetched for each spawn and isn't part of the favourite, which holds only type
        // and colour.
        sync->SetUuid(BrickId::FetchNewBrickID());
    }
    if (auto* body = brick->GetComponent<Rigidbody>()) body->SetIsKinematic(false);
    return brick;
}

}  // namespace tessellon
