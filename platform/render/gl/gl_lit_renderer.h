#pragma once

#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/render/gl/gl_mesh.h"

namespace tessellon {

// Draws meshes in one colour, lit by a directional light with a little ambient and specular
// light. The engine's frame is left-handed, so front faces wind clockwise on screen; back
// faces are culled. Translucent draws (the snap preview's ghost look) blend and leave the
// depth buffer unchanged: draw them after everything opaque (the snap preview's ghost). Needs a
// current GlContext.
class GlLitRenderer {
public:
    static std::unique_ptr<GlLitRenderer> Create(std::string& error);
    ~GlLitRenderer();
    GlLitRenderer(const GlLitRenderer&) = delete;
    GlLitRenderer& operator=(const GlLitRenderer&) = delete;

    // Camera and light for the following draws; `toLight` points from the scene to the light.
    void Begin(const glm::mat4& view, const glm::mat4& projection, const glm::vec3& cameraPosition,
               const glm::vec3& toLight);
    void Draw(const GlMesh& mesh, const glm::mat4& model, const glm::vec4& color);
    void DrawTranslucent(const GlMesh& mesh, const glm::mat4& model, const glm::vec4& color);

private:
    explicit GlLitRenderer(unsigned int program);
    void Submit(const GlMesh& mesh, const glm::mat4& model, const glm::vec4& color);
    unsigned int _program;
    int _model = -1, _normalMatrix = -1, _viewProjection = -1, _color = -1, _toLight = -1,
        _camera = -1;
};

}  // namespace tessellon
