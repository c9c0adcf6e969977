/*
 * Draws meshes in one colour with a single shader program whose uniforms carry everything that
 * varies. Create links the program and hands it to the constructor, which looks up the uniform
 * locations. Begin stores the camera and light in the program; Draw and DrawTranslucent then set
 * blending and depth writes and share Submit, which sends the per-mesh values and draws. Begin has
 * to come before the draws of a view, because Submit relies on the camera and light left in the
 * program.
 */
#include "platform/render/gl/gl_lit_renderer.h"

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "platform/render/gl/gl_shader.h"

namespace tessellon {
namespace {

constexpr const char* VertexSource = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
uniform mat4 model;
uniform mat3 normalMatrix;
uniform mat4 viewProjection;
out vec3 worldNormal;
out vec3 worldPosition;
void main() {
    vec4 world = model * vec4(position, 1.0);
    worldPosition = world.xyz;
    worldNormal = normalMatrix * normal;
    gl_Position = viewProjection * world;
}
)";

// A surface facing the light gets 0.28 + 0.72 = 1.0 times the colour, before the fill light from
// the opposite side and the highlight are added; the last line gamma-encodes the sum.
constexpr const char* FragmentSource = R"(#version 330 core
in vec3 worldNormal;
in vec3 worldPosition;
uniform vec4 color;
uniform vec3 toLight;
uniform vec3 camera;
out vec4 fragment;
void main() {
    vec3 n = normalize(worldNormal);
    vec3 l = normalize(toLight);
    vec3 v = normalize(camera - worldPosition);
    float diffuse = max(dot(n, l), 0.0);
    float fill = 0.25 * max(dot(n, normalize(vec3(-l.x, 0.3, -l.z))), 0.0);
    float specular = pow(max(dot(n, normalize(l + v)), 0.0), 48.0) * 0.35;
    vec3 lit = color.rgb * (0.28 + 0.72 * diffuse + fill) + vec3(specular);
    fragment = vec4(pow(lit, vec3(1.0 / 2.2)), color.a);
}
)";

}  // namespace

std::unique_ptr<GlLitRenderer> GlLitRenderer::Create(std::string& error) {
    const unsigned int program = gl::LinkProgram(VertexSource, FragmentSource, error);
    if (program == 0) return nullptr;
    return std::unique_ptr<GlLitRenderer>(new GlLitRenderer(program));
}

GlLitRenderer::GlLitRenderer(unsigned int program) : _program(program) {
    _model = glGetUniformLocation(program, "model");
    _normalMatrix = glGetUniformLocation(program, "normalMatrix");
    _viewProjection = glGetUniformLocation(program, "viewProjection");
    _color = glGetUniformLocation(program, "color");
    _toLight = glGetUniformLocation(program, "toLight");
    _camera = glGetUniformLocation(program, "camera");
}

GlLitRenderer::~GlLitRenderer() {
    glDeleteProgram(_program);
}

void GlLitRenderer::Begin(const glm::mat4& view, const glm::mat4& projection,
                          const glm::vec3& cameraPosition, const glm::vec3& toLight) {
    glUseProgram(_program);
    const glm::mat4 viewProjection = projection * view;
    glUniformMatrix4fv(_viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniform3fv(_toLight, 1, glm::value_ptr(toLight));
    glUniform3fv(_camera, 1, glm::value_ptr(cameraPosition));
}

void GlLitRenderer::Submit(const GlMesh& mesh, const glm::mat4& model, const glm::vec4& color) {
    // Uniform calls act on the current program, which may have changed since Begin.
    glUseProgram(_program);
    // The inverse transpose keeps normals perpendicular under uneven scale; the model's 3x3 part
    // has to be invertible.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
    glUniformMatrix4fv(_model, 1, GL_FALSE, glm::value_ptr(model));
    glUniformMatrix3fv(_normalMatrix, 1, GL_FALSE, glm::value_ptr(normalMatrix));
    glUniform4fv(_color, 1, glm::value_ptr(color));
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    mesh.Draw();
}

void GlLitRenderer::Draw(const GlMesh& mesh, const glm::mat4& model, const glm::vec4& color) {
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    Submit(mesh, model, color);
}

void GlLitRenderer::DrawTranslucent(const GlMesh& mesh, const glm::mat4& model,
                                    const glm::vec4& color) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Depth is still tested, so nearer opaque things hide the mesh, but none is written, so it
    // cannot hide what is drawn later.
    glDepthMask(GL_FALSE);
    Submit(mesh, model, color);
    // Put back because glClear obeys the depth mask too.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

}  // namespace tessellon
