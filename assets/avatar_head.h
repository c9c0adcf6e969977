#pragma once

#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace tessellon {

// The avatar's head as toy bricks of the catalogue, in two colour groups, and where its face,
// hats and label go. Positions are metres in the head's frame: the head's origin at the eyes'
// height in the middle of the head, +z the way it looks, +y up.
struct AvatarHeadLayout {
    enum class Group { Primary, Secondary };

    struct Brick {
        std::string prefabName;  // a placed-brick type of the catalogue
        glm::vec3 localPosition{0.0f};
        float yawDegrees = 0.0f;  // about +y
        Group group = Group::Primary;
    };

    // A chin layer and a top in the secondary colour, two layers in the primary colour between
    // them, on a footprint of 4 x 4 studs, each layer crossing the one below.
    std::vector<Brick> bricks;
    // The face pictures: centres on the front of the head, and their size (width, height).
    glm::vec3 eyesPosition{0.0f};
    glm::vec2 eyesSize{0.0f};
    glm::vec3 mouthPosition{0.0f};
    glm::vec2 mouthSize{0.0f};
    // Where a hat's base sits: on the studs of the top.
    glm::vec3 hatPosition{0.0f};
    // Half the head's width and depth, and the heights of its underside and its top (without
    // the studs).
    float halfWidth = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;

    static AvatarHeadLayout Standard();
};

}  // namespace tessellon
