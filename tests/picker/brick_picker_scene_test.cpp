// The picker in the composed building scene, in a joined room: opening, carrying and closing on
// the triggers, the category slider, the colour chain, the save spots, the palette zone, hover
// among tiles and taking a brick from a tile.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "catalogue/color_int.h"
#include "picker/animate_brick_category_images.h"
#include "picker/change_category_colors.h"
#include "picker/collapsible_color_picker.h"
#include "picker/color_picker_save_spot.h"
#include "picker/fade_brick_menu.h"
#include "picker/pallette_brick_collider.h"
#include "picker/selected_category_manager.h"
#include "picker/slider_grabbable.h"
#include "platform/engine/math.h"
#include "platform/physics/box_collider.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/color_picker.h"
#include "platform/ui/widgets.h"
#include "snapping/brick_attach.h"
#include "snapping/brick_world_services.h"
#include "tests/picker/picker_fixture.h"
#include "world/fade_object_scale_on_spawn.h"

namespace tessellon::testing {
namespace {

// Records the pulses the game asks for, as the haptics service would play them.
class RecordingHaptics final : public HapticsService {
public:
    // PlayHaptics fills this by position, so the order of the fields matters: right comes before
    // left, and swapping the two bools would still compile.
    struct Pulse {
        float frequency, amplitude, duration;
        bool right, left;
    };
    std::vector<Pulse> pulses;
    void PlayHaptics(float frequency, float amplitude, float duration, bool rightHand,
                     bool leftHand) override {
        pulses.push_back({frequency, amplitude, duration, rightHand, leftHand});
    }
};

// Holds the answers to different console commands in one struct, so a test should read just the
// fields its command fills. The default activeSpot of -1 cannot be mistaken for a spot, as spots
// run from 0 to 5.
struct Answer {
    std::string event;
    std::string message;
    bool open = false;
    bool fullyOpen = false;
    std::string hand;
    std::string tab;
    std::int32_t color = 0;
    std::vector<float> hsv;
    int activeSpot = -1;
    int tiles = 0;
    std::string uuid;
    std::string type;
    // Pairs each key with its member for the visitor passed in. A new field needs an entry here as
    // well as a member above.
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("message", message);
        v("open", open);
        v("fullyOpen", fullyOpen);
        v("hand", hand);
        v("tab", tab);
        v("color", color);
        v("hsv", hsv);
        v("activeSpot", activeSpot);
        v("tiles", tiles);
        v("uuid", uuid);
        v("type", type);
    }
};

// Bounds the straight-line distance, so small errors on several axes count together. The default
// tolerance is a tenth of a millimetre.
void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-4f) {
    EXPECT_LT(glm::distance(a, b), tolerance)
        << a.x << " " << a.y << " " << a.z << " vs " << b.x << " " << b.y << " " << b.z;
}

// Takes the colour from the property block of the tile's own preview renderer. A missing block is
// recorded as a failure and yields the default colour, so the test goes on without dereferencing
// null.
Color TileColor(const BrickPickerBrick& tile) {
    const MaterialPropertyBlock* block = tile.previewRenderer()->propertyBlock();
    EXPECT_TRUE(block);
    return block ? block->GetColor(BrickPickerBrick::ShaderColorProperty()).value_or(Color{})
                 : Color{};
}

// Compares red, green and blue; alpha is left out, so a difference there goes unnoticed.
void ExpectColor(const Color& actual, const Color& expected) {
    EXPECT_NEAR(actual.r, expected.r, 1e-4f);
    EXPECT_NEAR(actual.g, expected.g, 1e-4f);
    EXPECT_NEAR(actual.b, expected.b, 1e-4f);
}

// Adds two helpers to the picker fixture: placing a hand by its grab point, which is what touches
// and drags things, and listing the tiles of the tab on show.
class BrickPicker : public PickerTest {
public:
    // Moves a hand so that its grab point is at a world position.
    void MoveGrabPointTo(XRDirectInteractor& hand, const glm::vec3& world) {
        Transform& controller = hand.hand == Hand::Left ? rig.leftController->transform()
                                                        : rig.rightController->transform();
        // The grab point sits at an offset from the controller, so the controller goes to the
        // target minus that offset. This works because the pose below keeps the controller's
        // rotation; a new rotation would swing the offset round. The position is then converted to
        // the rig's space, in which tracked poses are given.
        const glm::vec3 controllerAt =
            world - (hand.GetAttachTransform().position() - controller.position());
        input->JumpTrackedPose(NodeOf(hand.hand),
                               rig.vrRig->transform().InverseTransformPoint(controllerAt),
                               controller.localRotation());
        Step();
    }

