/*
 * Keeps draw lists from frame to frame and hands them to the back end as a RenderFrame. Each
 * registered MeshRenderer has a Record whose slots name its entries in the Buckets, and each
 * bucket entry names its record in return; both sides fill gaps with their last item, so these
 * indices must be repaired together. Changes only mark records dirty, at level 1 for new values
 * and level 2 for refiling, and BuildFrame applies them before taking spans of the bucket arrays.
 * Instanced draws are queued separately and dropped by each Render.
 */
#include "platform/render/render_system.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/line_renderer.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"

namespace tessellon {

// One batch: the renderers drawing one sub-mesh of one mesh with one material, as parallel
// arrays. Entries leave by swapping the last one into their place.
struct RenderSystem::Bucket {
    // Owning the material and the mesh keeps their addresses from being reused while the bucket's
    // key, built from raw pointers, is in the index.
    std::shared_ptr<Material> material;
    std::shared_ptr<const Mesh> mesh;
    int subMesh = 0;
    std::uint32_t indexStart = 0;
    std::uint32_t indexCount = 0;
    // The queue the bucket was last sorted by; ApplyChanges compares it with the material's to
    // notice a change.
    int renderQueue = 0;
    // Creation number, which orders buckets of the same queue.
    std::uint64_t serial = 0;
    // The mesh's bounding sphere in its own space.
    glm::vec3 localCenter{0.0f};
    float localRadius = 0.0f;

    // The eight arrays from here on are parallel: entry i of each belongs to the same renderer, so
    // an entry must be added to or removed from all of them.
    std::vector<const MeshRenderer*> renderers;
    // Index into _records for each entry, needed to find the slot to correct when an entry moves.
    std::vector<std::uint32_t> records;
    std::vector<glm::mat4> localToWorld;
    std::vector<glm::vec4> colors;
    std::vector<std::uint8_t> hasColor;
    std::vector<glm::vec4> texOffsets;
    std::vector<const MaterialPropertyBlock*> blocks;
    std::vector<glm::vec4> bounds;

