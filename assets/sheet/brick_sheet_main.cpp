// Draws every catalogue brick type side by side, coloured by category and lit, with its
// PrefabName and triangle count, plus one cell with the snap preview's ghost look; writes a
// PNG and prints each type's triangle and vertex counts.
//
//   tessellon-brick-sheet OUT.png [--cell PIXELS] [--underside]
//   tessellon-brick-sheet --gltf DIR   (no display needed) writes every type as DIR/<name>.glb
//                                      and its modular model as DIR/<name>_modular.glb, making
//                                      DIR (and its parents) when it is not there
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "assets/brick_dimensions.h"
#include "assets/brick_ghost_look.h"
#include "assets/brick_meshes.h"
#include "assets/brick_shape.h"
#include "assets/gltf_writer.h"
#include "catalogue/brick_catalogue_table.h"
#include "platform/engine/log.h"
#include "platform/render/gl/gl_context.h"
#include "platform/render/gl/gl_framebuffer.h"
#include "platform/render/gl/gl_lit_renderer.h"
#include "platform/render/gl/gl_mesh.h"
#include "platform/render/gl/gl_text.h"

namespace tessellon {
namespace {

// The grid is fixed at 11 x 6 = 66 cells and the ghost takes one, so it has room for 65 types; a
// larger catalogue needs more rows.
constexpr int Columns = 11;
constexpr int Rows = 6;
// Pixels below each cell for two lines of text, the second of which starts 18 pixels down.
constexpr int LabelHeight = 34;

// The name is tested before the category, so a plant is green whatever category it is in. Unlisted
// categories fall through to grey.
glm::vec4 CategoryColor(const BrickCatalogueEntry& entry) {
    const std::string_view c = entry.category;
    if (entry.prefabName.find("Plant") != std::string_view::npos) return {0.05f, 0.35f, 0.06f, 1};
    if (c == "bricks") return {0.62f, 0.03f, 0.02f, 1};
    if (c == "tiles") return {0.02f, 0.16f, 0.55f, 1};
    if (c == "plates") return {0.85f, 0.62f, 0.02f, 1};
    if (c == "slopes") return {0.08f, 0.40f, 0.12f, 1};
    if (c == "side_studs") return {0.85f, 0.25f, 0.02f, 1};
    return {0.55f, 0.55f, 0.58f, 1};
}

// The rightmost factor acts first: the turn is about z, then x, then y.
glm::quat EulerDegrees(const glm::vec3& d) {
    return glm::angleAxis(glm::radians(d.y), glm::vec3(0, 1, 0)) *
           glm::angleAxis(glm::radians(d.x), glm::vec3(1, 0, 0)) *
           glm::angleAxis(glm::radians(d.z), glm::vec3(0, 0, 1));
}

// World bounds of a mesh under a transform.
Bounds Transformed(const Bounds& b, const glm::mat4& m) {
    Bounds out;
    // The bits of i choose the corner: i = 5 takes max x, min y and max z. All eight are needed
    // because a rotation can make any of them the extreme one.
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y,
                               (i & 4) ? b.max.z : b.min.z};
        out.Encapsulate(glm::vec3(m * glm::vec4(corner, 1.0f)));
    }
    return out;
}

struct Camera {
    glm::mat4 view, projection;
    glm::vec3 eye;
};

// A camera in front of, to the right of and above the bounds (the picker looks along +z, so
// the fronts of bricks face -z), fitted so that the bounds fill the cell.
Camera FitCamera(const Bounds& bounds, float aspect, bool underside) {
    const glm::vec3 centre = bounds.Center();
    // Half the diagonal is the radius of a sphere around the whole box, so the fit holds from any
    // direction.
    const float radius = glm::length(bounds.Size()) * 0.5f;
    const float fov = glm::radians(28.0f);
    const glm::vec3 direction = glm::normalize(glm::vec3(0.55f, underside ? -0.9f : 0.62f, -1.0f));
    // The sine gives the distance at which the view cone just touches the sphere, and 1.02 leaves
    // a small margin. A radius of 1 gives about 4.13 * 1.02 = 4.22.
    const float distance = radius / std::sin(fov * 0.5f) * 1.02f;
    Camera camera;
    camera.eye = centre + direction * distance;
    camera.view = glm::lookAtLH(camera.eye, centre, glm::vec3(0, 1, 0));
    // The clip planes follow the distance, so bricks of any size fit between them: for radius 1
    // they lie near 0.21 and 12.6, around a sphere reaching from 3.2 to 5.2.
    camera.projection = glm::perspectiveLH_NO(fov, aspect, distance * 0.05f, distance * 3.0f);
    return camera;
}

