/*
 * Turns a room's bricks into five files that describe the same model. WriteRoomExport looks up a
 * mesh for each brick and hands the brick and mesh pairs to GltfBuilder and WriteObj, while the
 * LDraw and STL writers get the full brick list. The glTF shares geometry between bricks and
 * places it through nodes; the OBJ has every brick's pose worked into its vertices. Both mirror z
 * and reverse each triangle to match. All output goes to a staging folder, and the rename at the
 * end makes it visible.
 */
#include "services/backend/export/room_export_writer.h"

#include <tiny_gltf.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include <glm/gtc/quaternion.hpp>

#include "services/backend/export/ldraw_writer.h"
#include "services/backend/export/stl_writer.h"

namespace tessellon {
namespace {

// Negating a single axis flips the handedness, so whoever mirrors positions with this must also
// swap two corners of each triangle, or the faces point inwards. Normals and translations go
// through it as well.
glm::vec3 Mirror(glm::vec3 v) {
    return {v.x, v.y, -v.z};
}

// Mirroring z turns a rotation q = (x, y, z, w) into (-x, -y, z, w).
glm::quat MirrorRotation(const BrickValues& b) {
    // glm's constructor takes w first. A quarter turn about y, (0, 0.7071, 0, 0.7071) as x, y, z,
    // w, becomes (0, -0.7071, 0, 0.7071), which turns the other way.
    glm::quat q(b.rotW, -b.rotX, -b.rotY, b.rotZ);
    const float length = glm::length(q);
    // A stored rotation need not have unit length, so it is normalised here. One of nearly zero
    // length has no direction and becomes the identity instead of a division by zero.
    return length > 1e-6f ? q / length : glm::quat(1, 0, 0, 0);
}

struct Colour {
    float r, g, b, a;  // sRGB, 0..1
};

// Unpacks alpha, red, green and blue from the highest byte down. The cast to unsigned keeps the
// sign bit out of the shifts: -32768 is 0xffff8000, which gives r 1, g 0.502, b 0 and a 1.
Colour ColourOf(std::int32_t colorInt) {
    const auto bits = static_cast<std::uint32_t>(colorInt);
    return {static_cast<float>((bits >> 16) & 0xff) / 255.0f,
            static_cast<float>((bits >> 8) & 0xff) / 255.0f,
            static_cast<float>(bits & 0xff) / 255.0f,
            static_cast<float>((bits >> 24) & 0xff) / 255.0f};
}

// The sRGB transfer curve undone, for glTF's colour factors, which are linear: 0.5 becomes about
// 0.214. Values near black use the straight part of the curve.
double ToLinear(float srgb) {
    return srgb <= 0.04045f ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

std::string ColourName(std::int32_t colorInt) {
    // Exactly enough room: seven characters of prefix, eight hex digits and the terminating zero.
    char name[16];
    std::snprintf(name, sizeof(name), "colour_%08x", static_cast<std::uint32_t>(colorInt));
    return name;
}

// Returns the offset at which the values start. Padding comes first because glTF wants an
// accessor's data aligned to its component size, four bytes for the floats and indices stored
// here; a buffer of 10 bytes would get two zeros and return 12. T must be trivially copyable.
template <typename T>
std::size_t AppendBytes(std::vector<unsigned char>& buffer, const std::vector<T>& values) {
    while (buffer.size() % 4 != 0) {
        buffer.push_back(0);
    }
    const std::size_t offset = buffer.size();
    buffer.resize(offset + values.size() * sizeof(T));
    std::memcpy(buffer.data() + offset, values.data(), values.size() * sizeof(T));
    return offset;
}

// Accessor indices into the model, shared by the meshes of one brick type in all its colours; -1
// is tinygltf's value for "not set".
struct TypeGeometry {
    int positions = -1, normals = -1, indices = -1;
};

// Collects the model in memory. A thousand red bricks of one type become a thousand nodes that
// point to one mesh, and the same type in blue adds a mesh and a material but no vertices. Call
// AddBrick for each brick and then Write once, since Write moves the collected data out.
class GltfBuilder {
public:
    void AddBrick(const BrickValues& brick, const ExportMesh& mesh) {
        const int meshIndex = MeshFor(brick, mesh);
        tinygltf::Node node;
        node.name = brick.type + " " + brick.uuid;
        node.mesh = meshIndex;
        const glm::vec3 p = Mirror({brick.posX, brick.posY, brick.posZ});
        node.translation = {p.x, p.y, p.z};
        const glm::quat q = MirrorRotation(brick);
        // glTF orders a rotation x, y, z, w, unlike the glm constructor.
        node.rotation = {q.x, q.y, q.z, q.w};
        // The size before the push is the index the node is about to get, so this line must stay
        // ahead of the next.
        _scene.nodes.push_back(static_cast<int>(_model.nodes.size()));
        _model.nodes.push_back(std::move(node));
    }

    void Write(const std::filesystem::path& file) {
        tinygltf::Buffer buffer;
        // Every buffer view already names buffer 0, so this has to be the first and only buffer of
        // the model.
        buffer.data = std::move(_bytes);
        _model.buffers.push_back(std::move(buffer));
        _model.scenes.push_back(std::move(_scene));
        _model.defaultScene = 0;
        _model.asset.version = "2.0";
        _model.asset.generator = "tessellon-backend";
        tinygltf::TinyGLTF writer;
        // The flags embed images and buffers in the file, leave the JSON compact and choose the
        // text form over the binary one.
        if (!writer.WriteGltfSceneToFile(&_model, file.string(), true, true, false, false)) {
            throw std::runtime_error("cannot write " + file.string());
        }
    }

private:
    int MeshFor(const BrickValues& brick, const ExportMesh& mesh) {
        const auto key = std::make_pair(brick.type, brick.color);
        if (auto found = _meshes.find(key); found != _meshes.end()) {
            return found->second;
        }
        // The reference stays valid while the material is added, because a std::map does not move
        // its entries.
        const TypeGeometry& geometry = GeometryFor(brick.type, mesh);
        tinygltf::Primitive primitive;
        primitive.attributes["POSITION"] = geometry.positions;
        primitive.attributes["NORMAL"] = geometry.normals;
        primitive.indices = geometry.indices;
        primitive.material = MaterialFor(brick.color);
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        tinygltf::Mesh gltfMesh;
        gltfMesh.name = brick.type + " " + ColourName(brick.color);
        gltfMesh.primitives.push_back(std::move(primitive));
        const int index = static_cast<int>(_model.meshes.size());
        _model.meshes.push_back(std::move(gltfMesh));
        _meshes.emplace(key, index);
        return index;
    }

    // The mesh is read only on the first call for a type; later calls return the stored accessors
    // whatever mesh they pass.
    const TypeGeometry& GeometryFor(const std::string& type, const ExportMesh& mesh) {
        if (auto found = _geometry.find(type); found != _geometry.end()) {
            return found->second;
        }
        std::vector<float> positions, normals;
        // Starting from an inverted box lets the first vertex set both corners. glTF requires
        // these bounds on the POSITION accessor.
        glm::vec3 low(INFINITY), high(-INFINITY);
        for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
            const glm::vec3 p = Mirror(mesh.positions[i]);
            // A vertex without a normal gets one that points up, so both arrays keep the same
            // length, as glTF demands of a primitive's attributes.
            const glm::vec3 n =
                i < mesh.normals.size() ? Mirror(mesh.normals[i]) : glm::vec3(0, 1, 0);
            low = glm::min(low, p);
            high = glm::max(high, p);
            positions.insert(positions.end(), {p.x, p.y, p.z});
            normals.insert(normals.end(), {n.x, n.y, n.z});
        }
        // The mirror turns the game's clockwise front faces into clockwise ones of a
        // right-handed frame; glTF's front faces are counter-clockwise.
        std::vector<std::uint32_t> indices;
        indices.reserve(mesh.indices.size());
        // Swaps the last two corners, so (0, 1, 2) is written as (0, 2, 1). Indices left over
        // after the last full triangle are ignored.
        for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            indices.insert(indices.end(),
                           {mesh.indices[i], mesh.indices[i + 2], mesh.indices[i + 1]});
        }
        TypeGeometry geometry;
        geometry.positions =
            AddAccessor(positions, TINYGLTF_TYPE_VEC3, TINYGLTF_COMPONENT_TYPE_FLOAT,
                        TINYGLTF_TARGET_ARRAY_BUFFER, positions.size() / 3);
        _model.accessors[static_cast<std::size_t>(geometry.positions)].minValues = {low.x, low.y,
                                                                                    low.z};
        _model.accessors[static_cast<std::size_t>(geometry.positions)].maxValues = {high.x, high.y,
                                                                                    high.z};
        geometry.normals = AddAccessor(normals, TINYGLTF_TYPE_VEC3, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                       TINYGLTF_TARGET_ARRAY_BUFFER, normals.size() / 3);
        geometry.indices =
            AddAccessor(indices, TINYGLTF_TYPE_SCALAR, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                        TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER, indices.size());
        return _geometry.emplace(type, geometry).first->second;
    }

