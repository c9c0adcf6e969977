/*
 * Looks up the parts of modular brick models, which are direct children of this object, and
 * remembers each answer by name. Mesh and offset queries first resolve the model, then a named
 * group beneath it. Failed lookups are remembered too, so a part added after a failed query is not
 * noticed. The _searches counter rises only when the hierarchy is actually searched.
 */
#include "catalogue/modular_brick_objects.h"

#include "common/scene_singleton.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/render/mesh_filter.h"

namespace tessellon {

// Null means either that there is no mesh filter or that the filter holds no mesh.
std::shared_ptr<const Mesh> FirstMeshUnder(GameObject& object) {
    MeshFilter* filter = object.GetComponentInChildren<MeshFilter>(true);
    return filter ? filter->sharedMesh : nullptr;
}

ModularBrickObjects* ModularBrickObjects::GetInstance() {
    return SceneSingleton<ModularBrickObjects>::ByType(
        SceneSingleton<ModularBrickObjects>::Policy::FindOnce);
}

void ModularBrickObjects::Awake() {
    SceneSingleton<ModularBrickObjects>::Register(this);
}

GameObject* ModularBrickObjects::GetModularModel(std::string_view brickName) {
    auto it = _namesToModularModels.find(brickName);
    if (it == _namesToModularModels.end()) {
        ++_searches;
        Transform* child = nullptr;
        for (Transform* candidate : transform().children()) {
            if (candidate->gameObject().name() == brickName) {
                child = candidate;
                break;
            }
        }
        if (!child) Log::Error("No modular brick model named " + std::string(brickName));
        // A missing model is stored as an empty handle, so its error is logged once per name and
        // not on every call.
        it = _namesToModularModels
                 .emplace(std::string(brickName),
                          Handle<GameObject>(child ? &child->gameObject() : nullptr))
                 .first;
    }
    return it->second.Get();
}

// Does no caching of its own; the callers store the result. A first hollow-mesh query for an
// existing model adds two to _searches, one for the model and one for the group, and a repeat adds
// none.
std::shared_ptr<const Mesh> ModularBrickObjects::GroupMesh(std::string_view brickName,
                                                           std::string_view group) {
    GameObject* model = GetModularModel(brickName);
    if (!model) return nullptr;
    ++_searches;
    Transform* part = model->transform().Find(group);
    return part ? FirstMeshUnder(part->gameObject()) : nullptr;
}

std::shared_ptr<const Mesh> ModularBrickObjects::GetHollowMesh(std::string_view brickName) {
    // Hollow and solid meshes share one map, with 0 in the key for hollow and 1 for solid, so the
    // two must stay different.
    auto key = std::make_pair(std::string(brickName), 0);
    auto it = _namesAndHollowToMesh.find(key);
    if (it == _namesAndHollowToMesh.end()) {
        auto mesh = GroupMesh(brickName, "Body");
        if (!mesh) Log::Error("Modular brick model " + key.first + " has no \"Body\" mesh");
        it = _namesAndHollowToMesh.emplace(std::move(key), std::move(mesh)).first;
    }
    return it->second;
}

std::shared_ptr<const Mesh> ModularBrickObjects::GetSolidMesh(std::string_view brickName) {
    auto key = std::make_pair(std::string(brickName), 1);
    auto it = _namesAndHollowToMesh.find(key);
    if (it == _namesAndHollowToMesh.end()) {
        auto mesh = GroupMesh(brickName, "FlatBody");
        if (!mesh) Log::Error("Modular brick model " + key.first + " has no \"FlatBody\" mesh");
        it = _namesAndHollowToMesh.emplace(std::move(key), std::move(mesh)).first;
    }
    return it->second;
}

std::shared_ptr<const Mesh> ModularBrickObjects::GetStudMesh(std::string_view brickName) {
    auto it = _namesToStudMeshes.find(brickName);
    if (it == _namesToStudMeshes.end()) {
        // Unlike the body meshes, a missing stud mesh logs nothing here, though a missing model is
        // still reported by GetModularModel.
        it =
            _namesToStudMeshes.emplace(std::string(brickName), GroupMesh(brickName, "Studs")).first;
    }
    return it->second;
}

std::optional<glm::vec3> ModularBrickObjects::GetStudOffsetFromCenter(std::string_view brickName,
                                                                      std::string_view studName) {
    auto key = std::make_pair(std::string(brickName), std::string(studName));
    auto it = _namesAndStudNamesToStudOffset.find(key);
    if (it == _namesAndStudNamesToStudOffset.end()) {
        // Stays empty when the model, its "Studs" group or the stud is missing, which keeps "not
        // found" distinct from a zero offset.
        std::optional<glm::vec3> offset;
        if (GameObject* model = GetModularModel(brickName)) {
            ++_searches;
            if (Transform* studs = model->transform().Find("Studs")) {
                if (Transform* stud = studs->Find(studName)) {
                    // The vector runs from the stud to the model's origin: a model at (0, 0, 0)
                    // with a stud at (1, 2, 0) gives (-1, -2, 0).
                    offset = model->transform().position() - stud->position();
                }
            }
        }
        it = _namesAndStudNamesToStudOffset.emplace(std::move(key), offset).first;
    }
    return it->second;
}

}  // namespace tessellon
