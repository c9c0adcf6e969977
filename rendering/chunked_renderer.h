#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "rendering/chunked_brick.h"

namespace tessellon {

class GameObject;
class Transform;

// Files every placed brick under the square chunk of the ground plane that holds it and, every
// frame, switches the renderers of whole chunks by their distance from the head (the render
// distance setting) and their connector colliders by whether they lie within a few chunks of the
// head's chunk. Connector switches go through a queue worked off at 30 bricks a frame. One per
// scene, on the object tagged "ChunkedRenderer"; switched off (no per-frame work) while a room's
// bricks are made. Main thread only.
class ChunkedRenderer final : public Component {
public:
    static constexpr std::string_view Tag = "ChunkedRenderer";
    static constexpr int WorkQueueItemsToProcessPerFrame = 30;
    // The render distance that means no limit.
    static constexpr int UnlimitedRenderDistance = 21;

    struct Coord {
        std::int32_t x = 0;
        std::int32_t z = 0;
        friend bool operator==(const Coord&, const Coord&) = default;
    };
    struct CoordHash {
        std::size_t operator()(const Coord& c) const {
            return std::size_t(std::uint32_t(c.x)) * 0x9E3779B1u ^ std::uint32_t(c.z);
        }
    };

    struct SetConnectorStatesTask {
        ChunkedBrick brick;
        // Whether the brick's connectors are within range.
        bool Enabled = true;
    };

    class Chunk {
    public:
        Chunk(const Coord& at, const glm::vec3& position) : coord(at), Position(position) {}
        Coord coord;
        std::vector<ChunkedBrick> _bricks;
        bool _renderersEnabled = true;
        bool _connectorsEnabled = true;
        // The centre, at height 0.
        glm::vec3 Position;

        void SetRendererEnabled(bool enabled);
        void SetConnectorCollidersEnabled(bool enabled, std::deque<SetConnectorStatesTask>& queue);
    };

    // Scene values. The centre point is read once, when the component is created (or when it
    // first starts, if it was set after that).
    Handle<Transform> chunkingCenterPointTransform;
    Handle<Transform> playerHeadTransform;
    float chunkSize = 8.0f;
    std::int32_t renderDistance = 10;
    float playerScale = 1.0f;

    static ChunkedRenderer* GetInstance();

    void Awake() override;
    void Start() override;
    void Update() override;

    // Files a placed brick under the chunk of its current position; its renderer takes the
    // chunk's state at once and a connector task with the chunk's state is queued.
    void AddBrickToRenderer(GameObject* brickObject);
    // The same for a record made by the caller (objects that are not placed bricks).
    void AddChunkedBrick(const ChunkedBrick& brick);
    // Bound to the render-distance setting: stores it and files every brick again.
    void RenderDistanceSet(int distance);

    Coord GetChunkFromPosition(const glm::vec3& position) const;
    glm::vec3 GetCenterOfChunk(const Coord& coord) const;
    bool uncappedRenderDistance() const { return _uncappedRenderDistance; }
    // The chunks in the order they were made; null when no brick is filed under the coord.
    const std::vector<Chunk>& chunks() const { return _chunks; }
    const Chunk* ChunkAt(const Coord& coord) const;
    std::size_t workQueueSize() const { return _workQueue.size(); }

private:
    void CopyCenterPoint();
    void RedoChunks();
    void WorkThroughWorkQueue();

    glm::vec3 _chunkingCenterPoint{0.0f};
    bool _centerCopied = false;
    bool _uncappedRenderDistance = false;
    bool _warnedNoHead = false;
    // The chunks side by side, so that the per-frame pass reads one block of memory, and the
    // index of each by coord.
    std::vector<Chunk> _chunks;
    std::unordered_map<Coord, std::uint32_t, CoordHash> _chunkDictionary;
    // What the pass reads of every chunk, packed: its centre, coord and the two states.
    struct Hot {
        float x, z;
        Coord coord;
        bool renderersEnabled, connectorsEnabled;
    };
    std::vector<Hot> _hot;
    std::deque<SetConnectorStatesTask> _workQueue;
};

}  // namespace tessellon
