/*
 * Manages a brick whose connectors exist either as child objects with scripts or as one state byte
 * each, placed from the layout. Queries about cover, position and count branch on the current
 * form, so the rest of the code can ask without caring which it is. The covered state feeds the
 * geometry key, which picks a mesh from the cache or leads to one being combined from the modular
 * model's parts. Covered state therefore has to be recalculated before the rendered geometry. A
 * snap sets the pose, finds the touching bricks and hands them, then the brick itself, to the swap
 * service.
 */
#include "snapping/brick_attach.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include <glm/gtc/matrix_transform.hpp>

#include "catalogue/brick_mesh_cache.h"
#include "catalogue/brick_world_settings.h"
#include "catalogue/modular_brick_objects.h"
#include "common/project_layers.h"
#include "common/scene_singleton.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/shape_overlap.h"
#include "platform/render/mesh_combine.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_optimize.h"
#include "platform/render/mesh_renderer.h"
#include "platform/room/networked_object.h"
#include "platform/room/room_connection.h"
#include "rendering/brick_render_queue_sorter.h"
#include "snapping/brick_uuid.h"
#include "snapping/brick_world_services.h"
#include "snapping/connector_layout.h"
#include "snapping/lego_connector_script.h"

namespace tessellon {
namespace {

// The floor surface lies this far below the female connector group of a brick resting on it.
constexpr float CarpetOffset = 0.065864f;
// Heights are sums of floats, so IsOnCarpet accepts a small difference instead of testing for
// equality.
constexpr float CarpetTolerance = 0.001f;
// How far from a connector a neighbour's collider counts as touching it.
constexpr float NeighbourRadius = 0.02f;
// How far from its brick's boxes a connector volume reaches at most; the volume of a connector
// kept as a record is found through its brick's boxes within this distance.
constexpr float RecordVolumeReach = 0.06f;

float RandomUnit() {
    // One generator, seeded on the first call, serves all bricks, so they draw successive values
    // from it instead of each seeding its own.
    static std::mt19937 random{std::random_device{}()};
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
}

std::uint8_t StepChannel(std::uint8_t value, int step) {
    // The sum is taken as an int so that it cannot wrap: 250 stepped by 20 becomes 255, where a
    // byte would end at 14.
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(value) + step, 0, 255));
}

}  // namespace

int BrickAttach::ShaderColorProperty() {
    static const int id = ShaderProperty::Color();
    return id;
}

int BrickAttach::ShaderTexOffsetProperty() {
    static const int id = ShaderProperty::TexOffset();
    return id;
}

void BrickAttach::Awake() {
    texOffset = RandomUnit();
    _props.emplace();
    _brickUuid = GetComponent<BrickUuid>();
    if (GameObject* shown = model.Get()) {
        meshFilter = shown->GetComponent<MeshFilter>();
        meshRenderer = shown->GetComponent<MeshRenderer>();
    }
    // Only a brick still on records needs these bytes, males first and then females. If the
    // objects were built before Awake, their scripts already hold the state.
    if (connectorLayout && !_connectorObjectsMade) {
        _connectorStates.assign(connectorLayout->male.size() + connectorLayout->female.size(), 0);
    }
    if (ModularBrickObjects* modular = ModularBrickObjects::GetInstance()) {
        _modularModel = modular->GetModularModel(normalPrefabName);
        if (_modularModel) {
            solidMesh = modular->GetSolidMesh(normalPrefabName);
            hollowMesh = modular->GetHollowMesh(normalPrefabName);
            studMesh = modular->GetStudMesh(normalPrefabName);
        }
    }
    SetSortedMaterial();
}

// ---- connectors as records or objects ---------------------------------------------------------

void BrickAttach::MakeConnectorObjects() {
    // Clearing the flag makes the objects permanent, even when MakeConnectorObjectsForNow built
    // them earlier, because DropConnectorObjects leaves a brick alone unless the flag is set.
    _connectorObjectsForNow = false;
    BuildConnectorObjects();
}

bool BrickAttach::MakeConnectorObjectsForNow() {
    // True is returned only when this call built the objects, which tells the caller whether there
    // is a temporary set to drop afterwards.
    if (HasConnectorObjects()) return false;
    BuildConnectorObjects();
    _connectorObjectsForNow = true;
    return true;
}