    // Gives every accessor a buffer view of its own with tightly packed values. The count is in
    // elements, not numbers: 24 floats read as VEC3 are 8.
    template <typename T>
    int AddAccessor(const std::vector<T>& values, int type, int componentType, int target,
                    std::size_t count) {
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = AppendBytes(_bytes, values);
        view.byteLength = values.size() * sizeof(T);
        view.target = target;
        _model.bufferViews.push_back(view);
        tinygltf::Accessor accessor;
        accessor.bufferView = static_cast<int>(_model.bufferViews.size() - 1);
        accessor.componentType = componentType;
        accessor.count = count;
        accessor.type = type;
        _model.accessors.push_back(accessor);
        return static_cast<int>(_model.accessors.size() - 1);
    }

    int MaterialFor(std::int32_t colorInt) {
        if (auto found = _materials.find(colorInt); found != _materials.end()) {
            return found->second;
        }
        const Colour c = ColourOf(colorInt);
        tinygltf::Material material;
        material.name = ColourName(colorInt);
        // Only the three colour channels are converted; alpha is a plain fraction and goes in as
        // it is.
        material.pbrMetallicRoughness.baseColorFactor = {ToLinear(c.r), ToLinear(c.g),
                                                         ToLinear(c.b), c.a};
        material.pbrMetallicRoughness.metallicFactor = 0.0;
        material.pbrMetallicRoughness.roughnessFactor = 0.4;
        material.alphaMode = c.a < 1.0f ? "BLEND" : "OPAQUE";
        const int index = static_cast<int>(_model.materials.size());
        _model.materials.push_back(std::move(material));
        _materials.emplace(colorInt, index);
        return index;
    }