    // Keeps the order of the menu's own list, so the first two entries are the first two tiles of
    // the tab. Tiles under an inactive parent are left out as well.
    std::vector<BrickPickerBrick*> ShownTiles() const {
        std::vector<BrickPickerBrick*> shown;
        for (const auto& tile : menu().brickPickerBricks()) {
            if (tile && tile->gameObject().activeInHierarchy()) shown.push_back(tile.Get());
        }
        return shown;
    }
};

TEST_F(BrickPicker, OpensAtTheLeftHandFollowsItWhileHeldStaysOnReleaseAndClosesOnEitherTrigger) {
    JoinAndWarm();
    const glm::quat rolled = math::Euler(20, 40, 35);
    MoveHand(Hand::Left, {0.3f, 1.2f, 0.4f}, rolled);
    Step();
    SetTrigger(Hand::Left, true);
    Step(2);
    EXPECT_TRUE(menu().IsMenuOpen());
    EXPECT_TRUE(menu().holdingMenu());
    EXPECT_TRUE(menu().holdingMenuWithLeftHand());
    // The index goes up by one on opening and again on closing, so it reads 1 here and 2 once the
    // menu is closed. Carrying and releasing leave it alone.
    EXPECT_EQ(menu().openMenuIndex, 1);
    ExpectNear(menu().transform().position(), rig.leftController->transform().position());
    // The menu faces the hand without its roll.
    EXPECT_LT(math::Angle(menu().transform().rotation(), math::Euler(20, 40, 0)), 0.5f);

    MoveHand(Hand::Left, {-0.2f, 1.0f, 0.6f}, rolled);
    Step(3);
    ExpectNear(menu().transform().position(), rig.leftController->transform().position());
    const glm::vec3 carriedTo = menu().transform().position();

    SetTrigger(Hand::Left, false);
    // Enough frames for the opening fade to finish, which IsMenuFullyOpen needs.
    Step(20);
    EXPECT_FALSE(menu().holdingMenu());
    EXPECT_TRUE(menu().IsMenuFullyOpen());
    // The hand moves off after the release; a menu still attached to it would follow.
    MoveHand(Hand::Left, {0.5f, 1.5f, 0.1f}, rolled);
    Step(3);
    ExpectNear(menu().transform().position(), carriedTo);
    EXPECT_EQ(menu().openMenuIndex, 1);

    // Either trigger closes it, and holding that trigger does not carry a closing menu.
    SetTrigger(Hand::Right, true);
    Step(2);
    EXPECT_EQ(menu().openMenuIndex, 2);
    EXPECT_TRUE(menu().menuClosing());
    EXPECT_FALSE(menu().holdingMenu());
    Step(20);
    EXPECT_FALSE(menu().IsMenuOpen());
    EXPECT_EQ(menu().openMenuIndex, 2);
    // Letting go of the trigger that closed the menu must not be taken for a new press that opens
    // it again.
    SetTrigger(Hand::Right, false);
    Step(3);
    EXPECT_FALSE(menu().IsMenuOpen());
    EXPECT_EQ(menu().openMenuIndex, 2);
}

TEST_F(BrickPicker, OutsideARoomTheTriggersDoNothingAndTheConsoleSaysWhy) {
    // The menu is warmed without a join, which leaves the missing room as the reason for the
    // refusals below.
    menu().WarmMenu();
    Step(20);  // the closing fade the picker starts with
    ASSERT_FALSE(menu().IsMenuOpen());
    SetTrigger(Hand::Left, true);
    Step(5);
    EXPECT_FALSE(menu().IsMenuOpen());
    // The index stays at 0: a refused press is not counted as an opening that was then undone.
    EXPECT_EQ(menu().openMenuIndex, 0);
    SetTrigger(Hand::Left, false);
    Step();
    const Answer answer = Read<Answer>(Run("picker open left"));
    EXPECT_EQ(answer.event, "error");
    EXPECT_EQ(answer.message, "not in a room");
    EXPECT_EQ(menu().openMenuIndex, 0);
    EXPECT_FALSE(menu().IsMenuOpen());
}

TEST_F(BrickPicker, WarmingMakesATileOfEveryCatalogueTypeOnItsTabAndShowsOnlyTheFirstTab) {
    JoinAndWarm();
    // A set drops duplicates. When the number of tiles and the number of distinct names both equal
    // the catalogue's size, each type has exactly one tile.
    std::set<std::string> types;
    for (const auto& tile : menu().brickPickerBricks()) {
        ASSERT_TRUE(tile);
        types.insert(tile->PrefabName());
        EXPECT_EQ(tile->transform().parent()->gameObject().name().empty(), false);
    }
    EXPECT_EQ(menu().brickPickerBricks().size(), BrickData::Bricks().size());
    EXPECT_EQ(types.size(), BrickData::Bricks().size());
    for (BrickPickerBrick* tile : ShownTiles()) EXPECT_EQ(tile->brickData().Category, "bricks");
    // The loop above shows that no foreign tile is visible, and this count shows that none of the
    // first tab's own is missing.
    EXPECT_EQ(ShownTiles().size(), BrickData::BricksForCategory("bricks").size());
    // Each tile shows its type's mesh, named.
    const BrickPickerBrick& tile = Tile("4x2");
    EXPECT_EQ(tile.brickLabel->text(), BrickData::BrickByPrefabName("4x2").DisplayName);
    // Compares the mesh objects themselves, so a tile must share the catalogue's mesh. The check
    // after it rules out two null pointers passing as equal.
    EXPECT_EQ(tile.previewRenderer()->meshFilter()->sharedMesh.shared(),
              BrickData::BrickByPrefabName("4x2").Mesh);
    EXPECT_TRUE(BrickData::BrickByPrefabName("4x2").Mesh);

    // Warming again (the tutorial after a join) makes no second set.
    menu().WarmMenu();
    Step(3);
    EXPECT_EQ(menu().brickPickerBricks().size(), BrickData::Bricks().size());
}