void BrickAttach::DropConnectorObjects() {
    if (!connectorLayout || !_connectorObjectsMade || !_connectorObjectsForNow) return;
    // The states are saved males first, then females, the order in which BuildConnectorObjects
    // reads them back. A missing script still takes a byte; without it every later connector would
    // get its neighbour's state.
    std::vector<std::uint8_t> states;
    states.reserve(maleConnectorScripts.size() + femaleConnectorScripts.size());
    for (auto* list : {&maleConnectorScripts, &femaleConnectorScripts}) {
        for (const LegoConnectorScript* script : *list) {
            std::uint8_t state = 0;
            if (script && script->covered) state |= CoveredBit;
            if (script && script->outOfRenderDistance) state |= OutOfRenderDistanceBit;
            states.push_back(state);
        }
    }
    // Switched off now, so that their volumes leave the physics world (and their trigger pairs
    // end) at once; gone at the end of the frame.
    for (Handle<GameObject>* group : {&maleConnectorParent, &femaleConnectorParent}) {
        if (GameObject* object = group->Get()) {
            object->SetActive(false);
            scene().Destroy(object);
        }
        // Emptied by hand, so that a rebuild in the same frame makes a new group and does not hang
        // connectors on the one awaiting destruction.
        group->Reset();
    }
    maleConnectors = {};
    femaleConnectors = {};
    maleConnectorScripts = {};
    femaleConnectorScripts = {};
    _connectorStates = std::move(states);
    _connectorObjectsMade = false;
    _connectorObjectsForNow = false;
}

void BrickAttach::BuildConnectorObjects() {
    // The layout is dereferenced straight after this test, so a brick without one must count as
    // having connector objects.
    if (HasConnectorObjects()) return;
    const ConnectorLayout& layout = *connectorLayout;
    // The groups come with the objects: a placed brick has no use for them before.
    if (!maleConnectorParent) {
        GameObject* group = scene().CreateGameObject("MaleConnectors", &transform());
        group->SetLayer(gameObject().layer());
        maleConnectorParent = group;
    }
    if (!femaleConnectorParent) {
        GameObject* group = scene().CreateGameObject("FemaleConnectors", &transform());
        group->SetLayer(gameObject().layer());
        group->transform().SetLocalPosition(layout.femaleGroupPosition);
        femaleConnectorParent = group;
    }
    GameObject* males = maleConnectorParent.Get();
    GameObject* females = femaleConnectorParent.Get();
    _connectorObjectsMade = true;
    // From here on the scripts hold the state, so the bytes move to a local and the member is left
    // empty until the objects are dropped.
    const std::vector<std::uint8_t> states = std::move(_connectorStates);
    _connectorStates = {};
    auto make = [&](GameObject& group, bool female, std::size_t first) {
        const std::vector<ConnectorLayout::Entry>& entries = female ? layout.female : layout.male;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            LegoConnectorScript* script =
                MakeConnectorObject(group, layout, entries[i], female, true, ConnectorLayer);
            // Females follow the males in the list: with 8 males, female 2 reads slot 10. A list
            // that is still too short, as before Awake has filled it, reads as all clear.
            const std::uint8_t state = first + i < states.size() ? states[first + i] : 0;
            script->covered = (state & CoveredBit) != 0;
            script->outOfRenderDistance = (state & OutOfRenderDistanceBit) != 0;
            // Called after both fields are restored, so that it works from the connector's saved
            // state and not from a new script's defaults.
            script->SetConnectorColliderEnabled();
            (female ? femaleConnectors : maleConnectors).push_back(&script->gameObject());
            (female ? femaleConnectorScripts : maleConnectorScripts).push_back(script);
        }
    };
    make(*males, false, 0);
    make(*females, true, layout.male.size());
}

std::size_t BrickAttach::ConnectorCount(bool female) const {
    if (HasConnectorObjects()) {
        return female ? femaleConnectorScripts.size() : maleConnectorScripts.size();
    }
    return female ? connectorLayout->female.size() : connectorLayout->male.size();
}

std::uint8_t& BrickAttach::ConnectorState(bool female, std::size_t index) {
    const std::size_t slot = female ? connectorLayout->male.size() + index : index;
    // The list grows to its full size in one go, with new bytes clear, so later calls in a loop do
    // not move it. The returned reference must not be kept across building or dropping the
    // objects, which replace the list.
    if (_connectorStates.size() <= slot) {
        _connectorStates.resize(connectorLayout->male.size() + connectorLayout->female.size(), 0);
    }
    return _connectorStates[slot];
}

