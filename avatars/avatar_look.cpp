/*
 * Turns appearance numbers and colour ints into changes on bricks, hands, face images, hats and
 * materials. The functions keep no state of their own, so callers pass in the targets and may
 * apply a value again at any time. Empty handles in the lists are skipped. The picture and hat
 * functions return false when the number has nothing to show, which lets the caller decide whether
 * to report it.
 */
#include "avatars/avatar_look.h"

#include "avatars/avatar_face_getter.h"
#include "avatars/set_hand_colors.h"
#include "catalogue/color_int.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "platform/room/avatar.h"
#include "platform/room/networked_object.h"
#include "platform/room/room_connection.h"
#include "platform/ui/widgets.h"
#include "settings/user_settings.h"
#include "snapping/set_color_on_prefab_brick.h"

namespace tessellon::avatar_look {
namespace {

constexpr const char* InstanceSuffix = " (Instance)";

// Looks in the image's own scene rather than the current one. A missing image or picture component
// counts as success, leaving nothing changed and nothing to report. When the number has no
// picture, picture 1 is used, or an empty path if the list is empty.
bool ApplyPicture(Image* image, int number,
                  std::optional<std::string> (AvatarFaceGetter::*get)(int) const) {
    if (image == nullptr) return true;
    const AvatarFaceGetter* faces = AvatarFaceGetter::In(image->scene());
    if (faces == nullptr) return true;
    if (auto sprite = (faces->*get)(number)) {
        image->sprite = *sprite;
        return true;
    }
    image->sprite = (faces->*get)(1).value_or("");
    return false;
}

}  // namespace

Color ToColor(std::int32_t colorInt) {
    return ColorInt::IntToColor32(colorInt).ToColor();
}

void ApplyPrimaryColor(std::span<const Handle<SetColorOnPrefabBrick>> bricks,
                       std::span<const Handle<SetHandColors>> hands, const Color& color) {
    for (const auto& brick : bricks) {
        if (brick) brick->SetColor(color);
    }
    for (const auto& hand : hands) {
        if (hand) hand->SetPrimaryColor(color);
    }
}

void ApplySecondaryColor(std::span<const Handle<SetColorOnPrefabBrick>> bricks,
                         std::span<const Handle<SetHandColors>> hands, const Color& color) {
    for (const auto& brick : bricks) {
        if (brick) brick->SetColor(color);
    }
    for (const auto& hand : hands) {
        if (hand) hand->SetSecondaryColor(color);
    }
}

bool ApplyEyes(Image* image, int number) {
    return ApplyPicture(image, number, &AvatarFaceGetter::GetEyes);
}

bool ApplyMouth(Image* image, int number) {
    return ApplyPicture(image, number, &AvatarFaceGetter::GetMouth);
}

// Hats are switched off first, so at most one is left on. With three hats, number 2 shows index 0
// and 4 shows index 2, while 0 and 5 return false. An empty handle at a valid index shows nothing
// but still returns true.
bool ApplyHat(std::span<const Handle<GameObject>> hats, int number) {
    for (const auto& hat : hats) {
        if (hat) hat->SetActive(false);
    }
    if (number == 1) return true;
    const int index = number - 2;
    if (index < 0 || index >= static_cast<int>(hats.size())) return false;
    if (const auto& hat = hats[static_cast<std::size_t>(index)]) hat->SetActive(true);
    return true;
}

// Hidden hats are coloured too, so ApplyHat can later switch to another hat without colouring it
// again.
void ApplyHatColor(std::span<const Handle<GameObject>> hats, std::int32_t colorInt) {
    const Color color = ColorInt::IntToColor32(colorInt).ToColor();
    for (const auto& hat : hats) {
        if (!hat) continue;
        auto* renderer = hat->GetComponent<MeshRenderer>();
        if (renderer == nullptr) continue;
        const std::size_t slot = hat->name() == TwoMaterialHat ? 1 : 0;
        if (Material* material = OwnMaterial(*renderer, slot)) material->SetColor(color);
    }
}

// The name suffix is what marks a slot as already copied, so repeated colour changes reuse one
// copy instead of making another each time. Renaming such a material would cause a further copy.
Material* OwnMaterial(MeshRenderer& renderer, std::size_t index) {
    if (index == 0) return &renderer.material();
    const auto& materials = renderer.sharedMaterials();
    if (index >= materials.size() || !materials[index]) return nullptr;
    const std::string& name = materials[index]->name;
    const std::string suffix = InstanceSuffix;
    const bool own = name.size() >= suffix.size() &&
                     name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (own) return materials[index].get();
    auto copy = materials[index]->Copy();
    copy->name += suffix;
    // The list is copied and handed back whole, so the other slots keep the materials they had.
    std::vector<std::shared_ptr<Material>> replaced = materials;
    replaced[index] = copy;
    renderer.SetSharedMaterials(std::move(replaced));
    return copy.get();
}

bool IsOwnedLocally(const GameObject& object) {
    // An avatar above the object settles the question; the networked object is consulted only when
    // there is none.
    if (const auto* avatar = object.GetComponentInParent<Avatar>()) return avatar->isLocal();
    const auto* networked = object.GetComponentInParent<NetworkedObject>();
    return networked != nullptr && networked->OwnedLocally();
}

UserSettings* SettingsOf(const Scene& scene) {
    GameObject* object = scene.FindWithTag("UserSettings");
    return object ? object->GetComponent<UserSettings>() : nullptr;
}

}  // namespace tessellon::avatar_look