TEST_F(BrickPicker, ATypeOfAnUnknownCategoryGetsNoTileAndOneWarning) {
    // The catalogue is replaced before the menu is warmed, because warming is when tiles are made.
    // The category is changed in the menu's own copy, so the shared BrickData stays as it is for
    // other tests.
    menu().catalogue = {BrickData::BrickByPrefabName("4x2"), BrickData::BrickByPrefabName("2x2")};
    menu().catalogue[1].Category = "wheels";
    JoinAndWarm();
    ASSERT_EQ(menu().brickPickerBricks().size(), 1u);
    EXPECT_EQ(menu().brickPickerBricks()[0]->PrefabName(), "4x2");
    // Exactly one warning must name the category; a message repeated on each frame would raise the
    // count.
    EXPECT_EQ(log.Count(LogLevel::Warning, "wheels"), 1);
}

TEST_F(BrickPicker, TheCategoryHandleSwitchesTabsPastTheMidpointWithOnePulseAndSettlesOnRelease) {
    GameObject* hapticsObject = scene.CreateGameObject("Haptics");
    // The recorder stands in for the haptics service under the service's tag, and the pulses
    // checked below have to arrive through it.
    hapticsObject->SetTag(std::string(HapticsService::Tag));
    auto* haptics = hapticsObject->AddComponent<RecordingHaptics>();
    JoinAndWarm();
    OpenFully();
    SelectedCategoryManager& slider = *picker.categorySlider;
    // Both ends are world positions, so they are read once the menu is fully open. During the fade
    // the slider would still be smaller, and distances along it would come out wrong.
    const glm::vec3 begin = slider.SliderBegin();
    const glm::vec3 end = slider.SliderEnd();
    // The images sit 50 mm apart from the begin point down the 250 mm slider: the midpoint
    // between the first two is 25 mm along it.
    auto along = [&](float millimetres) { return math::Lerp(begin, end, millimetres / 250.0f); };

    XRGrabInteractable* handle = menu().categoryInteractable.Get();
    XRDirectInteractor& hand = *parts.leftHand;
    MoveGrabPointTo(hand, begin);
    ASSERT_TRUE(manager().SelectEnter(hand, *handle));
    Step();
    // 24 mm is still nearer the first image, at 0, than the second, at 50.
    MoveGrabPointTo(hand, along(24));
    Step(2);
    EXPECT_EQ(menu().currentTab(), "bricks");
    EXPECT_TRUE(haptics->pulses.empty());

    MoveGrabPointTo(hand, along(26));
    Step(2);
    EXPECT_EQ(menu().currentTab(), "tiles");
    ASSERT_EQ(haptics->pulses.size(), 1u);
    EXPECT_FLOAT_EQ(haptics->pulses[0].frequency, 0.5f);
    EXPECT_FLOAT_EQ(haptics->pulses[0].amplitude, 0.5f);
    EXPECT_FLOAT_EQ(haptics->pulses[0].duration, 0.05f);
    // The pulse goes to the hand that holds the handle, here the left one.
    EXPECT_TRUE(haptics->pulses[0].left);
    EXPECT_FALSE(haptics->pulses[0].right);
    for (BrickPickerBrick* tile : ShownTiles()) EXPECT_EQ(tile->brickData().Category, "tiles");
    // 30 mm is further along the same tab, so the count stays at 1: a pulse belongs to a change of
    // tab, not to movement of the handle.
    MoveGrabPointTo(hand, along(30));
    Step(2);
    EXPECT_EQ(haptics->pulses.size(), 1u);

    // Going back over the 25 mm midpoint switches at once and brings a second pulse. There is no
    // extra margin to cross on the way back.
    MoveGrabPointTo(hand, along(24));
    Step(2);
    EXPECT_EQ(menu().currentTab(), "bricks");
    EXPECT_EQ(haptics->pulses.size(), 2u);

    // Let go between the third and fourth images, nearer the third ("plates", at 100 mm).
    MoveGrabPointTo(hand, along(120));
    Step(2);
    // 120 mm lies below the 125 mm midpoint between the third and fourth images, so the third is
    // chosen. The handle skips the second image on its way from 24 mm.
    EXPECT_EQ(menu().currentTab(), "plates");
    manager().SelectExit(hand, *handle);
    // Allows a quarter of a second for the handle to settle, with two frames to spare. It then
    // rests on the chosen image at 100 mm and no longer at 120, where it was let go.
    Step(static_cast<int>(0.25f / FrameTime) + 2);
    ExpectNear(slider.transform().position(), along(100), 1e-4f);
    // Far past the end of the slider the handle stays at its end.
    ASSERT_TRUE(manager().SelectEnter(hand, *handle));
    // The hand goes a whole slider length beyond the end, while the handle must stop at 250 mm and
    // select the last category.
    MoveGrabPointTo(hand, end + (end - begin));
    Step(2);
    ExpectNear(slider.transform().position(), end, 1e-4f);
    EXPECT_EQ(menu().currentTab(), "misc");
}

