/*
 * Finds the current scene's rebuilder by type on each call and keeps no pointer.
 */
#include "catalogue/brick_geometry_rebuilder.h"

#include "platform/engine/scene.h"

namespace tessellon {

BrickGeometryRebuilder* BrickGeometryRebuilder::Find() {
    Scene* scene = Scene::Current();
    return scene ? scene->FindObjectOfType<BrickGeometryRebuilder>() : nullptr;
}

}  // namespace tessellon
