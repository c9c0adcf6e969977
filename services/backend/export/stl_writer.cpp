/*
 * Writes a room as one binary STL for printing. Weld turns each brick type's solid mesh into
 * shared vertices in millimetres and checks that it is closed; WriteStl keeps the result per type
 * for the length of the call. For every brick it then turns and moves those vertices, swaps the
 * axes and writes the triangles as fixed records. The triangle count belongs ahead of the
 * triangles but is known only after them, so it is filled in at the end.
 */
#include "services/backend/export/stl_writer.h"

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "assets/brick_dimensions.h"
#include "platform/engine/log.h"

namespace tessellon {
namespace {

// Millimetres of a real brick per game metre, across and up: the game's grid is close to seven
// times a real brick's but not exactly, and the print should have a real brick's measures.
constexpr float MmAcross = 8.0f / brick::StudPitch;
constexpr float MmUp = 9.6f / brick::BrickLayer;
constexpr float WeldMetres = 1e-7f;

// A type's mesh welded, in millimetres in the brick's own frame (game axes).
struct WeldedMesh {
    std::vector<glm::vec3> positions;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    // Stays true for an empty mesh, so a type without a mesh is not reported as open.
    bool closed = true;
};

// Merges vertices by rounding them to a grid cell, rebuilds the triangles on the merged indices
// and then tests whether the surface is closed.
WeldedMesh Weld(const ExportMesh& mesh) {
    WeldedMesh welded;
    std::map<std::array<long long, 3>, std::uint32_t> cells;
    std::vector<std::uint32_t> vertexOf(mesh.positions.size());
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        const glm::vec3& p = mesh.positions[i];
        const std::array<long long, 3> cell = {std::llround(p.x / WeldMetres),
                                               std::llround(p.y / WeldMetres),
                                               std::llround(p.z / WeldMetres)};
        const auto [found, added] =
            cells.emplace(cell, static_cast<std::uint32_t>(welded.positions.size()));
        // The first vertex in a cell supplies the position for all of them. Scaling happens in the
        // brick's own frame, before any rotation, so a brick lying on its side still gets its
        // height scaled as height.
        if (added) welded.positions.push_back({p.x * MmAcross, p.y * MmUp, p.z * MmAcross});
        vertexOf[i] = found->second;
    }
    // A closed surface, however many shells touch along an edge, crosses each edge as often
    // one way as the other.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        // at() throws std::out_of_range for an index beyond the mesh's vertices.
        const std::array<std::uint32_t, 3> t = {vertexOf.at(mesh.indices[i]),
                                                vertexOf.at(mesh.indices[i + 1]),
                                                vertexOf.at(mesh.indices[i + 2])};
        // Welding can collapse a thin triangle. Corners (5, 5, 7) would add an edge from 5 to
        // itself that nothing balances, and a closed mesh would count as open.
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
        welded.triangles.push_back(t);
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = t[static_cast<std::size_t>(k)];
            const std::uint32_t b = t[static_cast<std::size_t>((k + 1) % 3)];
            // The key ignores direction and the sign records it. Triangles (0, 1, 2) and (1, 0, 3)
            // cross edge 0-1 once each way, which sums to 0; a hole leaves 1 or -1.
            edges[{std::min(a, b), std::max(a, b)}] += a < b ? 1 : -1;
        }
    }
    for (const auto& [edge, balance] : edges) {
        if (balance != 0) welded.closed = false;
    }
    return welded;
}

// Writes the lowest byte first on any machine, as STL requires, and moves the caller's pointer on
// by four. 1.0 is 0x3f800000 and goes out as 00 00 80 3f.
void PutFloat(char*& at, float value) {
    static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4);
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i) *at++ = static_cast<char>((bits >> (8 * i)) & 0xff);
}

void PutUint32(char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// The game's axes (y up, left-handed) to STL's (z up, right-handed): swapping y and z turns
// the frame's handedness, so a triangle's order is reversed to keep it facing out.
glm::vec3 ToStl(glm::vec3 p) {
    return {p.x, p.z, p.y};
}

}  // namespace

