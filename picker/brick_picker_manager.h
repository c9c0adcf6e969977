#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "catalogue/brick_data.h"
#include "platform/engine/color.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/sequence.h"
#include "session/brick_menu_warmer.h"

namespace tessellon {

class BrickPickerBrick;
class Button;
class ChangeCategoryColors;
class ColorPicker;
class ColorPickerSaveSpot;
class FadeBrickMenu;
class GameObject;
class RoomConnection;
class SessionManager;
class Slider;
class XRGrabInteractable;

// The hand-held brick picker, on the menu's root. Pressing a hand's index trigger (the left one
// also on the desktop key B) opens the menu at that hand; while the trigger stays held the menu
// follows the hand, and released it stays where it is; the next press of either trigger closes
// it. Nothing happens while the player is not in a room or the in-game menu is up.
//
// The menu shows one tab of tiles per category (keys in CategoryKeys order; "bricks" first);
// every tile shows the current colour, which is the active save spot's colour. The tiles are
// made by WarmMenu, once per scene, over a few frames after a room is joined.
//
// Only a fully open menu (contents scale length above 1.7) spawns bricks and takes save-spot
// touches; the category handle and the colour sliders can be grabbed only while it is open.
class BrickPickerManager : public BrickMenuWarmer {
public:
    static constexpr std::array<std::string_view, 6> CategoryKeys = {
        "bricks", "tiles", "plates", "slopes", "side_studs", "misc"};
    static constexpr float OpenScaleLength = 0.001f;
    static constexpr float FullyOpenScaleLength = 1.7f;
    static constexpr float MenuRotationSmoothTime = 0.2f;

    struct MenuTab {
        Handle<Button> TabButton;
        Handle<GameObject> ContentObject;
    };

    // --- scene references ------------------------------------------------------------------
    Handle<Button> bricksTabButton, tilesTabButton, platesTabButton, slopesTabButton,
        sideStudsTabButton, miscTabButton;
    Handle<GameObject> bricksTabObject, tilesTabObject, platesTabObject, slopesTabObject,
        sideStudsTabObject, miscTabObject;
    Handle<GameObject> menuContentsObject;
    // The tile template's name (it carries BrickPickerBrick).
    std::string tilePrefab;
    Handle<SessionManager> sessionManager;
    Handle<RoomConnection> roomService;
    Handle<Transform> leftHand;
    Handle<Transform> rightHand;
    Handle<Slider> hueSlider, saturationSlider, valueSlider;
    // The control the three sliders belong to; SetSliders goes through it when set, so that
    // its colour event does not echo the colour back.
    Handle<ColorPicker> colorPicker;
    Handle<ChangeCategoryColors> changeCategoryColors;
    std::vector<Handle<ColorPickerSaveSpot>> colorPickerSaveSpots;
    std::vector<Handle<XRGrabInteractable>> sliderInteractbles;
    Handle<XRGrabInteractable> categoryInteractable;
    // Where a tab's tiles go in its content object: rows of tileColumns from firstTilePosition
    // to the right and down, tileSpacing apart (content-object units).
    int tileColumns = 4;
    float tileSpacing = 70.0f;
    glm::vec2 firstTilePosition{-105.0f, 105.0f};
    // The brick types the tabs are built from; empty: the catalogue.
    std::vector<BrickData::Brick> catalogue;

    // Count of toggles (opens and closes); the tutorial reads it.
    int openMenuIndex = 0;
    Handle<FadeBrickMenu> fade;
    // The tiles reported hovered since the last resolution, each once, with its latest distance.
    std::vector<std::pair<Handle<BrickPickerBrick>, float>> hoveredBricksThisFrame;
    // Fired with every brick a tile makes, after it has its colour and uuid.
    Event<GameObject&> brickSpawned;

    // --- state -------------------------------------------------------------------------------
    bool IsMenuOpen() const;
    bool IsMenuFullyOpen() const;
    const std::string& currentTab() const { return _currentTab; }
    bool holdingMenu() const { return _holdingMenu; }
    bool holdingMenuWithLeftHand() const { return _holdingMenuWithLeftHand; }
    bool menuClosing() const { return _menuClosing; }
    bool warmed() const { return _warmed; }
    ColorPickerSaveSpot* activeColorPickerSaveSpot() const;
    // The active save spot's colour (white without one).
    Color currentColor() const;
    const std::vector<Handle<BrickPickerBrick>>& brickPickerBricks() const {
        return _brickPickerBricks;
    }
    // The first tile of the type, or null.
    BrickPickerBrick* FindTile(std::string_view prefabName) const;
    RoomConnection* RoomService() const;

    // --- operations ------------------------------------------------------------------------
    void WarmMenu() override;
    void TabClicked(const std::string& tabName);
    void EnableTab(const std::string& tabName);
    void DisableTab(const std::string& tabName);
    void InitializeTab(const std::string& tabName);
    void SetColor(const Color& color);
    void SaveSpotSelected(ColorPickerSaveSpot& saveSpot);
    void SetSliders(const Color& color);
    void AddHoveredTile(BrickPickerBrick& tile, float distance);
    void ToggleMenu(bool usingLeftHand);
    void RepositionMenu(bool usingLeftHand);
    void SetInteractablesActive(bool value);
    void SetCategorySliderInteractableActive(bool active);
    void SetColorSlidersInteractableActive(bool active);
    // The player's size: the whole menu scales with it (1 at normal size). Values that are not
    // positive are ignored.
    void SetSizeScale(float scale);
    float sizeScale() const { return _sizeScale; }

    void Start() override;
    void LateUpdate() override;

private:
    Sequence WarmMenuSequence();
    void ResolveHoveredTiles();
    bool LeftButtonHeld() const;
    bool RightButtonHeld() const;
    const MenuTab* Tab(std::string_view tabName) const;
    const std::vector<BrickData::Brick>& Catalogue() const;
    void WarnAboutUnknownCategories() const;
    Transform* Hand(bool left) const;

    Handle<ColorPickerSaveSpot> _activeColorPickerSaveSpot;
    // In the key order: the warming goes through them in it.
    std::vector<std::pair<std::string, MenuTab>> _tabs;
    std::vector<Handle<BrickPickerBrick>> _brickPickerBricks;
    std::string _currentTab = "bricks";
    bool _holdingMenu = false;
    bool _holdingMenuWithLeftHand = false;
    float _menuRotVel = 0;
    bool _waitingToReleaseLeftButton = false;
    bool _waitingToReleaseRightButton = false;
    bool _menuClosing = false;
    bool _warmed = false;
    float _sizeScale = 1;
};

}  // namespace tessellon
