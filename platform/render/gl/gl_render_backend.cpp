/*
 * Draws a frame for its cameras with OpenGL. DrawFrame chooses a target per camera, runs DrawView
 * for it, adds up the statistics and then frees uploads that have gone unused. DrawView packs the
 * visible instances into one stream buffer, draws opaque work by queue, sorts and draws what
 * blends, adds the vignette and copies the picture into the target. Impl keeps the GL objects,
 * mesh uploads and scratch vectors that the views share. A mesh draw needs its steps in order:
 * program, material, vertex array, instance attributes, draw call.
 */
#include "platform/render/gl/gl_render_backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/render/camera.h"
#include "platform/render/gl/gl_mesh.h"
#include "platform/render/gl/gl_shader.h"
#include "platform/render/gl/gl_world_ui.h"
#include "platform/render/light.h"
#include "platform/render/line_renderer.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace tessellon {
namespace {

// The model matrix takes locations 3 to 6, one per column, which is why the colour sits at 7.
// Colours not marked linear are raised to 2.2 here so that the lighting works on linear values.
// For a scale of (2, 1, 1) the cofactor matrix is diag(1, 2, 2), twice the inverse transpose
// diag(0.5, 1, 1), so the normal's direction is the same without computing an inverse.
constexpr const char* MeshVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in mat4 model;
layout(location = 7) in vec4 instanceColor;
// x: texture offset, y: the instance has its own colour, z: that colour is linear already.
layout(location = 8) in vec4 instanceExtra;
uniform mat4 viewProjection;
uniform vec4 materialColor;
out vec3 worldNormal;
out vec3 worldPosition;
out vec4 color;
out vec2 texcoord;
void main() {
    vec4 world = model * vec4(position, 1.0);
    worldPosition = world.xyz;
    // The cofactor matrix: the inverse transpose up to a factor, which normalising removes.
    mat3 m = mat3(model);
    worldNormal = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1])) * normal;
    bool own = instanceExtra.y > 0.5;
    vec4 c = own ? instanceColor : materialColor;
    vec3 rgb = (own && instanceExtra.z > 0.5) ? c.rgb : pow(max(c.rgb, vec3(0.0)), vec3(2.2));
    color = vec4(rgb, c.a);
    texcoord = uv + vec2(instanceExtra.x, 0.0);
    gl_Position = viewProjection * world;
}
)";

// Unlit colours are just encoded back with 1/2.2. For lit ones, ambient runs from 0.55 on a face
// looking down to 1.0 on one looking up, 0.775 on a wall. The highlight's factor (shininess + 8) /
// 64 makes tighter highlights brighter: 0.5 at 24, 1.125 at 64. reflectionIntensity scales both
// the highlight and the environment, so 0 leaves plain diffuse and ambient light.
constexpr const char* MeshFragment = R"(#version 330 core
in vec3 worldNormal;
in vec3 worldPosition;
in vec4 color;
in vec2 texcoord;
uniform int unlit;
uniform vec3 toLight;
uniform vec3 lightColor;
uniform vec3 ambientColor;
uniform vec3 cameraPosition;
uniform float reflectionIntensity;
uniform float shininess;
out vec4 fragment;
void main() {
    if (unlit != 0) {
        fragment = vec4(pow(color.rgb, vec3(1.0 / 2.2)), color.a);
        return;
    }
    vec3 n = normalize(worldNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 l = normalize(toLight);
    vec3 v = normalize(cameraPosition - worldPosition);
    float diffuse = max(dot(n, l), 0.0);
    // Sky light from above, less from below.
    vec3 ambient = ambientColor * mix(0.55, 1.0, 0.5 + 0.5 * n.y);
    vec3 h = normalize(l + v);
    float specular = pow(max(dot(n, h), 0.0), shininess) * (shininess + 8.0) / 64.0;
    // The environment: a bright sky above the horizon, a darker ground below, seen in the
    // reflection and stronger at grazing angles.
    vec3 r = reflect(-v, n);
    vec3 environment = mix(vec3(0.18, 0.17, 0.16), vec3(0.75, 0.85, 1.0), smoothstep(-0.2, 0.3, r.y));
    float fresnel = 0.04 + 0.96 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
    vec3 lit = color.rgb * (ambient + lightColor * diffuse) +
               (lightColor * specular * 0.5 + environment * fresnel * 0.6) * reflectionIntensity;
    fragment = vec4(pow(max(lit, vec3(0.0)), vec3(1.0 / 2.2)), color.a);
}
)";

// Positions come in world space already, so there is no model matrix.
constexpr const char* LineVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
uniform mat4 viewProjection;
out vec4 vertexColor;
void main() {
    vertexColor = color;
    gl_Position = viewProjection * vec4(position, 1.0);
}
)";

// Writes the colour as given, without the gamma steps of the mesh program.
constexpr const char* LineFragment = R"(#version 330 core
in vec4 vertexColor;
out vec4 fragment;
void main() { fragment = vertexColor; }
)";