StlSummary WriteStl(const std::filesystem::path& file, const std::string& roomCode,
                    const std::vector<BrickValues>& bricks, BrickMeshSource& meshes) {
    std::ofstream out(file, std::ios::binary);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    // A header that starts with "solid" makes some readers take the file for text.
    std::array<char, 84> header{};
    const std::string title = "Tessellon room " + roomCode + ", millimetres, z up";
    // A long title is cut at 80 bytes, so the last four bytes stay zero until the count is
    // written.
    std::memcpy(header.data(), title.data(), std::min(title.size(), std::size_t{80}));
    out.write(header.data(), header.size());

    StlSummary summary;
    std::map<std::string, WeldedMesh, std::less<>> welded;
    std::set<std::string> open;
    std::vector<glm::vec3> placed;
    std::vector<char> buffer;
    for (const BrickValues& brick : bricks) {
        auto found = welded.find(brick.type);
        if (found == welded.end()) {
            const std::shared_ptr<const ExportMesh> mesh = meshes.SolidMeshFor(brick.type);
            // A missing mesh is stored as an empty one, so the type is looked up once and its
            // bricks are skipped below.
            found = welded.emplace(brick.type, mesh ? Weld(*mesh) : WeldedMesh{}).first;
            if (!found->second.closed) {
                Log::Warning("export of room " + roomCode + ": the solid mesh of " + brick.type +
                             " is not closed");
                open.insert(brick.type);
            }
        }
        const WeldedMesh& mesh = found->second;
        if (mesh.triangles.empty()) continue;
        // The rotation is used as stored, without mirroring, because vertices are still in game
        // axes when it is applied; ToStl changes the handedness afterwards.
        glm::quat q(brick.rotW, brick.rotX, brick.rotY, brick.rotZ);
        const float length = glm::length(q);
        q = length > 1e-6f ? q / length : glm::quat(1, 0, 0, 0);
        const glm::vec3 at = {brick.posX * MmAcross, (brick.posY - brick::FloorSurfaceY) * MmUp,
                              brick.posZ * MmAcross};
        placed.clear();
        for (const glm::vec3& p : mesh.positions) placed.push_back(ToStl(q * p + at));

        // A binary STL record has 50 bytes: twelve floats for the normal and three corners, then a
        // two-byte attribute count left at zero.
        buffer.resize(mesh.triangles.size() * 50);
        char* w = buffer.data();
        for (const auto& t : mesh.triangles) {
            const glm::vec3& a = placed[t[0]];
            // The second and third corners trade places here, which is the reversal the axis swap
            // calls for. The normal is computed from the new order, so it points the same way as
            // the face.
            const glm::vec3& b = placed[t[2]];
            const glm::vec3& c = placed[t[1]];
            const glm::vec3 n = glm::cross(b - a, c - a);
            const float nl = glm::length(n);
            // A triangle can still have no area although its corners differ, when they lie on one
            // line. It gets a zero normal instead of a division by zero.
            const glm::vec3 unit = nl > 0.0f ? n / nl : glm::vec3(0.0f);
            for (const glm::vec3& v : {unit, a, b, c}) {
                PutFloat(w, v.x);
                PutFloat(w, v.y);
                PutFloat(w, v.z);
            }
            *w++ = 0;
            *w++ = 0;
        }
        out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        summary.triangles += mesh.triangles.size();
        // The count field has 32 bits. The sum is kept in 64 bits, so it can pass the limit and be
        // caught.
        if (summary.triangles > std::numeric_limits<std::uint32_t>::max()) {
            throw std::runtime_error("room " + roomCode + " has too many triangles for STL");
        }
    }
    std::array<char, 4> count{};
    PutUint32(count.data(), static_cast<std::uint32_t>(summary.triangles));
    out.seekp(80);
    out.write(count.data(), count.size());
    out.close();
    if (!out) throw std::runtime_error("cannot finish " + file.string());
    summary.openTypes.assign(open.begin(), open.end());
    return summary;
}

}  // namespace tessellon
