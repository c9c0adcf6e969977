#pragma once

#include <cstdint>
#include <string>

#include "platform/room/model_component.h"

namespace tessellon {

// Applies a held brick's shared model to its object: the colour (the palette colour of matId
// while new colours are off, the colour int once they are on), the rigid body's kinematic flag
// (attached), and its uuid. When the uuid arrives (set here, or received with the brick from
// another client), the placed brick registered under it in the brick store is removed and the
// held brick takes its place in the store: that is how taking a placed brick makes it vanish
// for everybody.
//
// Every maker of a held brick calls EnableNewColors, SetColor, then SetUuid right after making
// it (the room service binds a fresh model before the instantiation returns).
class BuildingBrickSync final : public ModelComponent {
public:
    ModelSchema Schema() const override;

    // Without a bound model these log "WHY IS MODEL NULL" (SetAttached: "WHY IS MODEL NULL THAT
    // SHOULDN'T HAPPEN") and change nothing.
    void EnableNewColors();
    void SetColor(std::int32_t color);
    void SetAttached(bool attached);
    // Requires a bound model (an error is logged otherwise, nothing changes).
    void SetUuid(const std::string& uuid);

protected:
    void OnModelReplaced(RoomModel* previous, RoomModel* current) override;

private:
    void UuidStep(RoomModel& model);
    void MatIdStep(RoomModel& model);
    void ColorStep(RoomModel& model);
    void AttachedStep(RoomModel& model);

    int _tokens[4] = {0, 0, 0, 0};
};

}  // namespace tessellon
