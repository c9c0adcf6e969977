#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace tessellon {

class Transform;

// Draws every registered placed-brick body and stud with instancing: one queue of instances
// per mesh, each queue a list of groups of at most 1023 instances (one instanced draw each),
// kept densely filled when instances leave, drawn every frame while `rendering` is on. One per
// scene, on the object tagged "PlacedBrickRendererManager". Instances are keyed by the instance
// id of the object they stand for. Main thread only.
class PlacedBrickRendererManagerTwo final : public Component {
public:
    static constexpr int MaximumBatchSize = 1023;
    static constexpr std::string_view Tag = "PlacedBrickRendererManager";
    // The shader property id of "_Color".
    static int ColorKey();

    // One instanced draw's worth of instances in fixed arrays; slots 0..Length-1 are live.
    struct RenderQueueGroup {
        std::array<glm::mat4, MaximumBatchSize> TransformationMatrices;
        std::array<glm::vec4, MaximumBatchSize> Colors;
        std::array<std::int32_t, MaximumBatchSize> ObjectHashCodes;
        std::int32_t Length = 0;
        // Changes whenever the live slots change, so that a back end redraws what it uploaded
        // while the group is unchanged.
        std::uint64_t version = 0;

        struct Popped {
            glm::mat4 matrix;
            glm::vec4 color;
            std::int32_t objectHashCode;
        };

        static std::unique_ptr<RenderQueueGroup> CreateNewRenderQueueGroup();
        // False when the group is full.
        bool AddObjectToRender(const glm::mat4& matrix, const glm::vec4& color,
                               std::int32_t objectHashCode);
        bool HasMoreCapacity() const { return Length < MaximumBatchSize; }
        // The last live slot, removed; the group must not be empty.
        Popped Pop();
        void Touch();
    };

    // Spare groups, shared by every queue of one manager; never trimmed.
    class RendererBufferRecycler {
    public:
        RendererBufferRecycler();
        std::unique_ptr<RenderQueueGroup> RentRenderQueueGroup();
        void ReturnRenderQueueGroupToPool(std::unique_ptr<RenderQueueGroup> group);
        std::size_t available() const { return _availableRenderQueueGroups.size(); }

    private:
        std::vector<std::unique_ptr<RenderQueueGroup>> _availableRenderQueueGroups;
    };

    // All instances of one mesh; never left without a group.
    class MeshRendererQueue {
    public:
        MeshRendererQueue(std::shared_ptr<const Mesh> mesh, std::shared_ptr<Material> material,
                          RendererBufferRecycler& recycler);
        void AddMeshToRender(const glm::mat4& matrix, const glm::vec4& color,
                             std::int32_t objectHashCode);
        // Compacts with `objectsToRemove` (when not empty), then draws every non-empty group.
        void Render(const std::unordered_set<std::int32_t>& objectsToRemove);
        void RenderNthGroup(std::size_t group);
        void RemoveObjectFromQueue(std::int32_t objectInstanceId);
        // Drops every instance whose id is in the set, filling holes from the end of the queue.
        void CleanRenderQueue(const std::unordered_set<std::int32_t>& objectsToRemove);

        const std::shared_ptr<const Mesh> mesh;
        const std::vector<std::unique_ptr<RenderQueueGroup>>& groups() const {
            return _renderQueueGroups;
        }

    private:
        void ReturnLast();
        std::vector<std::unique_ptr<RenderQueueGroup>> _renderQueueGroups;
        std::shared_ptr<Material> _material;
        RendererBufferRecycler* _rendererBufferRecycler;
    };

    PlacedBrickRendererManagerTwo();
    ~PlacedBrickRendererManagerTwo() override;

    // The material of every instanced draw; per-instance colours come as "_Color".
    std::shared_ptr<Material> brickMaterial;
    // Off: nothing is drawn and removals wait.
    bool rendering = true;
    // Scale of every instance matrix (the transform's own scale is not used).
    glm::vec3 _brickScale{7.0f};

    static PlacedBrickRendererManagerTwo* GetInstance();

    void AddBrick(std::int32_t objectInstanceId, const Transform& transform, const Color& color,
                  const std::shared_ptr<const Mesh>& mesh);
    // The instance is no longer drawn from the next frame on; the id is free at once.
    void RemoveBrick(std::int32_t objectInstanceId);
    void RemoveBrickSynchronously(std::int32_t objectInstanceId);
    bool HasObjectWithInstanceId(std::int32_t instanceId) const;

    void LateUpdate() override;

    // What is registered, for tests and tools.
    const MeshRendererQueue* QueueOf(const Mesh* mesh) const;
    std::size_t queueCount() const { return _queues.size(); }
    const RendererBufferRecycler& recycler() const { return *_rendererBufferRecycler; }
    std::size_t PendingRemovals() const { return _pendingQueueOf.size(); }

private:
    struct QueueEntry {
        std::unique_ptr<MeshRendererQueue> queue;
        std::unordered_set<std::int32_t> objectsToBeRemoved;
    };

    std::unique_ptr<RendererBufferRecycler> _rendererBufferRecycler;
    // In the order the meshes were first seen; each queue with its pending removals.
    std::vector<QueueEntry> _queues;
    std::unordered_map<const Mesh*, std::size_t> _meshToRendererQueue;
    std::unordered_map<std::int32_t, std::size_t> _objectHashCodesToRendererQueues;
    // Ids removed with RemoveBrick and not yet dropped, with their queue.
    std::unordered_map<std::int32_t, std::size_t> _pendingQueueOf;
    bool _warnedNoMaterial = false;
};

}  // namespace tessellon