TEST_F(BrickPicker, ASliderColourReachesTheTilesTheCategoryTintsAndTheActiveSpot) {
    JoinAndWarm();
    OpenFully();
    // Drag the saturation knob past the end of its track: value 0.
    SliderGrabbable& saturation = *menu().fade->satGrabber;
    XRDirectInteractor& hand = *parts.rightHand;
    ASSERT_TRUE(manager().SelectEnter(hand, *saturation.GetComponent<XRGrabInteractable>()));
    Step();
    // The step from the place of value 1 to the place of value 0 points out of the low end. Half
    // of it, added to the place of 0, puts the hand half a track beyond.
    const glm::vec3 past =
        saturation.PositionForValue(0.0f) +
        (saturation.PositionForValue(0.0f) - saturation.PositionForValue(1.0f)) * 0.5f;
    MoveGrabPointTo(hand, past);
    Step(2);
    EXPECT_FLOAT_EQ(menu().saturationSlider->value(), 0.0f);
    ExpectNear(saturation.sliderMarker->position(), saturation.PositionForValue(0.0f));
    manager().SelectExit(hand, *saturation.GetComponent<XRGrabInteractable>());
    Step();

    // The picker's hue and value, now without saturation: a grey.
    const Hsv hsv = picker.colorPicker->hsv();
    // With saturation 0 the hue has no effect on the result: red, green and blue all equal the
    // value.
    EXPECT_FLOAT_EQ(hsv.s, 0.0f);
    const Color grey = Color::HSVToRGB(hsv, false);
    ExpectColor(menu().currentColor(), grey);
    ExpectColor(menu().activeColorPickerSaveSpot()->colorImage->color, grey);
    // The loop covers the tiles of hidden tabs too, so changing tabs cannot bring up a tile in the
    // old colour.
    for (const auto& tile : menu().brickPickerBricks()) ExpectColor(TileColor(*tile), grey);
    for (const auto& image : menu().changeCategoryColors->categoryImages) {
        ExpectColor(image->color, grey);
    }
    // The value slider's gradient now runs from white (left) to black, without hue.
    const GradientImage& gradient = *picker.colorPicker->valueGradient;
    ASSERT_EQ(gradient.colors.size(), 2u);
    ExpectColor(gradient.colors.front(), Color::White());
    ExpectColor(gradient.colors.back(), Color::Black());
}

TEST_F(BrickPicker, ASaveSpotTakesTouchesOnlyOnceTheMenuIsFullyOpen) {
    JoinAndWarm();
    ColorPickerSaveSpot& first = *menu().colorPickerSaveSpots[0];
    ColorPickerSaveSpot& third = *menu().colorPickerSaveSpots[2];
    EXPECT_EQ(menu().activeColorPickerSaveSpot(), &first);
    EXPECT_TRUE(first.borderShown());

    // Partly open: nothing.
    SetTrigger(Hand::Left, true);
    // Two frames begin the opening fade but do not finish it. The 20 frames after the release do,
    // and the same touch is then accepted.
    Step(2);
    ASSERT_TRUE(menu().IsMenuOpen());
    ASSERT_FALSE(menu().IsMenuFullyOpen());
    EXPECT_FALSE(third.Touch());
    EXPECT_EQ(menu().activeColorPickerSaveSpot(), &first);
    SetTrigger(Hand::Left, false);
    Step(20);

    ASSERT_TRUE(third.Touch());
    EXPECT_EQ(menu().activeColorPickerSaveSpot(), &third);
    EXPECT_FALSE(first.borderShown());
    EXPECT_TRUE(third.borderShown());
    const Color color = third.GetColor();
    for (const auto& tile : menu().brickPickerBricks()) ExpectColor(TileColor(*tile), color);
    for (const auto& image : menu().changeCategoryColors->categoryImages) {
        ExpectColor(image->color, color);
    }
    const Hsv hsv = Color::RGBToHSV(color);
    // The three sliders must show the spot's colour split into hue, saturation and value, within a
    // small tolerance for rounding in the conversion.
    EXPECT_NEAR(menu().hueSlider->value(), hsv.h, 1e-5f);
    EXPECT_NEAR(menu().saturationSlider->value(), hsv.s, 1e-5f);
    EXPECT_NEAR(menu().valueSlider->value(), hsv.v, 1e-5f);
    // The spot keeps its own colour: setting the sliders did not echo a colour back into it.
    EXPECT_EQ(third.GetColor(), color);
    ExpectNear(menu().fade->hueGrabber->sliderMarker->position(),
               menu().fade->hueGrabber->PositionForValue(hsv.h));

    // A later slider change goes into the active spot only.
    const Color firstColor = first.GetColor();
    menu().valueSlider->SetValue(0.5f);
    EXPECT_NEAR(Color::RGBToHSV(third.GetColor()).v, 0.5f, 1e-5f);
    // The spot that was active before keeps its colour to the bit, although it took slider changes
    // until the third was selected.
    EXPECT_EQ(first.GetColor(), firstColor);
}

