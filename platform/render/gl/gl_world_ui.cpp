/*
 * Draws world-space canvases as textured, blended triangles. Collect gathers the enabled canvases
 * and reports an index and a sort distance for each; DrawCanvas takes such an index, walks the
 * canvas's objects and turns their images, toggles, sliders and text into one vertex list. During
 * that walk new glyphs are rasterised into a shared atlas and new pictures get their own textures,
 * so the atlas is uploaded after the walk and before the draw calls. Indices hold until the next
 * Collect, and a GL context must be current, for destruction too.
 */
#include "platform/render/gl/gl_world_ui.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <epoxy/gl.h>
#include <glm/common.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/gl/gl_shader.h"
#include "platform/render/render_backend.h"
#include "platform/render/text/font.h"
#include "platform/render/text/rich_text.h"
#include "platform/render/text/text_layout.h"
#include "platform/ui/canvas.h"
#include "platform/ui/color_picker.h"
#include "platform/ui/picture.h"
#include "platform/ui/widgets.h"

namespace tessellon {
namespace {

// Positions arrive in world space, since Quad has already applied the element's matrix; that lets
// elements with different transforms share one draw.
constexpr const char* UiVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
layout(location = 3) in float fromPicture;
uniform mat4 viewProjection;
out vec2 texcoord;
out vec4 vertexColor;
out float pictureWeight;
void main() {
    texcoord = uv;
    vertexColor = color;
    pictureWeight = fromPicture;
    gl_Position = viewProjection * vec4(position, 1.0);
}
)";

// All corners of a quad carry the same pictureWeight, 0 or 1, so the test at 0.5 picks one texture
// for the whole quad.
constexpr const char* UiFragment = R"(#version 330 core
in vec2 texcoord;
in vec4 vertexColor;
in float pictureWeight;
uniform sampler2D atlas;
uniform sampler2D picture;
out vec4 fragment;
void main() {
    // Glyphs and flat quads take their coverage from the atlas; an image's quad its texels
    // from the picture, tinted by the image's colour.
    vec4 texel = pictureWeight > 0.5 ? texture(picture, texcoord)
                                     : vec4(1.0, 1.0, 1.0, texture(atlas, texcoord).r);
    fragment = vertexColor * texel;
}
)";

// At one byte a pixel the copy in memory takes 2048 * 2048 bytes, 4 MiB, and Upload sends all of
// it after a glyph was added.
constexpr int AtlasSize = 2048;
// Glyphs are rasterised at this height and scaled; mipmaps keep small text smooth.
constexpr int GlyphPixels = 64;
// Empty pixels between glyphs, so that linear filtering and the first mipmap levels do not blend
// in a neighbour's edge.
constexpr int Padding = 4;
constexpr int UiQueue = 3000;

// Tied to the attribute locations in UiVertex and the pointers set in DrawCanvas: a field changed
// here has to change there too.
struct Vertex {
    glm::vec3 position;
    glm::vec2 uv;
    glm::vec4 color;
    float fromPicture = 0.0f;
};

// Entries with present false are cached as well; they stand for characters without pixels or
// without room in the atlas, and save rasterising them again.
struct Glyph {
    bool present = false;
    // Atlas rectangle (pixels) and placement (pixels at GlyphPixels, y up from the baseline).
    int x = 0, y = 0, width = 0, height = 0, left = 0, top = 0;
};

// For an element y1 is the top edge. As a texture rectangle it may run backwards: y0 = 1 with y1 =
// 0 turns a picture the right way up.
struct Rect {
    float x0, y0, x1, y1;
};

// A picture uploaded as a texture. The cache holds the picture too: its address then stays
// its own, and once nothing else holds it (the resources dropped or replaced it) the texture
// goes.
struct PictureTexture {
    std::shared_ptr<const Picture> picture;
    // The struct does not free this itself; ForgetDroppedPictures and ~Impl do.
    GLuint texture = 0;
};

// The vertices from `first` to the next run's, drawn with one picture bound (0: none).
struct Run {
    // While this is 0 the run has met no picture, and BindForNext can still give it one.
    GLuint picture = 0;
    std::size_t first = 0;
};

}  // namespace

