/*
 * Builds plain boxes as brick meshes, sized by the stud counts read from the start of a prefab
 * name.
 */
#include "services/backend/export/brick_mesh_source.h"

#include <array>
#include <charconv>

namespace tessellon {
namespace {

constexpr float StudPitch = 0.0560751f;
constexpr float BrickHeight = 0.067136f;

// Reads a number from 1 to 64 at position at. Success moves at past the digits; anything else
// returns 0 and leaves at alone, so 0 can serve as the failure mark.
int LeadingNumber(std::string_view text, std::size_t& at) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (ec != std::errc() || value < 1 || value > 64) {
        return 0;
    }
    at = static_cast<std::size_t>(end - text.data());
    return value;
}

}  // namespace

std::shared_ptr<const ExportMesh> MakeBoxMesh(glm::vec3 size) {
    auto mesh = std::make_shared<ExportMesh>();
    const glm::vec3 h = size * 0.5f;
    // Each face: its outward normal and two in-plane axes whose cross product is the normal;
    // in a left-handed frame that makes a, a+u, a+u+v clockwise seen from outside.
    struct Face {
        glm::vec3 n, u, v;
    };
    const std::array<Face, 6> faces = {{
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    }};
    for (const Face& face : faces) {
        // Each face gets four vertices of its own, because a corner shared between faces could not
        // carry three different normals.
        const auto base = static_cast<std::uint32_t>(mesh->positions.size());
        // Corners are first laid out on a cube from -1 to 1, then scaled by the half size. The +x
        // face starts at (1,-1,-1) and goes on to (1,1,-1), (1,1,1) and (1,-1,1).
        const glm::vec3 corner = face.n - face.u - face.v;
        const std::array<glm::vec3, 4> corners = {corner, corner + 2.0f * face.u,
                                                  corner + 2.0f * face.u + 2.0f * face.v,
                                                  corner + 2.0f * face.v};
        for (const glm::vec3& c : corners) {
            mesh->positions.push_back(c * h);
            mesh->normals.push_back(face.n);
        }
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) {
            mesh->indices.push_back(base + i);
        }
    }
    return mesh;
}

std::shared_ptr<const ExportMesh> BoxMeshSource::MeshFor(std::string_view prefabName) {
    std::size_t at = 0;
    int across = LeadingNumber(prefabName, at);
    int along = 0;
    if (across > 0 && at < prefabName.size() && prefabName[at] == 'x') {
        ++at;
        along = LeadingNumber(prefabName, at);
    }
    // One unreadable count discards both: "65x2" gives a single stud, not 1 by 2. Text after the
    // second number is ignored.
    if (across == 0 || along == 0) {
        across = along = 1;
    }
    return MakeBoxMesh({static_cast<float>(across) * StudPitch, BrickHeight,
                        static_cast<float>(along) * StudPitch});
}

}  // namespace tessellon