// The comfort vignette: one triangle over the whole view, black towards the edges. The clear
// centre shrinks as the strength grows, and a soft band keeps the edge from reading as a frame.
constexpr const char* VignetteVertex = R"(#version 330 core
out vec2 ndc;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    ndc = p;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// At strength 1 the darkening runs from radius 0.2 to 0.65, at 0.5 from 0.725 to 1.175. At 0 it
// would start at 1.25, still inside the corners at about 1.41, so DrawView leaves the pass out
// then.
constexpr const char* VignetteFragment = R"(#version 330 core
in vec2 ndc;
uniform float strength;
out vec4 fragment;
void main() {
    float inner = mix(1.25, 0.2, strength);
    float darkness = smoothstep(inner, inner + 0.45, length(ndc));
    fragment = vec4(0.0, 0.0, 0.0, darkness);
}
)";

// One instance as the mesh program reads it: model matrix, colour, extra.
struct Instance {
    glm::mat4 model;
    glm::vec4 color;
    glm::vec4 extra;
};
// 64 bytes of matrix and two vectors of 16. BindInstances steps through the struct in 16-byte
// slices, so padding or a reordered field would feed the shader wrong values.
static_assert(sizeof(Instance) == 96);

// Fade is unlit as well, and also ignores depth and draws both sides.
enum class Look { Lit, Unlit, Fade };

// Any other shader name, an empty one included, counts as Lit. "Transparent" is lit too; its
// blending is decided separately by Blends.
Look LookOf(const Material& material) {
    if (material.shader == "Unlit" || material.shader == "UI") return Look::Unlit;
    if (material.shader == "Fade") return Look::Fade;
    return Look::Lit;
}

// DrawView asks this both when it collects blended items and when it skips them in the opaque
// pass, so that a thing is drawn in one pass and not in both.
bool Blends(const Material& material) {
    return IsTransparentQueue(material.renderQueue) || material.shader == "Transparent" ||
           material.shader == "Fade";
}

// Shininess per material shader: bricks are glossy plastic.
float ShininessOf(const Material& material) {
    // A glossiness set on the material wins over the shader's default. It maps 0 to 1 onto 4 to
    // 128, so 0.5 gives 66.
    if (auto glossiness =
            material.properties().GetFloat(ShaderProperty::PropertyToID("_Glossiness"))) {
        return 4.0f + std::clamp(*glossiness, 0.0f, 1.0f) * 124.0f;
    }
    return material.shader == "Brick" ? 64.0f : 24.0f;
}

}  // namespace

// The GL objects and caches behind the backend. Creating, using and destroying it all call GL, so
// the context has to be current each time.
struct GlRenderBackend::Impl {
    GLuint meshProgram = 0;
    // GL ignores a uniform set at location -1, so a name the linker dropped does no harm.
    GLint uViewProjection = -1, uMaterialColor = -1, uUnlit = -1, uToLight = -1, uLightColor = -1,
          uAmbient = -1, uCamera = -1, uReflection = -1, uShininess = -1;
    GLuint lineProgram = 0;
    GLint uLineViewProjection = -1;
    GLuint lineVao = 0, lineVbo = 0;
    GLuint vignetteProgram = 0, vignetteVao = 0;
    GLint uVignetteStrength = -1;
    GLuint streamVbo = 0;
    // Bytes allocated for streamVbo. It grows and is not reduced.
    std::size_t streamCapacity = 0;
    std::unique_ptr<GlWorldUi> ui;

    struct CachedMesh {
        // Weak, so that the cache does not keep a mesh alive and can tell when it is gone.
        std::weak_ptr<const Mesh> source;
        std::unique_ptr<GlMesh> gpu;
        std::uint64_t lastUsed = 0;
    };
    std::unordered_map<const Mesh*, CachedMesh> meshes;

    // The instance buffer of a draw that has a cacheKey, reused while its version and count stay
    // the same.
    struct KeptUpload {
        GLuint vbo = 0;
        std::uint64_t version = 0;
        std::size_t count = 0;
        std::uint64_t lastUsed = 0;
    };
    // Keyed by the draw's cacheKey, used purely as an identity and not dereferenced here.
    std::unordered_map<const void*, KeptUpload> kept;
    // Addresses of meshes and materials already warned about, so that a problem is logged once and
    // not every frame.
    std::unordered_set<const void*> warned;

    // Internal multisampled and scaled drawing surfaces, kept while their size is asked for.
    struct Surface {
        GLuint fbo = 0, color = 0, depth = 0;
        int width = 0, height = 0, samples = 0;
    };
    // `multisampled` is drawn into when there is more than one sample. `resolved` has two uses:
    // the drawing surface for a scaled view without multisampling, and the step between a
    // multisampled view and a target of another size.
    Surface multisampled, resolved;