struct GlWorldUi::Impl {
    GLuint program = 0;
    GLint uViewProjection = -1;
    GLuint vao = 0, vbo = 0, texture = 0;
    std::unique_ptr<FontSet> fonts;
    std::unordered_map<std::uint64_t, Glyph> glyphs;
    std::vector<std::uint8_t> atlas =
        std::vector<std::uint8_t>(std::size_t(AtlasSize) * AtlasSize, 0);
    // The next free spot and the tallest glyph on the current shelf. The first shelf starts at x =
    // 12, right of the white corner, and counts as at least 8 high, so the second starts at y = 4
    // + 8 + 4 = 16 or more, below the corner.
    int shelfX = Padding + 8, shelfY = Padding, shelfHeight = 8;
    // Starts true so that the white corner reaches the texture even if the first canvas has no
    // text.
    bool atlasDirty = true;
    bool atlasFullWarned = false;
    // Filled by Collect and indexed by DrawCanvas. The pointers own nothing, so the canvases have
    // to stay alive between the two calls.
    std::vector<const Canvas*> canvases;
    std::vector<Vertex> vertices;
    std::vector<Run> runs;
    std::unordered_map<const Picture*, PictureTexture> pictures;
    std::unordered_set<std::string> incompleteWarned;
    // The scene of the canvas being drawn, in which PictureAt looks up paths; DrawCanvas sets it
    // before it visits the elements.
    const Scene* scene = nullptr;

    // GL ignores the name 0 in these calls, so an Impl that Create gave up on halfway can be
    // destroyed too.
    ~Impl() {
        for (auto& [key, entry] : pictures) glDeleteTextures(1, &entry.texture);
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
        glDeleteTextures(1, &texture);
        glDeleteProgram(program);
    }

    // The white corner that flat quads sample.
    static glm::vec2 WhiteUv() { return {2.0f / AtlasSize, 2.0f / AtlasSize}; }

    // Looks the glyph up or rasterises it into the atlas, filling shelves from left to right and
    // then downwards. The returned reference survives later insertions, because an unordered_map
    // does not move its elements.
    const Glyph& GlyphOf(char32_t codepoint, bool bold) {
        // The lowest bit is the weight: 'A' (65) has the key 130 when regular and 131 when bold.
        const std::uint64_t key = (std::uint64_t(codepoint) << 1) | (bold ? 1u : 0u);
        auto it = glyphs.find(key);
        if (it != glyphs.end()) return it->second;
        Glyph glyph;
        FontFace::Bitmap bitmap = fonts->Face(bold).Render(codepoint, GlyphPixels);
        if (bitmap.width > 0 && bitmap.height > 0) {
            // A glyph 40 wide at shelfX 2010 would need 2010 + 40 + 4 = 2054 pixels, more than
            // 2048, so it opens a new shelf below the tallest glyph of this one.
            if (shelfX + bitmap.width + Padding > AtlasSize) {
                shelfX = Padding;
                shelfY += shelfHeight + Padding;
                shelfHeight = 0;
            }
            if (shelfY + bitmap.height + Padding <= AtlasSize) {
                glyph = {true,          shelfX,      shelfY,    bitmap.width,
                         bitmap.height, bitmap.left, bitmap.top};
                for (int row = 0; row < bitmap.height; ++row) {
                    std::copy_n(bitmap.pixels.begin() + std::ptrdiff_t(row) * bitmap.width,
                                bitmap.width,
                                atlas.begin() + std::ptrdiff_t(shelfY + row) * AtlasSize + shelfX);
                }
                shelfX += bitmap.width + Padding;
                shelfHeight = std::max(shelfHeight, bitmap.height);
                atlasDirty = true;
            } else if (!atlasFullWarned) {
                atlasFullWarned = true;
                Log::Warning("The glyph atlas is full; some characters are not drawn");
            }
        }
        // Stored even when nothing was drawn, so a character that found no room stays undrawn from
        // then on.
        return glyphs.emplace(key, glyph).first->second;
    }

    void Upload() {
        if (!atlasDirty) return;
        glBindTexture(GL_TEXTURE_2D, texture);
        // Rows follow each other without padding bytes, whereas GL by default takes each to start
        // at a multiple of 4.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, AtlasSize, AtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                     atlas.data());
        // The minifying filter reads the mipmaps, so they have to be rebuilt whenever the
        // full-size image changes.
        glGenerateMipmap(GL_TEXTURE_2D);
        atlasDirty = false;
    }

