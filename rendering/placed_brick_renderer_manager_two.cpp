/*
 * Draws placed bricks as instances, with one queue per mesh, so that many bricks go out in few
 * draw calls. A queue keeps matrices, colours and ids in groups of limited capacity, packed
 * without gaps; emptied groups go back to a recycler that the queues share. AddBrick writes an
 * instance and notes its queue by id, RemoveBrick marks it, and LateUpdate takes out the marked
 * ones before handing the groups to the render system. An id is either registered, pending removal
 * or unknown, and has at most one instance.
 */
#include "rendering/placed_brick_renderer_manager_two.h"

#include <string>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "common/scene_singleton.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/render/render_system.h"
#include "platform/render/shader_properties.h"

namespace tessellon {

using Manager = PlacedBrickRendererManagerTwo;

namespace {
// Versions are unique over all groups, so that a group rented by another queue never looks
// unchanged to a back end.
std::uint64_t nextVersion = 1;
}  // namespace

int Manager::ColorKey() {
    static const int id = ShaderProperty::Color();
    return id;
}

// ---- RenderQueueGroup ---------------------------------------------------------------------------

std::unique_ptr<Manager::RenderQueueGroup> Manager::RenderQueueGroup::CreateNewRenderQueueGroup() {
    auto group = std::make_unique<RenderQueueGroup>();
    group->Touch();
    return group;
}

// Has to follow a change to a group's contents or length, since the version is how the back end
// can tell that the arrays differ from what it last read.
void Manager::RenderQueueGroup::Touch() {
    version = nextVersion++;
}

bool Manager::RenderQueueGroup::AddObjectToRender(const glm::mat4& matrix, const glm::vec4& color,
                                                  std::int32_t objectHashCode) {
    if (!HasMoreCapacity()) return false;
    const auto slot = static_cast<std::size_t>(Length);
    TransformationMatrices[slot] = matrix;
    Colors[slot] = color;
    ObjectHashCodes[slot] = objectHashCode;
    ++Length;
    Touch();
    return true;
}

Manager::RenderQueueGroup::Popped Manager::RenderQueueGroup::Pop() {
    // The caller makes sure the group is not empty: at Length 0 the slot would become a huge
    // index. The popped values stay in the arrays but lie beyond Length.
    --Length;
    const auto slot = static_cast<std::size_t>(Length);
    Touch();
    return {TransformationMatrices[slot], Colors[slot], ObjectHashCodes[slot]};
}

// ---- RendererBufferRecycler ---------------------------------------------------------------------

Manager::RendererBufferRecycler::RendererBufferRecycler() {
    _availableRenderQueueGroups.push_back(RenderQueueGroup::CreateNewRenderQueueGroup());
}

std::unique_ptr<Manager::RenderQueueGroup> Manager::RendererBufferRecycler::RentRenderQueueGroup() {
    if (_availableRenderQueueGroups.empty()) return RenderQueueGroup::CreateNewRenderQueueGroup();
    std::unique_ptr<RenderQueueGroup> group = std::move(_availableRenderQueueGroups.back());
    _availableRenderQueueGroups.pop_back();
    group->Touch();
    return group;
}

void Manager::RendererBufferRecycler::ReturnRenderQueueGroupToPool(
    std::unique_ptr<RenderQueueGroup> group) {
    // Setting the length to 0 is enough to empty the group; the old array contents are overwritten
    // by the next renter.
    group->Length = 0;
    group->Touch();
    _availableRenderQueueGroups.push_back(std::move(group));
}

// ---- MeshRendererQueue --------------------------------------------------------------------------

Manager::MeshRendererQueue::MeshRendererQueue(std::shared_ptr<const Mesh> drawnMesh,
                                              std::shared_ptr<Material> material,
                                              RendererBufferRecycler& recycler)
    : mesh(std::move(drawnMesh)),
      _material(std::move(material)),
      _rendererBufferRecycler(&recycler) {
    _renderQueueGroups.push_back(RenderQueueGroup::CreateNewRenderQueueGroup());
}

void Manager::MeshRendererQueue::AddMeshToRender(const glm::mat4& matrix, const glm::vec4& color,
                                                 std::int32_t objectHashCode) {
    // Only the last group can have room, because CleanRenderQueue refills holes in earlier groups
    // from the end.
    if (!_renderQueueGroups.back()->HasMoreCapacity()) {
        _renderQueueGroups.push_back(_rendererBufferRecycler->RentRenderQueueGroup());
    }
    if (!_renderQueueGroups.back()->AddObjectToRender(matrix, color, objectHashCode)) {
        Log::Error("Failed to add " + std::to_string(objectHashCode) + " to render queue");
    }
}

void Manager::MeshRendererQueue::Render(const std::unordered_set<std::int32_t>& objectsToRemove) {
    // Cleaning comes first so that marked instances are not drawn again.
    if (!objectsToRemove.empty()) CleanRenderQueue(objectsToRemove);
    for (std::size_t i = 0; i < _renderQueueGroups.size(); ++i) {
        if (_renderQueueGroups[i]->Length > 0) RenderNthGroup(i);
    }
}

void Manager::MeshRendererQueue::RenderNthGroup(std::size_t index) {
    const RenderQueueGroup& group = *_renderQueueGroups[index];
    const auto count = static_cast<std::size_t>(group.Length);
    Scene* scene = Scene::Current();
    if (!scene) return;
    RenderSystem* system = scene->GetSystem<RenderSystem>();
    if (!system) return;
    // The arrays stay where they are until the frame is drawn: the back end reads them there.
    system->DrawMeshInstancedKept(mesh, 0, _material, {group.TransformationMatrices.data(), count},
                                  {group.Colors.data(), count}, &group, group.version);
}

void Manager::MeshRendererQueue::RemoveObjectFromQueue(std::int32_t objectInstanceId) {
    // Runs the same gap filling with a set of one, at once and not in the next Render.
    CleanRenderQueue({objectInstanceId});
}

void Manager::MeshRendererQueue::ReturnLast() {
    // Called for an empty last group that is not the one being scanned, so the queue keeps at
    // least one group, which AddMeshToRender relies on.
    std::unique_ptr<RenderQueueGroup> last = std::move(_renderQueueGroups.back());
    _renderQueueGroups.pop_back();
    _rendererBufferRecycler->ReturnRenderQueueGroupToPool(std::move(last));
}

// Fills each removed slot with the last live entry, which keeps the groups packed but changes the
// order. Take one group holding 1, 2, 3, 4, with 2 and 4 to remove: at slot 1, 4 is popped and
// dropped, then 3 is popped and moved in, and 1, 3 remain.
void Manager::MeshRendererQueue::CleanRenderQueue(
    const std::unordered_set<std::int32_t>& objectsToRemove) {
    // The source of fillers is always the queue's last group.
    for (std::size_t g = 0; g < _renderQueueGroups.size(); ++g) {
        RenderQueueGroup& group = *_renderQueueGroups[g];
        // Length is read anew on each turn, because popping from this same group shortens it.
        for (std::int32_t s = 0; s < group.Length; ++s) {
            const auto slot = static_cast<std::size_t>(s);
            const std::int32_t removed = group.ObjectHashCodes[slot];
            if (!objectsToRemove.contains(removed)) continue;
            while (true) {
                RenderQueueGroup* source = _renderQueueGroups.back().get();
                // The last group may stand empty after an earlier cleaning took its final entry.
                if (source->Length == 0) {
                    // Never the group being scanned: it still holds the slot being filled.
                    ReturnLast();
                    continue;
                }
                const RenderQueueGroup::Popped popped = source->Pop();
                if (objectsToRemove.contains(popped.objectHashCode)) {
                    // The slot being filled was the last live one: nothing is left behind it.
                    if (popped.objectHashCode == removed) return;
                    continue;
                }
                group.TransformationMatrices[slot] = popped.matrix;
                group.Colors[slot] = popped.color;
                group.ObjectHashCodes[slot] = popped.objectHashCode;
                group.Touch();
                if (source->Length == 0) {
                    ReturnLast();
                    if (_renderQueueGroups.empty()) return;
                }
                break;
            }
        }
    }
}

// ---- the manager
// ---------------------------------------------------------------------------------

Manager::PlacedBrickRendererManagerTwo()
    : _rendererBufferRecycler(std::make_unique<RendererBufferRecycler>()) {}

Manager::~PlacedBrickRendererManagerTwo() = default;

Manager* Manager::GetInstance() {
    return SceneSingleton<Manager>::ByTag(Tag);
}

// The pose is copied into a matrix at this moment; a brick that moves afterwards is drawn at the
// old place until it is registered again.
void Manager::AddBrick(std::int32_t objectInstanceId, const Transform& transform,
                       const Color& color, const std::shared_ptr<const Mesh>& mesh) {
    if (_objectHashCodesToRendererQueues.contains(objectInstanceId)) {
        Log::Error("Skipping, brick already exists");
        return;
    }
    if (!mesh) {
        Log::Error("No mesh for " + std::to_string(objectInstanceId) + "; nothing to draw");
        return;
    }
    // Registered again before its deferred removal was done (disabled and enabled in one
    // frame): the old instance goes now, so that the brick is drawn once, at its current pose.
    if (auto pending = _pendingQueueOf.find(objectInstanceId); pending != _pendingQueueOf.end()) {
        QueueEntry& entry = _queues[pending->second];
        entry.queue->RemoveObjectFromQueue(objectInstanceId);
        // Without this the next LateUpdate would also remove the new instance when it lands in the
        // same queue, as it carries the same id.
        entry.objectsToBeRemoved.erase(objectInstanceId);
        _pendingQueueOf.erase(pending);
    }
    // Keyed by the mesh's address; the queue shares ownership of the mesh, so the address cannot
    // pass to another mesh meanwhile.
    auto found = _meshToRendererQueue.find(mesh.get());
    if (found == _meshToRendererQueue.end()) {
        QueueEntry entry;
        // The queue keeps the material set at this moment; assigning brickMaterial later does not
        // change queues already made.
        entry.queue =
            std::make_unique<MeshRendererQueue>(mesh, brickMaterial, *_rendererBufferRecycler);
        _queues.push_back(std::move(entry));
        found = _meshToRendererQueue.emplace(mesh.get(), _queues.size() - 1).first;
    }
    // Applied from right to left: scale by _brickScale, then rotate, then move. The transform's
    // own scale is not read.
    const glm::mat4 matrix = glm::translate(glm::mat4(1.0f), transform.position()) *
                             glm::mat4_cast(transform.rotation()) *
                             glm::scale(glm::mat4(1.0f), _brickScale);
    const Color linear = color.Linear();
    _queues[found->second].queue->AddMeshToRender(matrix, {linear.r, linear.g, linear.b, linear.a},
                                                  objectInstanceId);
    _objectHashCodesToRendererQueues[objectInstanceId] = found->second;
}

// The id counts as unregistered from here on, though its instance stays in the group until the
// next cleaning; an unknown id is ignored.
void Manager::RemoveBrick(std::int32_t objectInstanceId) {
    auto it = _objectHashCodesToRendererQueues.find(objectInstanceId);
    if (it == _objectHashCodesToRendererQueues.end()) return;
    _queues[it->second].objectsToBeRemoved.insert(objectInstanceId);
    // Remembers the queue so that AddBrick can finish the removal early if the id comes back
    // before LateUpdate.
    _pendingQueueOf[objectInstanceId] = it->second;
    _objectHashCodesToRendererQueues.erase(it);
}

void Manager::RemoveBrickSynchronously(std::int32_t objectInstanceId) {
    auto it = _objectHashCodesToRendererQueues.find(objectInstanceId);
    if (it == _objectHashCodesToRendererQueues.end()) return;
    _queues[it->second].queue->RemoveObjectFromQueue(objectInstanceId);
    _objectHashCodesToRendererQueues.erase(it);
}

// Answers false for an id whose deferred removal is still pending.
bool Manager::HasObjectWithInstanceId(std::int32_t instanceId) const {
    return _objectHashCodesToRendererQueues.contains(instanceId);
}

const Manager::MeshRendererQueue* Manager::QueueOf(const Mesh* mesh) const {
    auto it = _meshToRendererQueue.find(mesh);
    return it == _meshToRendererQueue.end() ? nullptr : _queues[it->second].queue.get();
}

void Manager::LateUpdate() {
    // Returning here or for want of a material leaves marked removals pending until a frame that
    // renders.
    if (!rendering) return;
    if (!brickMaterial) {
        if (!_warnedNoMaterial)
            Log::Error("The placed-brick renderer has no material; nothing drawn");
        _warnedNoMaterial = true;
        return;
    }
    for (QueueEntry& entry : _queues) {
        entry.queue->Render(entry.objectsToBeRemoved);
        // Has to run before the set is cleared, as the set names the ids to forget.
        for (std::int32_t id : entry.objectsToBeRemoved) _pendingQueueOf.erase(id);
        entry.objectsToBeRemoved.clear();
    }
}

}  // namespace tessellon
