#pragma once

#include <cstdint>
#include <string>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace tessellon {

// The brick record: one placed brick as it travels in room messages, to the backend service
// and back in the room download. Its JSON form (ToJson/FromJson of platform/engine/json.h)
// is one compact object with the keys below in this order, `pos` as {"x","y","z"} and
// `rot` as {"x","y","z","w"}; a missing key leaves its field at the default here and
// unknown keys are ignored.
struct Brick {
    std::string uuid;
    std::int32_t matId = 0;  // legacy palette index; the colour only when !usingNewColor
    std::int32_t color = 0;  // colour int (ARGB); the colour when usingNewColor
    std::string type;        // the catalogue PrefabName, e.g. "4x2"
    glm::vec3 pos{0.0f};     // world space, or relative to the avatar head
    glm::quat rot{0.0f, 0.0f, 0.0f, 0.0f};
    bool usingNewColor = false;
    std::int32_t headClientId = 0;  // -1 for a world brick; valid only with usingHeadStuff
    bool usingHeadStuff = false;

    template <class V>
    void Fields(V& v) {
        v("uuid", uuid);
        v("matId", matId);
        v("color", color);
        v("type", type);
        v("pos", pos);
        v("rot", rot);
        v("usingNewColor", usingNewColor);
        v("headClientId", headClientId);
        v("usingHeadStuff", usingHeadStuff);
    }
};

// A brick sits on an avatar head only when both fields say so.
inline bool IsHeadParented(const Brick& brick) {
    return brick.usingHeadStuff && brick.headClientId != -1;
}

}  // namespace tessellon