    // The texture of the picture at `path` in the scene's resources, uploaded on first use; 0
    // when there is none (or it is malformed: warned once a path).
    GLuint PictureAt(const std::string& path) {
        if (path.empty() || !scene) return 0;
        std::shared_ptr<const Picture> picture = scene->resources().Load<Picture>(path);
        if (!picture) return 0;
        // The key is the picture's address, so two paths that load the same object share one
        // texture.
        if (auto it = pictures.find(picture.get()); it != pictures.end()) {
            return it->second.texture;
        }
        // The upload below reads width * height * 4 bytes from rgba, so an incomplete picture must
        // not get that far. It is not cached either, and is tested again at the next use.
        if (!picture->Complete()) {
            if (incompleteWarned.insert(path).second) {
                Log::Warning("The picture \"" + path + "\" is " + std::to_string(picture->width) +
                             "x" + std::to_string(picture->height) + " with " +
                             std::to_string(picture->rgba.size()) +
                             " bytes; its images show their colour only");
            }
            return 0;
        }
        PictureTexture entry{picture, 0};
        glGenTextures(1, &entry.texture);
        glBindTexture(GL_TEXTURE_2D, entry.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Rows from the top go in as they are: the quad's v runs down to match.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture->width, picture->height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, picture->rgba.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Copied out first, since entry is moved from on the next line.
        const GLuint uploaded = entry.texture;
        pictures.emplace(picture.get(), std::move(entry));
        return uploaded;
    }

    // Textures of pictures nothing but this cache holds any more.
    void ForgetDroppedPictures() {
        std::erase_if(pictures, [](auto& item) {
            // A count of 1 is the cache's own reference.
            if (item.second.picture.use_count() > 1) return false;
            glDeleteTextures(1, &item.second.texture);
            return true;
        });
    }

    // Vertices from here on are drawn with `picture` bound; quads that use no picture join
    // whatever run is open.
    void BindForNext(GLuint picture) {
        // Quads already in the open run use no picture, so the run can take this one without
        // another draw. A flat quad, picture 7, a flat quad and picture 9 end up as the runs {7,
        // 0} and {9, 18}, at six vertices a quad.
        if (runs.back().picture == 0) {
            runs.back().picture = picture;
        } else if (runs.back().picture != picture) {
            runs.push_back({picture, vertices.size()});
        }
    }

    // A quad in the element's plane, clipped to `clip`, its texture rectangle cut to match.
    void Quad(const glm::mat4& m, Rect r, Rect uv, const glm::vec4& color, const Rect& clip,
              float shear = 0.0f, float fromPicture = 0.0f) {
        Quad(m, r, uv, color, color, clip, shear, fromPicture);
    }

    // The same with the colour running linearly from `left` at the rectangle's left edge to
    // `right` at its right edge; a clipped edge takes the colour of where it cuts.
    void Quad(const glm::mat4& m, Rect r, Rect uv, const glm::vec4& left, const glm::vec4& right,
              const Rect& clip, float shear = 0.0f, float fromPicture = 0.0f) {
        const float w = r.x1 - r.x0, h = r.y1 - r.y0;
        // Besides skipping empty rectangles, this keeps the divisions by w and h below from
        // dividing by 0.
        if (w <= 0 || h <= 0) return;
        Rect c{std::max(r.x0, clip.x0), std::max(r.y0, clip.y0), std::min(r.x1, clip.x1),
               std::min(r.y1, clip.y1)};
        if (c.x0 >= c.x1 || c.y0 >= c.y1) return;
        // Measured against the uncut rectangle: with r from 0 to 10, uv from 0 to 1 and a clip
        // starting at 4, the left corners get u = 0.4 and a colour 40 percent of the way to the
        // right one.
        const auto u = [&](float x) { return uv.x0 + (uv.x1 - uv.x0) * (x - r.x0) / w; };
        const auto v = [&](float y) { return uv.y0 + (uv.y1 - uv.y0) * (y - r.y0) / h; };
        const auto corner = [&](float x, float y) {
            // Shear shifts a point by its height above the rectangle's bottom: at 0.2 the top of a
            // glyph 10 high moves 2 to the right. It is applied after clipping and leaves u and
            // the colour as they were.
            const glm::vec4 p = m * glm::vec4(x + shear * (y - r.y0), y, 0.0f, 1.0f);
            return Vertex{
                glm::vec3(p), {u(x), v(y)}, glm::mix(left, right, (x - r.x0) / w), fromPicture};
        };
        const Vertex a = corner(c.x0, c.y0), b = corner(c.x1, c.y0), d = corner(c.x1, c.y1),
                     e = corner(c.x0, c.y1);
        vertices.insert(vertices.end(), {a, b, d, a, d, e});
    }

    // All corners share one texture coordinate, so sampling stays on the full-size level, inside
    // the white corner.
    void Flat(const glm::mat4& m, Rect r, const glm::vec4& color, const Rect& clip) {
        const glm::vec2 white = WhiteUv();
        Quad(m, r, {white.x, white.y, white.x, white.y}, color, clip);
    }

    // A strip of quads, one a pair of neighbouring stops, spaced evenly across the rectangle.
    void Gradient(const glm::mat4& m, Rect r, const std::vector<Color>& stops, const Color& tint,
                  const Rect& clip) {
        const glm::vec2 white = WhiteUv();
        const Rect uv{white.x, white.y, white.x, white.y};
        // Needs two stops or more, which Element checks; a single one would divide by 0. Three
        // stops across a width of 10 give two quads 5 wide.
        const float segment = (r.x1 - r.x0) / float(stops.size() - 1);
        for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
            const float x0 = r.x0 + segment * float(i);
            // The last quad ends on the edge itself, so no sliver is lost to rounding.
            const float x1 = i + 2 == stops.size() ? r.x1 : x0 + segment;
            Quad(m, {x0, r.y0, x1, r.y1}, uv, (stops[i] * tint).ToVec4(),
                 (stops[i + 1] * tint).ToVec4(), clip);
        }
    }

