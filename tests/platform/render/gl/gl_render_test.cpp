/*
 * Draws real brick meshes with OpenGL into a small offscreen framebuffer, then judges single
 * pixels read back from it. Drawing follows a fixed order: bind and clear, begin with a camera and
 * light, draw, read the pixels. Brick colours are red over a blue background, so the two channels
 * tell brick from background. The picture writers are checked by loading their files again with
 * stb_image.
 */
#include <unistd.h>
#include <array>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>
#include <stb_image.h>
#include <glm/gtc/matrix_transform.hpp>

#include "assets/brick_dimensions.h"
#include "assets/brick_meshes.h"
#include "platform/render/gl/gl_context.h"
#include "platform/render/gl/gl_framebuffer.h"
#include "platform/render/gl/gl_lit_renderer.h"
#include "platform/render/gl/gl_mesh.h"

namespace tessellon {
namespace {

constexpr int Size = 64;
const glm::vec4 Background{0.0f, 0.0f, 1.0f, 1.0f};

class GlDraw : public ::testing::Test {
protected:
    // The context comes first, since the framebuffer and renderer are made of GL objects that need
    // one. If an assertion fails here, GoogleTest skips the test body but still runs TearDown,
    // where resetting an empty pointer does nothing.
    void SetUp() override {
        std::string error;
        context = GlContext::Create(error);
        ASSERT_NE(context, nullptr) << error;
        framebuffer = GlFramebuffer::Create(Size, Size, 1, error);
        ASSERT_NE(framebuffer, nullptr) << error;
        renderer = GlLitRenderer::Create(error);
        ASSERT_NE(renderer, nullptr) << error;
    }
    // Reverse order of creation, so that GL objects are released while their context still exists.
    // Meshes local to a test body are gone before this runs.
    void TearDown() override {
        renderer.reset();
        framebuffer.reset();
        context.reset();
    }

    // Looks straight down at the origin from above, lit from above.
    void LookDown() {
        // The view runs along -y, so up has to be another axis, here +z. From a height of 0.5, a
        // 20 degree view covers about 0.18 units of the ground.
        const glm::vec3 eye(0.0f, 0.5f, 0.0f);
        renderer->Begin(glm::lookAtLH(eye, glm::vec3(0.0f), glm::vec3(0, 0, 1)),
                        glm::perspectiveLH_NO(glm::radians(20.0f), 1.0f, 0.01f, 2.0f), eye,
                        glm::vec3(0, 1, 0));
    }

    // Four bytes per pixel, row after row: the centre (32, 32) starts at (32 * 64 + 32) * 4 =
    // 8320. The bytes become ints so that failures print numbers and not characters.
    std::array<int, 4> Pixel(const std::vector<std::uint8_t>& pixels, int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * Size + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }

    std::unique_ptr<GlContext> context;
    std::unique_ptr<GlFramebuffer> framebuffer;
    std::unique_ptr<GlLitRenderer> renderer;
};

TEST_F(GlDraw, OnlyOneContextAtATime) {
    std::string error;
    // The fixture's context is still alive, so a second one must be refused with a reason, and the
    // first must go on working.
    EXPECT_EQ(GlContext::Create(error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(context->Version().empty());
}

TEST_F(GlDraw, OutwardFacesAreTheOnesDrawn) {
    // The closed body of a 2x2 seen from above: its lit top face must show. Were windings or
    // the cull convention wrong, the inside of the bottom face (unlit) would show instead.
    const auto model = BuildModularBrickModel("2x2");
    const GlMesh body(*model->Group(FlatBodyGroup)[0]->mesh);
    framebuffer->BindAndClear(Background);
    LookDown();
    renderer->Draw(body, glm::scale(glm::mat4(1.0f), glm::vec3(brick::ModelScale)),
                   {1.0f, 0.0f, 0.0f, 1.0f});
    const auto pixels = framebuffer->ReadPixels();
    const auto centre = Pixel(pixels, Size / 2, Size / 2);
    // Lit red (about 250) rather than the ambient-only inside of the bottom (about 140).
    EXPECT_GT(centre[0], 230) << "lit top face";
    // Red must also clearly beat blue, which rules out the background showing at the centre.
    EXPECT_GT(centre[0], centre[2] + 60);
    const auto corner = Pixel(pixels, 1, 1);
    EXPECT_EQ(corner[2], 255) << "background outside the brick";
    EXPECT_EQ(corner[0], 0);
}

TEST_F(GlDraw, GhostBlendsOverWhatIsBehindIt) {
    const auto mesh = CompleteBrickMesh("2x2");
    const GlMesh gpu(*mesh);
    framebuffer->BindAndClear(Background);
    LookDown();
    renderer->DrawTranslucent(gpu, glm::scale(glm::mat4(1.0f), glm::vec3(brick::ModelScale)),
                              {1.0f, 0.0f, 0.0f, 0.5f});
    // At alpha 0.5, half of the background's 255 blue remains, about 127. The limit of 60 leaves
    // room for lighting, but an opaque brick would fail on blue and an undrawn one on red.
    const auto centre = Pixel(framebuffer->ReadPixels(), Size / 2, Size / 2);
    // Both the ghost's red and the blue behind it show through.
    EXPECT_GT(centre[0], 60);
    EXPECT_GT(centre[2], 60);
}

TEST_F(GlDraw, PngHoldsThePixelsTopRowFirst) {
    framebuffer->BindAndClear(Background);
    // A red brick in the top half of the picture only.
    const glm::vec3 eye(0.0f, 0.5f, 0.0f);
    renderer->Begin(glm::lookAtLH(eye, glm::vec3(0.0f), glm::vec3(0, 0, 1)),
                    glm::perspectiveLH_NO(glm::radians(20.0f), 1.0f, 0.01f, 2.0f), eye,
                    glm::vec3(0, 1, 0));
    // Covers rows 0 to 31 of the picture, as the checks below expect the brick there. The square
    // view is squashed to half height, which puts the brick's centre at row 16.
    framebuffer->SetViewport(0, 0, Size, Size / 2);
    const GlMesh gpu(*CompleteBrickMesh("4x2"));
    renderer->Draw(gpu, glm::scale(glm::mat4(1.0f), glm::vec3(brick::ModelScale)), {1, 0, 0, 1});
    const auto pixels = framebuffer->ReadPixels();
    // The process id keeps test runs going on at the same time from sharing a file.
    const auto path = (std::filesystem::temp_directory_path() /
                       ("tessellon-gl-" + std::to_string(::getpid()) + ".png"))
                          .string();
    std::string error;
    ASSERT_TRUE(WritePng(path, Size, Size, pixels, error)) << error;
    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels makes the loaded layout match the indices below, whatever the file
    // stores.
    unsigned char* loaded = stbi_load(path.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(w, Size);
    EXPECT_EQ(h, Size);
    // Row 16 and row 48, both in column 32: the middle of each half.
    const std::size_t top = (static_cast<std::size_t>(Size / 4) * Size + Size / 2) * 4;
    const std::size_t bottom = (static_cast<std::size_t>(3 * Size / 4) * Size + Size / 2) * 4;
    EXPECT_GT(loaded[top], 150) << "the brick is in the top half";
    EXPECT_EQ(loaded[bottom + 2], 255) << "background in the bottom half";
    stbi_image_free(loaded);
    std::filesystem::remove(path);

    // One row more would need 64 * 65 * 4 = 16640 bytes, but the buffer holds 16384.
    EXPECT_FALSE(WritePng(path, Size, Size + 1, pixels, error)) << "size mismatch";
    EXPECT_FALSE(WritePng("/nonexistent-dir/x.png", Size, Size, pixels, error));
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-dir/x.png.partial"));
}

TEST(WritePictureTest, WritesPngJpegAndPpmByExtensionAndRefusesOthers) {
    // Left half red, right half blue, 32 × 16.
    constexpr int W = 32, H = 16;
    // Starting at 255 everywhere leaves alpha opaque, as the loop sets only the three colours.
    std::vector<std::uint8_t> rgba(W * H * 4, 255);
    for (int i = 0; i < W * H; ++i) {
        const bool left = i % W < W / 2;
        rgba[i * 4 + 0] = left ? 230 : 10;
        rgba[i * 4 + 1] = 20;
        rgba[i * 4 + 2] = left ? 10 : 230;
    }
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tessellon-picture-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The mixed names also check that the extension is matched without regard to case and that the
    // longer JPEG form is accepted.
    for (const char* name : {"a.png", "a.jpg", "a.JPEG", "a.ppm"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        std::string error;
        ASSERT_TRUE(WritePicture(path, W, H, rgba, error)) << error;
        int w = 0, h = 0, channels = 0;
        unsigned char* loaded = stbi_load(path.c_str(), &w, &h, &channels, 4);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(w, W);
        EXPECT_EQ(h, H);
        // Both samples are in row 8, at columns 4 and 28, well away from the seam at column 16
        // where JPEG may blur the colours. The wide limits (230 needs only 180, 10 may reach 60)
        // allow for its losses.
        const unsigned char* left = loaded + (8 * W + 4) * 4;
        const unsigned char* right = loaded + (8 * W + 28) * 4;
        EXPECT_GT(left[0], 180);
        EXPECT_LT(left[2], 60);
        EXPECT_GT(right[2], 180);
        EXPECT_LT(right[0], 60);
        stbi_image_free(loaded);
        // The partial file must be gone once the picture is complete.
        EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
    }
    std::string error;
    EXPECT_FALSE(WritePicture((dir / "a.gif").string(), W, H, rgba, error));
    EXPECT_NE(error.find(".png, .jpg or .ppm"), std::string::npos) << error;
    EXPECT_FALSE(WritePicture((dir / "b.ppm").string(), W, H + 1, rgba, error));
    EXPECT_FALSE(WritePicture("/nonexistent-dir/x.jpg", W, H, rgba, error));
    // A refused write must leave nothing behind, whether it was the extension or the size that was
    // wrong.
    EXPECT_FALSE(std::filesystem::exists(dir / "a.gif"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b.ppm"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tessellon