    tinygltf::Model _model;
    tinygltf::Scene _scene;
    std::vector<unsigned char> _bytes;
    std::map<std::string, TypeGeometry> _geometry;
    std::map<std::pair<std::string, std::int32_t>, int> _meshes;
    std::map<std::int32_t, int> _materials;
};

// A brick type as part of an OBJ object name, which ends at white space: "1x1 Brick" is
// "1x1_Brick". Type names come from the catalogue; anything else is replaced all the same.
std::string ObjName(const std::string& type) {
    std::string name = type;
    for (char& c : name) {
        // isalnum is undefined for negative values, which a plain char can hold for bytes outside
        // ASCII.
        const auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '-' || c == '.')) {
            c = '_';
        }
    }
    return name;
}

// OBJ has no instances, so each brick writes all its vertices in room coordinates. Throws when
// either file cannot be opened or finished.
void WriteObj(
    const std::filesystem::path& objFile, const std::filesystem::path& mtlFile,
    const std::vector<std::pair<const BrickValues*, std::shared_ptr<const ExportMesh>>>& bricks) {
    std::ofstream obj(objFile);
    std::ofstream mtl(mtlFile);
    if (!obj || !mtl) {
        throw std::runtime_error("cannot write " + objFile.string());
    }
    obj << "# tessellon room export; metres, y up\nmtllib " << mtlFile.filename().string() << "\n";
    std::map<std::int32_t, bool> written;
    // OBJ counts vertices from 1 across the whole file. If the first brick has 24 vertices, it
    // uses 1 to 24 and the next brick starts at 25.
    std::size_t vertexBase = 1;
    std::unordered_map<std::string, std::size_t> normals;  // "vn ..." line -> its index
    std::vector<std::size_t> normalOf;                     // of each vertex of a brick
    // The longest possible line is a "v" line of three floats of the largest size, 147 bytes with
    // its terminator, so nothing is cut off.
    char line[160];
    for (const auto& [brick, mesh] : bricks) {
        if (!written[brick->color]) {
            written[brick->color] = true;
            const Colour c = ColourOf(brick->color);
            mtl << "newmtl " << ColourName(brick->color) << "\n";
            // Kd takes the sRGB values unchanged, unlike the glTF material.
            std::snprintf(line, sizeof(line), "Kd %.4f %.4f %.4f\nd %.4f\nillum 2\n\n", c.r, c.g,
                          c.b, c.a);
            mtl << line;
        }
        const glm::quat q = MirrorRotation(*brick);
        const glm::vec3 t = Mirror({brick->posX, brick->posY, brick->posZ});
        obj << "o " << ObjName(brick->type) << "_" << brick->uuid << "\nusemtl "
            << ColourName(brick->color) << "\n";
        for (const glm::vec3& local : mesh->positions) {
            const glm::vec3 p = q * Mirror(local) + t;
            std::snprintf(line, sizeof(line), "v %.6f %.6f %.6f\n", p.x, p.y, p.z);
            obj << line;
        }
        // Normals are shared across the file: bricks turned the same way (nearly all of them
        // are turned in quarter turns) repeat the same few, and each is written once.
        normalOf.resize(mesh->positions.size());
        for (std::size_t i = 0; i < mesh->positions.size(); ++i) {
            const glm::vec3 n =
                q * (i < mesh->normals.size() ? Mirror(mesh->normals[i]) : glm::vec3(0, 1, 0));
            std::snprintf(line, sizeof(line), "vn %.5f %.5f %.5f\n", n.x, n.y, n.z);
            // The printed line is the key, so normals that agree to five decimals share an index.
            // The size is read before the insertion, which numbers new entries from 1; a line
            // already present keeps its old index.
            const auto [found, added] = normals.emplace(line, normals.size() + 1);
            if (added) {
                obj << line;
            }
            normalOf[i] = found->second;
        }
        for (std::size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
            const std::size_t a = mesh->indices[i];
            const std::size_t b = mesh->indices[i + 2];
            const std::size_t c = mesh->indices[i + 1];
            std::snprintf(line, sizeof(line), "f %zu//%zu %zu//%zu %zu//%zu\n", vertexBase + a,
                          normalOf[a], vertexBase + b, normalOf[b], vertexBase + c, normalOf[c]);
            obj << line;
        }
        vertexBase += mesh->positions.size();
    }
    // Closing flushes what is still buffered, so a full disk may show only now; hence the second
    // check of both streams.
    obj.close();
    mtl.close();
    if (!obj || !mtl) {
        throw std::runtime_error("cannot finish " + objFile.string());
    }
}

}  // namespace

