/*
 * Sorts bricks into a grid on the x-z plane and switches renderers and connectors for whole grid
 * cells as the head moves. AddChunkedBrick makes a cell on demand and appends to _chunks and _hot
 * together, so one index serves both, while _chunkDictionary finds that index by coord. Update
 * compares the wanted states with those in _hot and calls into a chunk when one has changed.
 * Connector changes become queued tasks, worked off at the end of Update.
 */
#include "rendering/chunked_renderer.h"

#include <cmath>
#include <cstdlib>

#include "common/scene_singleton.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/render/mesh_renderer.h"
#include "snapping/brick_attach.h"

namespace tessellon {

void ChunkedRenderer::Chunk::SetRendererEnabled(bool enabled) {
    if (enabled == _renderersEnabled) return;
    _renderersEnabled = enabled;
    // Walks backwards so that erasing a dead record does not shift the ones still to be visited.
    for (std::size_t i = _bricks.size(); i-- > 0;) {
        ChunkedBrick& brick = _bricks[i];
        if (!brick.Exists()) {
            _bricks.erase(_bricks.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (brick.BrickRenderer) brick.BrickRenderer->SetEnabled(enabled);
    }
}

void ChunkedRenderer::Chunk::SetConnectorCollidersEnabled(
    bool enabled, std::deque<SetConnectorStatesTask>& queue) {
    if (enabled == _connectorsEnabled) return;
    _connectorsEnabled = enabled;
    for (std::size_t i = _bricks.size(); i-- > 0;) {
        if (!_bricks[i].Exists()) {
            _bricks.erase(_bricks.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // The task holds its own copy of the record, so it outlives a rebuild of the chunks;
        // whether the brick still exists is asked again when the task is run.
        queue.push_back({_bricks[i], enabled});
    }
}

ChunkedRenderer* ChunkedRenderer::GetInstance() {
    return SceneSingleton<ChunkedRenderer>::ByTag(Tag);
}

void ChunkedRenderer::Awake() {
    CopyCenterPoint();
}

void ChunkedRenderer::Start() {
    if (!_centerCopied) CopyCenterPoint();
}

void ChunkedRenderer::CopyCenterPoint() {
    if (Transform* centre = chunkingCenterPointTransform.Get()) {
        _chunkingCenterPoint = centre->position();
        _centerCopied = true;
    }
}

ChunkedRenderer::Coord ChunkedRenderer::GetChunkFromPosition(const glm::vec3& position) const {
    const glm::vec3 d = position - _chunkingCenterPoint;
    const float h = static_cast<float>(renderDistance) * 0.5f;
    // A size of zero or less would break the division, so 1 is used in its place.
    const float size = chunkSize > 0.0f ? chunkSize : 1.0f;
    // Truncation toward zero, as the grid has always been laid: positions just below the
    // grid's origin share coord 0.
    const auto cut = [](float value) {
        // Casting NaN or an out-of-range float to an integer is undefined, hence the checks before
        // the cast; 2147483520 is the largest float below 2^31.
        if (!std::isfinite(value)) return std::int32_t{0};
        if (value >= 2147483520.0f) return std::int32_t{2147483520};
        if (value <= -2147483520.0f) return std::int32_t{-2147483520};
        return static_cast<std::int32_t>(value);
    };
    // With centre 0, size 8 and distance 10, h is 5: x = 17 gives 17 / 8 + 5 = 7.125, so coord 7,
    // whose centre is 7.5 * 8 - 40 = 20.
    return {cut(d.x / size + h), cut(d.z / size + h)};
}

glm::vec3 ChunkedRenderer::GetCenterOfChunk(const Coord& coord) const {
    const float h = static_cast<float>(renderDistance) * 0.5f;
    return {
        _chunkingCenterPoint.x + (static_cast<float>(coord.x) + 0.5f) * chunkSize - chunkSize * h,
        0.0f,
        _chunkingCenterPoint.z + (static_cast<float>(coord.z) + 0.5f) * chunkSize - chunkSize * h};
}

void ChunkedRenderer::AddBrickToRenderer(GameObject* brickObject) {
    if (!brickObject) return;
    ChunkedBrick brick;
    brick.BrickObject = brickObject;
    if (BrickAttach* attach = brickObject->GetComponent<BrickAttach>()) {
        brick.BrickRenderer = attach->meshRenderer.Get();
        brick.Attach = attach;
    }
    AddChunkedBrick(brick);
}

void ChunkedRenderer::AddChunkedBrick(const ChunkedBrick& brick) {
    if (!brick.Exists()) return;
    const glm::vec3 position = brick.BrickObject->transform().position();
    const Coord coord = GetChunkFromPosition(position);
    auto it = _chunkDictionary.find(coord);
    if (it == _chunkDictionary.end()) {
        const glm::vec3 centre = GetCenterOfChunk(coord);
        _chunks.emplace_back(coord, centre);
        // Pushed in step with _chunks and with both states true, as a new Chunk has them; if the
        // two differed, Update would miss a transition.
        _hot.push_back({centre.x, centre.z, coord, true, true});
        it = _chunkDictionary.emplace(coord, std::uint32_t(_chunks.size() - 1)).first;
    }
    Chunk& chunk = _chunks[it->second];
    chunk._bricks.push_back(brick);
    if (brick.BrickRenderer) brick.BrickRenderer->SetEnabled(chunk._renderersEnabled);
    _workQueue.push_back({brick, chunk._connectorsEnabled});
}

const ChunkedRenderer::Chunk* ChunkedRenderer::ChunkAt(const Coord& coord) const {
    auto it = _chunkDictionary.find(coord);
    return it == _chunkDictionary.end() ? nullptr : &_chunks[it->second];
}

void ChunkedRenderer::RenderDistanceSet(int distance) {
    renderDistance = distance;
    _uncappedRenderDistance = distance == UnlimitedRenderDistance;
    // The distance is also part of the grid's offset in GetChunkFromPosition, so the old coords no
    // longer fit and the bricks must be filed again.
    RedoChunks();
}

void ChunkedRenderer::RedoChunks() {
    std::vector<ChunkedBrick> bricks;
    for (Chunk& chunk : _chunks) {
        for (ChunkedBrick& brick : chunk._bricks) bricks.push_back(std::move(brick));
    }
    // Tasks already queued stay; those added by the refiling come behind them, so the newest state
    // is applied last.
    _chunks.clear();
    _hot.clear();
    _chunkDictionary.clear();
    for (const ChunkedBrick& brick : bricks) {
        if (brick.Exists()) AddChunkedBrick(brick);
    }
}

void ChunkedRenderer::Update() {
    Transform* head = playerHeadTransform.Get();
    if (!head) {
        if (!_warnedNoHead) Log::Warning("The chunked renderer has no head to measure from");
        _warnedNoHead = true;
        WorkThroughWorkQueue();
        return;
    }
    const glm::vec3 headPosition = head->position();
    const Coord headCoord = GetChunkFromPosition(headPosition);
    // A scale of 1 reaches one chunk each way (3 by 3), 1.5 rounds up to two (5 by 5).
    const auto range = static_cast<std::int64_t>(std::ceil(playerScale));
    const auto limit = static_cast<float>(renderDistance);
    const float limitSquared = limit * limit;
    for (std::size_t i = 0; i < _hot.size(); ++i) {
        Hot& hot = _hot[i];
        bool renderersOn = true;
        if (!_uncappedRenderDistance) {
            // Height is left out. With a limit of 10, a centre 6 and 8 units away gives 36 + 64 =
            // 100, which is not below 100, so the chunk is off.
            const float dx = headPosition.x - hot.x;
            const float dz = headPosition.z - hot.z;
            // The setting's number itself, in world units, as the setting has always worked.
            renderersOn = limit > 0.0f && dx * dx + dz * dz < limitSquared;
        }
        // The differences are taken in 64 bits, because coords clamped at opposite extremes would
        // overflow 32.
        const bool connectorsOn = std::llabs(std::int64_t(hot.coord.x) - headCoord.x) <= range &&
                                  std::llabs(std::int64_t(hot.coord.z) - headCoord.z) <= range;
        // Only transitions touch the chunk itself.
        if (renderersOn != hot.renderersEnabled) {
            _chunks[i].SetRendererEnabled(renderersOn);
            hot.renderersEnabled = renderersOn;
        }
        if (connectorsOn != hot.connectorsEnabled) {
            _chunks[i].SetConnectorCollidersEnabled(connectorsOn, _workQueue);
            hot.connectorsEnabled = connectorsOn;
        }
    }
    WorkThroughWorkQueue();
}

void ChunkedRenderer::WorkThroughWorkQueue() {
    // A task for a vanished brick still counts towards the 30; 95 waiting tasks take four frames.
    for (int i = 0; i < WorkQueueItemsToProcessPerFrame && !_workQueue.empty(); ++i) {
        const SetConnectorStatesTask task = std::move(_workQueue.front());
        _workQueue.pop_front();
        if (!task.brick.Exists() || !task.brick.Attach) continue;
        task.brick.Attach->SetConnectorsOutOfRenderDistance(!task.Enabled);
    }
}

}  // namespace tessellon