TEST_F(BrickPicker, SlidersSetWhileClosedShowTheirKnobsInPlaceOnceOpen) {
    JoinAndWarm();
    ASSERT_FALSE(menu().IsMenuOpen());
    // Selects the spot directly, as Touch is refused while the menu is closed.
    menu().SaveSpotSelected(*menu().colorPickerSaveSpots[1]);
    OpenFully();
    const Hsv hsv = Color::RGBToHSV(menu().colorPickerSaveSpots[1]->GetColor());
    // Hue, saturation and value stand in the same order as the knobs below, and the loop pairs
    // them by index.
    const float values[] = {hsv.h, hsv.s, hsv.v};
    const SliderGrabbable* knobs[] = {menu().fade->hueGrabber.Get(), menu().fade->satGrabber.Get(),
                                      menu().fade->valueGrabber.Get()};
    for (int i = 0; i < 3; ++i) {
        ExpectNear(knobs[i]->sliderMarker->position(), knobs[i]->PositionForValue(values[i]));
        // At full size the track is its whole usable length.
        EXPECT_NEAR(knobs[i]->SliderWorldLength(), 0.9f * 0.2f, 1e-5f);
    }
}

TEST_F(BrickPicker, AHeldBrickTouchingThePaletteGivesItsColourALooseOneNothing) {
    JoinAndWarm();
    OpenFully();
    PalletteBrickCollider& palette = *picker.palette;
    // The top byte is set, so as a signed 32-bit int the colour is negative. The console line
    // carries it as the decimal text -15712064.
    const std::int32_t blue = static_cast<std::int32_t>(0xFF1040C0u);
    const Answer held = Read<Answer>(Run("hold 2x2 " + std::to_string(blue) + " right"));
    ASSERT_EQ(held.event, "held") << held.message;
    // The brick is held by the right hand, so moving that hand's grab point onto the palette
    // brings the brick's colliders into it.
    MoveGrabPointTo(*parts.rightHand, palette.transform().position());
    Step(3);
    // Every collider of the brick that enters counts.
    const int copies = palette.collisionIndex;
    // The count depends on how many colliders enter, so the test asks for at least one and keeps
    // the number to compare with later.
    EXPECT_GE(copies, 1);
    // The colour must come back as the same int, with no loss on its way through the palette and
    // the sliders.
    EXPECT_EQ(ColorInt::ColorToInt(menu().currentColor()), blue);
    const Hsv hsv = Color::RGBToHSV(ColorInt(blue).GetColor());
    EXPECT_NEAR(menu().hueSlider->value(), hsv.h, 1e-5f);
    EXPECT_NEAR(menu().valueSlider->value(), hsv.v, 1e-5f);
    ExpectColor(TileColor(Tile("4x2")), ColorInt(blue).GetColor());

    // A placed brick is not held.
    GameObject* placed = Place("4a0f1c1e-0000-4000-8000-00000000beef", "2x2", {5, 0, 5});
    ASSERT_TRUE(placed);
    // The brick stands far from the palette and is handed over by a direct call, so the refusal
    // comes from its not being held. The unchanged count below confirms that nothing was copied.
    EXPECT_FALSE(palette.CopyColorFrom(*placed));
    EXPECT_EQ(palette.collisionIndex, copies);
}

