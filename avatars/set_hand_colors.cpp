/*
 * Keeps two colours and repaints both material slots of the hand's renderer whenever one changes.
 */
#include "avatars/set_hand_colors.h"

#include "avatars/avatar_look.h"
#include "platform/engine/game_object.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"

namespace tessellon {

void SetHandColors::SetPrimaryColor(const Color& color) {
    color2 = color;
    Apply();
}

void SetHandColors::SetSecondaryColor(const Color& color) {
    color1 = color;
    Apply();
}

void SetHandColors::Apply() {
    auto* renderer = GetComponent<MeshRenderer>();
    // Without a renderer the colours stay in their fields, and a later Apply can still paint them.
    if (renderer == nullptr) return;
    if (Material* slot0 = avatar_look::OwnMaterial(*renderer, 0)) slot0->SetColor(color1);
    if (Material* slot1 = avatar_look::OwnMaterial(*renderer, 1)) slot1->SetColor(color2);
}

}  // namespace tessellon
