#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/render/mesh.h"

namespace tessellon {

// Collects meshes and nodes and writes them as one glTF 2.0 file (.gltf with the buffer
// embedded, or binary .glb) that modelling programs open. Poses are given in the engine's
// frame (left-handed, y up, z forward, metres); the file is in glTF's right-handed frame (the
// x axis mirrored, windings reversed), so what faces outward here faces outward there.
// Not thread-safe; one writer per file.
class GltfWriter {
public:
    GltfWriter();
    ~GltfWriter();
    GltfWriter(const GltfWriter&) = delete;
    GltfWriter& operator=(const GltfWriter&) = delete;

    // Adds a mesh drawn in one colour (linear RGBA; alpha below 1 makes it translucent).
    // Returns its index for AddNode. An empty mesh is allowed and draws nothing.
    int AddMesh(const Mesh& mesh, const glm::vec4& color, std::string_view name);

    // Adds a root node showing mesh `meshIndex` (from AddMesh) at a pose. Returns false for an
    // unknown mesh index.
    bool AddNode(int meshIndex, std::string_view name, const glm::vec3& position,
                 const glm::quat& rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                 const glm::vec3& scale = glm::vec3(1.0f));

    // Writes the file; binary when `binary`. On failure returns false and says why in `error`;
    // a failed write leaves no partial file behind.
    bool Write(const std::filesystem::path& path, bool binary, std::string& error) const;

private:
    struct State;
    std::unique_ptr<State> _state;
};

// Writes one brick type as glTF: its complete mesh at world size (scaled by ModelScale), or
// with `modular`, every part of its modular model as its own node named "<group>/<name>".
bool WriteBrickTypeGltf(std::string_view prefabName, const std::filesystem::path& path,
                        bool modular, std::string& error);

}  // namespace tessellon
