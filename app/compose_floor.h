#pragma once

namespace tessellon {

class GameObject;
class Scene;

// The ground of the building area as the player sees it: a wide flat grey slab whose top is the
// floor surface the floor's stud connectors stand on. It only draws; it has no collider, so it
// changes neither physics nor snapping. Run from the scene's composition.
GameObject* ComposeFloor(Scene& scene);

}  // namespace tessellon
