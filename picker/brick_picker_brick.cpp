/*
 * Shows one brick as a picker tile, reports hovering to its manager and spawns the networked brick
 * when used. Trigger reports store a collider and a time, FixedUpdate turns that record into the
 * hover flag, and Update passes the tile on with its distance. Initialize supplies the manager,
 * without which the tile neither reports nor spawns.
 */
#include "picker/brick_picker_brick.h"

#include <glm/geometric.hpp>

#include "catalogue/color_int.h"
#include "picker/brick_picker_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/shader_properties.h"
#include "platform/room/networked_transform.h"
#include "platform/room/room_connection.h"
#include "platform/ui/widgets.h"
#include "platform/xr/xr_base_interactor.h"
#include "shared_state/brick_id.h"
#include "shared_state/building_brick_sync.h"

namespace tessellon {

int BrickPickerBrick::ShaderColorProperty() {
    static const int id = ShaderProperty::PropertyToID("_Color");
    return id;
}

// Searches direct children only and takes the first with a renderer; one already set is kept, so
// running this twice does no harm.
void BrickPickerBrick::Awake() {
    if (!_brickMeshRenderer) {
        for (Transform* child : transform().children()) {
            if (auto* renderer = child->gameObject().GetComponent<MeshRenderer>()) {
                _brickMeshRenderer = renderer;
                break;
            }
        }
    }
    SetIsHovered(false);
}

void BrickPickerBrick::Initialize(const BrickData::Brick& brickData, const tessellon::Color& color,
                                  BrickPickerManager& manager) {
    // A tile may be filled in before it has woken, and the mesh and colour below need the
    // renderer.
    if (!_brickMeshRenderer) Awake();
    _brickData = brickData;
    _manager = &manager;
    if (brickLabel) brickLabel->SetText(brickData.DisplayName);
    if (MeshRenderer* renderer = _brickMeshRenderer.Get()) {
        Transform& preview = renderer->transform();
        if (auto* filter = renderer->gameObject().GetComponent<MeshFilter>()) {
            filter->sharedMesh = brickData.Mesh;
        }
        // Rotation and scale build on the preview's current values, which keeps the tilt and size
        // it was set up with. Initialize a tile once: a modifier of 1.5 applied twice would give
        // 2.25.
        preview.SetLocalEulerAngles(preview.localEulerAngles() + brickData.Rotation);
        preview.SetLocalScale(preview.localScale() * brickData.UIScaleModifier);
    }
    SetColor(color);
}

void BrickPickerBrick::SetColor(const tessellon::Color& color) {
    // Kept because the spawned brick and PickerTileBrick take their colour from it.
    _color = color;
    _materialPropertyBlock.SetColor(ShaderColorProperty(), color);
    if (MeshRenderer* renderer = _brickMeshRenderer.Get()) {
        renderer->SetPropertyBlock(_materialPropertyBlock);
    }
}

// Changes the look only; the flag that makes the tile report itself is kept separately, by
// FixedUpdate and OnTriggerExit.
void BrickPickerBrick::SetIsHovered(bool hovered) {
    _highlighted = hovered;
    if (backgroundImage) {
        backgroundImage->color = (hovered ? hoveredColor : backgroundColor).ToColor();
    }
}

void BrickPickerBrick::OnTriggerStay(Collider& other) {
    _hoveringCollider = &other;
    _lastHoveredFixedTime = time().fixedTime;
}

void BrickPickerBrick::OnTriggerExit(Collider& other) {
    // With two colliders in the tile, the exit of the one not on record changes nothing. If the
    // recorded collider no longer exists, any exit clears the hover.
    if (_hoveringCollider.Get() != &other && _hoveringCollider) return;
    _isHovered = false;
    _hoveringCollider = {};
    SetIsHovered(false);
}

void BrickPickerBrick::FixedUpdate() {
    // Stays are told after the step's updates, so the record read here is the previous step's:
    // one step of 0.02 s ago, give or take the rounding of the summed step times.
    constexpr double Rounding = 1e-6;
    // A collider that vanishes without an exit stops renewing the time, so the hover lapses by
    // itself.
    _isHovered = _lastHoveredFixedTime >= 0 && _hoveringCollider &&
                 time().fixedTime - _lastHoveredFixedTime < HoverHoldSeconds + Rounding;
}

void BrickPickerBrick::Update() {
    if (!_isHovered || !_hoveringCollider || !_manager) return;
    const float distance =
        glm::distance(transform().position(), _hoveringCollider->transform().position());
    // Repeated every frame while the hover lasts; nothing here tells the manager when it ends. The
    // distance runs to the collider's transform, not to its surface.
    _manager->AddHoveredTile(*this, distance);
}

std::optional<PickedBrick> BrickPickerBrick::PickerTileBrick() const {
    return PickedBrick{PrefabName(), ColorInt::ColorToInt(_color)};
}

void BrickPickerBrick::Interact(QuickInteractorBase& interactor) {
    SpawnBrick(interactor);
}

GameObject* BrickPickerBrick::SpawnBrick(QuickInteractorBase& interactor) {
    const auto* grab = interactor.GetComponent<XRBaseInteractor>();
    // A hand already holding something gets no brick. This and the checks below come before
    // Instantiate, so a refusal leaves nothing behind in the room.
    if (grab && grab->hasSelection()) return nullptr;
    BrickPickerManager* manager = _manager.Get();
    if (!manager || !manager->IsMenuFullyOpen()) return nullptr;
    RoomConnection* connection = manager->RoomService();
    if (!connection || !connection->connected()) return nullptr;

    // Nobody owns it until a hand takes it; it stays while anyone is in the room.
    NetworkedObjectOptions options;
    options.destroyWhenLastClientLeaves = true;
    // The brick appears at the hand but turned as the preview is in the world, falling back to the
    // tile's rotation when there is no renderer.
    const glm::quat rotation =
        _brickMeshRenderer ? _brickMeshRenderer->transform().rotation() : transform().rotation();
    GameObject* brick =
        connection->Instantiate(PrefabName(), interactor.transform().position(), rotation, options);
    if (!brick) return nullptr;
    if (auto* body = brick->GetComponent<Rigidbody>()) body->SetIsKinematic(false);
    if (auto* pose = brick->GetComponent<NetworkedTransform>()) pose->ClearOwnership();
    if (auto* sync = brick->GetComponent<BuildingBrickSync>()) {
        sync->EnableNewColors();
        sync->SetColor(ColorInt::ColorToInt(_color));
        sync->SetUuid(BrickId::FetchNewBrickID());
    }
    // Fired after colour and id are set, so listeners receive the finished brick.
    manager->brickSpawned.Fire(*brick);
    return brick;
}

}  // namespace tessellon
