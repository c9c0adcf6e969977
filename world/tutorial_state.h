#pragma once

#include <string_view>

namespace tessellon {

// Whether the tutorial runs (the tutorial manager, on the object tagged "TutorialManager",
// implements it): bricks placed during the tutorial exist on this device only.
class TutorialState {
public:
    static constexpr std::string_view Tag = "TutorialManager";

    virtual ~TutorialState() = default;
    virtual bool IsTutorialRunning() const = 0;

    // False when the current scene has no tutorial manager.
    static bool Running();
};

}  // namespace tessellon