    // Counts DrawFrame calls, not views, so uploads used by several cameras in one frame carry the
    // same number.
    std::uint64_t frame = 0;
    std::vector<Instance> staging;
    VisibleSet visible;
    std::vector<glm::vec3> lineVertices;
    std::vector<float> lineData;

    // Also runs when Create gives up halfway. GL ignores the name 0 in these delete calls, so
    // members that were not made yet need no test.
    ~Impl() {
        meshes.clear();
        for (auto& [key, upload] : kept) glDeleteBuffers(1, &upload.vbo);
        glDeleteBuffers(1, &streamVbo);
        glDeleteBuffers(1, &lineVbo);
        glDeleteVertexArrays(1, &lineVao);
        glDeleteVertexArrays(1, &vignetteVao);
        glDeleteProgram(vignetteProgram);
        glDeleteProgram(meshProgram);
        glDeleteProgram(lineProgram);
        Release(multisampled);
        Release(resolved);
    }

    // Resets the struct to zeros, so a second call does nothing and Prepare sees that no surface
    // exists.
    static void Release(Surface& s) {
        if (s.fbo) glDeleteFramebuffers(1, &s.fbo);
        if (s.color) glDeleteRenderbuffers(1, &s.color);
        if (s.depth) glDeleteRenderbuffers(1, &s.depth);
        s = {};
    }

    // A surface of this size and sample count (0 samples: not multisampled), made on demand.
    bool Prepare(Surface& s, int width, int height, int samples) {
        // On this path nothing is bound, while the path below leaves the surface bound, so callers
        // bind what they need themselves.
        if (s.fbo && s.width == width && s.height == height && s.samples == samples) return true;
        // Views of different sizes that share a surface remake it at each change of size.
        Release(s);
        glGenFramebuffers(1, &s.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
        glGenRenderbuffers(1, &s.color);
        glBindRenderbuffer(GL_RENDERBUFFER, s.color);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.color);
        glGenRenderbuffers(1, &s.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, s.depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width,
                                         height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s.depth);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        s.width = width;
        s.height = height;
        s.samples = samples;
        if (!complete) {
            Log::Error("GL render surface " + std::to_string(width) + "x" + std::to_string(height) +
                       " is incomplete");
            // Clears the stored size too, so the next call tries again instead of taking the
            // failed surface for a match.
            Release(s);
        }
        return complete;
    }

    // Returns the GPU copy, uploading it on first use, or null when there is no mesh or nothing to
    // draw. The pointer stays good for the rest of the views: entries are erased after the last
    // one, in DrawFrame.
    GlMesh* MeshFor(const std::shared_ptr<const Mesh>& mesh) {
        if (!mesh) return nullptr;
        CachedMesh& cached = meshes[mesh.get()];
        // A new mesh can be allocated at the address of a freed one. Comparing the weak pointer's
        // owner catches that and uploads again. The test is on identity, so changed contents
        // behind the same pointer are not noticed.
        if (!cached.gpu || cached.source.lock() != mesh) {
            cached.source = mesh;
            cached.gpu = std::make_unique<GlMesh>(*mesh);
            // insert reports true the first time an address is added, which limits the warning to
            // once.
            if (cached.gpu->Empty() && warned.insert(mesh.get()).second) {
                Log::Warning("Mesh \"" + mesh->name + "\" has no triangles to draw");
            }
        }
        cached.lastUsed = frame;
        return cached.gpu->Empty() ? nullptr : cached.gpu.get();
    }

    // Sends the staged instances to the stream buffer. It has to run after the last push into
    // staging and before the first draw that reads the stream.
    void UploadStream(GlFrameStats& stats) {
        glBindBuffer(GL_ARRAY_BUFFER, streamVbo);
        const std::size_t bytes = staging.size() * sizeof(Instance);
        if (bytes > streamCapacity) {
            // Doubling keeps slow growth from reallocating every frame: with room for 100
            // instances (9600 bytes), a need for 101 (9696) allocates 19200.
            streamCapacity = std::max(bytes, streamCapacity * 2);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamCapacity), nullptr,
                         GL_STREAM_DRAW);
        } else {
            // A fresh store, so that the driver need not wait for last frame's draws.
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamCapacity), nullptr,
                         GL_STREAM_DRAW);
        }
        // With nothing staged the store may still be 0 bytes and there is nothing to copy.
        if (bytes > 0) {
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), staging.data());
        }
        stats.uploadedBytes += bytes;
    }

    // Points attributes 3 to 8 of the bound vertex array at instances in `vbo`, so the mesh's Bind
    // has to come first. The starting instance goes into the byte offset, because GL 3.3 instanced
    // draws take no base instance. With `first` = 2 the matrix starts at byte 192, the colour at
    // 256 and the extra at 272.
    static void BindInstances(GLuint vbo, std::size_t first) {
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        const std::uintptr_t base = first * sizeof(Instance);
        for (int k = 0; k < 6; ++k) {
            const auto location = static_cast<GLuint>(3 + k);
            glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  reinterpret_cast<const void*>(base + std::uintptr_t(k) * 16));
            // A divisor of 1 advances the attribute once per instance instead of once per vertex.
            glVertexAttribDivisor(location, 1);
        }
    }

    // Sets the material's uniforms and its depth, culling and blend state. The mesh program has to
    // be current, since the uniforms go to whichever program is. Both sides of each choice are set
    // explicitly, so state left by a line or an earlier material does not carry over.
    void UseMaterial(const Material& material, const glm::mat4& viewProjection) {
        (void)viewProjection;
        const Look look = LookOf(material);
        const glm::vec4 color = material.color().ToVec4();
        glUniform4fv(uMaterialColor, 1, glm::value_ptr(color));
        glUniform1i(uUnlit, look == Look::Lit ? 0 : 1);
        glUniform1f(uShininess, ShininessOf(material));
        // Fade covers whatever is already drawn, regardless of distance or facing.
        if (look == Look::Fade) {
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_CULL_FACE);
        }
        if (Blends(material)) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            // Blended surfaces leave depth alone, so they cannot hide something drawn after them.
            glDepthMask(GL_FALSE);
        } else {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
        }
    }
};

