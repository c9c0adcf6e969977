#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/render/material_property_block.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"

namespace tessellon {

class AvatarRegistry;
class BrickUuid;
struct ConnectorLayout;
class Collider;
class GameObject;
class LegoConnectorScript;
class MeshFilter;
class MeshRenderer;

// The behaviour of every brick object, held or placed. It owns the brick's colour and its
// highlight while a hand hovers over it or holds it, and for placed bricks chooses the geometry
// to show: studs another brick covers, and the underside of a brick that sits on something or
// on the floor, are left out of the mesh. Meshes are shared through the brick mesh cache by a
// key made of the type name and the covering pattern.
//
// Template fields (set by the template factory): the connector groups and their children and
// scripts (a placed brick's are made from `connectorLayout` when needed), `model` (whose renderer
// shows the brick), `combinedModel` (whose mesh holder gets the computed mesh), `swapPrefab`,
// `normalPrefabName`, `renderHollowMesh`, `isPlayerHead`.
class BrickAttach final : public Component {
public:
    // The shader values every brick sets on its renderer.
    static int ShaderColorProperty();
    static int ShaderTexOffsetProperty();

    // Steps of the highlight: lighter for dark colours, darker for light ones.
    static constexpr int HoverStep = 20;
    static constexpr int HoverLightLimit = 300;

    bool Held = false;
    std::int32_t renderQueue = 0;
    Handle<GameObject> maleConnectorParent;
    Handle<GameObject> femaleConnectorParent;
    Handle<GameObject> model;
    Handle<GameObject> combinedModel;
    std::string swapPrefab;
    std::string normalPrefabName;
    // The connector objects, children of the groups and so gone with the brick only: kept as
    // plain pointers like their scripts, since a handle would give every connector of a big
    // room an anchor of its own.
    std::vector<GameObject*> maleConnectors;
    std::vector<GameObject*> femaleConnectors;
    std::vector<LegoConnectorScript*> maleConnectorScripts;
    std::vector<LegoConnectorScript*> femaleConnectorScripts;
    // Template setting of placed bricks: their connectors start as records (two bits each, see
    // below) and are made as objects from this layout only when something needs them as
    // objects. Null on bricks whose template made the objects.
    std::shared_ptr<const ConnectorLayout> connectorLayout;
    std::shared_ptr<const Mesh> solidMesh;
    std::shared_ptr<const Mesh> hollowMesh;
    std::shared_ptr<const Mesh> studMesh;
    Handle<MeshFilter> meshFilter;
    Handle<MeshRenderer> meshRenderer;
    bool renderHollowMesh = false;
    bool isPlayerHead = false;
    std::int32_t headClientId = -1;
    float texOffset = 0.0f;

    void Awake() override;
    // The male connector whose object has that name (a stud part of the modular model is named
    // after its connector), or null. A walk over a handful of studs, asked only when a mesh is
    // built; a table per brick would cost every brick of a big room its nodes.
    LegoConnectorScript* MaleConnectorScriptNamed(std::string_view name) const;
    // Offers the brick to the store of loose bricks this client owns (which keeps only networked
    // bricks owned here).
    void Start() override;
    // The room connection's avatar registry (on the object tagged "RoomService"), or null.
    AvatarRegistry* GetAvatarRegistry() const;

    // --- colour and highlight ------------------------------------------------------------------
    const Color32& Color() const { return _color; }
    // Refused with the logged error "There should be a model on this object" when the brick
    // has no model.
    void SetColor(const Color32& color);
    // Red, green and blue each +20 when their sum is at most 300, else -20, clamped to 0..255;
    // alpha unchanged.
    Color32 HoverColor() const;
    static Color32 HoverColorOf(const Color32& color);
    void UpdateBrickColor();
    void SetHovered(bool hovered, bool left);
    // Whether that hand's brick hover highlights this brick.
    bool IsHovered(bool left) const { return left ? _hoveredLeft : _hoveredRight; }
    void SetHeld(bool held);
    const std::string& GetUuid() const;
    const std::optional<MaterialPropertyBlock>& propertyBlock() const { return _props; }