bool BrickAttach::ConnectorBit(bool female, std::size_t index, std::uint8_t bit) const {
    const std::size_t slot = female ? connectorLayout->male.size() + index : index;
    // A const read cannot grow the list, so a slot not stored yet reads as clear, the same value
    // ConnectorState gives a new byte.
    return slot < _connectorStates.size() && (_connectorStates[slot] & bit) != 0;
}

bool BrickAttach::ConnectorCovered(bool female, std::size_t index) const {
    if (HasConnectorObjects()) {
        const LegoConnectorScript* script =
            female ? femaleConnectorScripts[index] : maleConnectorScripts[index];
        return script && script->covered;
    }
    return ConnectorBit(female, index, CoveredBit);
}

bool BrickAttach::ConnectorOutOfRenderDistance(bool female, std::size_t index) const {
    if (HasConnectorObjects()) {
        const LegoConnectorScript* script =
            female ? femaleConnectorScripts[index] : maleConnectorScripts[index];
        return script && script->outOfRenderDistance;
    }
    return ConnectorBit(female, index, OutOfRenderDistanceBit);
}

void BrickAttach::SetConnectorsOutOfRenderDistance(bool outOfRenderDistance) {
    if (HasConnectorObjects()) {
        for (auto* list : {&maleConnectorScripts, &femaleConnectorScripts}) {
            for (LegoConnectorScript* script : *list) {
                if (script) script->SetOutOfRenderDistance(outOfRenderDistance);
            }
        }
        return;
    }
    for (bool female : {false, true}) {
        for (std::size_t i = 0; i < ConnectorCount(female); ++i) {
            // Only this one bit changes, so the covered bit in the same byte survives.
            std::uint8_t& state = ConnectorState(female, i);
            state =
                static_cast<std::uint8_t>(outOfRenderDistance ? state | OutOfRenderDistanceBit
                                                              : state & ~OutOfRenderDistanceBit);
        }
    }
}

glm::vec3 BrickAttach::ConnectorPosition(bool female, std::size_t index) const {
    if (HasConnectorObjects()) {
        const GameObject* connector = female ? femaleConnectors[index] : maleConnectors[index];
        // A null entry answers with the brick's own position, so callers that need the real
        // connector have to test the entry first, as NotifyNearbyBricksToRecalculateMesh does.
        return connector ? connector->transform().position() : transform().position();
    }
    return transform().TransformPoint(connectorLayout->BrickLocalPosition(female, index));
}

glm::quat BrickAttach::ConnectorRotation(bool female, std::size_t index) const {
    if (HasConnectorObjects()) {
        const GameObject* connector = female ? femaleConnectors[index] : maleConnectors[index];
        return connector ? connector->transform().rotation() : transform().rotation();
    }
    // The brick's rotation and the entry's are enough, because BuildConnectorObjects gives the
    // groups it creates at most a local position.
    return transform().rotation() * connectorLayout->At(female, index).localRotation;
}

bool BrickAttach::ConnectorVolumeOverlaps(const glm::vec3& center, float radius) const {
    const Sphere sphere{center, radius};
    for (bool female : {false, true}) {
        for (std::size_t i = 0; i < ConnectorCount(female); ++i) {
            if (!ConnectorVolumeEnabled(female, i)) continue;
            if (HasConnectorObjects()) {
                const LegoConnectorScript* script =
                    female ? femaleConnectorScripts[i] : maleConnectorScripts[i];
                const BoxCollider* volume = script ? script->volume() : nullptr;
                if (volume && volume->enabled() && Overlaps(volume->WorldBox(), sphere)) {
                    return true;
                }
                continue;
            }
            // The box takes half extents, hence the factor 0.5, and the absolute value keeps them
            // positive on a mirrored brick. This rebuilds from the layout the volume that a
            // connector object would have in the physics world.
            const glm::vec3 scale = connectorLayout->volumeScale * transform().lossyScale();
            const OrientedBox box{ConnectorPosition(female, i), glm::abs(scale) * 0.5f,
                                  glm::mat3_cast(ConnectorRotation(female, i))};
            if (Overlaps(box, sphere)) return true;
        }
    }
    return false;
}

