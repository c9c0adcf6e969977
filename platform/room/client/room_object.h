#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/room/client/room_event.h"
#include "platform/room/client/room_model.h"
#include "platform/room/protocol/room_protocol.h"

namespace tessellon {

class RoomClient;

// A networked object as this client sees it: made from a template name, with an owner
// (NoClient for none), ownership options, one pose per networked transform and its models
// (in the order of the template's model components). Changes go through the RoomClient;
// this type only reports state and events.
class RoomObject {
public:
    explicit RoomObject(const ObjectState& state, bool createdHere);

    std::uint64_t Id() const { return _id; }
    const std::string& TemplateName() const { return _templateName; }
    std::int32_t Owner() const { return _owner; }
    std::uint8_t Flags() const { return _flags; }
    bool PreventsOwnershipTakeover() const {
        return (_flags & ObjectFlag::PreventOwnershipTakeover) != 0;
    }
    bool DestroysWhenOwnerLeaves() const {
        return (_flags & ObjectFlag::DestroyWhenOwnerLeaves) != 0;
    }
    bool DestroysWhenLastClientLeaves() const {
        return (_flags & ObjectFlag::DestroyWhenLastClientLeaves) != 0;
    }
    bool IsAvatar() const { return (_flags & ObjectFlag::IsAvatar) != 0; }
    // Made by this client (its models are fresh) rather than received.
    bool CreatedHere() const { return _createdHere; }
    bool IsDestroyed() const { return _destroyed; }

    std::size_t PoseCount() const { return _poses.size(); }
    // The newest pose: received from the owner, or sent by this client when it is the owner.
    const Pose& GetPose(std::size_t slot) const;

    const std::vector<std::shared_ptr<RoomModel>>& Models() const { return _models; }
    std::shared_ptr<RoomModel> Model(std::size_t slot) const;

    // Fired with the new owner when ownership changes (also for this client's own requests,
    // which take effect locally at once and are corrected if the server refuses them).
    RoomEvent<RoomObject&, std::int32_t> ownerChanged{"networked object owner change"};
    // Fired when the owner's pose for a transform arrives.
    RoomEvent<RoomObject&, std::size_t, const Pose&> poseReceived{"networked pose"};

private:
    friend class RoomClient;

    std::uint64_t _id;
    std::string _templateName;
    std::int32_t _owner;
    std::uint8_t _flags;
    bool _createdHere;
    bool _destroyed = false;
    std::vector<Pose> _poses;
    std::vector<std::shared_ptr<RoomModel>> _models;
};

}  // namespace tessellon