TEST_F(BrickPicker, TwoHoveredTilesHighlightOnlyTheNearerOne) {
    JoinAndWarm();
    OpenFully();
    const std::vector<BrickPickerBrick*> shown = ShownTiles();
    ASSERT_GE(shown.size(), 2u);
    BrickPickerBrick& a = *shown[0];
    BrickPickerBrick& b = *shown[1];
    // The two tiles must be close enough for one hand between them to reach both; otherwise just
    // one would be hovered and nothing would be decided.
    ASSERT_LT(glm::distance(a.transform().position(), b.transform().position()), 0.1f);
    XRDirectInteractor& hand = *parts.rightHand;
    // Both places are kept as fixed points for the hand. At 0.4 of the way from a to b the hand is
    // nearer a, at 0.6 it is nearer b.
    const glm::vec3 pa = a.transform().position();
    const glm::vec3 pb = b.transform().position();
    // A touch counts from the physics step after the first stay is told: a few steps.
    MoveGrabPointTo(hand, math::Lerp(pa, pb, 0.4f));
    Step(8);
    // Hovered and highlighted are separate states: both tiles are within reach, but one alone gets
    // the highlight and the hover colour.
    EXPECT_TRUE(a.isHovered());
    EXPECT_TRUE(b.isHovered());
    EXPECT_TRUE(a.highlighted());
    EXPECT_FALSE(b.highlighted());
    EXPECT_EQ(a.backgroundImage->color, a.hoveredColor.ToColor());
    EXPECT_EQ(b.backgroundImage->color, b.backgroundColor.ToColor());

    MoveGrabPointTo(hand, math::Lerp(pa, pb, 0.6f));
    // The highlight has to change over here although the hand has left neither tile's reach, so it
    // cannot depend on a new touch or the end of one.
    Step(8);
    EXPECT_FALSE(a.highlighted());
    EXPECT_TRUE(b.highlighted());

    // Out of reach: no longer hovered, and the highlight goes at once.
    MoveGrabPointTo(hand, pa + glm::vec3(0, 0, -1));
    Step(2);
    EXPECT_FALSE(b.isHovered());
    EXPECT_FALSE(b.highlighted());
}

TEST_F(BrickPicker, WhileTheMenuIsCarriedHoversWaitAndAreResolvedOnRelease) {
    JoinAndWarm();
    // The left trigger stays down through the next steps, which keeps the menu carried even after
    // it is fully open.
    SetTrigger(Hand::Left, true);
    Step(20);
    ASSERT_TRUE(menu().IsMenuFullyOpen());
    ASSERT_TRUE(menu().holdingMenu());
    const std::vector<BrickPickerBrick*> shown = ShownTiles();
    ASSERT_GE(shown.size(), 2u);
    // Aims at the second tile, so that a choice falling to the first in the list by default would
    // be noticed on release.
    MoveGrabPointTo(*parts.rightHand, shown[1]->transform().position());
    // Long enough for a tile added again on every physics step to make the list longer than the
    // number of tiles shown, which the upper bound below would catch.
    Step(60);
    // Nothing highlighted while the trigger is held, and each tile waits in the list once.
    for (BrickPickerBrick* tile : shown) EXPECT_FALSE(tile->highlighted());
    EXPECT_GE(menu().hoveredBricksThisFrame.size(), 1u);
    EXPECT_LE(menu().hoveredBricksThisFrame.size(), shown.size());
    SetTrigger(Hand::Left, false);
    Step(2);
    EXPECT_TRUE(shown[1]->highlighted());
    EXPECT_FALSE(shown[0]->highlighted());
}

TEST_F(BrickPicker, ATileMakesAHeldBrickOfItsTypeAndColourWithANewUuidOnlyWhenItMay) {
    JoinAndWarm();
    BrickPickerBrick& tile = Tile("4x2");
    QuickInteractorBase& right = *parts.rightQuickInteractor;
    // Closed, then opening but short of full size: nothing.
    EXPECT_EQ(tile.SpawnBrick(right), nullptr);
    SetTrigger(Hand::Left, true);
    // Eight frames leave the menu between open and fully open, which the two assertions confirm
    // before the tile is tried.
    Step(8);
    ASSERT_TRUE(menu().IsMenuOpen());
    ASSERT_FALSE(menu().IsMenuFullyOpen());
    EXPECT_EQ(tile.SpawnBrick(right), nullptr);
    SetTrigger(Hand::Left, false);
    Step(20);
    ASSERT_TRUE(menu().IsMenuFullyOpen());

    // The spot is touched before anything is made, because a new brick takes the colour that is
    // active at that moment. A spot other than the first tells it apart from the starting colour.
    ASSERT_TRUE(menu().colorPickerSaveSpots[2]->Touch());
    // Made where the hand is, turned as the preview, before the hand takes it.
    GameObject* loose = tile.SpawnBrick(right);
    ASSERT_TRUE(loose);
    ExpectNear(loose->transform().position(), right.transform().position());
    EXPECT_LT(
        math::Angle(loose->transform().rotation(), tile.previewRenderer()->transform().rotation()),
        0.01f);
    // The loose brick was made but not taken, so the right hand is still free and this command
    // makes a brick of its own. The check that the two differ, further down, relies on that.
    const Answer taken = Read<Answer>(Run("picker take 4x2"));
    ASSERT_EQ(taken.event, "picker") << taken.message;
    EXPECT_EQ(taken.type, "4x2");
    GameObject* brick = Held();
    ASSERT_TRUE(brick);
    const auto* model = brick->GetComponent<BuildingBrickSync>()->model();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->GetInt(BuildingBrickModel::color),
              ColorInt::ColorToInt(menu().colorPickerSaveSpots[2]->GetColor()));
    EXPECT_TRUE(model->GetBool(BuildingBrickModel::usingNewColors));
    const std::string uuid = model->GetText(BuildingBrickModel::uuid);
    EXPECT_EQ(uuid, taken.uuid);
    // A UUID written out has 32 hexadecimal digits and four hyphens, 36 characters in all.
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_EQ(taken.color, ColorInt::ColorToInt(menu().colorPickerSaveSpots[2]->GetColor()));
    EXPECT_EQ(brick->GetComponent<NetworkedObject>()->TemplateName(), "4x2");
    EXPECT_NE(brick, loose);

    // The hand is full now.
    EXPECT_EQ(tile.SpawnBrick(right), nullptr);
    EXPECT_NE(Read<Answer>(Run("picker take 2x2")).message.find("full"), std::string::npos);

    // The other hand takes another: a new uuid.
    const Answer second = Read<Answer>(Run("picker take 4x2 left"));
    ASSERT_EQ(second.event, "picker") << second.message;
    EXPECT_EQ(second.uuid.size(), 36u);
    // The same type and colour are taken twice, so the uuid is what tells the two bricks apart.
    EXPECT_NE(second.uuid, uuid);
}

