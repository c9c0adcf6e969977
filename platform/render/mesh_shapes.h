#pragma once

#include <glm/vec3.hpp>

#include "platform/render/mesh.h"

namespace tessellon {

// An axis-aligned box of the given size centred on the origin, with flat faces; `inward` turns
// its faces to the inside (a box to be seen from within, like the loading cube around the head).
Mesh MakeBoxMesh(const glm::vec3& size, bool inward = false);

}  // namespace tessellon
