/*
 * Records a frame instead of drawing it. The frame's spans are valid only during DrawFrame, so
 * their contents are copied: batches are flattened to one Draw per renderer, instanced draws keep
 * their own arrays, and cameras, lights and lines are reduced to names and values. The finished
 * record replaces the previous one, and the queries on Frame read from it.
 */
#include "platform/render/null_render_backend.h"

#include "platform/engine/game_object.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/line_renderer.h"
#include "platform/render/mesh_renderer.h"

namespace tessellon {

void NullRenderBackend::DrawFrame(const RenderFrame& frame) {
    Frame recorded;
    recorded.frameCount = frame.frameCount;
    recorded.settings = frame.settings;
    recorded.quality = frame.quality;
    recorded.draws.reserve(frame.DrawCount());
    for (const DrawBatch& batch : frame.batches) {
        for (std::size_t i = 0; i < batch.size(); ++i) {
            Draw draw;
            GameObject& object = batch.renderers[i]->gameObject();
            draw.objectName = object.name();
            draw.object = Handle<GameObject>(&object);
            draw.mesh = batch.mesh;
            draw.subMeshIndex = batch.subMeshIndex;
            draw.indexCount = batch.indexCount;
            draw.material = batch.material;
            draw.materialName = batch.material->name;
            draw.renderQueue = batch.renderQueue;
            // Copied by value, because the pointer leads to the renderer's own block, which may
            // change after the frame.
            if (const MaterialPropertyBlock* block = batch.propertyBlocks[i]) {
                draw.propertyBlock = *block;
            }
            draw.color = Color(batch.ColorOf(i));
            draw.localToWorld = batch.localToWorld[i];
            recorded.draws.push_back(std::move(draw));
        }
    }
    for (const InstancedDraw& draw : frame.instanced) {
        // The values are given by position, so they must follow the member order of Instanced.
        recorded.instanced.push_back(
            {draw.mesh, draw.subMeshIndex, draw.material, draw.renderQueue,
             std::vector<glm::mat4>(draw.matrices.begin(), draw.matrices.end()),
             std::vector<glm::vec4>(draw.colors.begin(), draw.colors.end())});
    }
    for (const LineRenderer* line : frame.lines) {
        // The width multiplier is folded in: a start width of 0.1 with multiplier 2 is recorded as
        // 0.2.
        recorded.lines.push_back({line->gameObject().name(), line->WorldPositions(),
                                  line->startWidth * line->widthMultiplier,
                                  line->endWidth * line->widthMultiplier, line->startColor,
                                  line->endColor});
    }
    for (const Camera* camera : frame.cameras) {
        // Names and vignettes are pushed together, so that one index describes the same camera in
        // both lists.
        recorded.cameras.push_back(camera->gameObject().name());
        recorded.vignettes.push_back(camera->vignetteStrength);
    }
    for (const Light* light : frame.lights) recorded.lights.push_back(light->gameObject().name());
    _lastFrame = std::move(recorded);
    ++_framesDrawn;
}

// The pointers lead into this frame's draws; those of lastFrame() end when the next DrawFrame
// replaces it.
std::vector<const NullRenderBackend::Draw*> NullRenderBackend::Frame::DrawsOf(
    std::string_view objectName) const {
    std::vector<const Draw*> result;
    for (const Draw& draw : draws) {
        if (draw.objectName == objectName) result.push_back(&draw);
    }
    return result;
}

// Instanced stores no index count, so it is looked up in the mesh: 36 indices and 10 matrices add
// 12 * 10 = 120 triangles.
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
