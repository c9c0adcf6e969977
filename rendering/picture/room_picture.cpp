/*
 * Fills a scene with a fixed arrangement of lit objects, two canvases and a ray, and returns the
 * camera that looks at it. Solid places a coloured mesh in the world. UiElement and UiText build
 * the flat pages as children of a Canvas object, in units that the object's small scale shrinks to
 * world size. The wall and stair bricks share one material and one mesh per shape, and take their
 * colour per object.
 */
#include "rendering/picture/room_picture.h"

#include <memory>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "assets/brick_dimensions.h"
#include "assets/brick_ghost_look.h"
#include "assets/brick_meshes.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/line_renderer.h"
#include "platform/render/material.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_shapes.h"
#include "platform/render/render_system.h"
#include "platform/ui/canvas.h"
#include "platform/ui/widgets.h"

namespace tessellon {
namespace {

GameObject* Solid(Scene& scene, const char* name, std::shared_ptr<const Mesh> mesh,
                  std::shared_ptr<Material> material, const glm::vec3& position, const Color& color,
                  float scale = 1.0f) {
    GameObject* go = scene.CreateGameObject(name);
    go->transform().SetPosition(position);
    go->transform().SetLocalScale(glm::vec3(scale));
    go->AddComponent<MeshFilter>(std::move(mesh));
    auto* renderer = go->AddComponent<MeshRenderer>(std::move(material));
    // The colour goes into a property block and not into the material, so objects that share a
    // material can differ in colour.
    MaterialPropertyBlock block;
    block.SetColor("_Color", color);
    renderer->SetPropertyBlock(block);
    return go;
}

GameObject* UiElement(Scene& scene, const char* name, GameObject* parent, float x, float y,
                      float width, float height) {
    // Parented to the given object, so x and y are offsets in its local units.
    GameObject* go = scene.CreateGameObject(name, &parent->transform());
    go->transform().SetLocalPosition({x, y, 0});
    auto* rect = go->AddComponent<UiRect>();
    rect->width = width;
    rect->height = height;
    return go;
}

Text* UiText(Scene& scene, GameObject* parent, const std::string& text, float x, float y,
             float width, float height, float size, const Color& color) {
    // The text gets a child element of its own and is centred in it both ways, so callers choose a
    // box and need not measure the string.
    auto* t = UiElement(scene, "Text", parent, x, y, width, height)->AddComponent<Text>();
    t->SetText(text);
    t->fontSize = size;
    t->color = color;
    t->horizontalAlignment = Text::HorizontalAlignment::Center;
    t->verticalAlignment = Text::VerticalAlignment::Middle;
    return t;
}

}  // namespace

Camera* ComposeRoomPicture(Scene& scene, const std::string& nickname) {
    RenderSystem::Of(scene);
    auto brick = std::make_shared<Material>("Brick", "Brick");
    brick->enableInstancing = true;
    auto plain = std::make_shared<Material>("Floor", "Standard");

    GameObject* sun = scene.CreateGameObject("MainLight");
    // Shines down, towards -x and +z; the direction is normalised because quatLookAtLH expects a
    // unit vector.
    sun->transform().SetRotation(
        glm::quatLookAtLH(glm::normalize(glm::vec3(-0.4f, -0.8f, 0.45f)), glm::vec3(0, 0, 1)));
    sun->AddComponent<Light>();

    const float floorY = brick::FloorSurfaceY;
    // Lowered by half its 0.02 thickness so that the top face lies at floorY.
    Solid(scene, "Floor", std::make_shared<const Mesh>(MakeBoxMesh({3.0f, 0.02f, 3.0f})), plain,
          {0, floorY - 0.01f, 0.6f}, Color(0.42f, 0.45f, 0.40f, 1));

    // A wall of 2x4 bricks in running bond, a stair of 2x2s, and a few loose colours.
    const float layer = brick::BrickLayer;
    const float pitch = brick::StudPitch;
    // Height of the lowest course, half a layer above the floor; higher ones add whole layers.
    const float y0 = floorY + layer * 0.5f;
    const auto wide = CompleteBrickMesh("4x2");
    const auto square = CompleteBrickMesh("2x2");
    const Color wall[3] = {Color(0.75f, 0.08f, 0.06f, 1), Color(0.95f, 0.78f, 0.1f, 1),
                           Color(0.1f, 0.3f, 0.75f, 1)};
    for (int course = 0; course < 3; ++course) {
        for (int k = 0; k < 3; ++k) {
            // Bricks stand four studs apart and odd courses shift by two: course 1, k = 1 lies 4 +
            // 2 = 6 pitches right of -0.35.
            const float x = -0.35f + (float(k) * 4.0f + float(course % 2) * 2.0f) * pitch;
            // The colour index moves on with k, so neighbours in a course differ: course 1 takes
            // colours 1, 2, 0.
            Solid(scene, "WallBrick", wide, brick, {x, y0 + float(course) * layer, 0.55f},
                  wall[(course + k) % 3], brick::ModelScale);
        }
    }
    for (int step = 0; step < 3; ++step) {
        // Step 0 gets one brick, step 1 two and step 2 three, so the last column ends at layer 2.
        for (int h = 0; h <= step; ++h) {
            Solid(scene, "StairBrick", square, brick,
                  {0.15f + float(step) * 2.0f * pitch, y0 + float(h) * layer, 0.45f},
                  Color(0.1f, 0.55f, 0.2f, 1), brick::ModelScale);
        }
    }
    // The held brick's ghost, where it would snap on the stair's top.
    auto ghost = std::make_shared<Material>("BrickGhost", "Transparent");
    ghost->renderQueue = 3000;
    ghost->SetColor(Color(BrickGhostColor));
    // Same x and z as the last stair column (step 2, so 4 pitches along), one layer above its top
    // brick.
    GameObject* preview =
        Solid(scene, "Ghost", square, ghost, {0.15f + 4.0f * pitch, y0 + 3.0f * layer, 0.45f},
              Color(BrickGhostColor), brick::ModelScale);
    // Replaces the colour block set by Solid with an empty one, which leaves the colour to the
    // ghost's own material.
    preview->GetComponent<MeshRenderer>()->SetPropertyBlock({});

    // The menu board with its join page.
    GameObject* board = scene.CreateGameObject("MenuBoard");
    board->transform().SetPosition({-0.55f, 0.25f, 0.75f});
    board->transform().SetRotation(glm::angleAxis(glm::radians(-25.0f), glm::vec3(0, 1, 0)));
    // At this scale the 420 by 300 page measures 0.504 by 0.36 world units.
    board->transform().SetLocalScale(glm::vec3(0.0012f));
    board->AddComponent<Canvas>();
    GameObject* page = UiElement(scene, "JoinByCodePage", board, 0, 0, 420, 300);
    page->AddComponent<Image>()->color = Color(0.1f, 0.12f, 0.18f, 0.92f);
    UiText(scene, page, "<b>Join a room</b>", 0, 110, 400, 60, 44, Color::White());
    GameObject* field = UiElement(scene, "CodeField", page, 0, 35, 340, 70);
    field->AddComponent<Image>()->color = Color(0.95f, 0.95f, 0.95f, 1);
    // The mspace tag gives the digits equal widths.
    UiText(scene, field, "<mspace=0.7em>123456</mspace>", 0, 0, 330, 70, 46,
           Color(0.1f, 0.1f, 0.1f, 1));
    // Join and Back mirror each other at x = -85 and 85; with a width of 150 that leaves a gap of
    // 20.
    GameObject* join = UiElement(scene, "JoinButton", page, -85, -75, 150, 60);
    join->AddComponent<Image>()->color = Color(0.2f, 0.62f, 0.3f, 1);
    join->AddComponent<Button>();
    UiText(scene, join, "Join", 0, 0, 150, 60, 36, Color::White());
    GameObject* back = UiElement(scene, "BackButton", page, 85, -75, 150, 60);
    back->AddComponent<Image>()->color = Color(0.55f, 0.2f, 0.2f, 1);
    back->AddComponent<Button>();
    UiText(scene, back, "Back", 0, 0, 150, 60, 36, Color::White());

    // Another player: a head and the name label above it, turned to the camera.
    Solid(scene, "AvatarHead", std::make_shared<const Mesh>(MakeBoxMesh(glm::vec3(0.16f))), plain,
          {0.5f, 0.3f, 1.0f}, Color(0.95f, 0.55f, 0.2f, 1));
    GameObject* label = scene.CreateGameObject("NameLabel");
    // Set 0.16 above the head's centre: the head's box reaches up 0.08 and half the plate's scaled
    // height is 0.035, so 0.045 stays free between them.
    label->transform().SetPosition({0.5f, 0.46f, 1.0f});
    label->transform().SetRotation(glm::angleAxis(glm::radians(20.0f), glm::vec3(0, 1, 0)));
    label->transform().SetLocalScale(glm::vec3(0.001f));
    label->AddComponent<Canvas>();
    GameObject* plate = UiElement(scene, "Plate", label, 0, 0, 260, 70);
    plate->AddComponent<Image>()->color = Color(0, 0, 0, 0.55f);
    UiText(scene, plate, nickname, 0, 0, 260, 70, 48, Color::White());

    // The right hand's pointer ray towards the board.
    GameObject* hand = scene.CreateGameObject("RightHand");
    auto* ray = hand->AddComponent<LineRenderer>();
    // Runs from just ahead of the camera's depth to z = 0.7, a little short of the board's centre
    // at 0.75.
    ray->SetPositions(std::vector<glm::vec3>{{0.05f, -0.05f, -0.1f}, {-0.45f, 0.2f, 0.7f}});
    ray->startWidth = 0.006f;
    ray->endWidth = 0.003f;
    ray->startColor = Color(0.3f, 0.8f, 1.0f, 0.9f);
    ray->endColor = Color(0.3f, 0.8f, 1.0f, 0.3f);

    GameObject* head = scene.CreateGameObject("Head");
    head->transform().SetPosition({0.0f, 0.35f, -0.45f});
    // Looks slightly down: one unit ahead, at the wall's depth of 0.55, the line of sight has
    // dropped from 0.35 to 0.05.
    head->transform().SetRotation(
        glm::quatLookAtLH(glm::normalize(glm::vec3(0.0f, -0.3f, 1.0f)), glm::vec3(0, 1, 0)));
    auto* camera = head->AddComponent<Camera>();
    camera->fieldOfView = 60.0f;
    camera->backgroundColor = Color(0.53f, 0.70f, 0.88f, 1);
    return camera;
}

}  // namespace tessellon
