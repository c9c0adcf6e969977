/*
 * Builds a networked object's local copy from its state, with one model per slot, and answers slot
 * lookups.
 */
#include "platform/room/client/room_object.h"

namespace tessellon {

RoomObject::RoomObject(const ObjectState& state, bool createdHere)
    : _id(state.id),
      _templateName(state.templateName),
      _owner(state.owner),
      _flags(state.flags),
      _createdHere(createdHere),
      _poses(state.poses) {
    for (std::size_t slot = 0; slot < state.models.size(); ++slot) {
        // The slot is part of the reference, which tells this object's models apart.
        const ModelRef ref{ModelScope::Object, state.id, static_cast<std::uint8_t>(slot)};
        _models.push_back(std::make_shared<RoomModel>(ref, state.models[slot], createdHere));
    }
}

const Pose& RoomObject::GetPose(std::size_t slot) const {
    // Returned by reference for slots out of range, so it must be static.
    static const Pose identity;
    return slot < _poses.size() ? _poses[slot] : identity;
}

std::shared_ptr<RoomModel> RoomObject::Model(std::size_t slot) const {
    return slot < _models.size() ? _models[slot] : nullptr;
}

}  // namespace tessellon