LegoConnectorScript* BrickAttach::MaleConnectorScriptNamed(std::string_view name) const {
    // This list is empty while the connectors are records, so the answer is then null;
    // MaleConnectorIndex finds a connector by name in both forms.
    for (LegoConnectorScript* script : maleConnectorScripts) {
        if (script && script->gameObject().name() == name) return script;
    }
    return nullptr;
}

void BrickAttach::Start() {
    if (OwnedBrickTracker* owned = OwnedBrickTracker::Find()) owned->AddBrick(gameObject());
}

AvatarRegistry* BrickAttach::GetAvatarRegistry() const {
    RoomConnection* connection = SceneSingleton<RoomConnection>::ByTag("RoomService");
    return connection ? &connection->avatarRegistry() : nullptr;
}

// ---- colour and highlight ----------------------------------------------------------------------

void BrickAttach::SetColor(const Color32& color) {
    if (!model) {
        Log::Error("There should be a model on this object");
        return;
    }
    _color = color;
    UpdateBrickColor();
}

Color32 BrickAttach::HoverColorOf(const Color32& color) {
    // The sum runs from 0 to 765. Colours up to and including the limit get lighter and those
    // above it darker, so the highlight has room to show at both ends. Alpha is kept.
    const int sum = color.r + color.g + color.b;
    const int step = sum <= HoverLightLimit ? HoverStep : -HoverStep;
    return {StepChannel(color.r, step), StepChannel(color.g, step), StepChannel(color.b, step),
            color.a};
}

Color32 BrickAttach::HoverColor() const {
    return HoverColorOf(_color);
}

void BrickAttach::UpdateBrickColor() {
    // The property block exists only from Awake on. A colour set earlier stays in _color and shows
    // at the next update.
    if (!_props) return;
    // Either hand's hover or being held is enough, so the highlight ends only when the last of the
    // three does.
    const bool highlighted = _hoveredLeft || _hoveredRight || Held;
    _props->SetColor(ShaderColorProperty(), (highlighted ? HoverColor() : _color).ToColor());
    _props->SetFloat(ShaderTexOffsetProperty(), texOffset);
    if (MeshRenderer* renderer = meshRenderer.Get()) renderer->SetPropertyBlock(*_props);
}

void BrickAttach::SetHovered(bool hovered, bool left) {
    bool& flag = left ? _hoveredLeft : _hoveredRight;
    if (flag == hovered) return;
    flag = hovered;
    UpdateBrickColor();
}

void BrickAttach::SetHeld(bool held) {
    if (Held == held) return;
    Held = held;
    UpdateBrickColor();
}

const std::string& BrickAttach::GetUuid() const {
    // The result is a reference, so the case without an id needs a string that outlives the call.
    static const std::string none;
    const BrickUuid* id = _brickUuid.Get();
    return id ? id->uuid : none;
}

// ---- the snap and neighbours --------------------------------------------------------------------

bool BrickAttach::ConnectBricks(const glm::vec3& newPos, const glm::quat& newRot) {
    // The pose has to come first, because the searches below ask the connectors what they touch at
    // the new place.
    transform().SetPositionAndRotation(newPos, newRot);
    // Both lists are filled before any swap and hold handles, since a swap may remove a brick that
    // is still waiting in them; the loops below skip the ones that are gone.
    std::vector<Handle<BrickAttach>> below;
    std::vector<Handle<BrickAttach>> above;
    // Only connector objects are searched here and for the males below, so they must have been
    // built before the snap. On a brick with records both lists stay empty and no neighbour is
    // found.
    for (GameObject* brick : OverlappingBricksFromConnectors(femaleConnectors)) {
        below.emplace_back(brick->GetComponent<BrickAttach>());
    }
    for (GameObject* brick : OverlappingBricksFromConnectors(maleConnectors)) {
        above.emplace_back(brick->GetComponent<BrickAttach>());
    }
    // -1 stands for no head client. If neighbours name different ones the last read wins, and
    // those above are read after those below.
    std::int32_t headClient = -1;
    for (const auto* list : {&below, &above}) {
        for (const Handle<BrickAttach>& neighbour : *list) {
            if (neighbour && neighbour->headClientId != -1) headClient = neighbour->headClientId;
        }
    }
    for (const Handle<BrickAttach>& neighbour : below) {
        if (neighbour) ConfigureNeighboringBrick(neighbour.Get(), neighbour->gameObject(), true);
    }
    for (const Handle<BrickAttach>& neighbour : above) {
        if (neighbour) ConfigureNeighboringBrick(neighbour.Get(), neighbour->gameObject(), false);
    }
    BrickSwapService* swapper = BrickSwapService::Find();
    if (!swapper) {
        Log::Error("ConnectBricks: no brick swapper in the scene; the brick stays held");
        return false;
    }
    // The brick itself goes last, after its neighbours, and is the only one to pass on the head
    // client and the avatar registry. A null result from the swap is reported as a failed snap.
    return swapper->SwapToFakeBrick(gameObject(), headClient, GetAvatarRegistry()) != nullptr;
}