    // --- the snap and neighbours ----------------------------------------------------------------
    // Finishes a snap: the brick moves onto the pose, the loose bricks it now touches (through
    // its connectors' covering tests) become placed bricks, and the brick itself is swapped for
    // a placed brick, fixed to a player's head when a neighbour is (the last such neighbour,
    // below first, then above, gives the head). True when the brick was swapped; false (logged)
    // when the swap refused it or the scene has no swap service, and the brick stays held.
    bool ConnectBricks(const glm::vec3& newPos, const glm::quat& newRot);
    // Turns a loose neighbour into a placed brick (nothing for one that is placed already, or
    // for this brick itself). `below` has no effect.
    void ConfigureNeighboringBrick(BrickAttach* attach, GameObject& brick, bool below);
    // The bricks found by the connectors' covering tests over placed and loose bricks, in
    // connector order, without duplicates.
    std::vector<GameObject*> OverlappingBricksFromConnectors(
        std::span<GameObject* const> connectors) const;
    GameObject* OverlappingBrickFromConnector(GameObject& connector) const;
    void RecalculateEnabledConnectors();
    // Queues every brick with a collider within 2 cm of one of this brick's connectors (itself
    // normally among them) for recalculation in the next frame.
    void NotifyNearbyBricksToRecalculateMesh();
    // The brick's underside rests on the floor surface.
    bool IsOnCarpet() const;
    // Hides the brick now and destroys it over the next frames (the brick destroyer).
    void DelayedDestroy();

    // --- connectors as records or objects -----------------------------------------------------
    // Whether the connector objects (maleConnectors, femaleConnectors and their scripts) exist.
    // Until they do, the brick keeps each connector's covered and out-of-render-distance bits
    // itself; the scripts keep them once they do.
    bool HasConnectorObjects() const { return !connectorLayout || _connectorObjectsMade; }
    // Makes the connector objects from the layout, the records' bits carried over to the
    // scripts and so to their volumes; nothing when they exist. A brick a player can hold asks
    // for them on the placed bricks within its reach (MakeConnectorsNearby), and so does
    // whatever needs the connectors as objects.
    void MakeConnectorObjects();
    // The same for a brick a player can hold passing by (ConnectorObjectKeeper): objects made
    // this way may be dropped again, unless something asks for them to stay (above) before.
    // True when it made them.
    bool MakeConnectorObjectsForNow();
    // Drops connector objects made for now, their bits carried back into the records; nothing
    // for objects made to stay or made by the template.
    void DropConnectorObjects();
    std::size_t ConnectorCount(bool female) const;
    bool ConnectorCovered(bool female, std::size_t index) const;
    bool ConnectorOutOfRenderDistance(bool female, std::size_t index) const;
    // Whether the connector's volume is (or, as a record, would be) in the physics world.
    bool ConnectorVolumeEnabled(bool female, std::size_t index) const {
        return !ConnectorCovered(female, index) && !ConnectorOutOfRenderDistance(female, index);
    }
    // Every connector at once, as the chunked render distance switches them.
    void SetConnectorsOutOfRenderDistance(bool outOfRenderDistance);
    // A connector's world position and turn, from its object or from the layout.
    glm::vec3 ConnectorPosition(bool female, std::size_t index) const;
    glm::quat ConnectorRotation(bool female, std::size_t index) const;
    // Whether an enabled volume of this brick's connectors overlaps the sphere, as a query of
    // the physics world would find it.
    bool ConnectorVolumeOverlaps(const glm::vec3& center, float radius) const;

    // --- geometry --------------------------------------------------------------------------------
    // The key of the mesh the brick should show now.
    std::string GeometryKey() const;
    // Shows the mesh for the brick's current covering (from the mesh cache, built and stored
    // there on a miss). Does nothing on a held (networked) brick.
    void RecalculateRenderedGeometry();
    // Gives the model's renderer the render-queue sorter's material for the mesh (the mesh on
    // `model` when none is given) and records its render queue.
    void SetSortedMaterial(std::shared_ptr<const Mesh> mesh = nullptr);

private:
    std::shared_ptr<const Mesh> BuildMesh(bool perf, bool bottomCovered, bool onCarpet);

    // Every female connector covered (true for a brick without any).
    bool BottomCovered() const;
    std::optional<std::size_t> MaleConnectorIndex(std::string_view name) const;
    static constexpr std::uint8_t CoveredBit = 1;
    static constexpr std::uint8_t OutOfRenderDistanceBit = 2;
    std::uint8_t& ConnectorState(bool female, std::size_t index);
    bool ConnectorBit(bool female, std::size_t index, std::uint8_t bit) const;

    // The records of the connectors, male ones first, while there are no connector objects.
    std::vector<std::uint8_t> _connectorStates;
    bool _connectorObjectsMade = false;
    bool _connectorObjectsForNow = false;
    void BuildConnectorObjects();
    tessellon::Color32 _color{255, 255, 255, 255};
    bool _hoveredLeft = false;
    bool _hoveredRight = false;
    Handle<BrickUuid> _brickUuid;
    Handle<GameObject> _modularModel;
    std::optional<MaterialPropertyBlock> _props;
};

}  // namespace tessellon