GlRenderBackend::GlRenderBackend(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
// Defaulted here, where Impl is a complete type, as unique_ptr needs to delete it.
GlRenderBackend::~GlRenderBackend() = default;

// Returns null with a reason in `error` if a program or the UI part cannot be made; what was
// created up to then is freed by Impl's destructor.
std::unique_ptr<GlRenderBackend> GlRenderBackend::Create(std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->meshProgram = gl::LinkProgram(MeshVertex, MeshFragment, error);
    if (impl->meshProgram == 0) return nullptr;
    impl->lineProgram = gl::LinkProgram(LineVertex, LineFragment, error);
    if (impl->lineProgram == 0) return nullptr;
    const GLuint p = impl->meshProgram;
    impl->uViewProjection = glGetUniformLocation(p, "viewProjection");
    impl->uMaterialColor = glGetUniformLocation(p, "materialColor");
    impl->uUnlit = glGetUniformLocation(p, "unlit");
    impl->uToLight = glGetUniformLocation(p, "toLight");
    impl->uLightColor = glGetUniformLocation(p, "lightColor");
    impl->uAmbient = glGetUniformLocation(p, "ambientColor");
    impl->uCamera = glGetUniformLocation(p, "cameraPosition");
    impl->uReflection = glGetUniformLocation(p, "reflectionIntensity");
    impl->uShininess = glGetUniformLocation(p, "shininess");
    impl->uLineViewProjection = glGetUniformLocation(impl->lineProgram, "viewProjection");
    impl->vignetteProgram = gl::LinkProgram(VignetteVertex, VignetteFragment, error);
    if (impl->vignetteProgram == 0) return nullptr;
    impl->uVignetteStrength = glGetUniformLocation(impl->vignetteProgram, "strength");
    // The vignette has no vertex data, but a core profile still refuses to draw without a bound
    // vertex array.
    glGenVertexArrays(1, &impl->vignetteVao);
    glGenBuffers(1, &impl->streamVbo);
    glGenVertexArrays(1, &impl->lineVao);
    glGenBuffers(1, &impl->lineVbo);
    impl->ui = GlWorldUi::Create(error);
    if (!impl->ui) return nullptr;
    return std::unique_ptr<GlRenderBackend>(new GlRenderBackend(std::move(impl)));
}

// Gives a camera its own target; a width or height of 0 or less takes it back to the main one. The
// camera's address is just a key. DrawFrame drops the entry when the camera is not in the frame,
// so the target has to be set again after such a gap.
void GlRenderBackend::SetCameraTarget(const Camera& camera, const GlTarget& target) {
    if (target.width <= 0 || target.height <= 0) {
        _cameraTargets.erase(&camera);
    } else {
        _cameraTargets[&camera] = target;
    }
}

void GlRenderBackend::DrawFrame(const RenderFrame& frame) {
    ++_impl->frame;
    // DrawView overwrites _stats with the numbers of one view, so the sum is kept apart and stored
    // after the loop.
    GlFrameStats total;
    for (Camera* camera : frame.cameras) {
        auto own = _cameraTargets.find(camera);
        const GlTarget& target = own != _cameraTargets.end() ? own->second : _mainTarget;
        if (target.width <= 0 || target.height <= 0) continue;
        DrawView(frame, *camera, target);
        total.views += _stats.views;
        total.drawCalls += _stats.drawCalls;
        total.instances += _stats.instances;
        total.uploadedBytes += _stats.uploadedBytes;
        total.keptUploads += _stats.keptUploads;
    }
    _stats = total;
    // Uploads whose source is gone or that were not drawn for a while are freed.
    Impl& impl = *_impl;
    for (auto it = impl.meshes.begin(); it != impl.meshes.end();) {
        // A mesh last used in frame 100 goes in frame 401, or sooner once its source has expired.
        // lastUsed never exceeds the frame counter, so the subtraction cannot wrap.
        if (it->second.source.expired() || impl.frame - it->second.lastUsed > 300) {
            it = impl.meshes.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = impl.kept.begin(); it != impl.kept.end();) {
        // Kept uploads go much sooner: one last used in frame 10 is freed in frame 13.
        if (impl.frame - it->second.lastUsed > 2) {
            glDeleteBuffers(1, &it->second.vbo);
            it = impl.kept.erase(it);
        } else {
            ++it;
        }
    }
    // Camera targets of cameras that are gone.
    for (auto it = _cameraTargets.begin(); it != _cameraTargets.end();) {
        // Compares addresses without dereferencing them, so a key whose camera no longer exists is
        // harmless here.
        if (std::find(frame.cameras.begin(), frame.cameras.end(), it->first) ==
            frame.cameras.end()) {
            it = _cameraTargets.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {

// Something that blends, drawn back to front after everything opaque.
struct BlendedItem {
    int queue;
    float distance;
    enum Kind { BatchEntry, Instanced, Line, Canvas } kind;
    // Position in the list that `kind` names: frame.batches, frame.instanced, frame.lines or the
    // canvases reported by the UI.
    std::size_t index;
    std::uint32_t entry;
    std::size_t first;  // staging index of a batch entry
};

}  // namespace

// Draws one camera's view from clearing to the final copy. The order of the sections matters: the
// stream is complete before any draw, opaque depth is there before blended items test against it,
// and the vignette comes last.
void GlRenderBackend::DrawView(const RenderFrame& frame, const Camera& camera,
                               const GlTarget& target) {
    Impl& impl = *_impl;
    GlFrameStats stats;
    if (target.width <= 0 || target.height <= 0) return;

    // ---- the surface ----
    const QualitySettings& quality = frame.quality;
    const float scale = std::clamp(quality.renderScale, 0.25f, 2.0f);
    GLint maxSamples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // The inner max keeps the upper bound at 1 or more, as std::clamp needs bounds in order.
    const int samples = std::clamp(quality.msaaSamples, 1, std::max(1, int(maxSamples)));
    // A 1920x1080 target at scale 0.5 is drawn at 960x540; a tiny target still gets one pixel.
    const int width = std::max(1, int(std::lround(float(target.width) * scale)));
    const int height = std::max(1, int(std::lround(float(target.height) * scale)));
    // With one sample and no scaling the view goes straight into the target and the copy at the
    // end is skipped.
    const bool direct = samples == 1 && width == target.width && height == target.height;
    GLuint drawFbo = target.framebuffer;
    if (!direct) {
        Impl::Surface& surface = samples > 1 ? impl.multisampled : impl.resolved;
        if (!impl.Prepare(surface, width, height, samples > 1 ? samples : 0)) return;
        drawFbo = surface.fbo;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo);
    glViewport(0, 0, width, height);
    // glClear obeys both the scissor test and the depth mask, so either one left over from other
    // drawing would make the clear partial.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    const Color background = camera.backgroundColor;
    glClearColor(background.r, background.g, background.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // ---- the camera and the light ----
    const glm::mat4 view = camera.ViewMatrix();
    // The aspect comes from the target, not from the rounded internal size, so render scale does
    // not change the shape of the picture.
    const glm::mat4 projection =
        camera.ProjectionMatrix(float(target.width) / float(target.height));
    const glm::mat4 viewProjection = projection * view;
    const glm::vec3 eye = camera.transform().position();
    glm::vec3 toLight = frame.settings.defaultDirectionToLight;
    Color lightColor = frame.settings.defaultLightColor;
    Color ambient = frame.settings.defaultAmbientColor;
    float intensity = 1.0f;
    if (!frame.lights.empty()) {
        // The first light replaces all the defaults; further lights are not used. Its intensity
        // scales the direct light and not the ambient.
        const Light& light = *frame.lights.front();
        toLight = light.DirectionToLight();
        lightColor = light.color;
        ambient = light.ambientColor;
        intensity = light.intensity;
    }
    // The shader adds light in linear space and encodes at the end, so the colours are made linear
    // first.
    const Color lightLinear = lightColor.Linear() * intensity;
    const Color ambientLinear = ambient.Linear();

    glUseProgram(impl.meshProgram);
    glUniformMatrix4fv(impl.uViewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniform3f(impl.uToLight, toLight.x, toLight.y, toLight.z);
    glUniform3f(impl.uLightColor, lightLinear.r, lightLinear.g, lightLinear.b);
    glUniform3f(impl.uAmbient, ambientLinear.r, ambientLinear.g, ambientLinear.b);
    glUniform3f(impl.uCamera, eye.x, eye.y, eye.z);
    glUniform1f(impl.uReflection, std::max(frame.settings.reflectionIntensity, 0.0f));
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    if (samples > 1) glEnable(GL_MULTISAMPLE);

    // ---- what the camera sees, into one instance stream ----
    CullBatches(frame.batches, Frustum::FromViewProjection(viewProjection), impl.visible);
    impl.staging.clear();
    // Index in staging of each batch's first visible instance. A batch's instances lie next to
    // each other there, so a draw needs just a start and a count. With 3 and 2 visible instances
    // the batches start at 0 and 3, and the first streamed instanced draw at 5.
    std::vector<std::size_t> batchFirst(frame.batches.size(), 0);
    std::vector<BlendedItem> blended;
    for (std::size_t b = 0; b < frame.batches.size(); ++b) {
        const DrawBatch& batch = frame.batches[b];
        batchFirst[b] = impl.staging.size();
        const bool blends = Blends(*batch.material);
        for (std::uint32_t i : impl.visible.Of(b)) {
            // extra.y tells the shader whether to take this colour or the material's; extra.z is
            // 0, so the shader makes the colour linear itself.
            Instance instance{batch.localToWorld[i],
                              batch.colors[i],
                              {batch.texOffsets[i].x, batch.hasColor[i] ? 1.0f : 0.0f, 0.0f, 0.0f}};
            if (blends) {
                const glm::vec3 centre(batch.bounds[i]);
                // Each blended entry is listed separately, since other things may have to be drawn
                // between two entries of one batch. Its staging index is noted before the push
                // below.
                blended.push_back({batch.renderQueue, glm::length(centre - eye),
                                   BlendedItem::BatchEntry, b, i, impl.staging.size()});
            }
            impl.staging.push_back(instance);
        }
    }
    // Instanced draws without a kept upload go into the stream too.
    std::vector<std::size_t> instancedFirst(frame.instanced.size(), 0);
    for (std::size_t d = 0; d < frame.instanced.size(); ++d) {
        const InstancedDraw& draw = frame.instanced[d];
        // These have a buffer of their own, filled in drawInstanced.
        if (draw.cacheKey) continue;
        instancedFirst[d] = impl.staging.size();
        const bool colors = !draw.colors.empty();
        for (std::size_t i = 0; i < draw.matrices.size(); ++i) {
            // Here extra.z is 1: per-instance colours are taken as linear. Without colours extra.y
            // is 0 and the white is ignored in favour of the material's colour.
            impl.staging.push_back({draw.matrices[i],
                                    colors ? draw.colors[i] : glm::vec4(1.0f),
                                    {0.0f, colors ? 1.0f : 0.0f, 1.0f, 0.0f}});
        }
    }
    impl.UploadStream(stats);

    // Draws `count` neighbouring stream instances with the program and material set by the caller.
    // The mesh is bound first because BindInstances writes into the bound vertex array.
    const auto drawBatchRange = [&](const DrawBatch& batch, std::size_t first, std::size_t count) {
        GlMesh* mesh = impl.MeshFor(batch.mesh);
        if (!mesh || count == 0) return;
        mesh->Bind();
        Impl::BindInstances(impl.streamVbo, first);
        mesh->DrawInstanced(batch.indexStart, batch.indexCount, int(count));
        ++stats.drawCalls;
        stats.instances += count;
    };
    // Unlike drawBatchRange this sets the material itself, but the mesh program still has to be
    // current.
    const auto drawInstanced = [&](std::size_t d) {
        const InstancedDraw& draw = frame.instanced[d];
        if (draw.material->shader.empty()) {
            if (impl.warned.insert(draw.material.get()).second) {
                Log::Warning("Material \"" + draw.material->name +
                             "\" has no shader; nothing is drawn with it");
            }
            return;
        }
        GlMesh* mesh = impl.MeshFor(draw.mesh);
        if (!mesh || draw.matrices.empty()) return;
        // The whole mesh is drawn unless it has sub-meshes; then the draw picks one.
        std::uint32_t start = 0, count = mesh->IndexCount();
        if (!draw.mesh->subMeshes.empty()) {
            const SubMesh& sub = draw.mesh->subMeshes[std::size_t(draw.subMeshIndex)];
            start = sub.indexStart;
            count = sub.indexCount;
        }
        impl.UseMaterial(*draw.material, viewProjection);
        GLuint vbo = impl.streamVbo;
        std::size_t first = instancedFirst[d];
        if (draw.cacheKey) {
            // Creates an empty entry for a new key. Its count of 0 cannot match below, because
            // draws without matrices have already returned, so the first use uploads.
            Impl::KeptUpload& upload = impl.kept[draw.cacheKey];
            if (upload.vbo == 0) glGenBuffers(1, &upload.vbo);
            // Uploads again on a new version, a new count or a gap in use: a buffer last used in
            // frame 10 is reused in frame 11 but refilled in frame 12. Further views in the same
            // frame reuse it.
            if (upload.version != draw.version || upload.count != draw.matrices.size() ||
                upload.lastUsed + 1 < impl.frame) {
                std::vector<Instance> data(draw.matrices.size());
                const bool colors = !draw.colors.empty();
                for (std::size_t i = 0; i < data.size(); ++i) {
                    data[i] = {draw.matrices[i],
                               colors ? draw.colors[i] : glm::vec4(1.0f),
                               {0.0f, colors ? 1.0f : 0.0f, 1.0f, 0.0f}};
                }
                glBindBuffer(GL_ARRAY_BUFFER, upload.vbo);
                glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(Instance)),
                             data.data(), GL_DYNAMIC_DRAW);
                stats.uploadedBytes += data.size() * sizeof(Instance);
                upload.version = draw.version;
                upload.count = draw.matrices.size();
            } else {
                ++stats.keptUploads;
            }
            upload.lastUsed = impl.frame;
            vbo = upload.vbo;
            // The buffer holds this draw alone, so it starts at 0 and not at a stream position.
            first = 0;
        }
        mesh->Bind();
        Impl::BindInstances(vbo, first);
        mesh->DrawInstanced(start, count, int(draw.matrices.size()));
        ++stats.drawCalls;
        stats.instances += draw.matrices.size();
    };

    // ---- opaque, by queue; instanced draws after the batches of their queue ----
    std::vector<std::size_t> instancedOrder;
    for (std::size_t d = 0; d < frame.instanced.size(); ++d) {
        if (Blends(*frame.instanced[d].material)) {
            const InstancedDraw& draw = frame.instanced[d];
            // The draw is sorted as one item, by the position of its first instance, which is the
            // matrix's fourth column.
            blended.push_back({draw.renderQueue, glm::length(glm::vec3(draw.matrices[0][3]) - eye),
                               BlendedItem::Instanced, d, 0, 0});
        } else {
            instancedOrder.push_back(d);
        }
    }
    // Stable, so that draws of the same queue keep the order they have in the frame.
    std::stable_sort(instancedOrder.begin(), instancedOrder.end(),
                     [&](std::size_t a, std::size_t b) {
                         return frame.instanced[a].renderQueue < frame.instanced[b].renderQueue;
                     });
    std::size_t nextInstanced = 0;
    for (std::size_t b = 0; b < frame.batches.size(); ++b) {
        const DrawBatch& batch = frame.batches[b];
        // Merges two lists, which relies on the batches coming in ascending queue order. With
        // batches at 2000 and 2450 and instanced draws at 2000 and 2300, the order is batch 2000,
        // instanced 2000, instanced 2300, batch 2450.
        while (nextInstanced < instancedOrder.size() &&
               frame.instanced[instancedOrder[nextInstanced]].renderQueue < batch.renderQueue) {
            drawInstanced(instancedOrder[nextInstanced++]);
        }
        if (Blends(*batch.material)) continue;
        impl.UseMaterial(*batch.material, viewProjection);
        const VisibleSet::Range range = impl.visible.ranges[b];
        // One draw per group of at most 1023, as the engine's instanced draws take.
        for (std::size_t done = 0; done < range.count; done += 1023) {
            // 2500 visible instances become draws of 1023, 1023 and 454.
            drawBatchRange(batch, batchFirst[b] + done,
                           std::min<std::size_t>(1023, range.count - done));
        }
    }
    while (nextInstanced < instancedOrder.size()) drawInstanced(instancedOrder[nextInstanced++]);

    // ---- blended, back to front within each queue ----
    for (std::size_t l = 0; l < frame.lines.size(); ++l) {
        const auto points = frame.lines[l]->WorldPositions();
        // One point gives no segment to widen, and the ribbon code below divides by the point
        // count less one.
        if (points.size() < 2) continue;
        // A line is sorted as a whole by its middle point, among the other items of queue 3000.
        blended.push_back(
            {3000, glm::length(points[points.size() / 2] - eye), BlendedItem::Line, l, 0, 0});
    }
    // The UI reports its canvases through this callback, and the index it passes is handed back to
    // DrawCanvas later.
    impl.ui->Collect(frame, eye, [&](std::size_t canvas, int queue, float distance) {
        blended.push_back({queue, distance, BlendedItem::Canvas, canvas, 0, 0});
    });
    // Lower queues first and, within a queue, the farthest first, so nearer things blend over
    // those behind. Ties keep the order of collection: batch entries, instanced draws, lines,
    // canvases.
    std::stable_sort(blended.begin(), blended.end(),
                     [](const BlendedItem& a, const BlendedItem& b) {
                         if (a.queue != b.queue) return a.queue < b.queue;
                         return a.distance > b.distance;
                     });
    for (const BlendedItem& item : blended) {
        switch (item.kind) {
            case BlendedItem::BatchEntry: {
                const DrawBatch& batch = frame.batches[item.index];
                // An earlier line in the list leaves its own program current, and UseMaterial
                // needs this one.
                glUseProgram(impl.meshProgram);
                impl.UseMaterial(*batch.material, viewProjection);
                drawBatchRange(batch, item.first, 1);
                break;
            }
            case BlendedItem::Instanced:
                glUseProgram(impl.meshProgram);
                drawInstanced(item.index);
                break;
            // Builds a ribbon that faces the camera: two vertices per point, pushed apart at right
            // angles to both the line and the direction to the eye. It is rebuilt for each view
            // because it depends on the eye.
            case BlendedItem::Line: {
                const LineRenderer& line = *frame.lines[item.index];
                const auto points = line.WorldPositions();
                impl.lineData.clear();
                const float total = float(points.size() - 1);
                for (std::size_t i = 0; i < points.size(); ++i) {
                    const float t = float(i) / total;
                    // Half the width, as the ribbon extends to both sides. From 0.2 to 0.4 with a
                    // multiplier of 1, the middle is 0.3 wide, so w is 0.15.
                    const float w = (line.startWidth + (line.endWidth - line.startWidth) * t) *
                                    line.widthMultiplier * 0.5f;
                    // The last point has no next one and takes the direction of the segment before
                    // it.
                    const glm::vec3 along = i + 1 < points.size() ? points[i + 1] - points[i]
                                                                  : points[i] - points[i - 1];
                    glm::vec3 side = glm::cross(along, eye - points[i]);
                    const float length = glm::length(side);
                    // The cross product vanishes when two points coincide or the line runs
                    // straight at the eye. The ribbon then narrows to nothing instead of dividing
                    // by zero.
                    side = length > 1e-9f ? side / length * w : glm::vec3(0.0f);
                    const Color c = Color::LerpUnclamped(line.startColor, line.endColor, t);
                    for (const glm::vec3& p : {points[i] - side, points[i] + side}) {
                        impl.lineData.insert(impl.lineData.end(),
                                             {p.x, p.y, p.z, c.r, c.g, c.b, c.a});
                    }
                }
                glUseProgram(impl.lineProgram);
                glUniformMatrix4fv(impl.uLineViewProjection, 1, GL_FALSE,
                                   glm::value_ptr(viewProjection));
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                glDepthMask(GL_FALSE);
                glEnable(GL_DEPTH_TEST);
                // The strip's winding depends on how the line runs across the screen, so culling
                // could remove it.
                glDisable(GL_CULL_FACE);
                glBindVertexArray(impl.lineVao);
                glBindBuffer(GL_ARRAY_BUFFER, impl.lineVbo);
                // Seven floats a vertex: three for the position and four for the colour, matching
                // the offsets below.
                glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(impl.lineData.size() * sizeof(float)),
                             impl.lineData.data(), GL_STREAM_DRAW);
                glEnableVertexAttribArray(0);
                glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
                glEnableVertexAttribArray(1);
                glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float),
                                      reinterpret_cast<const void*>(3 * sizeof(float)));
                // 4 points give 8 vertices and so 6 triangles.
                glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(points.size() * 2));
                ++stats.drawCalls;
                break;
            }
            case BlendedItem::Canvas:
                stats.drawCalls += impl.ui->DrawCanvas(item.index, viewProjection);
                break;
        }
    }
    // ---- the comfort vignette, over everything ----
    const float vignette = std::clamp(camera.vignetteStrength, 0.0f, 1.0f);
    if (vignette > 0.0f) {
        glUseProgram(impl.vignetteProgram);
        glUniform1f(impl.uVignetteStrength, vignette);
        // Depth is neither tested nor written, so the vignette covers the view whatever was drawn
        // there.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindVertexArray(impl.vignetteVao);
        // The shader derives the corners (-1, -1), (3, -1) and (-1, 3) from the vertex number; the
        // part inside the view fills it completely.
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;
    }
    glBindVertexArray(0);
    // Leaves depth writes on and blending off for whatever draws next.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);

    // ---- into the target ----
    if (!direct) {
        GLuint source = drawFbo;
        // GL refuses to scale while resolving samples, so both at once take two copies. At scale
        // 0.5 with 4 samples a 1920x1080 view is resolved at 960x540 and then stretched; at scale
        // 1 the single copy below does the resolve.
        if (samples > 1 && (width != target.width || height != target.height)) {
            // A multisampled surface resolves at its own size first, then scales.
            if (!impl.Prepare(impl.resolved, width, height, 0)) return;
            // Bound after Prepare, which may have changed both the read and the draw binding.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, impl.resolved.fbo);
            glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
            source = impl.resolved.fbo;
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);
        const bool scaled = width != target.width || height != target.height;
        // Copies colour alone, so the target's own depth buffer holds nothing of this view.
        glBlitFramebuffer(0, 0, width, height, 0, 0, target.width, target.height,
                          GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
    }
    // Leaves the target bound, whichever way the view was drawn.
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    stats.views = 1;
    _stats = stats;
}

}  // namespace tessellon
