/*
 * Builds the visible head and hands that room avatars and the editor's preview have in common. The
 * head function places coloured bricks, a face canvas with two pictures and a set of hidden hats,
 * and returns handles through which callers change them later. The hand function makes a model
 * with its animator, renderer and colour component. Hats and hands start out on materials shared
 * through function-local statics.
 */
#include "app/compose_avatars_look.h"

#include <memory>
#include <string>

#include "app/scene_building.h"
#include "assets/avatar_hats.h"
#include "assets/avatar_head.h"
#include "assets/avatar_pictures.h"
#include "avatars/hand_animator.h"
#include "avatars/set_hand_colors.h"
#include "platform/engine/math.h"
#include "platform/engine/scene.h"
#include "platform/physics/collider.h"
#include "platform/render/material.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/canvas.h"
#include "platform/ui/widgets.h"
#include "snapping/brick_attach.h"
#include "snapping/set_color_on_prefab_brick.h"

namespace tessellon {
namespace {

// Makes a new material on each call; the sharing comes from the static variables in the functions
// below, which call it once each.
std::shared_ptr<Material> SharedMaterial(const char* name, const Color& color) {
    auto material = std::make_shared<Material>(name);
    material->SetColor(color);
    return material;
}

// One material per look part, shared by every avatar until a colour gives a renderer its own.
const std::shared_ptr<Material>& HatMaterial() {
    // Renderers hold this same pointer, so changing the material in place would recolour the hats
    // of all avatars that still use it.
    static const auto m = SharedMaterial("AvatarHat", Color::White());
    return m;
}
const std::shared_ptr<Material>& HatTrimMaterial() {
    static const auto m = SharedMaterial("AvatarHatTrim", Color::White());
    return m;
}
const std::shared_ptr<Material>& GloveMaterial() {
    static const auto m = SharedMaterial("AvatarGlove", Color::White());
    return m;
}
const std::shared_ptr<Material>& CuffMaterial() {
    static const auto m = SharedMaterial("AvatarCuff", Color::White());
    return m;
}

// World-space pictures and texts are laid out in millimetres.
constexpr float CanvasUnit = 0.001f;

// A picture of the face: `at` and `size` in metres in the face's plane.
Image* MakePicture(Scene& scene, const char* name, GameObject* face, const glm::vec2& at,
                   const glm::vec2& size, const std::string& sprite) {
    // The face is scaled by CanvasUnit, so metres are divided by it here: 0.05 metres becomes 50
    // units, which the scale brings back to 0.05.
    GameObject* object = MakeAt(scene, name, {at.x / CanvasUnit, at.y / CanvasUnit, 0}, face);
    auto* rect = object->AddComponent<UiRect>();
    rect->width = size.x / CanvasUnit;
    rect->height = size.y / CanvasUnit;
    auto* image = object->AddComponent<Image>();
    image->sprite = sprite;
    return image;
}

}  // namespace

AvatarHeadLook BuildAvatarHeadLook(Scene& scene, GameObject& head, bool preview) {
    const AvatarHeadLayout layout = AvatarHeadLayout::Standard();
    AvatarHeadLook look;
    GameObject* bricks = Make(scene, "HeadBricks", &head);
    for (const auto& placement : layout.bricks) {
        // A scene composed without the brick world (a test of another part) has no brick
        // templates: its avatars have a face and hats but no head bricks.
        const std::string brickTemplate = placement.prefabName + " - Placed";
        // Checked before Instantiate, so a missing template skips that brick and leaves the colour
        // lists shorter than the layout.
        if (!scene.resources().HasTemplate(brickTemplate)) continue;
        GameObject* brick = scene.Instantiate(brickTemplate, &bricks->transform());
        if (brick == nullptr) continue;
        brick->transform().SetLocalPositionAndRotation(placement.localPosition,
                                                       math::Euler(0, placement.yawDegrees, 0));
        // The mark is set only if the copy has a BrickAttach; a brick without one is still placed
        // and coloured.
        if (auto* attach = brick->GetComponent<BrickAttach>()) attach->isPlayerHead = true;
        auto* color = brick->AddComponent<SetColorOnPrefabBrick>();
        auto& group = placement.group == AvatarHeadLayout::Group::Primary ? look.primaryBricks
                                                                          : look.secondaryBricks;
        // Callers colour a whole group at once, so the layout's group alone decides which colour a
        // brick follows.
        group.emplace_back(color);
        if (preview) {
            // The colliders are switched off, not removed, and the search covers the brick's
            // children too.
            for (Collider* collider : brick->GetComponentsInChildren<Collider>(true)) {
                collider->SetEnabled(false);
            }
        }
    }

    // A canvas on the front of the head, read from the front: its forward points into the head.
    GameObject* face = MakeAt(scene, "Face", {0, 0, layout.eyesPosition.z}, &head);
    // The half turn also mirrors x: a picture at x = 0.02 on the face lies at x = -0.02 in the
    // head's space.
    face->transform().SetLocalRotation(math::Euler(0, 180, 0));
    face->transform().SetLocalScale(glm::vec3(CanvasUnit));
    face->AddComponent<Canvas>();
    look.face = face;
    // Both pictures lie in the canvas's plane, at the eyes' depth, and start with picture 1, the
    // lowest number.
    look.eyes = MakePicture(scene, "Eyes", face, {layout.eyesPosition.x, layout.eyesPosition.y},
                            layout.eyesSize, AvatarPictures::EyesPath(1));
    look.mouth = MakePicture(scene, "Mouth", face, {layout.mouthPosition.x, layout.mouthPosition.y},
                             layout.mouthSize, AvatarPictures::MouthPath(1));

    GameObject* hats = MakeAt(scene, "Hats", layout.hatPosition, &head);
    // The handles keep the order of AvatarHats::All(), from whose size the editor works out its
    // number of hat choices.
    for (const AvatarHat& hat : AvatarHats::All()) {
        GameObject* object = scene.CreateGameObject(hat.name, &hats->transform());
        object->AddComponent<MeshFilter>(hat.mesh);
        auto* renderer = object->AddComponent<MeshRenderer>();
        std::vector<std::shared_ptr<Material>> materials;
        for (std::size_t i = 0; i < hat.mesh->subMeshes.size(); ++i) {
            // The list needs one material per submesh, in submesh order. With three submeshes and
            // coloredSubMesh 1 it is trim, hat, trim; an index that matches none gives trim
            // throughout.
            materials.push_back(static_cast<int>(i) == hat.coloredSubMesh ? HatMaterial()
                                                                          : HatTrimMaterial());
        }
        renderer->SetSharedMaterials(std::move(materials));
        // Hidden only after its components are in place; the stored handle lets the chosen hat be
        // shown later.
        object->SetActive(false);
        look.hats.emplace_back(object);
    }
    return look;
}

// The mesh filter is left without a mesh here. The side is set on the animator, and the returned
// pointers let the caller connect gestures and colours.
AvatarHandLook BuildAvatarHandLook(Scene& scene, GameObject& hand, bool left) {
    AvatarHandLook look;
    look.model = Make(scene, "HandModel", &hand);
    look.animator = look.model->AddComponent<HandAnimator>();
    look.animator->leftHand = left;
    look.model->AddComponent<MeshFilter>();
    auto* renderer = look.model->AddComponent<MeshRenderer>();
    // The order matters: the glove material belongs to submesh 0 and the cuff material to submesh
    // 1.
    renderer->SetSharedMaterials({GloveMaterial(), CuffMaterial()});
    look.colors = look.model->AddComponent<SetHandColors>();
    return look;
}

}  // namespace tessellon
