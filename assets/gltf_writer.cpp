/*
 * Collects meshes and nodes in a tinygltf model and saves them as one file. Each added mesh
 * appends its vertex and index bytes to a single shared buffer, with views and accessors that
 * point into it. Nodes refer to meshes by the index AddMesh returned, so a mesh has to be added
 * before its node. Geometry and poses are mirrored in x as they come in, so the stored model is
 * already in the file's frame. Write then prunes a copy and puts it on disk, and the free function
 * at the end runs the whole sequence for one brick type.
 */
#include "assets/gltf_writer.h"

#include <cstring>
#include <fstream>
#include <system_error>

#include <tiny_gltf.h>

#include "assets/brick_dimensions.h"
#include "assets/brick_meshes.h"

namespace tessellon {

// The scene is kept apart from the model while nodes are added; Write joins the two in its copy.
struct GltfWriter::State {
    tinygltf::Model model;
    tinygltf::Scene scene;
};

namespace {

// Appends the bytes to buffer 0, which must already exist, and returns the new view's index.
// Padding comes first because glTF wants the offset of 4-byte floats and indices to be a multiple
// of four: a buffer of 10 bytes would get two zeros and the view would start at 12.
int AddView(tinygltf::Model& model, const void* data, std::size_t bytes, int target) {
    tinygltf::Buffer& buffer = model.buffers[0];
    while (buffer.data.size() % 4 != 0) buffer.data.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    // Read after the padding and before the insert, or the view would point at the wrong bytes.
    view.byteOffset = buffer.data.size();
    view.byteLength = bytes;
    view.target = target;
    const auto* begin = static_cast<const unsigned char*>(data);
    buffer.data.insert(buffer.data.end(), begin, begin + bytes);
    model.bufferViews.push_back(view);
    return static_cast<int>(model.bufferViews.size() - 1);
}

// `count` is in elements, not bytes or floats: 24 vertices give 24 for positions and for uvs
// alike.
int AddAccessor(tinygltf::Model& model, int view, int componentType, int type, std::size_t count) {
    tinygltf::Accessor accessor;
    accessor.bufferView = view;
    accessor.componentType = componentType;
    accessor.type = type;
    accessor.count = count;
    model.accessors.push_back(accessor);
    return static_cast<int>(model.accessors.size() - 1);
}

}  // namespace

GltfWriter::GltfWriter() : _state(std::make_unique<State>()) {
    _state->model.asset.version = "2.0";
    _state->model.asset.generator = "Tessellon";
    // AddView writes to buffers[0] without checking, so the buffer is made before any mesh can
    // arrive.
    _state->model.buffers.emplace_back();
}

// Defined here because the unique_ptr can only delete State where the struct is complete.
GltfWriter::~GltfWriter() = default;

// Each call adds exactly one material and one mesh. Empty or malformed geometry still gets its
// entry, without primitives, so the returned index stays valid for AddNode.
int GltfWriter::AddMesh(const Mesh& mesh, const glm::vec4& color, std::string_view name) {
    tinygltf::Model& model = _state->model;
    tinygltf::Material material;
    material.name = std::string(name);
    material.pbrMetallicRoughness.baseColorFactor = {color.r, color.g, color.b, color.a};
    material.pbrMetallicRoughness.metallicFactor = 0.0;
    material.pbrMetallicRoughness.roughnessFactor = 0.5;
    // glTF's default mode is opaque and ignores alpha, so a translucent colour needs this.
    if (color.a < 1.0f) material.alphaMode = "BLEND";
    model.materials.push_back(material);
    const int materialIndex = static_cast<int>(model.materials.size() - 1);

    tinygltf::Mesh out;
    out.name = std::string(name);
    if (!mesh.EmptyGeometry() && mesh.IsWellFormed()) {
        // glTF is right-handed: mirror x and reverse the windings.
        std::vector<float> positions, normals, uvs;
        // Starts inverted so that the first vertex sets both corners. The bounds are taken from
        // the mirrored points because glTF requires a position accessor's min and max to match the
        // stored data.
        glm::vec3 lo(1e30f), hi(-1e30f);
        for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
            const glm::vec3 p{-mesh.positions[i].x, mesh.positions[i].y, mesh.positions[i].z};
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
            positions.insert(positions.end(), {p.x, p.y, p.z});
            normals.insert(normals.end(),
                           {-mesh.normals[i].x, mesh.normals[i].y, mesh.normals[i].z});
            uvs.insert(uvs.end(), {mesh.uvs[i].x, mesh.uvs[i].y});
        }
        const std::size_t n = mesh.positions.size();
        // Sizes are multiplied by 4, the bytes in a float: 24 vertices make 72 floats and a view
        // of 288 bytes.
        const int pos = AddAccessor(
            model,
            AddView(model, positions.data(), positions.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
            TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, n);
        model.accessors[static_cast<std::size_t>(pos)].minValues = {lo.x, lo.y, lo.z};
        model.accessors[static_cast<std::size_t>(pos)].maxValues = {hi.x, hi.y, hi.z};
        const int nor = AddAccessor(
            model, AddView(model, normals.data(), normals.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
            TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, n);
        const int tex = AddAccessor(
            model, AddView(model, uvs.data(), uvs.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
            TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, n);
        // The sub-meshes share the three vertex accessors and differ only in their indices, which
        // count from the mesh's first vertex.
        for (const SubMesh& sub : mesh.subMeshes) {
            if (sub.indexCount == 0) continue;
            std::vector<std::uint32_t> indices;
            // An incomplete last triangle is left out: start 6 and count 7 read triangles at 6 and
            // 9, then stop because 12 + 3 exceeds 13.
            for (std::uint32_t i = sub.indexStart; i + 3 <= sub.indexStart + sub.indexCount;
                 i += 3) {
                // Triangle (0, 1, 2) is stored as (0, 2, 1), since the mirroring alone would turn
                // it inside out.
                indices.insert(indices.end(),
                               {mesh.indices[i], mesh.indices[i + 2], mesh.indices[i + 1]});
            }
            tinygltf::Primitive primitive;
            primitive.attributes["POSITION"] = pos;
            primitive.attributes["NORMAL"] = nor;
            primitive.attributes["TEXCOORD_0"] = tex;
            primitive.indices = AddAccessor(model,
                                            AddView(model, indices.data(), indices.size() * 4,
                                                    TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
                                            TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                            TINYGLTF_TYPE_SCALAR, indices.size());
            primitive.material = materialIndex;
            primitive.mode = TINYGLTF_MODE_TRIANGLES;
            out.primitives.push_back(primitive);
        }
    }
    model.meshes.push_back(out);
    return static_cast<int>(model.meshes.size() - 1);
}

bool GltfWriter::AddNode(int meshIndex, std::string_view name, const glm::vec3& position,
                         const glm::quat& rotation, const glm::vec3& scale) {
    tinygltf::Model& model = _state->model;
    if (meshIndex < 0 || meshIndex >= static_cast<int>(model.meshes.size())) return false;
    tinygltf::Node node;
    node.name = std::string(name);
    // A mesh without primitives is not valid glTF; such a node stays but shows nothing.
    if (!model.meshes[static_cast<std::size_t>(meshIndex)].primitives.empty())
        node.mesh = meshIndex;
    // Mirroring x turns a rotation (w, x, y, z) into (w, x, -y, -z).
    node.translation = {-position.x, position.y, position.z};
    // glTF stores the scalar part last, while glm's constructor takes it first.
    node.rotation = {rotation.x, -rotation.y, -rotation.z, rotation.w};
    // A scale along the axes is unaffected by the mirroring, so it keeps its signs.
    node.scale = {scale.x, scale.y, scale.z};
    model.nodes.push_back(node);
    // The node has no parent, so the scene must list it or viewers would not show it.
    _state->scene.nodes.push_back(static_cast<int>(model.nodes.size() - 1));
    return true;
}

bool GltfWriter::Write(const std::filesystem::path& path, bool binary, std::string& error) const {
    // The pruning below renumbers meshes, so it works on a copy; the stored model keeps the
    // indices AddMesh handed out.
    tinygltf::Model model = _state->model;
    // Meshes nobody shows are dropped so that the file holds no empty mesh.
    model.scenes = {_state->scene};
    model.defaultScene = 0;
    // Only meshes without primitives are dropped; one with primitives stays even if no node uses
    // it. With the middle one of three empty, remap is {0, -1, 1}.
    std::vector<int> remap(model.meshes.size(), -1);
    std::vector<tinygltf::Mesh> used;
    for (std::size_t i = 0; i < model.meshes.size(); ++i) {
        if (model.meshes[i].primitives.empty()) continue;
        remap[i] = static_cast<int>(used.size());
        used.push_back(model.meshes[i]);
    }
    model.meshes = used;
    for (tinygltf::Node& node : model.nodes) {
        // Nodes of empty meshes already hold -1 from AddNode and must not index remap.
        if (node.mesh >= 0) node.mesh = remap[static_cast<std::size_t>(node.mesh)];
    }
    // glTF does not allow a buffer of zero length.
    if (model.buffers[0].data.empty()) model.buffers.clear();

    // Written beside the target and renamed into place, so that a failed write never leaves
    // a half file under the real name.
    const std::filesystem::path temporary = path.string() + ".partial";
    std::error_code ec;
    tinygltf::TinyGLTF gltf;
    // Images and buffers are embedded so that one file holds everything; only the text form is
    // pretty-printed.
    const bool written =
        gltf.WriteGltfSceneToFile(&model, temporary.string(), true, true, !binary, binary);
    // The writer does not always report a stream that failed to open; check the file too.
    const bool present = written && std::filesystem::file_size(temporary, ec) > 0 && !ec;
    if (!present) {
        std::filesystem::remove(temporary, ec);
        error = "could not write " + path.string();
        return false;
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        // The message is put together before the clean-up, because remove overwrites `ec`.
        error = "could not write " + path.string() + ": " + ec.message();
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

// An unknown name fails before anything is written to disk.
bool WriteBrickTypeGltf(std::string_view prefabName, const std::filesystem::path& path,
                        bool modular, std::string& error) {
    GltfWriter writer;
    const glm::vec4 color(0.8f, 0.1f, 0.1f, 1.0f);
    const glm::vec3 scale(brick::ModelScale);
    if (modular) {
        const std::optional<ModularBrickModel> model = BuildModularBrickModel(prefabName);
        if (!model) {
            error = "unknown brick type " + std::string(prefabName);
            return false;
        }
        for (const ModularBrickPart& part : model->parts) {
            const std::string name = part.group + "/" + part.name;
            const int mesh = writer.AddMesh(*part.mesh, color, name);
            // A node's scale does not affect its own translation, so the part's position is scaled
            // by hand.
            writer.AddNode(mesh, name, part.localPosition * brick::ModelScale, part.localRotation,
                           scale);
        }
    } else {
        const std::optional<Mesh> mesh = BuildCompleteBrickMesh(prefabName);
        if (!mesh) {
            error = "unknown brick type " + std::string(prefabName);
            return false;
        }
        writer.AddNode(writer.AddMesh(*mesh, color, prefabName), prefabName, glm::vec3(0.0f),
                       glm::quat(1, 0, 0, 0), scale);
    }
    // Only the exact extension ".glb" selects binary; anything else, ".GLB" included, is written
    // as JSON.
    return writer.Write(path, path.extension() == ".glb", error);
}

}  // namespace tessellon
