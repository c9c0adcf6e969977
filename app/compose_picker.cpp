/*
 * Builds the brick picker's menu: six category tabs with a slider to choose among them, six colour
 * save spots and a collapsible panel of hue, saturation and value sliders. BrickPickerManager sits
 * at the centre: clicks on a category and changes of colour are passed to it, and it is given the
 * tabs, buttons, sliders and grab components it works with. Hands take hold of separate grab
 * targets, which are linked to the sliders they stand for. AddPickerResources registers the tile
 * under the name that ComposePicker gives the manager, so it must have run before a tile is
 * created.
 */
#include "app/compose_picker.h"

#include <array>
#include <string>

#include "app/compose_rig.h"
#include "app/scene_building.h"
#include "assets/brick_dimensions.h"
#include "common/project_layers.h"
#include "picker/animate_brick_category_images.h"
#include "picker/brick_picker_brick.h"
#include "picker/brick_picker_manager.h"
#include "picker/brick_slider_grabbable.h"
#include "picker/change_category_colors.h"
#include "picker/collapsible_color_picker.h"
#include "picker/color_picker_save_spot.h"
#include "picker/fade_brick_menu.h"
#include "picker/pallette_brick_collider.h"
#include "picker/selected_category_manager.h"
#include "picker/slider_grabbable.h"
#include "platform/engine/resources.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/sphere_collider.h"
#include "platform/render/material.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_shapes.h"
#include "platform/room/room_connection.h"
#include "platform/ui/canvas.h"
#include "platform/ui/color_picker.h"
#include "platform/ui/widgets.h"
#include "platform/xr/xr_grab_interactable.h"
#include "session/session_manager.h"
#include "snapping/brick_attach.h"
#include "world/brick_templates.h"
#include "world/fade_object_scale_on_spawn.h"

