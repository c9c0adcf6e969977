#include "platform/render/null_render_backend.h"

#include "platform/engine/game_object.h"
#include "platform/render/mesh_renderer.h"

namespace tessellon {

void NullRenderBackend::DrawFrame(const RenderFrame& frame) {
    Frame recorded;
    recorded.frameCount = frame.frameCount;
    recorded.settings = frame.settings;
    recorded.draws.reserve(frame.items.size());
    for (const DrawItem& item : frame.items) {
        Draw draw;
        GameObject& object = item.renderer->gameObject();
        draw.objectName = object.name();
        draw.object = Handle<GameObject>(&object);
        if (const MeshFilter* filter = item.renderer->meshFilter()) draw.mesh = filter->sharedMesh;
        draw.subMeshIndex = item.subMeshIndex;
        draw.indexCount = item.indexCount;
        draw.material = item.material;
        draw.materialName = item.material->name;
        draw.renderQueue = item.renderQueue;
        if (item.propertyBlock) draw.propertyBlock = *item.propertyBlock;
        draw.color =
            draw.propertyBlock.GetColor(ShaderProperty::Color()).value_or(item.material->color());
        draw.localToWorld = item.localToWorld;
        recorded.draws.push_back(std::move(draw));
    }
    for (const InstancedDraw& draw : frame.instanced) {
        recorded.instanced.push_back({draw.mesh, draw.subMeshIndex, draw.material, draw.renderQueue,
                                      draw.matrices, draw.colors});
    }
    _lastFrame = std::move(recorded);
    ++_framesDrawn;
}

std::vector<const NullRenderBackend::Draw*> NullRenderBackend::Frame::DrawsOf(
    std::string_view objectName) const {
    std::vector<const Draw*> result;
    for (const Draw& draw : draws) {
        if (draw.objectName == objectName) result.push_back(&draw);
    }
    return result;
}

std::size_t NullRenderBackend::Frame::TriangleCount() const {
    std::size_t triangles = 0;
    for (const Draw& draw : draws) triangles += draw.indexCount / 3;
    for (const Instanced& draw : instanced) {
        const auto& subs = draw.mesh->subMeshes;
        const std::size_t indices = subs.empty() ? draw.mesh->indices.size()
                                                 : subs[std::size_t(draw.subMeshIndex)].indexCount;
        triangles += indices / 3 * draw.matrices.size();
    }
    return triangles;
}

}  // namespace tessellon
