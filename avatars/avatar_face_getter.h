#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/component.h"

namespace tessellon {

class Scene;

// The avatar face pictures: two ordered lists of picture resource paths set in the scene.
// Picture numbers start at 1. A scene singleton, found by the tag "AvatarFaceGetter".
class AvatarFaceGetter final : public Component {
public:
    static constexpr const char* Tag = "AvatarFaceGetter";
    // In the current scene.
    static AvatarFaceGetter* GetInstance();
    // In a given scene (a process may run several, as tests do).
    static AvatarFaceGetter* In(const Scene& scene);

    std::vector<std::string> eyes;
    std::vector<std::string> mouths;

    // Element n - 1; nothing for a number outside 1..the list's length.
    std::optional<std::string> GetEyes(int n) const;
    std::optional<std::string> GetMouth(int n) const;
};

}  // namespace tessellon