    std::size_t size() const { return renderers.size(); }
};

std::size_t RenderSystem::BucketKeyHash::operator()(const BucketKey& key) const {
    const auto a = reinterpret_cast<std::uintptr_t>(key.material);
    const auto b = reinterpret_cast<std::uintptr_t>(key.mesh);
    // Adding the sub-mesh number to the mesh address gives the ranges of one mesh different hash
    // inputs under the same material.
    return std::hash<std::uintptr_t>()(a * 0x9E3779B97F4A7C15ull ^
                                       (b + std::uintptr_t(key.subMesh)));
}

glm::vec4 DrawBatch::ColorOf(std::size_t i) const {
    // The flag decides, not the stored value: an entry without a colour of its own holds white in
    // colors.
    if (hasColor[i]) return colors[i];
    return material ? material->color().ToVec4() : glm::vec4(1.0f);
}

bool IsTransparentQueue(int renderQueue) {
    // The limit itself still counts as opaque: 2500 gives false, 2501 gives true.
    return renderQueue > LastOpaqueQueue;
}

std::size_t RenderFrame::DrawCount() const {
    std::size_t count = 0;
    for (const DrawBatch& batch : batches) count += batch.size();
    return count;
}

RenderSystem::RenderSystem(Scene& scene) : _scene(scene) {}

RenderSystem::~RenderSystem() {
    // The subscribed callback captures this, so it must not outlive the system.
    if (_tracking) _scene.transformChanged.Unsubscribe(_transformToken);
    // Components that outlive the system (scene teardown) must not call back into it.
    for (Record& record : _records) {
        record.renderer->_system = nullptr;
        if (record.filter) record.filter->_renderer = nullptr;
    }
    for (Camera* camera : _cameras) camera->_system = nullptr;
    // The lists hold const pointers because the frame exposes them that way; only the back pointer
    // is changed here.
    for (const Light* light : _lights) const_cast<Light*>(light)->_system = nullptr;
    for (const LineRenderer* line : _lines) const_cast<LineRenderer*>(line)->_system = nullptr;
}

// Finds the scene's system or creates it. The walk over existing components runs only on creation,
// because MeshRenderer::OnEnable registers by itself once a system exists.
RenderSystem& RenderSystem::Of(Scene& scene) {
    if (auto* system = scene.GetSystem<RenderSystem>()) return *system;
    RenderSystem& system = scene.AddSystem<RenderSystem>(scene);
    // Components enabled before the system existed could not register themselves.
    for (MeshRenderer* renderer : scene.FindObjectsOfType<MeshRenderer>()) {
        if (renderer->isActiveAndEnabled()) system.Register(*renderer);
    }
    for (Camera* camera : scene.FindObjectsOfType<Camera>()) {
        if (camera->isActiveAndEnabled()) system.Register(*camera);
    }
    for (Light* light : scene.FindObjectsOfType<Light>()) {
        if (light->isActiveAndEnabled()) system.Register(*light);
    }
    for (LineRenderer* line : scene.FindObjectsOfType<LineRenderer>()) {
        if (line->isActiveAndEnabled()) system.Register(*line);
    }
    return system;
}

void RenderSystem::SetQualityLevel(int level) {
    // A level does not decide the render scale, so the current one is carried over.
    _quality = QualitySettings::ForLevel(level, _quality.renderScale);
}

// Tracking waits for a back end, as changes need no record while nothing is drawn. Setting null
// stops the drawing but leaves tracking on, so the lists can still be brought up to date later.
void RenderSystem::SetBackend(std::unique_ptr<RenderBackend> backend) {
    _backend = std::move(backend);
    if (_backend) StartTracking();
}

void RenderSystem::StartTracking() {
    if (_tracking) return;
    _tracking = true;
    _transformToken = _scene.transformChanged.Subscribe(
        [this](Transform& transform) { OnTransformChanged(transform); });
    // Changes made before tracking were not recorded, so every record is refiled from its present
    // state.
    for (std::uint32_t i = 0; i < _records.size(); ++i) MarkRecord(i, 2);
}

// ---- registration ------------------------------------------------------------------------------

void RenderSystem::Register(MeshRenderer& renderer) {
    // Registering again must not create a second record for the same renderer.
    if (renderer._system == this) return;
    if (renderer._system) renderer._system->Unregister(renderer);
    renderer._system = this;
    // One index serves both _records and _renderers, so the two vectors must grow and shrink
    // together.
    renderer._record = static_cast<std::uint32_t>(_records.size());
    Record record;
    record.renderer = &renderer;
    _records.push_back(std::move(record));
    _renderers.push_back(&renderer);
    if (_tracking) MarkRecord(renderer._record, 2);
}

// Fills the gap with the last record: if record 1 of 0 to 4 leaves, record 4 becomes 1, and its
// renderer, its bucket entries and its place in _dirty must all learn the new number. The record's
// slots are removed first, while every index still holds.
void RenderSystem::Unregister(MeshRenderer& renderer) {
    if (renderer._system != this) return;
    const std::uint32_t index = renderer._record;
    renderer._system = nullptr;
    if (index >= _records.size() || _records[index].renderer != &renderer) return;
    Record& record = _records[index];
    RemoveSlots(record);
    if (record.filter) record.filter->_renderer = nullptr;
    if (record.dirty) {
        const std::uint32_t position = record.dirtyPosition;
        // The last dirty index fills the gap. If this record was itself the last, the value is
        // unchanged and no other record needs a new position.
        _dirty[position] = _dirty.back();
        if (_dirty[position] != index) _records[_dirty[position]].dirtyPosition = position;
        _dirty.pop_back();
    }
    const auto last = static_cast<std::uint32_t>(_records.size() - 1);
    if (index != last) {
        // The dirty list is repaired before this move, so the moved record's dirtyPosition is
        // right even if it was the one shifted above.
        _records[index] = std::move(_records[last]);
        _renderers[index] = _renderers[last];
        Record& moved = _records[index];
        moved.renderer->_record = index;
        for (const Slot& slot : moved.slots) _buckets[slot.bucket]->records[slot.index] = index;
        if (moved.dirty) _dirty[moved.dirtyPosition] = index;
    }
    _records.pop_back();
    _renderers.pop_back();
}

// Changes before tracking can be ignored, because StartTracking marks every record for refiling.
void RenderSystem::MarkChanged(MeshRenderer& renderer, bool lists) {
    if (!_tracking || renderer._system != this) return;
    MarkRecord(renderer._record, lists ? 2 : 1);
}

// Forgets the filter, so that neither Refile nor the destructor writes through its pointer later.
// Level 2 makes Refile look for another filter; until then the old entries stay in their buckets,
// which own the mesh.
void RenderSystem::FilterDestroyed(MeshRenderer& renderer, MeshFilter& filter) {
    if (renderer._system != this) return;
    Record& record = _records[renderer._record];
    if (record.filter == &filter) record.filter = nullptr;
    if (_tracking) MarkRecord(renderer._record, 2);
}

// Puts a record into _dirty at most once and only ever raises its level: one marked 2 and then 1
// stays at 2, so a pending refile is not lost. The level must be 1 or 2, as 0 means that the
// record is not in the list.
void RenderSystem::MarkRecord(std::uint32_t index, std::uint8_t level) {
    Record& record = _records[index];
    if (record.dirty == 0) {
        record.dirtyPosition = static_cast<std::uint32_t>(_dirty.size());
        _dirty.push_back(index);
    }
    record.dirty = std::max(record.dirty, level);
}

// A child's world matrix depends on its parents, so renderers in the whole subtree are marked.
// Level 1 is enough, because the pose does not decide which bucket an entry is in.
void RenderSystem::OnTransformChanged(Transform& transform) {
    // Inactive objects hold no registered renderers.
    transform.gameObject().VisitSubtree(false, [this](GameObject& object) {
        for (const auto& component : object.components()) {
            if (auto* renderer = dynamic_cast<MeshRenderer*>(component.get())) {
                if (renderer->_system == this) MarkRecord(renderer->_record, 1);
            }
        }
        return true;
    });
}

template <class T>
static void AddOnce(std::vector<T*>& list, T* item) {
    // An item already in the list keeps its place, so registering it again changes nothing here.
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

template <class T>
static void RemoveKeepingOrder(std::vector<T*>& list, T* item) {
    // Keeps the order, unlike the swaps used for records, so cameras of equal depth do not change
    // places when another one leaves. An item that is not in the list is ignored.
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

void RenderSystem::Register(Camera& camera) {
    camera._system = this;
    AddOnce(_cameras, &camera);
}
void RenderSystem::Unregister(Camera& camera) {
    camera._system = nullptr;
    RemoveKeepingOrder(_cameras, &camera);
}
void RenderSystem::Register(Light& light) {
    light._system = this;
    AddOnce(_lights, static_cast<const Light*>(&light));
}
void RenderSystem::Unregister(Light& light) {
    light._system = nullptr;
    RemoveKeepingOrder(_lights, static_cast<const Light*>(&light));
}
void RenderSystem::Register(LineRenderer& line) {
    line._system = this;
    AddOnce(_lines, static_cast<const LineRenderer*>(&line));
}
void RenderSystem::Unregister(LineRenderer& line) {
    line._system = nullptr;
    RemoveKeepingOrder(_lines, static_cast<const LineRenderer*>(&line));
}

// ---- the draw lists ----------------------------------------------------------------------------

void RenderSystem::WarnOnce(const void* what, const std::string& message) {
    // The insertion succeeds only for an address not seen before, so a mesh or material that is
    // refiled often does not repeat its warning.
    if (_warned.insert(what).second) Log::Warning(message);
}

// Returns the index of the bucket for this key, creating it if needed. The caller must add an
// entry to it, because a bucket is freed only when its last entry is removed.
std::uint32_t RenderSystem::BucketFor(const std::shared_ptr<Material>& material,
                                      const std::shared_ptr<const Mesh>& mesh, int subMesh) {
    const BucketKey key{material.get(), mesh.get(), subMesh};
    if (auto it = _bucketIndex.find(key); it != _bucketIndex.end()) return it->second;
    std::uint32_t index;
    // Freed places are reused and _buckets is never compacted, so the bucket numbers held in other
    // records' slots stay valid.
    if (!_freeBuckets.empty()) {
        index = _freeBuckets.back();
        _freeBuckets.pop_back();
        _buckets[index] = std::make_unique<Bucket>();
    } else {
        index = static_cast<std::uint32_t>(_buckets.size());
        _buckets.push_back(std::make_unique<Bucket>());
    }
    Bucket& bucket = *_buckets[index];
    bucket.material = material;
    bucket.mesh = mesh;
    bucket.subMesh = subMesh;
    // Without sub-meshes the range is the whole index list, and indexStart keeps its 0.
    if (mesh->subMeshes.empty()) {
        bucket.indexCount = static_cast<std::uint32_t>(mesh->indices.size());
    } else {
        bucket.indexStart = mesh->subMeshes[std::size_t(subMesh)].indexStart;
        bucket.indexCount = mesh->subMeshes[std::size_t(subMesh)].indexCount;
    }
    bucket.renderQueue = material->renderQueue;
    // A reused place still gets a new serial, so the new bucket sorts behind the older ones of its
    // queue.
    bucket.serial = _nextBucketSerial++;
    const Bounds bounds = mesh->CalculateBounds();
    // The sphere goes around the bounding box: a size of (2, 4, 4) has a diagonal of 6 and gives
    // radius 3. Empty bounds leave a point at the origin.
    if (!bounds.Empty()) {
        bucket.localCenter = bounds.Center();
        bucket.localRadius = glm::length(bounds.Size()) * 0.5f;
    }
    _bucketIndex.emplace(key, index);
    _order.push_back(index);
    _orderDirty = true;
    return index;
}

// Removes one entry by moving the last one into its place. The slot of the leaving entry is the
// caller's to remove; only the slot of the moved entry is corrected here.
void RenderSystem::RemoveEntry(std::uint32_t b, std::uint32_t index) {
    Bucket& bucket = *_buckets[b];
    const auto last = static_cast<std::uint32_t>(bucket.size() - 1);
    if (index != last) {
        bucket.renderers[index] = bucket.renderers[last];
        bucket.records[index] = bucket.records[last];
        bucket.localToWorld[index] = bucket.localToWorld[last];
        bucket.colors[index] = bucket.colors[last];
        bucket.hasColor[index] = bucket.hasColor[last];
        bucket.texOffsets[index] = bucket.texOffsets[last];
        bucket.blocks[index] = bucket.blocks[last];
        bucket.bounds[index] = bucket.bounds[last];
        // The moved entry's record still points at the old last place; uncorrected, RefreshValues
        // would write past the end of the arrays. A record can have slots in several buckets, so
        // both the bucket and the index must match.
        for (Slot& slot : _records[bucket.records[index]].slots) {
            if (slot.bucket == b && slot.index == last) slot.index = index;
        }
    }
    bucket.renderers.pop_back();
    bucket.records.pop_back();
    bucket.localToWorld.pop_back();
    bucket.colors.pop_back();
    bucket.hasColor.pop_back();
    bucket.texOffsets.pop_back();
    bucket.blocks.pop_back();
    bucket.bounds.pop_back();
    if (bucket.renderers.empty()) {
        // The key is read from the bucket, so it has to be erased before the bucket is destroyed.
        _bucketIndex.erase(BucketKey{bucket.material.get(), bucket.mesh.get(), bucket.subMesh});
        // Erasing keeps the rest in order, so no new sort is needed.
        _order.erase(std::find(_order.begin(), _order.end(), b));
        // Releases the bucket's share of the mesh and the material.
        _buckets[b].reset();
        _freeBuckets.push_back(b);
    }
}

void RenderSystem::RemoveSlots(Record& record) {
    // Highest index first within a bucket, so that a swap never moves one of this record's own
    // later slots into a place already removed.
    while (!record.slots.empty()) {
        // Copied, because pop_back ends the element before RemoveEntry uses its values.
        const Slot slot = record.slots.back();
        record.slots.pop_back();
        RemoveEntry(slot.bucket, slot.index);
    }
}

// Takes a record out of its buckets and files it again from its current filter, mesh and
// materials. New entries hold placeholder values only, so RefreshValues must follow, as it does in
// ApplyChanges.
void RenderSystem::Refile(std::uint32_t index) {
    Record& record = _records[index];
    // If the renderer was alone in a bucket, the bucket goes too; filing it under the same key
    // again makes a new one, which sorts last within its queue.
    RemoveSlots(record);
    MeshRenderer& renderer = *record.renderer;
    MeshFilter* filter = renderer.meshFilter();
    if (filter != record.filter) {
        // The old filter's link is cleared only if it still names this renderer, so that a link to
        // another one is left alone.
        if (record.filter && record.filter->_renderer == &renderer)
            record.filter->_renderer = nullptr;
        // Linked before the mesh is checked, so that a mesh assigned to an empty filter later
        // reaches this renderer through MeshFilter::MeshChanged.
        record.filter = filter;
        if (filter) filter->_renderer = &renderer;
    }
    if (!filter || !filter->sharedMesh) return;
    const std::shared_ptr<const Mesh>& mesh = filter->sharedMesh.shared();
    if (mesh->indices.empty()) {
        WarnOnce(mesh.get(), "Mesh \"" + mesh->name + "\" has no triangles; nothing is drawn");
        return;
    }
    const auto& materials = renderer.sharedMaterials();
    // A mesh without sub-meshes is drawn as one range.
    const std::size_t ranges = std::max<std::size_t>(1, mesh->subMeshes.size());
    // Stops at the shorter of the two lists: three ranges with two materials file sub-meshes 0 and
    // 1.
    for (std::size_t i = 0; i < ranges && i < materials.size(); ++i) {
        const std::shared_ptr<Material>& material = materials[i];
        if (!material) continue;
        if (material->shader.empty()) {
            WarnOnce(material.get(),
                     "Material \"" + material->name + "\" has no shader; nothing is drawn with it");
            continue;
        }
        const std::uint32_t b = BucketFor(material, mesh, static_cast<int>(i));
        Bucket& bucket = *_buckets[b];
        // Read before the arrays grow, so it is the index of the entry about to be added.
        const auto slot = static_cast<std::uint32_t>(bucket.size());
        bucket.renderers.push_back(&renderer);
        bucket.records.push_back(index);
        bucket.localToWorld.emplace_back(1.0f);
        bucket.colors.emplace_back(1.0f);
        bucket.hasColor.push_back(0);
        bucket.texOffsets.emplace_back(0.0f);
        bucket.blocks.push_back(nullptr);
        bucket.bounds.emplace_back(0.0f);
        record.slots.push_back({b, slot});
    }
}

// Computes the renderer's values once and writes them to all its entries. The record's slots must
// be current, so a pending refile has to come first.
void RenderSystem::RefreshValues(const Record& record) {
    const MeshRenderer& renderer = *record.renderer;
    const glm::mat4& matrix = renderer.transform().localToWorldMatrix();
    // The largest axis scale bounds the sphere of a scaled or sheared mesh.
    const float scale = std::sqrt(std::max({glm::dot(glm::vec3(matrix[0]), glm::vec3(matrix[0])),
                                            glm::dot(glm::vec3(matrix[1]), glm::vec3(matrix[1])),
                                            glm::dot(glm::vec3(matrix[2]), glm::vec3(matrix[2]))}));
    const MaterialPropertyBlock* block = renderer.propertyBlock();
    // Being optional, it tells a block without a colour from one whose colour is white.
    std::optional<Color> color;
    glm::vec4 texOffset(0.0f);
    if (block) {
        color = block->GetColor(ShaderProperty::Color());
        // The offset may be set as a vector or as a single number. The vector wins; a number goes
        // to x alone, so 0.25 becomes (0.25, 0, 0, 0).
        if (auto offset = block->GetVector(ShaderProperty::TexOffset())) {
            texOffset = *offset;
        } else if (auto single = block->GetFloat(ShaderProperty::TexOffset())) {
            texOffset = glm::vec4(*single, 0.0f, 0.0f, 0.0f);
        }
    }
    for (const Slot& slot : record.slots) {
        Bucket& bucket = *_buckets[slot.bucket];
        bucket.localToWorld[slot.index] = matrix;
        // With w = 1 the centre also takes the translation. The radius is only scaled: 3 at a
        // largest axis scale of 2 becomes 6.
        const glm::vec3 center = glm::vec3(matrix * glm::vec4(bucket.localCenter, 1.0f));
        bucket.bounds[slot.index] = glm::vec4(center, bucket.localRadius * scale);
        // Points into the renderer itself, whose destructor unregisters it and thereby removes
        // this entry.
        bucket.blocks[slot.index] = block;
        bucket.hasColor[slot.index] = color ? 1 : 0;
        bucket.colors[slot.index] = color ? color->ToVec4() : glm::vec4(1.0f);
        bucket.texOffsets[slot.index] = texOffset;
    }
}

void RenderSystem::ApplyChanges() {
    // Refiling may add and remove entries; records do not move while this runs.
    for (std::uint32_t index : _dirty) {
        Record& record = _records[index];
        // Refiling comes first, because it creates the entries that RefreshValues then fills.
        if (record.dirty == 2) Refile(index);
        RefreshValues(record);
        // Must go back to 0 along with the emptying of the list, or MarkRecord would take the
        // record as still listed and never add it again.
        record.dirty = 0;
    }
    _dirty.clear();
    // A material's queue may be changed in place.
    for (std::uint32_t b : _order) {
        Bucket& bucket = *_buckets[b];
        if (bucket.material->renderQueue != bucket.renderQueue) {
            // The queue is not part of the bucket's key, so the entries stay where they are and
            // only the order is renewed.
            bucket.renderQueue = bucket.material->renderQueue;
            _orderDirty = true;
        }
    }
    if (_orderDirty) SortBuckets();
}

// Lower queues come first, then older buckets. No two buckets share a serial, so the result is
// definite although std::sort is not stable.
void RenderSystem::SortBuckets() {
    std::sort(_order.begin(), _order.end(), [this](std::uint32_t a, std::uint32_t b) {
        const Bucket& x = *_buckets[a];
        const Bucket& y = *_buckets[b];
        if (x.renderQueue != y.renderQueue) return x.renderQueue < y.renderQueue;
        return x.serial < y.serial;
    });
    _orderDirty = false;
}

// Brings the lists up to date and fills _frame with views of the member buffers. The result holds
// only until those buffers change.
const RenderFrame& RenderSystem::BuildFrame(const Scene& scene) {
    StartTracking();
    // Has to finish before any span is taken, as adding entries can reallocate the bucket arrays.
    ApplyChanges();
    _batches.resize(_order.size());
    for (std::size_t i = 0; i < _order.size(); ++i) {
        const Bucket& bucket = *_buckets[_order[i]];
        DrawBatch& batch = _batches[i];
        batch.mesh = bucket.mesh;
        batch.subMeshIndex = bucket.subMesh;
        batch.indexStart = bucket.indexStart;
        batch.indexCount = bucket.indexCount;
        batch.material = bucket.material.get();
        batch.renderQueue = bucket.renderQueue;
        batch.renderers = bucket.renderers;
        batch.localToWorld = bucket.localToWorld;
        batch.colors = bucket.colors;
        batch.hasColor = bucket.hasColor;
        batch.texOffsets = bucket.texOffsets;
        batch.propertyBlocks = bucket.blocks;
        batch.bounds = bucket.bounds;
    }
    // Sorted for each frame, so a changed depth takes effect in the next one; being stable, the
    // sort leaves cameras of equal depth in their list order.
    std::stable_sort(_cameras.begin(), _cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    RenderFrame& frame = _frame;
    frame.frameCount = static_cast<std::uint64_t>(scene.time().frameCount);
    frame.settings = _settings;
    frame.quality = _quality;
    frame.scene = &scene;
    frame.batches = _batches;
    // Only the first _instancedCount elements belong to this frame; those behind them are kept for
    // reuse.
    frame.instanced = std::span<const InstancedDraw>(_instanced.data(), _instancedCount);
    frame.cameras = _cameras;
    frame.lights = _lights;
    frame.lines = _lines;
    return frame;
}

// Checks a call and reserves the next draw for it. A null result has two meanings, told apart by
// accepted: false for a refused call, true when there is nothing to do because there are no
// matrices or no back end. When a draw is returned, the caller must set its matrices and colors,
// since a reused element still holds the old spans.
InstancedDraw* RenderSystem::CheckInstanced(const std::shared_ptr<const Mesh>& mesh,
                                            int subMeshIndex,
                                            const std::shared_ptr<const Material>& material,
                                            std::span<const glm::mat4> matrices,
                                            std::span<const glm::vec4> colors, bool& accepted) {
    const auto refuse = [&accepted](const std::string& why) -> InstancedDraw* {
        Log::Error("DrawMeshInstanced: " + why + "; nothing drawn");
        accepted = false;
        return nullptr;
    };
    accepted = true;
    if (!mesh || !material) return refuse("no mesh or no material");
    // A mesh without sub-meshes counts as having one, so index 0 is valid for it.
    const std::size_t subMeshes = std::max<std::size_t>(1, mesh->subMeshes.size());
    if (subMeshIndex < 0 || static_cast<std::size_t>(subMeshIndex) >= subMeshes) {
        return refuse("mesh \"" + mesh->name + "\" has no sub-mesh " +
                      std::to_string(subMeshIndex));
    }
    if (matrices.size() > MaxInstancesPerDraw) {
        return refuse(std::to_string(matrices.size()) + " instances is more than " +
                      std::to_string(MaxInstancesPerDraw));
    }
    if (!colors.empty() && colors.size() != matrices.size()) {
        return refuse(std::to_string(colors.size()) + " colours for " +
                      std::to_string(matrices.size()) + " instances");
    }
    if (matrices.empty() || !_backend) return nullptr;
    // Both containers grow together, so that a draw and its owned arrays share one index.
    if (_instancedCount == _instanced.size()) {
        _instanced.emplace_back();
        _instancedArrays.emplace_back();
    }
    InstancedDraw& draw = _instanced[_instancedCount++];
    draw.mesh = mesh;
    draw.subMeshIndex = subMeshIndex;
    draw.material = material;
    draw.renderQueue = material->renderQueue;
    // A reused element may still carry the key of an earlier kept draw, which would let a back end
    // show that draw's instances.
    draw.cacheKey = nullptr;
    draw.version = 0;
    return &draw;
}

// Copies the instance arrays, so the caller may change or free them as soon as this returns.
bool RenderSystem::DrawMeshInstanced(const std::shared_ptr<const Mesh>& mesh, int subMeshIndex,
                                     const std::shared_ptr<const Material>& material,
                                     std::span<const glm::mat4> matrices,
                                     std::span<const glm::vec4> colors) {
    bool accepted = false;
    InstancedDraw* draw = CheckInstanced(mesh, subMeshIndex, material, matrices, colors, accepted);
    if (!draw) return accepted;
    // CheckInstanced has already raised the count, so this draw's arrays are at count - 1.
    OwnedArrays& owned = _instancedArrays[_instancedCount - 1];
    owned.matrices.assign(matrices.begin(), matrices.end());
    owned.colors.assign(colors.begin(), colors.end());
    draw->matrices = owned.matrices;
    draw->colors = owned.colors;
    return true;
}

// Stores views instead of copies: the caller's arrays must stay alive and unchanged until Render
// has drawn the frame. The version has to change whenever the instances under a key do.
bool RenderSystem::DrawMeshInstancedKept(const std::shared_ptr<const Mesh>& mesh, int subMeshIndex,
                                         const std::shared_ptr<const Material>& material,
                                         std::span<const glm::mat4> matrices,
                                         std::span<const glm::vec4> colors, const void* cacheKey,
                                         std::uint64_t version) {
    bool accepted = false;
    InstancedDraw* draw = CheckInstanced(mesh, subMeshIndex, material, matrices, colors, accepted);
    if (!draw) return accepted;
    draw->matrices = matrices;
    draw->colors = colors;
    draw->cacheKey = cacheKey;
    draw->version = version;
    return true;
}

void RenderSystem::Render(Scene& scene) {
    if (!_backend) {
        // Draws may have been queued before the back end was removed; dropping them keeps them out
        // of a later frame.
        _instancedCount = 0;
        return;
    }
    _backend->DrawFrame(BuildFrame(scene));
    // The draws were for this frame only; their buffers stay for the next frame's.
    _instancedCount = 0;
    // _frame lives on after the call, so its view of the queue is cleared before new draws
    // overwrite those elements.
    _frame.instanced = {};
}

}  // namespace tessellon