// WriteRoomExport picks names by position, so the order must match its calls.
std::vector<std::string> ExportFileNames(const std::string& roomCode) {
    return {roomCode + ".gltf", roomCode + ".obj", roomCode + ".mtl", roomCode + ".ldr",
            roomCode + ".stl"};
}

void WriteRoomExport(const std::filesystem::path& directory, const std::string& roomCode,
                     const std::vector<BrickValues>& bricks, BrickMeshSource& meshes) {
    std::vector<std::pair<const BrickValues*, std::shared_ptr<const ExportMesh>>> meshed;
    meshed.reserve(bricks.size());
    for (const BrickValues& brick : bricks) {
        if (auto mesh = meshes.MeshFor(brick.type)) {
            // Holds a pointer into the caller's vector and a share of the mesh, so both stay alive
            // until the files are written.
            meshed.emplace_back(&brick, std::move(mesh));
        }
    }
    std::filesystem::path staging = directory;
    // Appends to the last path element, so "exports/12" becomes the sibling "exports/12.partial",
    // which a rename can put in place without copying.
    staging += ".partial";
    // An earlier attempt that threw leaves its staging folder behind; its files must not end up in
    // this export.
    std::filesystem::remove_all(staging);
    std::filesystem::create_directories(staging);
    const std::vector<std::string> names = ExportFileNames(roomCode);

    GltfBuilder gltf;
    for (const auto& [brick, mesh] : meshed) {
        gltf.AddBrick(*brick, *mesh);
    }
    gltf.Write(staging / names[0]);
    WriteObj(staging / names[1], staging / names[2], meshed);
    WriteLdraw(staging / names[3], roomCode, bricks);
    WriteStl(staging / names[4], roomCode, bricks, meshes);
    // Comes last, so an exception from any writer leaves the final directory uncreated.
    std::filesystem::rename(staging, directory);
}

}  // namespace tessellon
