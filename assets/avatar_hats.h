#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/color.h"
#include "platform/render/mesh.h"

namespace tessellon {

class Resources;

// The hats an avatar can wear, made by code: each a mesh in metres whose base circle sits on
// the head at its origin (+y up, +z forward). A hat with one sub-mesh takes the hat colour on
// it; "Bob" (a bobble hat) has two: its cuff and bobble (sub-mesh 0, always white) and its
// body (sub-mesh 1), which takes the hat colour.
struct AvatarHat {
    std::string name;
    std::shared_ptr<const Mesh> mesh;
    // The sub-mesh that takes the hat colour.
    int coloredSubMesh = 0;
    // The colour of every other sub-mesh, by index (the coloured one's entry is unused).
    std::vector<Color> fixedColors;
};

struct AvatarHats {
    // In the order the avatar editor offers them: hat number n is element n - 2.
    static const std::vector<AvatarHat>& All();
    static std::string MeshPath(const std::string& name);  // "AvatarModels/Hats/TopHat"
    static void AddTo(Resources& resources);
};

}  // namespace tessellon