TEST_F(BrickPicker, ATakenBricksModelGrowsToFullSizeWhileItsCollidersKeepTheirs) {
    JoinAndWarm();
    OpenFully();
    // Spawned without a hand taking it and without a step in between, so the model is measured
    // before the fade has advanced.
    GameObject* brick = Tile("4x2").SpawnBrick(*parts.rightQuickInteractor);
    ASSERT_TRUE(brick);
    const auto* fade = brick->GetComponent<FadeObjectScaleOnSpawn>();
    ASSERT_TRUE(fade);
    const GameObject* model = brick->GetComponent<BrickAttach>()->combinedModel.Get();
    ASSERT_TRUE(model);
    // Reads the boxes afresh at each call, so a collider that was resized, added or removed in the
    // meantime shows up as a different list.
    const auto boxSizes = [&] {
        std::vector<glm::vec3> sizes;
        for (const auto* box : brick->GetComponents<BoxCollider>()) sizes.push_back(box->size());
        return sizes;
    };
    const std::vector<glm::vec3> fullBoxes = boxSizes();
    // Two empty lists would be equal, and the comparisons in the loop would then prove nothing.
    ASSERT_FALSE(fullBoxes.empty());

    const auto modelScale = [&] { return model->transform().localScale().x; };
    EXPECT_LT(modelScale(), 0.3f * brick::ModelScale) << "starts small";
    float last = modelScale();
    // The fade's duration in frames, rounded up, with two more so that the last frame of the fade
    // surely lies within the loop.
    const int frames = int(std::ceil(FadeObjectScaleOnSpawn::_fadeDuration / FrameTime)) + 2;
    for (int i = 0; i < frames; ++i) {
        Step();
        SCOPED_TRACE(i);
        // Compares with the frame before; the small margin allows for rounding, not for visible
        // shrinking.
        EXPECT_GE(modelScale(), last - 1e-4f) << "only grows";
        last = modelScale();
        EXPECT_FLOAT_EQ(brick->transform().lossyScale().x, 1.0f)
            << "the brick itself is not scaled";
        EXPECT_EQ(boxSizes(), fullBoxes);
    }
    EXPECT_FLOAT_EQ(modelScale(), brick::ModelScale);
    // The component switches itself off when the fade is over, so the model's scale is no longer
    // driven from there.
    EXPECT_FALSE(fade->enabled()) << "done after the fade";
}

TEST_F(BrickPicker, ThePlayersSizeScalesTheWholeMenuWithItsKnobsOnTheirTracks) {
    JoinAndWarm();
    OpenFully();
    // Touching a spot moves the sliders to its colour, which the knob has to match again after the
    // menu changes size.
    ASSERT_TRUE(menu().colorPickerSaveSpots[1]->Touch());
    const SliderGrabbable& hue = *menu().fade->hueGrabber;
    const float length = hue.SliderWorldLength();
    menu().SetSizeScale(2.5f);
    // The track is measured in world units, so it must grow by the same 2.5 as the menu, and the
    // knob's expected place is worked out on the longer track.
    EXPECT_NEAR(hue.SliderWorldLength(), 2.5f * length, 1e-5f);
    ExpectNear(hue.sliderMarker->position(), hue.PositionForValue(menu().hueSlider->value()));
    // The open state is the contents' own scale, whatever the player's size.
    EXPECT_TRUE(menu().IsMenuFullyOpen());
    // Zero, a negative number and NaN are refused, and the last good size of 2.5 stays. NaN needs
    // its own case because a test such as scale <= 0 is false for it.
    for (float bad : {0.0f, -1.0f, std::nanf("")}) {
        menu().SetSizeScale(bad);
        EXPECT_FLOAT_EQ(menu().sizeScale(), 2.5f);
        EXPECT_FLOAT_EQ(menu().transform().localScale().x, 2.5f);
    }
}

