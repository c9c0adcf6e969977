#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/scene_system.h"

namespace tessellon {

class BrickAttach;
class Scene;

// The placed bricks whose connector objects were made because a brick a player can hold came
// within reach (MakeConnectorsNearby), and when they were last needed. Objects not needed for
// KeepSteps physics steps are dropped back to records, so that what a player has built next to
// does not stay heavy; objects that something else made to stay are left alone.
class ConnectorObjectKeeper final : public SceneSystem {
public:
    // About two seconds at 72 steps a second: a hand that goes and comes back soon finds the
    // objects still there.
    static constexpr std::int64_t KeepSteps = 144;
    // The kept bricks are looked over once in this many steps.
    static constexpr std::int64_t SweepSteps = 16;

    // The scene's keeper, added on first use.
    static ConnectorObjectKeeper& Of(Scene& scene);

    // The brick's connector objects are needed now: made for now when it has none. A brick
    // whose objects were made by something else is not kept (nor ever dropped) here.
    void Need(BrickAttach& attach);
    std::size_t keptCount() const { return _entries.size(); }

    void FixedStep(Scene& scene, float step) override;
    void SceneCleared(Scene& scene) override;

private:
    struct Entry {
        const BrickAttach* key = nullptr;
        Handle<BrickAttach> brick;
        std::int64_t lastNeeded = 0;
    };
    void Remove(std::size_t index);

    std::vector<Entry> _entries;
    std::unordered_map<const BrickAttach*, std::size_t> _index;
    std::int64_t _steps = 0;
};

}  // namespace tessellon
