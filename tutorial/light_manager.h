#pragma once

#include <array>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class Light;

// Switches the scene's lighting between the areas: one light per area, exactly one of them on.
// One per scene, on the object tagged "LightManager".
class LightManager final : public Component {
public:
    static constexpr std::string_view Tag = "LightManager";
    enum class Area { Main = 0, Tutorial = 1 };

    // Indexed by Area.
    std::array<Handle<Light>, 2> lights;

    static LightManager* GetInstance();

    // Switches the active light off (if any) and the area's light on.
    void EnableLight(Area area);
    Area activeArea() const { return _activeArea; }

    // Every light off, then the main area's on.
    void Awake() override;

private:
    Handle<Light> _active;
    Area _activeArea = Area::Main;
};

}  // namespace tessellon
