#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/render/mesh.h"

namespace tessellon {

// The fixed list of brick types a player can build with, compiled into the program. The list is
// built on first use from the built-in table (loading every entry's complete mesh from the current
// scene's resources) and never changes afterwards. Main thread only.
class BrickData {
public:
    // One brick type. A plain value: copied whenever it is returned or stored elsewhere. The
    // empty record (default-constructed) stands for "not found": text fields empty, no mesh,
    // UIScaleModifier 0, both vectors zero.
    struct Brick {
        // Identifier of the type: the held-brick template's name and the `type` of brick
        // records. Part of the stored-data format; never changes.
        std::string PrefabName;
        std::string DisplayName;
        // Relative to the resource folder "BrickModels/".
        std::string CompleteMeshPath;
        // One of "bricks", "tiles", "plates", "slopes", "side_studs", "misc".
        std::string Category;
        // The whole brick as one piece; null when the resources had no mesh at that path when
        // the entry was made. Shared by every copy of the entry and never freed.
        std::shared_ptr<const tessellon::Mesh> Mesh;
        // Multiplies the scale of the brick's picker preview.
        float UIScaleModifier = 0.0f;
        // Extra Euler rotation (degrees) about the brick's own axes for the preview and spawns.
        glm::vec3 Rotation{0.0f};
        // Added by the hand spawner to a new brick's local position (metres).
        glm::vec3 HandSpawnerPositionOffset{0.0f};

        Brick() = default;
        // Loads the mesh from the current scene's resources under "BrickModels/" +
        // completeMeshPath; with no current scene or no such mesh the mesh stays null.
        Brick(std::string prefabName, std::string displayName, std::string category,
              std::string completeMeshPath, float uiScaleModifier = 1.0f,
              const glm::vec3& rotation = glm::vec3(0.0f),
              const glm::vec3& handSpawnerPositionOffset = glm::vec3(0.0f));

        // False for the empty record.
        bool Found() const { return !PrefabName.empty(); }
    };

    // The folder under which complete meshes are loaded.
    static constexpr std::string_view MeshFolder = "BrickModels/";

    BrickData() = delete;

    // Every entry, copied, sorted by BrickCompare (order within a category unspecified).
    static std::vector<Brick> AllBricks();
    // The entries of one category (exact, case-sensitive), in catalogue order.
    static std::vector<Brick> BricksForCategory(std::string_view category);
    // The first entry with this PrefabName (exact), else the empty record.
    static Brick BrickByPrefabName(std::string_view prefabName);
    // Logs "Searching for: " + meshName and returns the first entry whose CompleteMeshPath
    // contains meshName, else the empty record.
    static Brick BrickByCompleteMeshName(std::string_view meshName);
    // Sorts in place by BrickCompare; not stable.
    static void SortResults(std::vector<Brick>& bricks);
    // Negative, zero or positive as a's Category sorts before, with or after b's (ordinal);
    // nothing else is compared.
    static int BrickCompare(const Brick& a, const Brick& b);

    // The catalogue itself, in catalogue order; built on first use.
    static const std::vector<Brick>& Bricks();
};

}  // namespace tessellon
