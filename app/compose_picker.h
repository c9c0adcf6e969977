#pragma once

namespace tessellon {

class BrickPickerManager;
class ColorPicker;
class CollapsibleColorPicker;
class PalletteBrickCollider;
class Resources;
class RoomConnection;
class Scene;
class SelectedCategoryManager;
class SessionManager;
struct Rig;

// The picker's tile template, "BrickPickerTile": a background, a label and a brick preview at
// menu scale, with the trigger that hands touch. Run once per resources.
void AddPickerResources(Resources& resources);

struct PickerParts {
    BrickPickerManager* manager = nullptr;
    ColorPicker* colorPicker = nullptr;
    SelectedCategoryManager* categorySlider = nullptr;
    CollapsibleColorPicker* colorPanel = nullptr;
    PalletteBrickCollider* palette = nullptr;
};

struct PickerInputs {
    const Rig* rig = nullptr;
    SessionManager* session = nullptr;
    RoomConnection* connection = nullptr;
};

// The hand-held brick picker ("BrickPickerMenu"): its contents with the fade, the six tabs and
// their content objects, the category slider with its images, handle and grab target, the save
// spots, the colour panel with the three sliders (track, gradient, knob, grab target), the fold
// button and the palette zone. The session warms it when a room is joined. Run after the rig, the
// building parts and the session.
PickerParts ComposePicker(Scene& scene, const PickerInputs& inputs);

}  // namespace tessellon
