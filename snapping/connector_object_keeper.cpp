/*
 * Keeps a packed list of bricks with temporary connector objects, plus an index from brick address
 * to list slot. Need stamps a brick with the current step; FixedStep counts the steps and drops
 * bricks whose stamp is too old. The list and the index must change together.
 */
#include "snapping/connector_object_keeper.h"

#include "platform/engine/scene.h"
#include "snapping/brick_attach.h"

namespace tessellon {

ConnectorObjectKeeper& ConnectorObjectKeeper::Of(Scene& scene) {
    if (ConnectorObjectKeeper* keeper = scene.GetSystem<ConnectorObjectKeeper>()) return *keeper;
    return scene.AddSystem<ConnectorObjectKeeper>();
}

void ConnectorObjectKeeper::Need(BrickAttach& attach) {
    auto it = _index.find(&attach);
    if (it != _index.end()) {
        Entry& entry = _entries[it->second];
        if (entry.brick.Get() == &attach) {
            entry.lastNeeded = _steps;
            return;
        }
        // A brick made where a gone one was.
        Remove(it->second);
    }
    if (!attach.MakeConnectorObjectsForNow()) return;
    _index[&attach] = _entries.size();
    _entries.push_back({&attach, Handle<BrickAttach>(&attach), _steps});
}

// The last entry fills the gap, so its slot in the index is rewritten.
void ConnectorObjectKeeper::Remove(std::size_t index) {
    _index.erase(_entries[index].key);
    if (index + 1 != _entries.size()) {
        _entries[index] = std::move(_entries.back());
        _index[_entries[index].key] = index;
    }
    _entries.pop_back();
}

void ConnectorObjectKeeper::FixedStep(Scene& /*scene*/, float /*step*/) {
    ++_steps;
    if (_steps % SweepSteps != 0) return;
    // Runs backwards because Remove moves the last entry, already looked at, into slot i.
    for (std::size_t i = _entries.size(); i-- > 0;) {
        BrickAttach* attach = _entries[i].brick.Get();
        // A brick last needed at step 10 stays at the sweep of step 144 (134 steps) and goes at
        // step 160 (150 steps).
        if (attach && _steps - _entries[i].lastNeeded <= KeepSteps) continue;
        if (attach) attach->DropConnectorObjects();
        Remove(i);
    }
}

void ConnectorObjectKeeper::SceneCleared(Scene& /*scene*/) {
    _entries.clear();
    _index.clear();
}

}  // namespace tessellon
