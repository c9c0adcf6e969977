#pragma once

#include <cstdint>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/room/model_component.h"

namespace tessellon {

// The shared model of a pose an object starts at: position (id 1) and rotation (id 2), both
// reliable.
struct InitialTransformModel {
    static constexpr std::uint16_t position = 1;
    static constexpr std::uint16_t rotation = 2;
    static ModelSchema Schema() {
        return {{position, PropertyType::Vector, true}, {rotation, PropertyType::Quaternion, true}};
    }
};

// Puts its object at the shared initial pose, on binding and whenever it changes, and clicks
// when a position other than the origin arrives (not while a room loads, and only with brick
// click sounds on).
class InitialTransformSync final : public ModelComponent {
public:
    ModelSchema Schema() const override;

    void SetPosition(const glm::vec3& position);
    void SetRotation(const glm::quat& rotation);

protected:
    void OnModelReplaced(RoomModel* previous, RoomModel* current) override;

private:
    void PositionStep(RoomModel& model);
    void RotationStep(RoomModel& model);

    int _tokens[2] = {0, 0};
};

}  // namespace tessellon