    // Lays the text out in the element's box, then appends the glyphs and, over them, the layout's
    // lines, all clipped to that box.
    void TextElement(const Text& text, const glm::mat4& m, const Rect& box) {
        TextBox layoutBox;
        layoutBox.left = box.x0;
        layoutBox.bottom = box.y0;
        layoutBox.right = box.x1;
        layoutBox.top = box.y1;
        layoutBox.wrap = text.wordWrap;
        // The casts rely on both enums giving each alignment the same number.
        layoutBox.horizontal = static_cast<TextBox::Horizontal>(text.horizontalAlignment);
        layoutBox.vertical = static_cast<TextBox::Vertical>(text.verticalAlignment);
        layoutBox.color = text.color.ToVec4();
        const TextLayout layout =
            LayOutText(ParseRichText(text.text(), text.fontSize), *fonts, layoutBox);
        for (const PlacedGlyph& placed : layout.glyphs) {
            const Glyph& glyph = GlyphOf(placed.codepoint, placed.bold);
            if (!glyph.present) continue;
            // Scales from the 64-pixel raster to the wanted size: at size 16 k is 0.25, and a
            // bitmap 48 pixels high covers 12 units.
            const float k = placed.size / float(GlyphPixels);
            const float x0 = placed.x + placed.cellOffset + float(glyph.left) * k;
            const float y1 = placed.baseline + float(glyph.top) * k;
            const Rect r{x0, y1 - float(glyph.height) * k, x0 + float(glyph.width) * k, y1};
            // The atlas's first row is its top: v runs down.
            const Rect uv{float(glyph.x) / AtlasSize, float(glyph.y + glyph.height) / AtlasSize,
                          float(glyph.x + glyph.width) / AtlasSize, float(glyph.y) / AtlasSize};
            Quad(m, r, uv, placed.color, box, placed.italic ? 0.2f : 0.0f);
        }
        for (const TextLine& line : layout.lines) {
            Flat(m,
                 {line.x0, line.y - line.thickness * 0.5f, line.x1, line.y + line.thickness * 0.5f},
                 line.color, box);
        }
    }

