/*
 * Start applies the template colour through SetColor, which hands it to the child renderer and to
 * the brick behaviour.
 */
#include "snapping/set_color_on_prefab_brick.h"

#include <random>

#include "platform/engine/game_object.h"
#include "platform/render/material_property_block.h"
#include "platform/render/mesh_renderer.h"
#include "snapping/brick_attach.h"

namespace tessellon {

void SetColorOnPrefabBrick::Start() {
    SetColor(color);
}

void SetColorOnPrefabBrick::SetColor(const tessellon::Color& newColor) {
    // One generator, seeded at the first call, serves all instances; setting the same colour again
    // still draws a new texture offset.
    static std::mt19937 random{std::random_device{}()};
    color = newColor;
    MaterialPropertyBlock block;
    block.SetColor(BrickAttach::ShaderColorProperty(), newColor);
    block.SetFloat(BrickAttach::ShaderTexOffsetProperty(),
                   std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
    if (auto* renderer = gameObject().GetComponentInChildren<MeshRenderer>()) {
        renderer->SetPropertyBlock(block);
    }
    // Independent of the renderer: either may be missing and the other is still coloured.
    if (auto* attach = GetComponent<BrickAttach>()) attach->SetColor(newColor.ToColor32());
}

}  // namespace tessellon
