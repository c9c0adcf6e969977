/*
 * Turns a chosen size factor into the scale of the rig and of the parts whose feel depends on it.
 * Choosing a factor only stores it; a separate apply step puts it into effect, and a subscription
 * to the room connection runs that step on each connect. Applying multiplies defaults captured
 * earlier rather than current values, so repeated applications do not compound.
 */
#include "movement/adjust_player_scale.h"

#include <algorithm>

#include "movement/joystick_locomotion.h"
#include "movement/movement_vignette.h"
#include "platform/engine/game_object.h"
#include "platform/render/camera.h"
#include "platform/room/room_connection.h"
#include "platform/xr/xr_interactor_line_visual.h"
#include "platform/xr/xr_rig.h"
#include "rendering/chunked_renderer.h"

namespace tessellon {

// Steps count from 1 and the table from 0: step 5 reads entry 4, factor 1.0. Out-of-range values
// land on the ends, so 0 gives 0.15 and 12 gives 5.0.
float AdjustPlayerScale::GetScaleFromSliderValue(int sliderValue) {
    const int steps = static_cast<int>(SliderValueToScalePercentages.size());
    return SliderValueToScalePercentages[static_cast<std::size_t>(
        std::clamp(sliderValue, 1, steps) - 1)];
}

// Reads the defaults once only, because after an application the live values are already scaled: a
// near plane of 0.01 at factor 2 would be recorded as 0.02 and become 0.04 next time. The left
// laser's width serves both lasers.
void AdjustPlayerScale::RecordDefaults() {
    if (_defaultsRecorded) return;
    _defaultsRecorded = true;
    if (const XRInteractorLineVisual* laser = leftMenuLaser.Get()) {
        _defaultMenuLaserWidth = laser->lineWidth;
    }
    if (const Camera* camera = headCamera.Get()) _defaultNearClipPlane = camera->nearClipPlane;
}

void AdjustPlayerScale::Start() {
    RecordDefaults();
    RoomConnection* connection = roomConnection.Get();
    if (!connection) return;
    Handle<AdjustPlayerScale> self(this);
    _connectedToken = connection->connectedToRoom.Subscribe([self](RoomConnection&) {
        if (self) self->ChangePlayerScale();
    });
    // Kept apart from the public `roomConnection`, which may be reassigned: the token belongs to
    // the connection that issued it.
    _subscribedConnection = connection;
}

void AdjustPlayerScale::OnDestroy() {
    if (RoomConnection* connection = _subscribedConnection.Get(); connection && _connectedToken) {
        connection->connectedToRoom.Unsubscribe(_connectedToken);
    }
}

void AdjustPlayerScale::RegisterBrickPickerMenu(Transform& menu) {
    _brickPickerMenuTransform = &menu;
    _defaultMenuScale = menu.localScale();
    // Uses the applied factor, not the stored one, so a choice still waiting to be applied does
    // not show on the menu alone.
    menu.SetLocalScale(_defaultMenuScale * _appliedScale);
}

Transform* AdjustPlayerScale::brickPickerMenuTransform() const {
    return _brickPickerMenuTransform.Get();
}

void AdjustPlayerScale::SetScale(int sliderValue) {
    _scale = GetScaleFromSliderValue(sliderValue);
}

void AdjustPlayerScale::ChangePlayerScale() {
    const RoomConnection* connection = roomConnection.Get();
    if (!connection || !connection->connected()) return;
    // Covers a call that comes before Start; it has to precede the writes below.
    RecordDefaults();
    const float scale = _scale;
    _appliedScale = scale;

    // Resizing moves the head with the scaled rig; the root takes it back to where it stood.
    // The comfort vignette is held off for that jump.
    auto resize = [this, scale] {
        const XRRig* rig = xrRig.Get();
        const glm::vec3 headBefore = rig ? rig->cameraPosition() : glm::vec3(0.0f);
        if (Transform* scaled = rigTransformToScale.Get()) scaled->SetLocalScale(glm::vec3(scale));
        // The camera position is read again after scaling. With the scaled transform at x 0 and
        // the head at x 1, going from factor 1 to 2 carries the head to x 2, so the root moves by
        // 1 - 2 = -1.
        if (rig)
            transform().SetPosition(transform().position() + headBefore - rig->cameraPosition());
    };
    if (MovementVignette* vignette = movementVignette.Get()) {
        vignette->WithVignetteDisabled(resize);
    } else {
        resize();
    }

    if (Transform* menu = _brickPickerMenuTransform.Get()) {
        menu->SetLocalScale(_defaultMenuScale * scale);
    }
    for (const Handle<XRInteractorLineVisual>& laser : {leftMenuLaser, rightMenuLaser}) {
        if (XRInteractorLineVisual* line = laser.Get())
            line->lineWidth = scale * _defaultMenuLaserWidth;
    }
    if (Camera* camera = headCamera.Get()) camera->nearClipPlane = scale * _defaultNearClipPlane;
    if (ChunkedRenderer* chunks = chunkedRenderer.Get()) chunks->playerScale = scale;
    if (MovementVignette* vignette = movementVignette.Get()) vignette->SetPlayerScale(scale);
    if (JoystickLocomotion* locomotion = joystickLocomotion.Get()) {
        locomotion->playerScaleMultiplier = scale;
    }
    // Fired last, so listeners find everything above already resized.
    scaleApplied.Fire(scale);
}

}  // namespace tessellon