void BrickAttach::ConfigureNeighboringBrick(BrickAttach* attach, GameObject& brick,
                                            bool /*below*/) {
    if (!attach || attach->GetUuid() == GetUuid()) return;
    if (BrickSwapService* swapper = BrickSwapService::Find()) {
        swapper->SwapToFakeBrick(brick, -1, nullptr);
    }
}

// ---- neighbours --------------------------------------------------------------------------------

GameObject* BrickAttach::OverlappingBrickFromConnector(GameObject& connector) const {
    auto* script = connector.GetComponent<LegoConnectorScript>();
    return script ? script->BrickCollidingWith() : nullptr;
}

std::vector<GameObject*> BrickAttach::OverlappingBricksFromConnectors(
    std::span<GameObject* const> connectors) const {
    std::vector<GameObject*> bricks;
    for (GameObject* connector : connectors) {
        if (!connector) continue;
        GameObject* brick = OverlappingBrickFromConnector(*connector);
        // One brick often touches several connectors; it is listed once, at the place where it was
        // first met.
        if (brick && std::find(bricks.begin(), bricks.end(), brick) == bricks.end()) {
            bricks.push_back(brick);
        }
    }
    return bricks;
}

void BrickAttach::RecalculateEnabledConnectors() {
    if (HasConnectorObjects()) {
        for (LegoConnectorScript* script : maleConnectorScripts) script->RecalculateEnabled();
        for (LegoConnectorScript* script : femaleConnectorScripts) script->RecalculateEnabled();
        return;
    }
    // The records take the test their scripts would: the connector's box on the brick, against
    // the other placed bricks (nothing covers a brick on its way out).
    const bool leaving = gameObject().destroyPending();
    // Half extents of a quarter make the test box half the volume's size on each axis: a volume
    // 0.04 wide is tested with a box 0.02 wide. The smaller box keeps bricks that merely touch the
    // edge of the volume from counting as cover.
    const glm::vec3 halfExtents = connectorLayout->volumeScale * 0.25f;
    for (bool female : {false, true}) {
        for (std::size_t i = 0; i < ConnectorCount(female); ++i) {
            const bool covered =
                !leaving && LegoConnectorScript::BrickCollidingWithBox(
                                scene(), ConnectorPosition(female, i), halfExtents,
                                ConnectorRotation(female, i), &gameObject(), true) != nullptr;
            std::uint8_t& state = ConnectorState(female, i);
            state = static_cast<std::uint8_t>(covered ? state | CoveredBit : state & ~CoveredBit);
        }
    }
}