TEST_F(BrickPicker, TheConsoleRefusesWhatAPlayerCouldNotDoAndChangesNothing) {
    JoinAndWarm();
    struct Case {
        const char* line;
        const char* message;  // a part of the refusal
    };
    // Closed menu first.
    for (const Case& c :
         {Case{"picker color 0.5 0.5 0.5", "closed"}, Case{"picker tab tiles", "closed"},
          Case{"picker spot 1", "not fully open"}, Case{"picker take 4x2", "not fully open"},
          Case{"picker close", ""}}) {
        const Answer answer = Read<Answer>(Run(c.line));
        // An empty message marks a command that must succeed: closing a menu that is already
        // closed is answered normally, not as an error.
        if (*c.message) {
            EXPECT_EQ(answer.event, "error") << c.line;
            EXPECT_NE(answer.message.find(c.message), std::string::npos)
                << c.line << ": " << answer.message;
        } else {
            EXPECT_EQ(answer.event, "picker") << c.line;
            EXPECT_FALSE(answer.open);
        }
    }
    // Neither the refusals nor the close that had nothing to close count as an opening or a
    // closing.
    EXPECT_EQ(menu().openMenuIndex, 0);
    // Opened with an assertion, because on a closed menu the lines below would be refused for that
    // reason and not for their own.
    ASSERT_EQ(Read<Answer>(Run("picker open right")).hand, "right");
    // Colour, active spot and tab are noted here and compared after the whole batch, so a command
    // that changes something before it reports its error is caught.
    const Answer before = Read<Answer>(Run("picker"));
    for (const Case& c :
         {Case{"picker color 0.5 x 0.5", "not a number"}, Case{"picker color 0.5 0.5", "needs"},
          Case{"picker color nan 0.5 0.5", "not a number"},
          Case{"picker tab wheels", "no category"}, Case{"picker spot 6", "from 0 to 5"},
          Case{"picker spot -1", "from 0 to 5"}, Case{"picker spot one", "from 0 to 5"},
          Case{"picker take 9x9", "no tile 9x9"}, Case{"picker take FlatPlant", "on the tab"},
          Case{"picker fly", "unknown"}}) {
        // Each line must fail with its own message, so the arguments are told apart: a word in
        // place of a number, too few numbers, an unknown name, a spot outside 0 to 5. The text nan
        // is refused as well, although common number parsers accept it.
        const Answer answer = Read<Answer>(Run(c.line));
        EXPECT_EQ(answer.event, "error") << c.line;
        EXPECT_NE(answer.message.find(c.message), std::string::npos)
            << c.line << ": " << answer.message;
    }
    const Answer after = Read<Answer>(Run("picker"));
    EXPECT_EQ(after.color, before.color);
    EXPECT_EQ(after.activeSpot, before.activeSpot);
    EXPECT_EQ(after.tab, before.tab);
    // The failed take commands must leave the hands empty too.
    EXPECT_EQ(Held(), nullptr);

    // Out-of-range colour values are clamped, and the answer tells the colour as int and HSV.
    const Answer clamped = Read<Answer>(Run("picker color 1.5 -2 0.5"));
    // Checked before the values are indexed, as a shorter answer would be read out of bounds. The
    // input 1.5, -2, 0.5 becomes 1, 0, 0.5, and the colour must be the int of that same clamped
    // HSV.
    ASSERT_EQ(clamped.hsv.size(), 3u);
    EXPECT_FLOAT_EQ(clamped.hsv[0], 1.0f);
    EXPECT_FLOAT_EQ(clamped.hsv[1], 0.0f);
    EXPECT_FLOAT_EQ(clamped.hsv[2], 0.5f);
    EXPECT_EQ(clamped.color, ColorInt::ColorToInt(Color::HSVToRGB(1.0f, 0.0f, 0.5f, false)));
    // Valid commands still work after the row of refusals, and each answer already shows the state
    // after its command.
    EXPECT_EQ(Read<Answer>(Run("picker tab slopes")).tab, "slopes");
    EXPECT_EQ(Read<Answer>(Run("picker spot 3")).activeSpot, 3);
    EXPECT_FALSE(Read<Answer>(Run("picker close")).open);
}

}  // namespace
}  // namespace tessellon::testing