    // Appends the quads for one object's components. The order is the stacking: image, toggle,
    // slider and text share a plane and write no depth, so what comes later covers what came
    // before.
    void Element(GameObject& object) {
        const UiRect* rect = object.GetComponent<UiRect>();
        if (!rect) return;
        const glm::mat4& m = object.transform().localToWorldMatrix();
        const Rect box{rect->Left(), rect->Bottom(), rect->Right(), rect->Top()};
        const Button* button = object.GetComponent<Button>();
        if (const Image* image = object.GetComponent<Image>();
            image && image->isActiveAndEnabled()) {
            // The first condition that holds decides, so a button that is not interactable looks
            // disabled even while pressed.
            const Color tint = !button                   ? Color::White()
                               : !button->interactable   ? button->colors.disabled
                               : button->pressedLook     ? button->colors.pressed
                               : button->highlightedLook ? button->colors.highlighted
                                                         : button->colors.normal;
            const Color color = image->color * tint;
            const auto* gradient = dynamic_cast<const GradientImage*>(image);
            // The stops take the place of the image's own colour and only the tint is applied to
            // them. With fewer than two stops the image is drawn like a plain one.
            if (gradient && gradient->colors.size() >= 2) {
                Gradient(m, box, gradient->colors, tint, box);
            } else if (const GLuint picture = PictureAt(image->sprite)) {
                // Has to come before Quad, because a new run starts at the current vertex count.
                BindForNext(picture);
                // The picture's first row is its top: v runs down.
                Quad(m, box, {0.0f, 1.0f, 1.0f, 0.0f}, color.ToVec4(), box, 0.0f, 1.0f);
            } else {
                Flat(m, box, color.ToVec4(), box);
            }
        }
        if (const Toggle* toggle = object.GetComponent<Toggle>();
            toggle && toggle->isActiveAndEnabled()) {
            // The largest square that fits, at the left edge and centred in height: a box 10 wide
            // and 30 high gives a side of 10 starting at y = 10.
            const float side = std::min(box.y1 - box.y0, box.x1 - box.x0);
            const float y0 = (box.y0 + box.y1 - side) * 0.5f;
            const Rect square{box.x0, y0, box.x0 + side, y0 + side};
            Flat(m, square, toggle->boxColor.ToVec4(), box);
            if (toggle->isOn()) {
                // A fifth is left free on each side, so a square of 20 holds a mark of 12.
                const float inset = side * 0.2f;
                Flat(m,
                     {square.x0 + inset, square.y0 + inset, square.x1 - inset, square.y1 - inset},
                     toggle->checkColor.ToVec4(), box);
            }
        }
        if (const Slider* slider = object.GetComponent<Slider>();
            slider && slider->isActiveAndEnabled()) {
            const float h = box.y1 - box.y0;
            const float mid = (box.y0 + box.y1) * 0.5f;
            const float t = std::clamp(slider->normalizedValue(), 0.0f, 1.0f);
            // The handle's centre. In a box 200 by 20 with t = 0.25 it lies at 50, the bar runs
            // from y = 7 to 13 and the handle from x = 44 to 56; near the ends the box cuts the
            // handle off.
            const float at = box.x0 + (box.x1 - box.x0) * t;
            Flat(m, {box.x0, mid - h * 0.15f, box.x1, mid + h * 0.15f}, slider->trackColor.ToVec4(),
                 box);
            Flat(m, {box.x0, mid - h * 0.15f, at, mid + h * 0.15f}, slider->fillColor.ToVec4(),
                 box);
            Flat(m, {at - h * 0.3f, box.y0, at + h * 0.3f, box.y1}, slider->handleColor.ToVec4(),
                 box);
        }
        if (const Text* text = object.GetComponent<Text>(); text && text->isActiveAndEnabled()) {
            TextElement(*text, m, box);
        }
    }
};

