/*
 * Builds the objects that bricks are copied from, out of the brick shape data.
 * RegisterBrickTemplates gives Resources one builder function per template, and each builder fills
 * in the root object it is handed. The held and placed variants of a shape both go through
 * BuildBrick and take their connectors from the same layout. Layouts, materials and modular models
 * are function-local statics: they are made at first use, kept from then on and shared, so a
 * change to one reaches everything that uses it.
 */
#include "world/brick_templates.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/brick_dimensions.h"
#include "assets/brick_ghost_look.h"
#include "assets/brick_meshes.h"
#include "assets/brick_shape.h"
#include "catalogue/brick_prefab_cache.h"
#include "catalogue/modular_brick_objects.h"
#include "common/project_layers.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/material.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "snapping/brick_attach.h"
#include "snapping/brick_uuid.h"
#include "snapping/connector_layout.h"
#include "snapping/lego_connector_script.h"
#include "snapping/make_connectors_nearby.h"

namespace tessellon {
namespace {

// Transparent geometry is drawn after every opaque brick.
constexpr int TransparentQueue = 3000;

// The width serves for both x and z, so the volume has a square footprint and only its height is
// set separately.
const glm::vec3 ConnectorScale{brick::ConnectorVolumeWidth, brick::ConnectorVolumeHeight,
                               brick::ConnectorVolumeWidth};

// The new object hangs directly under the parent's transform, so local poses and scales set on it
// afterwards are relative to that parent.
GameObject* Child(GameObject& parent, std::string name, int layer) {
    GameObject* child = parent.scene().CreateGameObject(std::move(name), &parent.transform());
    child->SetLayer(layer);
    return child;
}

// The connector layout of a brick type, made once and shared by all its bricks.
std::shared_ptr<const ConnectorLayout> LayoutOf(const BrickShape& shape) {
    // Keyed by the shape's address, not its name: a shape must stay where it is in memory, and a
    // copy of it would get a layout of its own.
    static std::map<const BrickShape*, std::shared_ptr<const ConnectorLayout>> layouts;
    // For a new shape the lookup inserts an empty pointer. Holding it by reference lets the end of
    // the function fill the map's slot without a second lookup.
    std::shared_ptr<const ConnectorLayout>& layout = layouts[&shape];
    if (layout) return layout;
    auto made = std::make_shared<ConnectorLayout>();
    made->volumeScale = ConnectorScale;
    const float groupY = shape.FemaleGroupY();
    made->femaleGroupPosition = glm::vec3(0.0f, groupY, 0.0f);
    for (const MaleConnectorShape& stud : shape.maleConnectors) {
        made->male.push_back({stud.name, stud.position, math::Euler(stud.eulerDegrees)});
    }
    for (const FemaleConnectorShape& hole : shape.femaleConnectors) {
        // The group itself stands at groupY, so that height is taken off here and the group's
        // position adds it back. With a groupY of -0.5, a hole at y -0.5 gets a local y of 0.
        const glm::vec3 local(hole.position.x, hole.position.y - groupY, hole.position.z);
        made->female.push_back({hole.name, local, math::Euler(glm::vec3(0.0f))});
    }
    // Stored only once it is complete. From here on it is reachable only as const, since all
    // bricks of the type read the same object.
    layout = std::move(made);
    return layout;
}

// Gives the root what both variants share (body boxes, model, BrickAttach and BrickUuid) and
// branches on placed for the rest. A held brick gets a rigid body and real connector objects; a
// placed one gets only the layout they can be made from.
void BuildBrick(GameObject& root, const BrickShape& shape, bool placed) {
    const int layer = placed ? PlacedLegoLayer : LegoLayer;
    root.SetLayer(layer);
    for (const CollisionBoxShape& box : shape.colliders) {
        auto* collider = root.AddComponent<BoxCollider>();
        collider->SetCenter(box.center);
        collider->SetSize(box.size);
    }
    if (!placed) root.AddComponent<Rigidbody>();

    GameObject* model = Child(root, "Model", layer);
    // The scale sits on the model child alone. On the root it would also enlarge the body boxes
    // and the connector groups, whose sizes and positions are used as given.
    model->transform().SetLocalScale(glm::vec3(brick::ModelScale));
    model->AddComponent<MeshFilter>(CompleteBrickMesh(shape.prefabName));
    model->AddComponent<MeshRenderer>(BrickMaterial());

    auto* attach = root.AddComponent<BrickAttach>();
    root.AddComponent<BrickUuid>();
    const std::shared_ptr<const ConnectorLayout> layout = LayoutOf(shape);
    if (placed) {
        // A placed brick makes its connector groups and objects only when something needs them.
        attach->connectorLayout = layout;
    } else {
        GameObject* males = Child(root, "MaleConnectors", layer);
        GameObject* females = Child(root, "FemaleConnectors", layer);
        // Makes up for the height LayoutOf took off each hole. The male group needs no such step,
        // because stud positions are stored relative to the root.
        females->transform().SetLocalPosition(layout->femaleGroupPosition);
        attach->maleConnectorParent = males;
        attach->femaleConnectorParent = females;
        // Each pass adds to both lists, so the same index in maleConnectors and
        // maleConnectorScripts means the same connector, in layout order. The female lists below
        // keep the same rule.
        for (const ConnectorLayout::Entry& entry : layout->male) {
            LegoConnectorScript* script =
                MakeConnectorObject(*males, *layout, entry, false, false, ConnectorLayer);
            attach->maleConnectors.push_back(&script->gameObject());
            attach->maleConnectorScripts.push_back(script);
        }
        for (const ConnectorLayout::Entry& entry : layout->female) {
            LegoConnectorScript* script =
                MakeConnectorObject(*females, *layout, entry, true, false, ConnectorLayer);
            attach->femaleConnectors.push_back(&script->gameObject());
            attach->femaleConnectorScripts.push_back(script);
        }
        root.AddComponent<MakeConnectorsNearby>();
    }
    // Both fields start out pointing at the one model object.
    attach->model = model;
    attach->combinedModel = model;
    // Both names are the plain one, without the placed suffix, even on a placed brick, so it too
    // records which held template it belongs to.
    attach->swapPrefab = shape.prefabName;
    attach->normalPrefabName = shape.prefabName;
}

const std::vector<ModularBrickModel>& ModularModels() {
    static const std::vector<ModularBrickModel> models = [] {
        std::vector<ModularBrickModel> list;
        for (const BrickShape& shape : BrickShapes()) {
            // A shape for which no modular model can be built is left out, so this list may be
            // shorter than BrickShapes() and its indexes need not match.
            if (auto model = BuildModularBrickModel(shape.prefabName)) {
                list.push_back(std::move(*model));
            }
        }
        return list;
    }();
    return models;
}

void BuildModularBrickObjects(GameObject& root) {
    root.AddComponent<ModularBrickObjects>();
    for (const ModularBrickModel& model : ModularModels()) {
        GameObject* modelObject = Child(root, model.prefabName, 0);
        // Made afresh for each model, so that equal group names in two models do not share an
        // object. Parts in the groups Studs, Studs and Body give two group children, the first
        // with two holders.
        std::map<std::string, GameObject*> groups;
        for (const ModularBrickPart& part : model.parts) {
            // A name seen for the first time yields a null pointer in the map; the reference lets
            // the next line put the new group in its place.
            GameObject*& group = groups[part.group];
            if (!group) group = Child(*modelObject, part.group, 0);
            GameObject* holder = Child(*group, part.name, 0);
            holder->transform().SetLocalPositionAndRotation(part.localPosition, part.localRotation);
            // The holder gets a mesh filter but no renderer, so it carries the part's mesh without
            // drawing it.
            holder->AddComponent<MeshFilter>(part.mesh);
        }
    }
}

std::shared_ptr<Material> GhostMaterial() {
    static const std::shared_ptr<Material> material = [] {
        auto m = std::make_shared<Material>("BrickGhost", "Transparent");
        m->renderQueue = TransparentQueue;
        m->SetColor(Color(BrickGhostColor));
        return m;
    }();
    return material;
}

void BuildBrickGhost(GameObject& root) {
    GameObject* model = Child(root, "Model", 0);
    model->transform().SetLocalScale(glm::vec3(brick::ModelScale));
    // The filter starts without a mesh, so the ghost has nothing to show until one is set on it.
    model->AddComponent<MeshFilter>();
    model->AddComponent<MeshRenderer>(GhostMaterial());
}

}  // namespace

std::shared_ptr<Material> BrickMaterial() {
    static const std::shared_ptr<Material> material = [] {
        auto m = std::make_shared<Material>("Brick", "Brick");
        // Instancing lets bricks with the same mesh and material be drawn together instead of one
        // by one.
        m->enableInstancing = true;
        return m;
    }();
    return material;
}

void RegisterBrickTemplates(Resources& resources, const BrickTemplateOptions& options) {
    ConfigureProjectLayers();
    for (const BrickShape& shape : BrickShapes()) {
        // The builders run later and keep this pointer, so the shapes must outlive the templates.
        // Both variants pass the same address, which is what makes them share one entry in
        // LayoutOf.
        const BrickShape* s = &shape;
        resources.AddTemplate(shape.prefabName,
                              [s, decorate = options.decorateHeld](GameObject& root) {
                                  BuildBrick(root, *s, false);
                                  if (decorate) decorate(root, *s);
                              });
        resources.AddTemplate(shape.prefabName + std::string(BrickPrefabCache::PlacedSuffix),
                              [s, decorate = options.decoratePlaced](GameObject& root) {
                                  BuildBrick(root, *s, true);
                                  if (decorate) decorate(root, *s);
                              });
    }
    resources.AddTemplate(std::string(ModularBrickObjects::ObjectName), BuildModularBrickObjects);
    resources.AddTemplate("BrickGhost", BuildBrickGhost);
}

}  // namespace tessellon