// Stops at the first type that fails and returns 1; files written before it stay in the folder.
int WriteAllGltf(const std::string& dir) {
    std::error_code made;
    std::filesystem::create_directories(dir, made);
    // The second test covers a path that exists without being a folder and for which no error code
    // was set.
    if (made || !std::filesystem::is_directory(dir)) {
        std::fprintf(stderr, "tessellon-brick-sheet: cannot make the folder %s: %s\n", dir.c_str(),
                     made ? made.message().c_str() : "a file of that name is in the way");
        return 1;
    }
    for (const BrickCatalogueEntry& entry : BrickCatalogueTable()) {
        // Catalogue names hold only letters, digits, '-' and '_': safe as file names.
        const std::string name(entry.prefabName);
        std::string error;
        // The modular file is tried only once the complete one has succeeded, so `error` belongs
        // to the call that failed.
        if (!WriteBrickTypeGltf(name, dir + "/" + name + ".glb", false, error) ||
            !WriteBrickTypeGltf(name, dir + "/" + name + "_modular.glb", true, error)) {
            std::fprintf(stderr, "tessellon-brick-sheet: %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("wrote %zu types to %s\n", BrickCatalogueTable().size(), dir.c_str());
    return 0;
}

int Run(const std::string& out, int cell, bool underside) {
    std::string error;
    // The context is created before the other GL objects and declared ahead of them, so it is also
    // destroyed after them.
    auto context = GlContext::Create(error);
    if (!context) {
        std::fprintf(stderr, "tessellon-brick-sheet: %s\n", error.c_str());
        return 1;
    }
    const int width = Columns * cell;
    const int height = Rows * (cell + LabelHeight);
    // Each step runs only if the one before succeeded, so the single test of `text` covers all
    // three.
    auto framebuffer = GlFramebuffer::Create(width, height, 8, error);
    auto renderer = framebuffer ? GlLitRenderer::Create(error) : nullptr;
    auto text = renderer ? GlText::Create(error) : nullptr;
    if (!text) {
        std::fprintf(stderr, "tessellon-brick-sheet: %s\n", error.c_str());
        return 1;
    }
    std::printf("renderer: %s (%s)\n", context->Renderer().c_str(), context->Version().c_str());
    framebuffer->BindAndClear({0.90f, 0.91f, 0.93f, 1.0f});
    const glm::vec3 toLight = glm::normalize(glm::vec3(0.35f, 1.0f, -0.55f));
    const float aspect = 1.0f;
    std::size_t totalTriangles = 0;

    // Labels are gathered while the bricks are drawn and put on the sheet afterwards, when the
    // viewport covers the whole image.
    struct Label {
        std::string name, detail;
        int column, row;
    };
    std::vector<Label> labels;
    const auto table = BrickCatalogueTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const BrickCatalogueEntry& entry = table[i];
        const auto mesh = CompleteBrickMesh(entry.prefabName);
        // The cell comes from the table index, so a type without a mesh leaves a gap and does not
        // shift the others.
        if (!mesh) continue;
        // Cells fill row by row: index 25 lands in column 3 of row 2.
        const int column = static_cast<int>(i) % Columns;
        const int row = static_cast<int>(i) / Columns;
        // The scale acts before the rotation. The bounds go through this same matrix, so the
        // camera fits what is really drawn.
        const glm::mat4 model = glm::mat4_cast(EulerDegrees(entry.rotation)) *
                                glm::scale(glm::mat4(1.0f), glm::vec3(brick::ModelScale));
        const Camera camera =
            FitCamera(Transformed(mesh->CalculateBounds(), model), aspect, underside);
        // A row is a cell plus its label strip, so with cells of 200 pixels row 2 starts at 2 *
        // 234 = 468.
        framebuffer->SetViewport(column * cell, row * (cell + LabelHeight), cell, cell);
        renderer->Begin(camera.view, camera.projection, camera.eye, toLight);
        GlMesh gpu(*mesh);
        renderer->Draw(gpu, model, CategoryColor(entry));
        totalTriangles += mesh->TriangleCount();
        std::printf("%-20s %6zu triangles %6zu vertices\n", std::string(entry.prefabName).c_str(),
                    mesh->TriangleCount(), mesh->VertexCount());
        labels.push_back({std::string(entry.prefabName),
                          std::to_string(mesh->TriangleCount()) + " tris", column, row});
    }

    // The last cell: a 2x2 ghost where it would snap onto a 2x4.
    {
        // The table's size is the first free index: with 65 types the ghost goes to column 10 of
        // row 5.
        const int column = static_cast<int>(table.size()) % Columns;
        const int row = static_cast<int>(table.size()) / Columns;
        const auto base = CompleteBrickMesh("4x2");
        const auto ghost = CompleteBrickMesh("2x2");
        const glm::mat4 scale = glm::scale(glm::mat4(1.0f), glm::vec3(brick::ModelScale));
        // The translation stands left of the scale, so the offset of one stud along x and one
        // layer up is in world units and is not scaled again.
        const glm::mat4 ghostModel =
            glm::translate(glm::mat4(1.0f), glm::vec3(brick::StudPitch, brick::BrickLayer, 0)) *
            scale;
        // The camera is fitted to both bricks together, or the raised ghost could stick out of the
        // cell.
        Bounds both = Transformed(base->CalculateBounds(), scale);
        both.Encapsulate(Transformed(ghost->CalculateBounds(), ghostModel));
        const Camera camera = FitCamera(both, aspect, underside);
        framebuffer->SetViewport(column * cell, row * (cell + LabelHeight), cell, cell);
        renderer->Begin(camera.view, camera.projection, camera.eye, toLight);
        GlMesh baseGpu(*base), ghostGpu(*ghost);
        // The solid brick is drawn first, because the translucent one blends with what is already
        // there.
        renderer->Draw(baseGpu, scale, {0.62f, 0.03f, 0.02f, 1});
        renderer->DrawTranslucent(ghostGpu, ghostModel, BrickGhostColor);
        labels.push_back({"ghost", "snap preview", column, row});
    }

    // Label positions are pixels of the whole image, so the last cell's viewport has to be undone
    // first.
    framebuffer->SetViewport(0, 0, width, height);
    for (const Label& label : labels) {
        // The largest scale that leaves 4 pixels free on each side. In a cell of 200, a name 120
        // wide at scale 1 gets 192 / 120 = 1.6, while one 60 wide is held at 2.
        const float fit = (static_cast<float>(cell) - 8.0f) / GlText::Width(label.name, 1.0f);
        const float scale = std::min(2.0f, fit);
        const float x0 = static_cast<float>(label.column * cell);
        const float y0 = static_cast<float>(label.row * (cell + LabelHeight) + cell);
        text->Draw(label.name,
                   x0 + (static_cast<float>(cell) - GlText::Width(label.name, scale)) * 0.5f, y0,
                   scale, {0.1f, 0.1f, 0.12f, 1}, width, height);
        text->Draw(label.detail,
                   x0 + (static_cast<float>(cell) - GlText::Width(label.detail, 1.5f)) * 0.5f,
                   y0 + 18.0f, 1.5f, {0.35f, 0.35f, 0.4f, 1}, width, height);
    }
    // The triangle total leaves out the ghost cell, whose bricks are already counted under their
    // own types.
    std::printf("total %zu triangles over %zu types\n", totalTriangles, table.size());
    // The pixels are read only after the labels are drawn, so the picture includes them.
    if (!WritePng(out, width, height, framebuffer->ReadPixels(), error)) {
        std::fprintf(stderr, "tessellon-brick-sheet: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s (%d x %d)\n", out.c_str(), width, height);
    return 0;
}

}  // namespace
}  // namespace tessellon

// Returns 0 on success, 1 when the work fails and 2 for a wrong command line.
int main(int argc, char** argv) {
    std::string out;
    int cell = 200;
    bool underside = false;
    std::string gltfDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last fails this test and ends in the usage
        // message.
        if (arg == "--cell" && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, which the range check below turns down.
            cell = std::atoi(argv[++i]);
        } else if (arg == "--gltf" && i + 1 < argc) {
            gltfDir = argv[++i];
        } else if (arg == "--underside") {
            underside = true;
        } else if (!arg.empty() && arg[0] != '-' && out.empty()) {
            // Only the first plain argument is taken as the output; a second one is a usage error.
            out = arg;
        } else {
            std::fprintf(stderr,
                         "usage: tessellon-brick-sheet OUT.png [--cell PIXELS] [--underside] | "
                         "--gltf DIR\n");
            return 2;
        }
    }
    // The glTF mode is chosen before the picture's arguments are checked and creates no GL
    // context, so it ignores the output name and cell size.
    if (!gltfDir.empty()) {
        try {
            return tessellon::WriteAllGltf(gltfDir);
        } catch (const std::exception& e) {
            tessellon::Log::Exception(e.what(), "tessellon-brick-sheet");
            return 1;
        }
    }
    // The limits bound the image as well: cells of 1024 already make a sheet of 11264 x 6348
    // pixels.
    if (out.empty() || cell < 64 || cell > 1024) {
        std::fprintf(stderr,
                     "usage: tessellon-brick-sheet OUT.png [--cell PIXELS 64..1024] [--underside] "
                     "| --gltf DIR\n");
        return 2;
    }
    // An exception from the drawing or the PNG writing is logged and becomes exit code 1 instead
    // of ending the program abruptly.
    try {
        return tessellon::Run(out, cell, underside);
    } catch (const std::exception& e) {
        tessellon::Log::Exception(e.what(), "tessellon-brick-sheet");
        return 1;
    }
}