void BrickAttach::NotifyNearbyBricksToRecalculateMesh() {
    BrickRecalculationQueue* recalculator = BrickRecalculationQueue::Find();
    if (!recalculator) {
        Log::Error("NotifyNearbyBricksToRecalculateMesh: no brick mesh recalculator");
        return;
    }
    PhysicsWorld& physics = PhysicsWorld::Of(scene());
    std::vector<BrickAttach*> seen;
    // On the stack rather than in every placed brick.
    std::array<Collider*, 20> colliderBuffer{};
    std::array<Collider*, 64> recordBuffer{};
    const std::uint32_t placedMask = Layers::Bit(PlacedLegoLayer);
    auto add = [&](BrickAttach* attach) {
        // Several connectors, and both searches below, can hit the same brick, so each is queued
        // once. Nothing leaves out this brick, which is queued as well when a search meets its own
        // colliders.
        if (!attach || std::find(seen.begin(), seen.end(), attach) != seen.end()) return;
        seen.push_back(attach);
        recalculator->AddAttach(attach);
    };
    auto visit = [&](bool female) {
        for (std::size_t c = 0; c < ConnectorCount(female); ++c) {
            // ConnectorPosition would answer a missing connector with the brick's own position,
            // and the search would then run around the wrong point.
            if (HasConnectorObjects() && !(female ? femaleConnectors[c] : maleConnectors[c])) {
                continue;
            }
            const glm::vec3 here = ConnectorPosition(female, c);
            colliderBuffer.fill(nullptr);
            const int count = physics.OverlapSphere(here, NeighbourRadius, colliderBuffer,
                                                    AllLayers, QueryTriggers::Collide);
            for (int i = 0; i < count; ++i) {
                Collider* collider = colliderBuffer[static_cast<size_t>(i)];
                add(collider->gameObject().GetComponentInParent<BrickAttach>());
            }
            // Connectors kept as records have no volume in the physics world: their bricks are
            // found by their boxes and the volumes tested from the layout.
            const int near = physics.OverlapSphere(here, NeighbourRadius + RecordVolumeReach,
                                                   recordBuffer, placedMask, QueryTriggers::Ignore);
            for (int i = 0; i < near; ++i) {
                Collider* collider = recordBuffer[static_cast<size_t>(i)];
                BrickAttach* attach = collider->gameObject().GetComponentInParent<BrickAttach>();
                // Bricks with connector objects are left to the first search, which meets their
                // volumes directly.
                if (attach && !attach->HasConnectorObjects() &&
                    attach->ConnectorVolumeOverlaps(here, NeighbourRadius)) {
                    add(attach);
                }
            }
        }
    };
    visit(true);
    visit(false);
}

bool BrickAttach::IsOnCarpet() const {
    const GameObject* females = femaleConnectorParent.Get();
    // The group's height comes from the object if there is one, else from the layout, so the
    // answer does not depend on the connectors' present form.
    const float groupY = females           ? females->transform().localPosition().y
                         : connectorLayout ? connectorLayout->femaleGroupPosition.y
                                           : 0.0f;
    // The floor has a fixed world height, so no physics query is needed. With the group 0.01 below
    // the brick's origin, the brick rests on it at y = -0.055864. The group's height is added
    // without rotation or scale, so this suits an upright brick at unit scale.
    return std::fabs(transform().position().y + groupY + CarpetOffset) < CarpetTolerance;
}

void BrickAttach::DelayedDestroy() {
    if (BrickRemovalService* destroyer = BrickRemovalService::Find()) {
        destroyer->DelayedDestroy(&gameObject());
    } else {
        Log::Error("DelayedDestroy: no brick destroyer in the scene; destroying at once");
        scene().Destroy(&gameObject());
    }
}

bool BrickAttach::BottomCovered() const {
    // A brick without female connectors never fails the test and so counts as covered.
    for (std::size_t i = 0; i < ConnectorCount(true); ++i) {
        if (!ConnectorCovered(true, i)) return false;
    }
    return true;
}

std::optional<std::size_t> BrickAttach::MaleConnectorIndex(std::string_view name) const {
    // Objects are built in layout order, so a connector has the same index in both forms and the
    // result can go straight to ConnectorCovered.
    if (HasConnectorObjects()) {
        for (std::size_t i = 0; i < maleConnectorScripts.size(); ++i) {
            const LegoConnectorScript* script = maleConnectorScripts[i];
            if (script && script->gameObject().name() == name) return i;
        }
        return std::nullopt;
    }
    for (std::size_t i = 0; i < connectorLayout->male.size(); ++i) {
        if (connectorLayout->male[i].name == name) return i;
    }
    return std::nullopt;
}

// ---- geometry ----------------------------------------------------------------------------------

std::string BrickAttach::GeometryKey() const {
    std::string key = normalPrefabName;
    if (BrickWorldSettings::SuperUltraPerformanceMode()) return key + "perfmode";
    // Makes room for one letter per stud and the 14 characters of the suffix. A prefab named P
    // with four studs, the first and last covered, standing on the carpet, gets the key
    // PYNNY-bottomcovered.
    key.reserve(key.size() + ConnectorCount(false) + 14);
    for (std::size_t i = 0; i < ConnectorCount(false); ++i) {
        key += ConnectorCovered(false, i) ? 'Y' : 'N';
    }
    if (BottomCovered() || IsOnCarpet()) key += "-bottomcovered";
    return key;
}

