/*
 * Opens, closes and carries the hand-held menu, builds its tiles and keeps them in the current
 * colour. Start has to come first: it fills _tabs, makes the first save spot active and begins
 * shrinking the menu. WarmMenu then makes the tiles over a few frames. From there LateUpdate
 * drives the menu from the index triggers and, on frames when it waits for no release, picks the
 * highlighted tile from the reports left through AddHoveredTile. The active save spot holds the
 * colour: SetColor writes to it, SaveSpotSelected reads from it, and both pass the colour on to
 * the tiles.
 */
#include "picker/brick_picker_manager.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "picker/brick_picker_brick.h"
#include "picker/change_category_colors.h"
#include "picker/color_picker_save_spot.h"
#include "picker/fade_brick_menu.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/input/input.h"
#include "platform/render/mesh_renderer.h"
#include "platform/room/room_connection.h"
#include "platform/ui/color_picker.h"
#include "platform/ui/widgets.h"
#include "platform/xr/xr_grab_interactable.h"
#include "session/session_manager.h"

namespace tessellon {
namespace {

// The hand's rotation without its roll, as the menu faces it.
glm::quat WithoutRoll(const glm::quat& rotation) {
    const glm::vec3 euler = math::ToEuler(rotation);
    return math::Euler(euler.x, euler.y, 0.0f);
}

bool IsCategoryKey(std::string_view category) {
    const auto& keys = BrickPickerManager::CategoryKeys;
    return std::find(keys.begin(), keys.end(), category) != keys.end();
}

}  // namespace

// ---- state ------------------------------------------------------------------------------------

bool BrickPickerManager::IsMenuOpen() const {
    return menuContentsObject &&
           glm::length(menuContentsObject->transform().localScale()) > OpenScaleLength;
}

bool BrickPickerManager::IsMenuFullyOpen() const {
    // The length of a uniform scale s is s times the square root of 3, so full size 1 gives about
    // 1.73 and passes 1.7, while 0.95 gives about 1.65 and does not. The local scale is read, so
    // resizing a parent does not change the result.
    return menuContentsObject &&
           glm::length(menuContentsObject->transform().localScale()) > FullyOpenScaleLength;
}

ColorPickerSaveSpot* BrickPickerManager::activeColorPickerSaveSpot() const {
    return _activeColorPickerSaveSpot.Get();
}

Color BrickPickerManager::currentColor() const {
    const ColorPickerSaveSpot* spot = _activeColorPickerSaveSpot.Get();
    return spot ? spot->GetColor() : Color::White();
}

BrickPickerBrick* BrickPickerManager::FindTile(std::string_view prefabName) const {
    for (const Handle<BrickPickerBrick>& tile : _brickPickerBricks) {
        if (tile && tile->PrefabName() == prefabName) return tile.Get();
    }
    return nullptr;
}

RoomConnection* BrickPickerManager::RoomService() const {
    // A directly set roomService wins over the session manager's.
    if (roomService) return roomService.Get();
    return sessionManager ? sessionManager->roomService.Get() : nullptr;
}

const BrickPickerManager::MenuTab* BrickPickerManager::Tab(std::string_view tabName) const {
    // The returned pointer goes into _tabs, so it is good only until Start refills that vector.
    for (const auto& [key, tab] : _tabs) {
        if (key == tabName) return &tab;
    }
    return nullptr;
}

const std::vector<BrickData::Brick>& BrickPickerManager::Catalogue() const {
    return catalogue.empty() ? BrickData::Bricks() : catalogue;
}

Transform* BrickPickerManager::Hand(bool left) const {
    return left ? leftHand.Get() : rightHand.Get();
}

// ---- start and warming --------------------------------------------------------------------------

void BrickPickerManager::Start() {
    if (!fade && menuContentsObject) fade = menuContentsObject->GetComponent<FadeBrickMenu>();
    // Both arrays must keep the order of CategoryKeys, because the loop below pairs them with the
    // keys by index alone.
    const Handle<Button>* buttons[] = {&bricksTabButton, &tilesTabButton,     &platesTabButton,
                                       &slopesTabButton, &sideStudsTabButton, &miscTabButton};
    const Handle<GameObject>* objects[] = {&bricksTabObject, &tilesTabObject,     &platesTabObject,
                                           &slopesTabObject, &sideStudsTabObject, &miscTabObject};
    _tabs.clear();
    for (std::size_t i = 0; i < CategoryKeys.size(); ++i) {
        _tabs.emplace_back(std::string(CategoryKeys[i]), MenuTab{*buttons[i], *objects[i]});
    }
    _brickPickerBricks.clear();
    // The spot becomes active before SetColor below, so currentColor reads its colour; without a
    // first spot the colour is white.
    if (!colorPickerSaveSpots.empty() && colorPickerSaveSpots.front()) {
        _activeColorPickerSaveSpot = colorPickerSaveSpots.front();
        _activeColorPickerSaveSpot->Enable();
    }
    EnableTab(_currentTab);
    SetColor(currentColor());
    if (fade) fade->BeginShrink();
}

void BrickPickerManager::WarmMenu() {
    if (_warmed) return;
    // Set before the sequence starts, so that a second call while it is still waiting for frames
    // cannot make a second set of tiles. Start must have filled _tabs by then, since an empty list
    // gives no tiles and the flag bars another try.
    _warmed = true;
    StartSequence(WarmMenuSequence());
}

void BrickPickerManager::WarnAboutUnknownCategories() const {
    for (const BrickData::Brick& brick : Catalogue()) {
        if (!IsCategoryKey(brick.Category)) {
            Log::Warning("The brick picker has no tab \"" + brick.Category + "\"; " +
                         brick.PrefabName + " gets no tile");
        }
    }
}

Sequence BrickPickerManager::WarmMenuSequence() {
    SetSliders(currentColor());
    WarnAboutUnknownCategories();
    for (const auto& [key, tab] : _tabs) {
        InitializeTab(key);
        EnableTab(key);
    }
    // Two frames with every tab shown, so that all their tiles have been drawn once.
    co_await NextFrame{};
    co_await NextFrame{};
    // _currentTab is read after the waits, so a tab clicked during the warming frames is the one
    // left showing.
    for (const auto& [key, tab] : _tabs) DisableTab(key);
    EnableTab(_currentTab);
}

// Adds tiles without removing earlier ones, so a second call for the same tab would double them.
void BrickPickerManager::InitializeTab(const std::string& tabName) {
    const MenuTab* tab = Tab(tabName);
    if (!tab || !tab->ContentObject) return;
    Transform& content = tab->ContentObject->transform();
    const Color color = currentColor();
    // At least one column, since the column count divides the index below.
    const int columns = std::max(1, tileColumns);
    int index = 0;
    for (const BrickData::Brick& entry : Catalogue()) {
        if (entry.Category != tabName) continue;
        // With the default layout, index 5 falls in column 1 of row 1: x is -105 + 70 = -35 and y
        // is 105 - 70 = 35. The index counts only this tab's bricks, so skipped entries leave no
        // gaps.
        const glm::vec3 place(
            firstTilePosition.x + static_cast<float>(index % columns) * tileSpacing,
            firstTilePosition.y - static_cast<float>(index / columns) * tileSpacing, 0.0f);
        ++index;
        GameObject* object = scene().Instantiate(tilePrefab, &content);
        if (object) object->transform().SetLocalPosition(place);
        BrickPickerBrick* tile = object ? object->GetComponent<BrickPickerBrick>() : nullptr;
        if (!tile) {
            Log::Error("The picker's tile template \"" + tilePrefab + "\" made no tile");
            if (object) scene().Destroy(object);
            // The rest of the tab is given up, as each further brick would use the same template.
            // Tiles made before this stay.
            return;
        }
        _brickPickerBricks.emplace_back(tile);
        tile->Initialize(entry, color, *this);
    }
}

// ---- tabs ---------------------------------------------------------------------------------------

void BrickPickerManager::TabClicked(const std::string& tabName) {
    // An unknown name must stop here, or the current tab would be hidden with nothing shown in its
    // place.
    if (tabName == _currentTab || !Tab(tabName)) return;
    DisableTab(_currentTab);
    EnableTab(tabName);
    _currentTab = tabName;
}

void BrickPickerManager::EnableTab(const std::string& tabName) {
    const MenuTab* tab = Tab(tabName);
    if (tab && tab->ContentObject) tab->ContentObject->SetActive(true);
}

void BrickPickerManager::DisableTab(const std::string& tabName) {
    const MenuTab* tab = Tab(tabName);
    if (tab && tab->ContentObject) tab->ContentObject->SetActive(false);
}

// ---- colour -------------------------------------------------------------------------------------

void BrickPickerManager::SetColor(const Color& color) {
    // The active spot takes the colour too, so tiles made later start from it through
    // currentColor. The sliders are not moved here, unlike in SaveSpotSelected.
    if (_activeColorPickerSaveSpot) _activeColorPickerSaveSpot->SetColor(color);
    if (changeCategoryColors) changeCategoryColors->UpdateColor(color);
    for (const Handle<BrickPickerBrick>& tile : _brickPickerBricks) {
        if (tile) tile->SetColor(color);
    }
}

void BrickPickerManager::SaveSpotSelected(ColorPickerSaveSpot& saveSpot) {
    if (_activeColorPickerSaveSpot) _activeColorPickerSaveSpot->Disable();
    _activeColorPickerSaveSpot = &saveSpot;
    const Color color = saveSpot.GetColor();
    for (const Handle<BrickPickerBrick>& tile : _brickPickerBricks) {
        if (tile) tile->SetColor(color);
    }
    // The category images show the current colour, which is now the spot's.
    if (changeCategoryColors) changeCategoryColors->UpdateColor(color);
    // The sliders move last, when the new spot is already active, so a SetColor call that follows
    // from them writes to this spot and not to the previous one.
    SetSliders(color);
}

void BrickPickerManager::SetSliders(const Color& color) {
    const Hsv hsv = Color::RGBToHSV(color);
    if (colorPicker) {
        colorPicker->SetHsvWithoutNotify(hsv);
        return;
    }
    if (hueSlider) hueSlider->SetValue(hsv.h);
    if (saturationSlider) saturationSlider->SetValue(hsv.s);
    if (valueSlider) valueSlider->SetValue(hsv.v);
}

// ---- opening, closing and carrying --------------------------------------------------------------

bool BrickPickerManager::LeftButtonHeld() const {
    const Input* input = scene().GetSystem<Input>();
    return input &&
           (input->GetButton(Hand::Left, ControllerButton::IndexTrigger) || input->GetKey(Key::B));
}

bool BrickPickerManager::RightButtonHeld() const {
    const Input* input = scene().GetSystem<Input>();
    return input && input->GetButton(Hand::Right, ControllerButton::IndexTrigger);
}

// A press toggles the menu once, because the waiting flag blocks further toggles until that
// trigger is up. Example with the left trigger: the press opens the menu and sets _holdingMenu;
// while it is held, each frame moves the menu and returns early; the release clears _holdingMenu
// and leaves the menu in place; the next press closes it.
void BrickPickerManager::LateUpdate() {
    const RoomConnection* connection = RoomService();
    if (!connection || !connection->connected()) return;
    if (sessionManager && sessionManager->InGameMenuUp()) return;
    // Must come before the early return below, which is taken on each frame the carrying trigger
    // stays down.
    if (_holdingMenu) RepositionMenu(_holdingMenuWithLeftHand);
    const bool left = LeftButtonHeld();
    const bool right = RightButtonHeld();
    // Returning here also skips ResolveHoveredTiles, so the highlight stays as it is until the
    // release.
    if ((_waitingToReleaseLeftButton && left) || (_waitingToReleaseRightButton && right)) return;

    _waitingToReleaseLeftButton = _waitingToReleaseRightButton = false;
    // The release frame only ends the carrying. If the other trigger is already down, it toggles
    // the menu on the next frame.
    if (_holdingMenu) {
        _holdingMenu = false;
    } else if (left || right) {
        // With both triggers down, the left hand counts.
        ToggleMenu(left);
        // The scale is read right after ToggleMenu, so BeginGrow has to lift it above
        // OpenScaleLength at once for carrying to begin. A menu that has just begun to shrink
        // still counts as open, which is why _menuClosing is tested as well.
        if (IsMenuOpen() && !_menuClosing) {
            _holdingMenu = true;
            _holdingMenuWithLeftHand = left;
        }
        (left ? _waitingToReleaseLeftButton : _waitingToReleaseRightButton) = true;
    }
    ResolveHoveredTiles();
}

void BrickPickerManager::ToggleMenu(bool usingLeftHand) {
    if (IsMenuOpen()) {
        SetInteractablesActive(false);
        if (fade) fade->BeginShrink();
        // Stays set after the menu has shrunk, until the next opening clears it.
        _menuClosing = true;
    } else {
        SetInteractablesActive(true);
        _menuClosing = false;
        if (Transform* hand = Hand(usingLeftHand)) {
            // Turned to the hand at once, so that RepositionMenu finds almost no angle left and
            // the menu does not swing in from its old rotation.
            transform().SetRotation(WithoutRoll(hand->rotation()));
        }
        RepositionMenu(usingLeftHand);
        if (fade) fade->BeginGrow();
    }
    ++openMenuIndex;
}

// The position follows the hand directly, while the rotation lags behind it smoothly. _menuRotVel
// carries the turning speed from one call to the next.
void BrickPickerManager::RepositionMenu(bool usingLeftHand) {
    Transform* hand = Hand(usingLeftHand);
    if (!hand) return;
    transform().SetPosition(hand->position());
    const glm::quat target = WithoutRoll(hand->rotation());
    const glm::quat current = transform().rotation();
    const float angle = math::Angle(current, target);
    // Also keeps the division by angle below from dividing by zero.
    if (angle <= 0.0f) return;
    const float remaining = math::SmoothDampAngle(angle, 0.0f, _menuRotVel, MenuRotationSmoothTime,
                                                  math::Infinity, time().deltaTime);
    // The damped angle becomes a share of the turn: with 40 degrees to go and 30 remaining after
    // this frame, the menu turns 1 - 30/40 = 0.25 of the way.
    transform().SetRotation(math::Slerp(current, target, 1.0f - remaining / angle));
}

void BrickPickerManager::SetInteractablesActive(bool value) {
    SetCategorySliderInteractableActive(value);
    SetColorSlidersInteractableActive(value);
}

void BrickPickerManager::SetCategorySliderInteractableActive(bool active) {
    if (categoryInteractable) {
        categoryInteractable->SetInteractionLayers(active ? InteractionLayers::Everything
                                                          : InteractionLayers::Nothing);
    }
}

void BrickPickerManager::SetColorSlidersInteractableActive(bool active) {
    for (const Handle<XRGrabInteractable>& slider : sliderInteractbles) {
        if (slider) {
            slider->SetInteractionLayers(active ? InteractionLayers::Everything
                                                : InteractionLayers::Nothing);
        }
    }
}

void BrickPickerManager::SetSizeScale(float scale) {
    // NaN would pass the comparison with zero, so finiteness is tested separately. A rejected
    // value leaves the previous size in place.
    if (!std::isfinite(scale) || scale <= 0.0f) return;
    _sizeScale = scale;
    transform().SetLocalScale(glm::vec3(scale));
    if (fade) fade->FixKnobs();
}

// ---- hover --------------------------------------------------------------------------------------

void BrickPickerManager::AddHoveredTile(BrickPickerBrick& tile, float distance) {
    // While resolution waits (a trigger held, the in-game menu up, no room) the tiles go on
    // reporting every frame: one entry per tile, with its latest distance, keeps the list small.
    for (auto& [listed, listedDistance] : hoveredBricksThisFrame) {
        if (listed.Get() == &tile) {
            listedDistance = distance;
            return;
        }
    }
    hoveredBricksThisFrame.emplace_back(&tile, distance);
}

// Only tiles in the list are touched, so one that has stopped reporting is not reset here. With
// reports at 0.04 and 0.02 the second is highlighted and the first is not.
void BrickPickerManager::ResolveHoveredTiles() {
    if (hoveredBricksThisFrame.empty()) return;
    BrickPickerBrick* nearest = nullptr;
    float best = 10000.0f;
    for (const auto& [tile, distance] : hoveredBricksThisFrame) {
        // The strict comparison gives a tie to the tile listed first. A distance of 10000 or more
        // cannot win, and if nothing wins, each listed tile loses its highlight.
        if (tile && distance < best) {
            best = distance;
            nearest = tile.Get();
        }
    }
    for (const auto& [tile, distance] : hoveredBricksThisFrame) {
        if (tile) tile->SetIsHovered(tile.Get() == nearest);
    }
    hoveredBricksThisFrame.clear();
}

}  // namespace tessellon
