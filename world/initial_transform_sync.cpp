/*
 * Carries a pose from the shared room model to the object's transform. The setters write only to
 * the model; the transform is moved by PositionStep and RotationStep, which run once when a model
 * is bound and again through subscriptions when a value changes.
 */
#include "world/initial_transform_sync.h"

#include "catalogue/brick_world_settings.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "world/brick_sounds.h"

namespace tessellon {

using Model = InitialTransformModel;

ModelSchema InitialTransformSync::Schema() const {
    return Model::Schema();
}

void InitialTransformSync::SetPosition(const glm::vec3& position) {
    // Without a bound model the value is dropped, not kept for later.
    if (RoomModel* m = model()) m->Set(Model::position, position);
}

void InitialTransformSync::SetRotation(const glm::quat& rotation) {
    if (RoomModel* m = model()) m->Set(Model::rotation, rotation);
}

void InitialTransformSync::OnModelReplaced(RoomModel* previous, RoomModel* current) {
    if (previous) {
        // The callbacks capture this object, so they are taken off the old model before the new
        // one is used. A token of 0 means no subscription.
        for (int& token : _tokens) {
            if (token) previous->Unsubscribe(token);
            token = 0;
        }
    }
    if (!current) return;
    // Values the model already holds are applied at once, without waiting for a change.
    PositionStep(*current);
    RotationStep(*current);
    _tokens[0] =
        current->Subscribe(Model::position, [this](RoomModel& m, auto&) { PositionStep(m); });
    _tokens[1] =
        current->Subscribe(Model::rotation, [this](RoomModel& m, auto&) { RotationStep(m); });
}

void InitialTransformSync::PositionStep(RoomModel& model) {
    const glm::vec3 position = model.GetVector(Model::position);
    transform().SetPosition(position);
    // The position is already set by now: loading, the origin and the sound setting silence only
    // the click, not the move.
    if (BrickWorldSettings::LoadingRoom()) return;
    if (position == glm::vec3(0.0f) || !BrickWorldSettings::BrickClickSoundsEnabled()) return;
    if (BrickSounds* sounds = BrickSounds::GetInstance()) sounds->PlayBrickSnapSound(position);
}

void InitialTransformSync::RotationStep(RoomModel& model) {
    transform().SetRotation(model.GetQuaternion(Model::rotation));
}

}  // namespace tessellon