namespace tessellon {
namespace {

// The one link between the registered template and the manager's tilePrefab, so both places must
// use this constant.
constexpr const char* TileTemplate = "BrickPickerTile";
// The menu is laid out in millimetres: its canvas scales a unit to 1 mm.
constexpr float Millimetre = 0.001f;
// A preview brick is this fraction of the size of a brick in the world.
constexpr float PreviewFraction = 0.2f;
// In canvas units, so a tile is 60 mm square while the menu is at full scale.
constexpr float TileSize = 60.0f;
constexpr float TrackWidth = 200.0f;
// Half the edge of the box-shaped knob, 24 mm across. The grab spheres use 1.5 times this, 18 mm,
// so a knob can be caught slightly beside its faces.
constexpr float KnobRadius = 12.0f;

// The colours the save spots start with: red, blue, yellow, green, white, black.
constexpr std::array<Color, 6> SpotColors = {Color{0.80f, 0.10f, 0.10f, 1},
                                             Color{0.05f, 0.35f, 0.80f, 1},
                                             Color{0.98f, 0.80f, 0.10f, 1},
                                             Color{0.10f, 0.60f, 0.20f, 1},
                                             Color{1, 1, 1, 1},
                                             Color{0.10f, 0.10f, 0.10f, 1}};

// key is what code passes around, as categoryName and as the argument of TabClicked; title is the
// shown label and the name of the scene objects. Changing a title leaves the selection logic
// alone, changing a key does not.
struct Category {
    const char* key;
    const char* title;
};
// The order is a contract: ComposePicker matches these entries by index with the manager's tab
// objects and buttons, and the slider shows them from top to bottom. A reordered or added entry
// needs the same change in those lists and in the arrays of size 6.
constexpr std::array<Category, 6> Categories = {
    Category{"bricks", "Bricks"},         Category{"tiles", "Tiles"},
    Category{"plates", "Plates"},         Category{"slopes", "Slopes"},
    Category{"side_studs", "Side studs"}, Category{"misc", "Misc"}};

// Makes a new material at each call, so that recolouring one knob leaves the others as they are.
std::shared_ptr<Material> KnobMaterial(const char* name, const Color& color) {
    auto material = std::make_shared<Material>(name);
    material->SetColor(color);
    return material;
}

// Built on the first call and shared by the category knob and the three colour knobs; the mesh is
// const, so no user can alter it for the rest.
std::shared_ptr<const Mesh> KnobMesh() {
    static const auto mesh =
        std::make_shared<const Mesh>(MakeBoxMesh(glm::vec3(KnobRadius * 2.0f)));
    return mesh;
}

// Adds the UiRect itself, so a caller that needs it afterwards, such as the panel background for
// its pivot, fetches it with GetComponent.
Image* MakeImage(GameObject& object, float width, float height, const Color& color) {
    auto* rect = object.AddComponent<UiRect>();
    rect->width = width;
    rect->height = height;
    auto* image = object.AddComponent<Image>();
    image->color = color;
    return image;
}

// A trigger box in the menu's plane that hands and held bricks touch.
// A brick taken from a tile grows into view. Only its visible model is scaled: the colliders
// are full size from the first step, so the hand and the snap see the real brick at once.
void AddSpawnFade(GameObject& brick) {
    // A brick without a BrickAttach, or whose combined model is not set, gets no fade and simply
    // appears at its full size.
    const auto* attach = brick.GetComponent<BrickAttach>();
    GameObject* model = attach ? attach->combinedModel.Get() : nullptr;
    if (!model) return;
    // The fade must know its object before it is switched on, or it would scale the brick.
    Scene::ConstructionScope scope(brick.scene());
    // The component is added and given its object inside the scope, which closes as the function
    // returns.
    auto* fade = brick.AddComponent<FadeObjectScaleOnSpawn>();
    fade->objectToScale = &model->transform();
}

// The size is in the object's own units, millimetres under the canvas. The depth matters as much
// as the face: a tile's box is 40 mm deep, so a hand need not hit the flat image exactly.
void AddTouchVolume(GameObject& object, const glm::vec3& size) {
    object.SetLayer(SpawnerLayer);
    auto* box = object.AddComponent<BoxCollider>();
    box->SetSize(size);
    box->SetIsTrigger(true);
}

// Builds a tile for no brick in particular: the label has no text and the preview no mesh until a
// brick is assigned. It works through root.scene(), because a template builder receives just the
// root object.
void BuildTile(GameObject& root) {
    root.AddComponent<UiRect>()->width = TileSize;
    root.GetComponent<UiRect>()->height = TileSize;
    AddTouchVolume(root, {TileSize, TileSize, 40.0f});
    GameObject* background = root.scene().CreateGameObject("Background", &root.transform());
    Image* image = MakeImage(*background, TileSize, TileSize, Color::White());
    GameObject* label = root.scene().CreateGameObject("Label", &root.transform());
    // 60 * 0.38 puts the label 22.8 mm below the tile's centre; the offset of -1 in z keeps it out
    // of the background's plane.
    label->transform().SetLocalPosition({0, -TileSize * 0.38f, -1});
    auto* text = label->AddComponent<Text>();
    text->fontSize = 7;
    text->horizontalAlignment = Text::HorizontalAlignment::Center;
    label->AddComponent<UiRect>()->width = TileSize;
    GameObject* preview = root.scene().CreateGameObject("Preview", &root.transform());
    preview->transform().SetLocalPosition({0, 4, -12});
    preview->transform().SetLocalEulerAngles({-25, 35, 0});
    // The canvas shrinks its children by 0.001, so dividing by Millimetre cancels that. 0.2 /
    // 0.001 = 200 times ModelScale here comes out as a fifth of ModelScale in the world.
    preview->transform().SetLocalScale(glm::vec3(brick::ModelScale * PreviewFraction / Millimetre));
    preview->AddComponent<MeshFilter>();
    preview->AddComponent<MeshRenderer>(BrickMaterial());
    auto* tile = root.AddComponent<BrickPickerBrick>();
    tile->backgroundImage = image;
    tile->brickLabel = text;
}

// buttons and images are in the order of Categories. ComposePicker copies them into the manager
// and the tint component, after which this struct is dropped.
struct CategorySliderParts {
    SelectedCategoryManager* manager = nullptr;
    XRGrabInteractable* grab = nullptr;
    std::array<Button*, 6> buttons{};
    std::vector<Handle<Image>> images;
};

// Makes two ways to choose a category: a click on an image calls TabClicked, and a knob can be
// dragged along the line. The dragged knob (CategoryGrabTarget) and the thin handle that carries
// the SelectedCategoryManager are separate objects, so the hand holds one while the manager looks
// after the other. SliderBegin and SliderEnd mark the ends of the line for the manager.
CategorySliderParts MakeCategorySlider(Scene& scene, GameObject* canvas,
                                       BrickPickerManager* picker) {
    CategorySliderParts parts;
    GameObject* slider = MakeAt(scene, "CategorySlider", {-190, 0, 0}, canvas);
    GameObject* begin = MakeAt(scene, "SliderBegin", {0, 125, 0}, slider);
    GameObject* end = MakeAt(scene, "SliderEnd", {0, -125, 0}, slider);
    MakeImage(*MakeAt(scene, "SliderLine", {0, 0, 1}, slider), 4, 250, {0.3f, 0.3f, 0.33f, 1});
    GameObject* container = MakeAt(scene, "CategoryImages", {0, 0, 0}, slider);
    for (std::size_t i = 0; i < Categories.size(); ++i) {
        // The heights run 125, 75, 25, -25, -75, -125, so the first and last images lie level with
        // SliderBegin and SliderEnd. The step of 50 is 250 / (6 - 1) and must change with the
        // number of categories.
        const float y = 125.0f - 50.0f * static_cast<float>(i);
        GameObject* object = MakeAt(scene, Categories[i].title, {-30, y, 0}, container);
        auto* animate = object->AddComponent<AnimateBrickCategoryImages>();
        animate->categoryName = Categories[i].key;
        animate->unselectedColor = {0.85f, 0.85f, 0.85f, 0.6f};
        animate->selectedColor = {1, 1, 1, 1};
        animate->unselectedImageScale = 0.8f;
        animate->selectedImageScale = 1.1f;
        animate->animationSpeed = 4;
        // Each background starts in its unselected colour, since no category is chosen while the
        // menu is being built.
        animate->backgroundImage = MakeImage(*object, 40, 40, animate->unselectedColor);
        GameObject* brickImage = Make(scene, "BrickImage", object);
        animate->brickImage = MakeImage(*brickImage, 30, 30, Color::White());
        parts.images.emplace_back(animate->brickImage);
        GameObject* label = MakeAt(scene, "Label", {-45, 0, -1}, object);
        auto* labelRect = label->AddComponent<UiRect>();
        labelRect->width = 60;
        labelRect->height = 14;
        // With the pivot at the right edge the label ends 45 mm left of the image's centre and
        // extends 60 mm away from it, clear of the image, which is 20 mm to a side of its centre.
        labelRect->pivot = {1.0f, 0.5f};
        Text* labelText = label->AddComponent<Text>();
        labelText->SetText(Categories[i].title);
        labelText->fontSize = 9;
        labelText->horizontalAlignment = Text::HorizontalAlignment::Right;
        labelText->verticalAlignment = Text::VerticalAlignment::Middle;
        parts.buttons[i] = object->AddComponent<Button>();
        const Handle<BrickPickerManager> kept(picker);
        // The callback keeps its own copy of the key and a handle to the manager, as both are used
        // long after this loop has ended.
        const std::string key = Categories[i].key;
        parts.buttons[i]->onClick.Subscribe([kept, key] {
            if (kept) kept->TabClicked(key);
        });
    }
    GameObject* handle = MakeAt(scene, "CategoryHandle", {0, 125, -2}, slider);
    MakeImage(*handle, 24, 12, {0.95f, 0.95f, 0.95f, 1});
    parts.manager = handle->AddComponent<SelectedCategoryManager>();
    parts.manager->tabButtonContainer = &container->transform();
    parts.manager->sliderBeginObject = &begin->transform();
    parts.manager->sliderEndObject = &end->transform();
    parts.manager->brickPickerManager = picker;

    // Starts at the handle's position, level with the first category, so knob and handle agree
    // before the first drag.
    GameObject* target = MakeAt(scene, "CategoryGrabTarget", {0, 125, -2}, slider);
    target->SetLayer(SpawnerLayer);
    auto* reach = target->AddComponent<SphereCollider>();
    reach->SetRadius(KnobRadius * 1.5f);
    reach->SetIsTrigger(true);
    target->AddComponent<MeshFilter>(KnobMesh());
    auto* renderer = target->AddComponent<MeshRenderer>();
    // Two separate materials that start with the same colour; the hovered look is a third, handed
    // to the grabbable below.
    renderer->SetSharedMaterials({KnobMaterial("CategoryKnob", {0.9f, 0.9f, 0.9f, 1}),
                                  KnobMaterial("CategoryKnobUnhovered", {0.9f, 0.9f, 0.9f, 1})});
    parts.grab = target->AddComponent<XRGrabInteractable>();
    // A released knob must stay where it is let go and not fly on with the hand's speed.
    parts.grab->throwOnDetach = false;
    auto* grabbable = target->AddComponent<BrickSliderGrabbable>();
    grabbable->selectedCategoryManager = parts.manager;
    grabbable->sliderRenderer = renderer;
    grabbable->hoveredMaterial = KnobMaterial("CategoryKnobHovered", {1.0f, 0.85f, 0.3f, 1});
    return parts;
}

// The pieces go to different owners: slider and gradient to the ColorPicker, knob to the menu's
// fade, grab to the manager's interactables and track to the collapsing panel.
struct ColorSliderParts {
    GameObject* track = nullptr;
    Slider* slider = nullptr;
    GradientImage* gradient = nullptr;
    SliderGrabbable* knob = nullptr;
    XRGrabInteractable* grab = nullptr;
};

// The visible Knob and the GrabTarget are separate: the target has the grab sphere but no mesh,
// and the knob follows as its sliderMarker. The hand can therefore stray from the track without
// the target having to be what is seen.
ColorSliderParts MakeColorSlider(Scene& scene, const char* name, float y, GameObject* panel) {
    ColorSliderParts parts;
    parts.track = MakeAt(scene, name, {0, y, 0}, panel);
    parts.slider = parts.track->AddComponent<Slider>();
    GameObject* background = Make(scene, "Gradient", parts.track);
    auto* rect = background->AddComponent<UiRect>();
    rect->width = TrackWidth;
    rect->height = 16;
    parts.gradient = background->AddComponent<GradientImage>();
    GameObject* marker = MakeAt(scene, "Knob", {0, 0, -3}, parts.track);
    marker->AddComponent<MeshFilter>(KnobMesh());
    marker->AddComponent<MeshRenderer>(KnobMaterial("ColorKnob", {0.95f, 0.95f, 0.95f, 1}));
    GameObject* target = MakeAt(scene, "GrabTarget", {0, 0, -3}, parts.track);
    target->SetLayer(SpawnerLayer);
    auto* reach = target->AddComponent<SphereCollider>();
    reach->SetRadius(KnobRadius * 1.5f);
    reach->SetIsTrigger(true);
    parts.grab = target->AddComponent<XRGrabInteractable>();
    parts.grab->throwOnDetach = false;
    parts.knob = target->AddComponent<SliderGrabbable>();
    parts.knob->sliderMarker = &marker->transform();
    parts.knob->gradientBackground = rect;
    parts.knob->slider = parts.slider;
    parts.knob->hoverMaterial = KnobMaterial("ColorKnobHovered", {1.0f, 0.85f, 0.3f, 1});
    // The link runs both ways: the grabbable holds the slider, and the slider reports its value
    // back here. A value set by something other than the hand thus reaches the grabbable too.
    const Handle<SliderGrabbable> kept(parts.knob);
    parts.slider->onValueChanged.Subscribe([kept](float value) {
        if (kept) kept->SetSliderValue(value);
    });
    return parts;
}

}  // namespace

// Registers the tile's builder by name; the manager asks for it by that name, so call this before
// the picker creates tiles.
void AddPickerResources(Resources& resources) {
    resources.AddTemplate(TileTemplate, BuildTile);
}

// The session and the rig may be null: the manager then has no hands or is not registered with the
// session, and the rest is built the same way.
PickerParts ComposePicker(Scene& scene, const PickerInputs& inputs) {
    PickerParts parts;
    GameObject* root = Make(scene, "BrickPickerMenu");
    GameObject* contents = Make(scene, "MenuContents", root);
    // Zero scale hides the contents from the start, while the root, which carries the manager,
    // keeps its own scale.
    contents->transform().SetLocalScale(glm::vec3(0.0f));
    GameObject* canvas = Make(scene, "Canvas", contents);
    canvas->transform().SetLocalScale(glm::vec3(Millimetre));
    canvas->AddComponent<Canvas>();

    auto* picker = parts.manager = root->AddComponent<BrickPickerManager>();
    picker->tilePrefab = TileTemplate;
    picker->sessionManager = inputs.session;
    picker->roomService = inputs.connection;
    if (inputs.rig) {
        picker->leftHand = &inputs.rig->leftController->transform();
        picker->rightHand = &inputs.rig->rightController->transform();
    }
    picker->menuContentsObject = contents;
    // The manager announces a new brick through this event, so the fade is added from outside and
    // the manager need not know of it.
    picker->brickSpawned.Subscribe([](GameObject& brick) { AddSpawnFade(brick); });

    GameObject* tabs = MakeAt(scene, "Tabs", {0, 40, 0}, canvas);
    // Addresses of the manager's own tab handles, in the order of Categories, so that the loop can
    // fill them by index.
    const std::array<Handle<GameObject>*, 6> tabObjects = {
        &picker->bricksTabObject, &picker->tilesTabObject,     &picker->platesTabObject,
        &picker->slopesTabObject, &picker->sideStudsTabObject, &picker->miscTabObject};
    for (std::size_t i = 0; i < Categories.size(); ++i) {
        GameObject* content = Make(scene, Categories[i].title, tabs);
        // No tab is open while the menu is built, so a tab's contents stay inactive until they are
        // switched on.
        content->SetActive(false);
        *tabObjects[i] = content;
    }

    const CategorySliderParts category = MakeCategorySlider(scene, canvas, picker);
    parts.categorySlider = category.manager;
    // These indices follow Categories as well; swapping two would make a button open one tab while
    // the manager takes it for another.
    picker->bricksTabButton = category.buttons[0];
    picker->tilesTabButton = category.buttons[1];
    picker->platesTabButton = category.buttons[2];
    picker->slopesTabButton = category.buttons[3];
    picker->sideStudsTabButton = category.buttons[4];
    picker->miscTabButton = category.buttons[5];
    picker->categoryInteractable = category.grab;
    auto* tint = canvas->AddComponent<ChangeCategoryColors>();
    // The brick images, not their backgrounds, so a tint leaves the selected and unselected
    // background colours alone.
    tint->categoryImages = category.images;
    picker->changeCategoryColors = tint;

    GameObject* spots = MakeAt(scene, "SaveSpots", {0, -200, 0}, canvas);
    for (std::size_t i = 0; i < SpotColors.size(); ++i) {
        // Six spots at x = -100, -60, -20, 20, 60 and 100, even about the menu's middle; a seventh
        // would need a new start value to stay centred.
        const float x = -100.0f + 40.0f * static_cast<float>(i);
        GameObject* object = MakeAt(scene, "SaveSpot", {x, 0, 0}, spots);
        AddTouchVolume(*object, {30, 30, 30});
        auto* spot = object->AddComponent<ColorPickerSaveSpot>();
        GameObject* border = Make(scene, "Border", object);
        spot->borderImage = MakeImage(*border, 34, 34, {1, 0.85f, 0.3f, 1});
        // Hidden until the spot is to be marked. The border is 34 mm and the colour 28 mm, so a
        // rim of 3 mm shows around it.
        border->SetActive(false);
        spot->colorImage =
            MakeImage(*MakeAt(scene, "Color", {0, 0, -1}, object), 28, 28, SpotColors[i]);
        // The spot keeps the colour beside its image, so the two must be set together.
        spot->color = SpotColors[i];
        spot->brickPickerManager = picker;
        picker->colorPickerSaveSpots.emplace_back(spot);
    }

    GameObject* panel = MakeAt(scene, "ColorPanel", {0, -280, 0}, canvas);
    auto* panelBackground = Make(scene, "PanelBackground", panel);
    MakeImage(*panelBackground, 300, 150, {0.15f, 0.15f, 0.17f, 0.9f});
    panelBackground->transform().SetLocalPosition({-150, 0, 2});
    // The pivot is moved to the left edge and the object stands at x = -150, so the 300 mm
    // background covers -150 to 150. A change of width then moves the right edge alone, which
    // suits a panel that folds to the left.
    panelBackground->GetComponent<UiRect>()->pivot = {0.0f, 0.5f};
    GameObject* title = MakeAt(scene, "PanelTitle", {0, 60, 0}, panel);
    Text* titleText = MakeText(scene, "Title", title, "Colour");
    titleText->fontSize = 14;
    titleText->horizontalAlignment = Text::HorizontalAlignment::Center;
    titleText->gameObject().AddComponent<UiRect>()->width = 120;
    titleText->gameObject().GetComponent<UiRect>()->height = 20;
    const ColorSliderParts hue = MakeColorSlider(scene, "HueSlider", 25, panel);
    const ColorSliderParts sat = MakeColorSlider(scene, "SaturationSlider", -15, panel);
    const ColorSliderParts val = MakeColorSlider(scene, "ValueSlider", -55, panel);
    auto* colorPicker = parts.colorPicker = panel->AddComponent<ColorPicker>();
    colorPicker->hueSlider = hue.slider;
    colorPicker->saturationSlider = sat.slider;
    colorPicker->valueSlider = val.slider;
    colorPicker->hueGradient = hue.gradient;
    colorPicker->saturationGradient = sat.gradient;
    colorPicker->valueGradient = val.gradient;
    colorPicker->highValuesOnLeft = true;
    // Bind comes after the sliders, gradients and direction are set, because it has to find them
    // in place.
    colorPicker->Bind();
    const Handle<BrickPickerManager> kept(picker);
    // Subscribed after Bind, so a change raised during Bind itself would not reach the manager.
    colorPicker->onColorChanged.Subscribe([kept](const Color& color) {
        if (kept) kept->SetColor(color);
    });
    // The manager also gets the picker and sliders directly, while colour changes reach it through
    // the callback above.
    picker->colorPicker = colorPicker;
    picker->hueSlider = hue.slider;
    picker->saturationSlider = sat.slider;
    picker->valueSlider = val.slider;
    picker->sliderInteractbles = {hue.grab, sat.grab, val.grab};

    // Lies right of the tracks, which end at x = 100, and covers x from 105 to 145. Its height of
    // 110 about y = -15 spans 40 down to -70 and so takes in the three sliders at 25, -15 and -55.
    GameObject* zone = MakeAt(scene, "CopyBrickColor", {125, -15, 0}, panel);
    AddTouchVolume(*zone, {40, 110, 60});
    MakeImage(*zone, 40, 110, {1, 1, 1, 0.25f});
    auto* palette = parts.palette = zone->AddComponent<PalletteBrickCollider>();
    palette->brickPickerManager = picker;

    GameObject* foldButton = MakeAt(scene, "CollapseButton", {-135, 60, 0}, panel);
    MakeImage(*foldButton, 20, 20, {0.9f, 0.9f, 0.9f, 1});
    // Receives the transforms of the whole tracks, so a gradient, its knob and its grab target
    // move together when the panel folds. The closed positions of -140 gather sliders and title
    // near the fold button at x = -135.
    auto* collapse = parts.colorPanel = panel->AddComponent<CollapsibleColorPicker>();
    collapse->hueSlider = &hue.track->transform();
    collapse->satSlider = &sat.track->transform();
    collapse->valSlider = &val.track->transform();
    collapse->sliderClosedPos = -140;
    collapse->panelBackground = panelBackground->GetComponent<UiRect>();
    collapse->panelRightClosed = 30;
    collapse->panelTitle = &title->transform();
    collapse->panelTitlePosClosed = -140;
    collapse->copyBrickColorCollider = zone->GetComponent<BoxCollider>();
    collapse->collapseButton = &foldButton->transform();
    collapse->animationTime = 0.3f;
    collapse->timeBetweenAnimations = 0.1f;
    const Handle<CollapsibleColorPicker> keptPanel(collapse);
    foldButton->AddComponent<Button>()->onClick.Subscribe([keptPanel] {
        if (keptPanel) keptPanel->Toggle();
    });

    auto* fade = contents->AddComponent<FadeBrickMenu>();
    fade->hueGrabber = hue.knob;
    fade->satGrabber = sat.knob;
    fade->valueGrabber = val.knob;
    // Off until the picker starts its first (closing) fade, so that the menu starts closed.
    fade->SetEnabled(false);
    picker->fade = fade;
    // Needs categoryInteractable and sliderInteractbles to be filled already, so that the grab
    // components are off while the menu is closed.
    picker->SetInteractablesActive(false);

    // Done last, so that the session receives a fully wired manager.
    if (inputs.session) inputs.session->brickPickerManager = picker;
    return parts;
}

}  // namespace tessellon