GlWorldUi::GlWorldUi(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
// Defined here because unique_ptr can delete Impl only where the type is complete.
GlWorldUi::~GlWorldUi() = default;

// Returns null with the reason in error if the fonts or the program fail; the unique_ptr then
// cleans up what was already made.
std::unique_ptr<GlWorldUi> GlWorldUi::Create(std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->fonts = FontSet::LoadDefault(error);
    if (!impl->fonts) return nullptr;
    impl->program = gl::LinkProgram(UiVertex, UiFragment, error);
    if (impl->program == 0) return nullptr;
    impl->uViewProjection = glGetUniformLocation(impl->program, "viewProjection");
    // glUniform1i acts on the program in use. The units 0 and 1 must match those DrawCanvas binds
    // the atlas and the pictures to.
    glUseProgram(impl->program);
    glUniform1i(glGetUniformLocation(impl->program, "atlas"), 0);
    glUniform1i(glGetUniformLocation(impl->program, "picture"), 1);
    glUseProgram(0);
    // The white corner for flat quads.
    for (int y = 0; y < 6; ++y) {
        // WhiteUv points at (2, 2), so this block of 6 by 6 pixels leaves white on all sides of it
        // for linear filtering.
        for (int x = 0; x < 6; ++x) impl->atlas[std::size_t(y) * AtlasSize + std::size_t(x)] = 255;
    }
    glGenVertexArrays(1, &impl->vao);
    glGenBuffers(1, &impl->vbo);
    glGenTextures(1, &impl->texture);
    glBindTexture(GL_TEXTURE_2D, impl->texture);
    // These settings belong to the texture object and outlast every later Upload, which supplies
    // the image itself.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return std::unique_ptr<GlWorldUi>(new GlWorldUi(std::move(impl)));
}

// Starts a new list of canvases and hands each one's index, queue and sort distance to add.
// Textures of dropped pictures are freed here, before any canvas of the new list is drawn.
void GlWorldUi::Collect(const RenderFrame& frame, const glm::vec3& eye,
                        const std::function<void(std::size_t, int, float)>& add) {
    Impl& impl = *_impl;
    impl.canvases.clear();
    impl.ForgetDroppedPictures();
    for (const Canvas* canvas : Canvas::Enabled()) {
        // A frame without a scene takes the canvases of all scenes.
        if (frame.scene && &canvas->scene() != frame.scene) continue;
        if (!canvas->isActiveAndEnabled()) continue;
        impl.canvases.push_back(canvas);
        // Measured to the canvas's own position. Each step of sortingOrder takes off 0.001, so
        // order 5 at distance 3 sorts as 2.995.
        const float distance = glm::length(canvas->transform().position() - eye);
        // A higher sorting order draws later among canvases at about the same distance.
        add(impl.canvases.size() - 1, UiQueue, distance - float(canvas->sortingOrder) * 1e-3f);
    }
}

// Builds and draws one collected canvas and returns the number of draw calls, 0 for an index out
// of range or a canvas without visible quads.
int GlWorldUi::DrawCanvas(std::size_t index, const glm::mat4& viewProjection) {
    Impl& impl = *_impl;
    if (index >= impl.canvases.size()) return 0;
    impl.vertices.clear();
    // BindForNext reads the last run, so there has to be one before the first element.
    impl.runs.assign(1, Run{});
    impl.scene = &impl.canvases[index]->scene();
    GameObject& root = impl.canvases[index]->gameObject();
    root.VisitSubtree(false, [&](GameObject& object) {
        impl.Element(object);
        return true;
    });
    if (impl.vertices.empty()) return 0;
    // Has to follow the walk, which may have added glyphs, and come before the bindings below,
    // since uploads bind textures themselves.
    impl.Upload();
    glUseProgram(impl.program);
    glUniformMatrix4fv(impl.uViewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, impl.texture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    // Elements of a canvas share a plane, so depth written by one could reject the next. The
    // scene's depth is still tested, and things in front hide the canvas.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(impl.vao);
    glBindBuffer(GL_ARRAY_BUFFER, impl.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(impl.vertices.size() * sizeof(Vertex)),
                 impl.vertices.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, fromPicture)));
    // One draw a run of vertices with the same picture, in the order the elements came.
    int draws = 0;
    for (std::size_t i = 0; i < impl.runs.size(); ++i) {
        const std::size_t first = impl.runs[i].first;
        const std::size_t end =
            i + 1 < impl.runs.size() ? impl.runs[i + 1].first : impl.vertices.size();
        // A run stays empty when its image had no area and another picture followed.
        if (end <= first) continue;
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, impl.runs[i].picture);
        glDrawArrays(GL_TRIANGLES, GLint(first), GLsizei(end - first));
        ++draws;
    }
    // Unit 0 is made active again at the end, since Upload and PictureAt bind to whichever unit is
    // active.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    return draws;
}

}  // namespace tessellon
