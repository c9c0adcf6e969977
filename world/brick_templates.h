#pragma once

#include <functional>
#include <memory>

namespace tessellon {

class GameObject;
class Material;
class Resources;
struct BrickShape;

// Adds later issues' components to a freshly built brick template copy (the held brick's
// shared model, grab and snap detector, for example).
using BrickTemplateDecorator = std::function<void(GameObject& root, const BrickShape& shape)>;

struct BrickTemplateOptions {
    BrickTemplateDecorator decorateHeld;
    BrickTemplateDecorator decoratePlaced;
};

// Registers the templates every brick is made from, built from the brick shapes:
//   "<PrefabName>"           the held brick: layer "lego", a rigid body, the body boxes, the
//                            two connector groups ("MaleConnectors" at the brick's origin,
//                            "FemaleConnectors" at the female connectors' height) whose
//                            children carry trigger boxes and LegoConnectorScripts (tags
//                            "Connector-Male" / "Connector-Female", layer "connector"),
//                            BrickAttach, BrickUuid, MakeConnectorsNearby and the "Model"
//                            showing the complete mesh (at the model scale, 7);
//   "<PrefabName> - Placed"  the same on layer "placed lego", without the rigid body; its
//                            connectors are records on its BrickAttach (the type's shared
//                            layout) until something makes the groups and their `placed`
//                            connector objects (BrickAttach::MakeConnectorObjects); its model
//                            receives the computed geometry;
//   "ModularBrickObjects"    the modular models, one child per type named after it, with the
//                            groups "Studs", "Tubes", "Body", "FlatBody" (and a plant's leaves);
//   "BrickGhost"             the translucent preview, whose "Model" shows a complete mesh.
// Also names the project's layers. Calling it again replaces the templates.
void RegisterBrickTemplates(Resources& resources, const BrickTemplateOptions& options = {});

// The shared material the brick templates' renderers start with.
std::shared_ptr<Material> BrickMaterial();

}  // namespace tessellon
