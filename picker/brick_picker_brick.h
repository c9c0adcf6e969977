#pragma once

#include <optional>
#include <string>

#include "catalogue/brick_data.h"
#include "platform/engine/color.h"
#include "platform/engine/object.h"
#include "platform/render/material_property_block.h"
#include "snapping/quick_interactable.h"

namespace tessellon {

class BrickPickerManager;
class Collider;
class GameObject;
class Image;
class MeshRenderer;
class Text;

// One tile of the picker menu: a preview of a brick type in the current colour. A grip press on
// it while the menu is fully open and the hand holds nothing makes a networked held brick of the
// type and colour at the hand, with a new uuid, which the hand's grab then takes.
//
// Hover: while a collider stays in the tile's trigger the tile counts as hovered; every frame a
// hovered tile reports itself to the manager with its distance to that collider, and the manager
// highlights only the nearest reported tile.
class BrickPickerBrick : public QuickInteractable {
public:
    // A stay recorded less than this long ago (physics time) keeps the tile hovered.
    static constexpr double HoverHoldSeconds = 0.02;

    Handle<Image> backgroundImage;
    Handle<Text> brickLabel;
    Color32 backgroundColor{229, 229, 229, 20};
    Color32 hoveredColor{170, 170, 170, 60};

    // The shader property id of "_Color".
    static int ShaderColorProperty();

    void Initialize(const BrickData::Brick& brickData, const tessellon::Color& color,
                    BrickPickerManager& manager);
    void SetColor(const tessellon::Color& color);
    const tessellon::Color& Color() const { return _color; }
    const std::string& PrefabName() const { return _brickData.PrefabName; }
    const BrickData::Brick& brickData() const { return _brickData; }
    // The background shows the hover highlight or not.
    void SetIsHovered(bool hovered);
    bool highlighted() const { return _highlighted; }
    bool isHovered() const { return _isHovered; }
    MeshRenderer* previewRenderer() const { return _brickMeshRenderer.Get(); }

    void Interact(QuickInteractorBase& interactor) override;
    // The brick this tile gives, in the current colour: the hands act on a tile even while their
    // hover highlights a brick, and a long press on a favourite button stores it.
    std::optional<PickedBrick> PickerTileBrick() const override;
    // What a grip press of this hand does: the new held brick, or null when nothing happens (the
    // hand holds something, the menu is not fully open, no room connection).
    GameObject* SpawnBrick(QuickInteractorBase& interactor);

    void Awake() override;
    void FixedUpdate() override;
    void Update() override;
    void OnTriggerStay(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

private:
    BrickData::Brick _brickData;
    Handle<MeshRenderer> _brickMeshRenderer;
    tessellon::Color _color{1, 1, 1, 1};
    MaterialPropertyBlock _materialPropertyBlock;
    Handle<BrickPickerManager> _manager;
    bool _isHovered = false;
    bool _highlighted = false;
    Handle<Collider> _hoveringCollider;
    double _lastHoveredFixedTime = -1;
};

}  // namespace tessellon
