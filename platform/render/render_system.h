#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "platform/engine/scene_system.h"
#include "platform/render/render_backend.h"
#include "platform/render/render_settings.h"

namespace tessellon {

class Camera;
class GameObject;
class Light;
class LineRenderer;
class Material;
class Mesh;
class MeshFilter;
class MeshRenderer;
class Scene;
class Transform;

// The scene's rendering service: knows every enabled MeshRenderer, camera, light and line, holds
// the scene's render and quality settings, and once per frame hands the frame to its back end.
// Kept across scene reloads, like the settings; renderers come and go with their objects.
//
// The draw lists persist from frame to frame: renderers are filed into batches (same mesh,
// sub-mesh and material) when they are enabled or their mesh or materials change, and a batch
// entry's pose and colour are refreshed only when its transform (or an ancestor) moves or its
// property block is set. A frame in which nothing changed costs a walk over the batches, not
// over the renderers. Without a back end nothing is tracked until a frame is first built.
class RenderSystem : public SceneSystem {
public:
    explicit RenderSystem(Scene& scene);
    ~RenderSystem() override;
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    // The scene's render system, added on first use together with every renderer, camera, light
    // and line already enabled. Add it while composing the scene, not from inside a scene
    // system's frame hook.
    static RenderSystem& Of(Scene& scene);

    RenderSettings& settings() { return _settings; }
    const RenderSettings& settings() const { return _settings; }
    QualitySettings& quality() { return _quality; }
    const QualitySettings& quality() const { return _quality; }
    // Sets the quality to a level (see QualitySettings::ForLevel), keeping the render scale.
    void SetQualityLevel(int level);

    void SetBackend(std::unique_ptr<RenderBackend> backend);
    RenderBackend* backend() const { return _backend.get(); }

    // The most instances one instanced draw takes.
    static constexpr std::size_t MaxInstancesPerDraw = 1023;

    // Draws `matrices.size()` copies of one sub-mesh in this frame only; the arrays are copied.
    // `colors` is empty (the material's colour) or one per instance. Refused with a logged error
    // (returns false): no mesh or material, a sub-mesh the mesh does not have, more than
    // MaxInstancesPerDraw instances, or a colour count that does not match. No instances is
    // nothing to draw (true).
    bool DrawMeshInstanced(const std::shared_ptr<const Mesh>& mesh, int subMeshIndex,
                           const std::shared_ptr<const Material>& material,
                           std::span<const glm::mat4> matrices,
                           std::span<const glm::vec4> colors = {});
    // The same without a copy, for callers that keep their arrays: they must stay valid and
    // unchanged until this frame has been drawn. `cacheKey` and `version` tell the back end
    // when the arrays last changed (see InstancedDraw).
    bool DrawMeshInstancedKept(const std::shared_ptr<const Mesh>& mesh, int subMeshIndex,
                               const std::shared_ptr<const Material>& material,
                               std::span<const glm::mat4> matrices,
                               std::span<const glm::vec4> colors, const void* cacheKey,
                               std::uint64_t version);

    // The registered renderers (enabled and active), in the order they were enabled (removal
    // may reorder).
    const std::vector<MeshRenderer*>& renderers() const { return _renderers; }
    const std::vector<Camera*>& cameras() const { return _cameras; }

    // The frame as it would be drawn now; valid until the next call or the next change.
    const RenderFrame& BuildFrame(const Scene& scene);

    void Render(Scene& scene) override;

private:
    friend class MeshRenderer;
    friend class MeshFilter;
    friend class Camera;
    friend class Light;
    friend class LineRenderer;

    struct Bucket;
    struct Slot {
        std::uint32_t bucket;
        std::uint32_t index;
    };
    struct Record {
        MeshRenderer* renderer = nullptr;
        MeshFilter* filter = nullptr;
        // 0 clean, 1 values (pose, colour), 2 lists (mesh, materials).
        std::uint8_t dirty = 0;
        std::uint32_t dirtyPosition = 0;
        std::vector<Slot> slots;
    };
    struct BucketKey {
        const Material* material;
        const Mesh* mesh;
        int subMesh;
        bool operator==(const BucketKey&) const = default;
    };
    struct BucketKeyHash {
        std::size_t operator()(const BucketKey& key) const;
    };

    void Register(MeshRenderer& renderer);
    void Unregister(MeshRenderer& renderer);
    void MarkChanged(MeshRenderer& renderer, bool lists);
    void FilterDestroyed(MeshRenderer& renderer, MeshFilter& filter);
    void Register(Camera& camera);
    void Unregister(Camera& camera);
    void Register(Light& light);
    void Unregister(Light& light);
    void Register(LineRenderer& line);
    void Unregister(LineRenderer& line);

    void StartTracking();
    void MarkRecord(std::uint32_t record, std::uint8_t level);
    void OnTransformChanged(Transform& transform);
    void ApplyChanges();
    void Refile(std::uint32_t record);
    void RemoveSlots(Record& record);
    void RefreshValues(const Record& record);
    std::uint32_t BucketFor(const std::shared_ptr<Material>& material,
                            const std::shared_ptr<const Mesh>& mesh, int subMesh);
    void RemoveEntry(std::uint32_t bucket, std::uint32_t index);
    void SortBuckets();
    void WarnOnce(const void* what, const std::string& message);

    Scene& _scene;
    int _transformToken = 0;
    bool _tracking = false;
    RenderSettings _settings;
    QualitySettings _quality;
    std::unique_ptr<RenderBackend> _backend;

    std::vector<MeshRenderer*> _renderers;
    std::vector<Record> _records;
    std::vector<std::uint32_t> _dirty;
    std::vector<std::unique_ptr<Bucket>> _buckets;
    std::vector<std::uint32_t> _freeBuckets;
    std::unordered_map<BucketKey, std::uint32_t, BucketKeyHash> _bucketIndex;
    // Live buckets in drawing order.
    std::vector<std::uint32_t> _order;
    bool _orderDirty = false;
    std::uint64_t _nextBucketSerial = 0;
    std::unordered_set<const void*> _warned;

    std::vector<Camera*> _cameras;
    std::vector<const Light*> _lights;
    std::vector<const LineRenderer*> _lines;

    RenderFrame _frame;
    std::vector<DrawBatch> _batches;
    // Instanced draws asked for since the last frame was drawn: the first _instancedCount are
    // live, the rest keep their buffers (capacity) for reuse.
    std::vector<InstancedDraw> _instanced;
    struct OwnedArrays {
        std::vector<glm::mat4> matrices;
        std::vector<glm::vec4> colors;
    };
    std::vector<OwnedArrays> _instancedArrays;
    std::size_t _instancedCount = 0;
    InstancedDraw* CheckInstanced(const std::shared_ptr<const Mesh>& mesh, int subMeshIndex,
                                  const std::shared_ptr<const Material>& material,
                                  std::span<const glm::mat4> matrices,
                                  std::span<const glm::vec4> colors, bool& accepted);
};

}  // namespace tessellon
