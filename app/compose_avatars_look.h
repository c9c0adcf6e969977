#pragma once

#include <vector>

#include "platform/engine/object.h"

namespace tessellon {

class GameObject;
class HandAnimator;
class Image;
class Scene;
class SetColorOnPrefabBrick;
class SetHandColors;

// The pieces of an avatar's look that the room's avatars and the editor's preview share.
struct AvatarHeadLook {
    std::vector<Handle<SetColorOnPrefabBrick>> primaryBricks;
    std::vector<Handle<SetColorOnPrefabBrick>> secondaryBricks;
    Handle<GameObject> face;
    Handle<Image> eyes;
    Handle<Image> mouth;
    std::vector<Handle<GameObject>> hats;
};

struct AvatarHandLook {
    GameObject* model = nullptr;
    HandAnimator* animator = nullptr;
    SetHandColors* colors = nullptr;
};

// The head's bricks (placed-brick copies marked as a player's head), its face pictures and the
// hats (all hidden) under `head`. A preview's bricks are not for building on: their colliders
// are off.
AvatarHeadLook BuildAvatarHeadLook(Scene& scene, GameObject& head, bool preview);
// The animated hand model under `hand`.
AvatarHandLook BuildAvatarHandLook(Scene& scene, GameObject& hand, bool left);

}  // namespace tessellon