void BrickAttach::RecalculateRenderedGeometry() {
    // A brick that carries a networked object keeps the mesh it has; only bricks without one get
    // combined geometry.
    if (GetComponent<NetworkedObject>()) return;
    const bool perf = BrickWorldSettings::SuperUltraPerformanceMode();
    const bool bottomCovered = BottomCovered();
    const bool onCarpet = IsOnCarpet();
    const std::string key = GeometryKey();

    BrickMeshCache* cache = BrickMeshCache::GetInstance();
    std::shared_ptr<const Mesh> mesh = cache ? cache->Get(key) : nullptr;
    MeshFilter* target = combinedModel ? combinedModel->GetComponent<MeshFilter>() : nullptr;
    if (!mesh) {
        mesh = BuildMesh(perf, bottomCovered, onCarpet);
        // On failure nothing is cached, and the brick keeps its previous mesh and material.
        if (!mesh) return;
        if (cache) cache->Put(key, mesh);
        if (target) target->sharedMesh = mesh;
        SetColor(_color);
    } else if (target) {
        target->sharedMesh = mesh;
    }
    // The mesh is passed on explicitly, because the combined model's filter need not be the one
    // that meshFilter took from the model in Awake.
    SetSortedMaterial(mesh);
}

std::shared_ptr<const Mesh> BrickAttach::BuildMesh(bool perf, bool bottomCovered, bool onCarpet) {
    GameObject* modular = _modularModel.Get();
    if (!modular) {
        Log::Error("No modular model for " + normalPrefabName + "; its geometry cannot be built");
        return nullptr;
    }
    // The parts are combined as they lie relative to the modular model standing at the world
    // origin, the brick's own frame; neither object has to move for it.
    const glm::mat4 toOrigin = glm::translate(glm::mat4(1.0f), -modular->transform().position());
    std::vector<CombineInstance> instances;
    for (MeshFilter* holder : modular->GetComponentsInChildren<MeshFilter>()) {
        if (!holder->sharedMesh) continue;
        const Transform* parent = holder->transform().parent();
        const std::string_view group = parent ? std::string_view(parent->gameObject().name()) : "";
        // Parts whose parent has none of the names below go into every mesh, performance mode
        // included.
        bool include = true;
        if (group == "Studs") {
            // A stud part and its male connector are matched by name alone, so renaming one
            // without the other stops the whole mesh from being built.
            const std::optional<std::size_t> stud = MaleConnectorIndex(holder->gameObject().name());
            if (!stud) {
                Log::Error("Stud part " + holder->gameObject().name() + " of " + normalPrefabName +
                           " has no male connector of that name");
                return nullptr;
            }
            include = !perf && !ConnectorCovered(false, *stud);
        } else if (group == "Tubes") {
            include = !perf && !bottomCovered;
        } else if (group == "Body") {
            // The exact opposite of the FlatBody test, so a mesh never holds parts of both groups.
            include = !perf && !bottomCovered && !onCarpet;
        } else if (group == "FlatBody") {
            include = perf || bottomCovered || onCarpet;
        }
        if (include) {
            instances.push_back({holder->sharedMesh.get(), -1,
                                 toOrigin * holder->transform().localToWorldMatrix()});
        }
    }
    Mesh combined = CombineMeshes(instances, true, true);
    OptimizeMesh(combined);
    // Nothing since the caller worked out its key has changed a connector, so the mesh's name
    // equals the key it is cached under.
    combined.name = GeometryKey();
    return std::make_shared<const Mesh>(std::move(combined));
}

void BrickAttach::SetSortedMaterial(std::shared_ptr<const Mesh> mesh) {
    MeshRenderer* renderer = meshRenderer.Get();
    if (!renderer) return;
    // Without an argument, as in Awake, the mesh now on the brick's own filter decides the
    // material.
    if (!mesh) {
        MeshFilter* filter = meshFilter.Get();
        mesh = filter ? filter->sharedMesh : nullptr;
    }
    std::shared_ptr<Material> material =
        BrickRenderQueueSorter::SortedMaterialFromMesh(mesh, renderer->sharedMaterial());
    // With no sorted material, the renderer and the stored renderQueue both stay as they were, so
    // the two keep matching.
    if (!material) return;
    renderer->SetSharedMaterial(material);
    renderQueue = material->renderQueue;
}

}  // namespace tessellon
