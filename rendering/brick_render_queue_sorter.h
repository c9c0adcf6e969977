#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace tessellon {

// Gives every distinct brick mesh its own copy of the brick material with its own render-queue
// number, so that all bricks of one mesh are drawn one after another (same mesh, same material)
// and can be batched. The numbers are handed out in the order meshes are first asked for and
// never reused.
//
// SortedMaterials is the assignment itself; BrickRenderQueueSorter is the one process-wide
// assignment the bricks use. Main thread only.
class SortedMaterials {
public:
    static constexpr std::int32_t FirstRenderQueue = 5;

    // The material recorded for the mesh, made from sharedMaterial on the first request. A later
    // request for the same mesh returns the same material whatever shared material it passes.
    // A null mesh or null shared material yields null (nothing is recorded).
    std::shared_ptr<Material> SortedMaterialFromMesh(
        const std::shared_ptr<const Mesh>& mesh, const std::shared_ptr<Material>& sharedMaterial);
    // Makes, records and returns a new copy of sharedMaterial for the mesh with the next queue
    // number, replacing what was recorded for it.
    std::shared_ptr<Material> GenerateMaterialForMesh(
        const std::shared_ptr<const Mesh>& mesh, const std::shared_ptr<Material>& sharedMaterial);

    std::int32_t nextRenderQueue = FirstRenderQueue;
    std::size_t size() const { return _meshToMatMap.size(); }

private:
    // Keyed without keeping the mesh alive: a mesh that is freed (a rebuilt mesh cache) leaves
    // its entry behind, but a new mesh can never be mistaken for it.
    std::map<std::weak_ptr<const Mesh>, std::shared_ptr<Material>,
             std::owner_less<std::weak_ptr<const Mesh>>>
        _meshToMatMap;
};

class BrickRenderQueueSorter {
public:
    BrickRenderQueueSorter() = delete;

    static std::shared_ptr<Material> SortedMaterialFromMesh(
        const std::shared_ptr<const Mesh>& mesh, const std::shared_ptr<Material>& sharedMaterial) {
        return Instance().SortedMaterialFromMesh(mesh, sharedMaterial);
    }
    static std::shared_ptr<Material> GenerateMaterialForMesh(
        const std::shared_ptr<const Mesh>& mesh, const std::shared_ptr<Material>& sharedMaterial) {
        return Instance().GenerateMaterialForMesh(mesh, sharedMaterial);
    }
    // The queue number the next new mesh gets.
    static std::int32_t nextRenderQueue() { return Instance().nextRenderQueue; }

private:
    static SortedMaterials& Instance();
};

}  // namespace tessellon
