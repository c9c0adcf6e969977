#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/resources.h"

namespace tessellon {

// The held-brick template (under its PrefabName) and the placed-brick template (PrefabName +
// " - Placed") of every catalogue entry, looked up once when the cache is built, so that
// making thousands of bricks never searches the resources. One per scene. Main thread only.
class BrickPrefabCache final : public Component {
public:
    static constexpr std::string_view PlacedSuffix = " - Placed";

    // The registered instance; without one the scene is searched once, and the result (also
    // nothing) is kept until the scene changes.
    static BrickPrefabCache* GetInstance();

    // Registers itself and builds the cache.
    void Awake() override;

    // A new map: for every catalogue entry its two template names, each mapped to the
    // template (null when the resources have none under that name).
    void GenerateCache();

    // The template stored under the name. Null when the cache is not built, when the template
    // is missing, and for a name that is not a catalogue template name (logged as an error:
    // callers pass only catalogue names).
    const Resources::TemplateFactory* Get(std::string_view brickName) const;

    // Makes one placed brick of the template at (0, -50, 0) with a random uuid, computes its
    // geometry so that its mesh enters the mesh cache, and hands it to the delayed removal.
    void WarmGeometryAndOutlines(std::string_view placedBrickPrefab);

    std::size_t size() const { return _brickPrefabCache ? _brickPrefabCache->size() : 0; }
    bool built() const { return _brickPrefabCache.has_value(); }

private:
    std::optional<std::map<std::string, const Resources::TemplateFactory*, std::less<>>>
        _brickPrefabCache;
};

}  // namespace tessellon
