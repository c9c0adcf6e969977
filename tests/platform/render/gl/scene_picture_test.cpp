// Pictures of scenes drawn by the GL back end through a camera, checked pixel by pixel: bricks
// in their colours with their studs, the ghost blended in front and hidden behind, disabled
// renderers gone, instancing, lines, lighting, shininess and quality, and world-space text
// and pictures.
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>
#include <glm/gtc/matrix_transform.hpp>

#include "assets/brick_dimensions.h"
#include "assets/brick_meshes.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/camera.h"
#include "platform/render/gl/gl_context.h"
#include "platform/render/gl/gl_framebuffer.h"
#include "platform/render/gl/gl_render_backend.h"
#include "platform/render/light.h"
#include "platform/render/line_renderer.h"
#include "platform/render/material.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_system.h"
#include "platform/ui/canvas.h"
#include "platform/ui/color_picker.h"
#include "platform/ui/picture.h"
#include "platform/ui/widgets.h"

namespace tessellon {
namespace {

// Sampling columns, pixel-count thresholds and the canvas scale in these tests were chosen for
// this size. At 96 by 72 and a 40 degree view, one pixel covers about 10 mm at a distance of 1 m,
// so another size means checking the limits again.
constexpr int W = 96;
constexpr int H = 72;

using Pixel = std::array<int, 3>;

// Gives each test its own scene, GL context and offscreen target. A test places the camera with
// Look, adds objects, and calls Picture, which runs one frame and reads the target back. The scene
// stays alive between calls, so a test can change one thing and compare two pictures.
class ScenePicture : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        std::string error;
        context = GlContext::Create(error);
        ASSERT_NE(context, nullptr) << error;
        framebuffer = GlFramebuffer::Create(W, H, 1, error);
        ASSERT_NE(framebuffer, nullptr) << error;
        auto owned = GlRenderBackend::Create(error);
        ASSERT_NE(owned, nullptr) << error;
        // Ownership moves to the render system below. This plain pointer stays behind so that
        // tests can read the draw statistics, and it is valid only until TearDown takes the
        // backend away.
        backend = owned.get();
        backend->SetMainTarget({framebuffer->Id(), W, H});
        RenderSystem& system = RenderSystem::Of(scene);
        system.SetBackend(std::move(owned));
        // One sample per pixel keeps edges hard, which gives the multisampling test a picture to
        // compare with.
        system.quality().msaaSamples = 1;
        eye = scene.CreateGameObject("Head");
        camera = eye->AddComponent<Camera>();
        camera->fieldOfView = 40.0f;
        // Black is what Dark recognises, so an empty spot in a picture can be told from a drawn
        // one.
        camera->backgroundColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    }
    void TearDown() override {
        // The backend goes first, while the context its GL objects belong to still exists; the
        // framebuffer follows for the same reason, and the context is last. GoogleTest also runs
        // this after a failed SetUp, where resetting an empty pointer does nothing.
        RenderSystem::Of(scene).SetBackend(nullptr);
        framebuffer.reset();
        context.reset();
    }

    // Puts the head at `position` looking at `target`.
    void Look(const glm::vec3& position, const glm::vec3& target) {
        eye->transform().SetPosition(position);
        const glm::vec3 forward = glm::normalize(target - position);
        // An up vector almost parallel to the view direction gives no usable rotation. From (0,
        // 0.6, 0.001) to the origin, forward.y is about -1, so +z becomes up and +x stays on the
        // right of the picture. `position` and `target` must differ, or normalising divides by
        // zero.
        const glm::vec3 up = std::abs(forward.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        eye->transform().SetRotation(glm::quatLookAtLH(forward, up));
    }

    // Without a `material` the brick uses the fixture's shared one. The colour goes into the
    // renderer's property block and not into the material, so bricks of different colours can
    // share a material.
    GameObject* Brick(const std::string& name, const std::string& type, const Color& color,
                      const glm::vec3& position, std::shared_ptr<Material> material = nullptr) {
        GameObject* go = scene.CreateGameObject(name);
        go->transform().SetPosition(position);
        go->transform().SetLocalScale(glm::vec3(brick::ModelScale));
        go->AddComponent<MeshFilter>(CompleteBrickMesh(type));
        auto* renderer = go->AddComponent<MeshRenderer>(material ? material : brickMaterial);
        MaterialPropertyBlock block;
        block.SetColor("_Color", color);
        renderer->SetPropertyBlock(block);
        return go;
    }

    // With TESSELLON_PICTURE_DIR set, every picture is also written there to be looked at.
    std::vector<std::uint8_t> Picture() {
        // Every call advances the scene by one frame, and the backend's statistics read afterwards
        // belong to that frame.
        scene.Frame(1.0f / 60.0f);
        auto pixels = framebuffer->ReadPixels();
        if (const char* dir = std::getenv("TESSELLON_PICTURE_DIR")) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            // The counter keeps several pictures of one test apart, as in
            // "ScenePicture.StudsShowInTheLight-0.png" and then "-1.png". It starts at 0 in each
            // test because GoogleTest makes a new fixture object for each.
            const std::string path = std::string(dir) + "/" + info->test_suite_name() + "." +
                                     info->name() + "-" + std::to_string(pictures++) + ".png";
            std::string error;
            WritePng(path, W, H, pixels, error);
        }
        return pixels;
    }
    int pictures = 0;

    static Pixel At(const std::vector<std::uint8_t>& pixels, int x, int y) {
        // Four bytes per pixel, rows from the top, alpha left out of the result. Pixel (48, 36)
        // starts at byte (36 * 96 + 48) * 4 = 14016. The coordinates are not checked, so they must
        // lie inside the picture.
        const std::size_t i = (std::size_t(y) * W + std::size_t(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }

    // Pixels in a rectangle for which `test` holds.
    template <class F>
    static int Count(const std::vector<std::uint8_t>& pixels, int x0, int y0, int x1, int y1,
                     F&& test) {
        // The right and lower bounds are excluded, so the halves 0 to W / 2 and W / 2 to W share
        // no column and no pixel is counted twice.
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) n += test(At(pixels, x, y)) ? 1 : 0;
        }
        return n;
    }

    // The channel must be bright and also more than twice each of the others, so shading does not
    // matter much but grey and white fail. (200, 90, 80) passes, while (200, 110, 80) does not
    // because 200 is below 220.
    static bool Reddish(const Pixel& p) { return p[0] > 90 && p[0] > p[1] * 2 && p[0] > p[2] * 2; }
    static bool Bluish(const Pixel& p) { return p[2] > 90 && p[2] > p[0] * 2 && p[2] > p[1] * 2; }
    static bool Dark(const Pixel& p) { return p[0] + p[1] + p[2] < 30; }

    // Members are destroyed in reverse order, so the scene outlives the context. That is why
    // TearDown has to take the backend out of the scene by hand.
    Scene scene;
    std::unique_ptr<GlContext> context;
    std::unique_ptr<GlFramebuffer> framebuffer;
    GlRenderBackend* backend = nullptr;
    GameObject* eye = nullptr;
    Camera* camera = nullptr;
    std::shared_ptr<Material> brickMaterial = std::make_shared<Material>("Brick", "Brick");
};

TEST_F(ScenePicture, BricksShowInTheirColoursWhereTheyStand) {
    // From 0.6 m the view is about 0.58 m wide, so the two brick centres lie about 20 pixels
    // either side of the middle column and leave a gap there.
    Brick("red", "4x2", Color::Red(), {-0.12f, 0, 0});
    GameObject* blue = Brick("blue", "2x2", Color::Blue(), {0.12f, 0, 0});
    Look({0, 0.6f, 0.001f}, {0, 0, 0});
    auto pixels = Picture();
    // Seen from above, x to the right: red on the left, blue on the right, black between.
    EXPECT_GT(Count(pixels, 0, 0, W / 2, H, Reddish), 150);
    EXPECT_EQ(Count(pixels, W / 2, 0, W, H, Reddish), 0);
    EXPECT_GT(Count(pixels, W / 2, 0, W, H, Bluish), 60);
    EXPECT_TRUE(Dark(At(pixels, W / 2, H / 2)));
    EXPECT_TRUE(Dark(At(pixels, 1, 1)));

    // A renderer switched off (a chunk out of render distance) is not drawn.
    blue->GetComponent<MeshRenderer>()->SetEnabled(false);
    pixels = Picture();
    EXPECT_EQ(Count(pixels, W / 2, 0, W, H, Bluish), 0);
    // The red brick must still be there; otherwise an entirely empty picture would pass the check
    // for missing blue.
    EXPECT_GT(Count(pixels, 0, 0, W / 2, H, Reddish), 150);
}

TEST_F(ScenePicture, StudsShowInTheLight) {
    // The same brick with and without its studs, seen at a slant: the studs' lit sides and
    // shadowed flanks make pixels the flat top does not have.
    Look({0, 0.25f, -0.3f}, {0, 0, 0});
    GameObject* go = Brick("brick", "4x2", Color(0.8f, 0.8f, 0.8f, 1), {0, 0, 0});
    const auto withStuds = Picture();
    const auto model = BuildModularBrickModel("4x2");
    ASSERT_TRUE(model);
    // Only the mesh is swapped. Transform, colour and camera stay the same, so any difference
    // between the two pictures comes from the shape.
    go->GetComponent<MeshFilter>()->sharedMesh = model->Group(FlatBodyGroup)[0]->mesh;
    const auto flat = Picture();
    int differing = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const Pixel a = At(withStuds, x, y), b = At(flat, x, y);
            // A pixel counts once, however large its change. Red and green are added, so a shift
            // of 22 in both gives 44 and counts, while 20 in both gives 40 and does not.
            differing += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) > 40 ? 1 : 0;
        }
    }
    EXPECT_GT(differing, 80);
}

TEST_F(ScenePicture, TheGhostBlendsInFrontAndHidesBehind) {
    auto ghost = std::make_shared<Material>("BrickGhost", "Transparent");
    ghost->renderQueue = 3000;
    ghost->SetColor(Color(0.2f, 1.0f, 0.2f, 0.5f));
    Look({0, 0.6f, 0.001f}, {0, 0, 0});
    Brick("red", "4x2", Color::Red(), {0, 0, 0});
    // The brick alone at the centre pixel is the reference for both ghost positions below.
    const Pixel plain = At(Picture(), W / 2, H / 2);
    ASSERT_TRUE(Reddish(plain));

    // In front: both colours show.
    GameObject* preview =
        Brick("ghost", "2x2", Color(0.2f, 1.0f, 0.2f, 0.5f), {0, 0.05f, 0}, ghost);
    // Brick has set a colour on the renderer. Emptying the block removes it, so the ghost has to
    // take its colour and its alpha of 0.5 from the material.
    preview->GetComponent<MeshRenderer>()->SetPropertyBlock({});
    const Pixel front = At(Picture(), W / 2, H / 2);
    // At alpha 0.5 and leaving lighting aside, a brick red of 200 under the ghost's red of 51
    // blends to about 126: clearly less than before, but still well above 60. An opaque ghost
    // would fail the lower limit and an invisible one the upper.
    EXPECT_GT(front[1], plain[1] + 40) << "the ghost's green";
    EXPECT_GT(front[0], 60) << "the brick behind it";
    EXPECT_LT(front[0], plain[0] - 20);

    // Behind the brick: hidden by it.
    preview->transform().SetPosition({0, -0.06f, 0});
    // The ghost is now farther from the eye than the brick, so the depth test has to reject it at
    // this pixel. The tolerance of 3 allows for rounding only.
    const Pixel behind = At(Picture(), W / 2, H / 2);
    EXPECT_NEAR(behind[0], plain[0], 3);
    EXPECT_NEAR(behind[1], plain[1], 3);
}

TEST_F(ScenePicture, InstancedDrawsShowEveryInstanceInItsColour) {
    Look({0, 0.8f, 0.001f}, {0, 0, 0});
    auto material = std::make_shared<Material>("instanced", "Brick");
    std::vector<glm::mat4> matrices;
    std::vector<glm::vec4> colors;
    for (int i = 0; i < 3; ++i) {
        // The scale applies to the mesh first and the translation after it, so the 0.15 m spacing
        // is not shrunk by the model scale. From 0.8 m the outer bricks are centred near columns
        // 29 and 67, just inside the outer thirds counted below.
        matrices.push_back(
            glm::scale(glm::translate(glm::mat4(1.0f), {-0.15f + 0.15f * float(i), 0, 0}),
                       glm::vec3(brick::ModelScale)));
        colors.push_back(i == 1 ? glm::vec4(0, 0, 1, 1) : glm::vec4(1, 0, 0, 1));
    }
    // The draw is requested before the frame runs and shows up in the picture that follows. No
    // game object has a renderer here, so the statistics below count this request alone.
    ASSERT_TRUE(RenderSystem::Of(scene).DrawMeshInstanced(CompleteBrickMesh("2x2"), 0, material,
                                                          matrices, colors));
    const auto pixels = Picture();
    EXPECT_GT(Count(pixels, 0, 0, W / 3, H, Reddish), 20);
    EXPECT_GT(Count(pixels, W / 3, 0, 2 * W / 3, H, Bluish), 20);
    EXPECT_GT(Count(pixels, 2 * W / 3, 0, W, H, Reddish), 20);
    EXPECT_EQ(backend->stats().drawCalls, 1);
    EXPECT_EQ(backend->stats().instances, 3u);
}

TEST_F(ScenePicture, ManyRenderersOfOneMeshAreOneDrawPerThousandAndTwentyThree) {
    Look({0, 2.0f, 0.001f}, {0, 0, 0});
    auto mesh = CompleteBrickMesh("1x1");
    for (int i = 0; i < 1100; ++i) {
        GameObject* go = scene.CreateGameObject("b");
        // The remainder gives the column and the integer division the row: 40 columns from x =
        // -0.6 to 0.57 and 28 rows from z = -0.4 to 0.41. From 2 m the view spans about 1.94 by
        // 1.46 m, so the whole grid is visible and no brick is culled.
        go->transform().SetPosition(
            {float(i % 40) * 0.03f - 0.6f, 0, float(i / 40) * 0.03f - 0.4f});
        go->transform().SetLocalScale(glm::vec3(brick::ModelScale));
        go->AddComponent<MeshFilter>(mesh);
        go->AddComponent<MeshRenderer>(brickMaterial);
    }
    Picture();
    // With at most 1023 instances to a draw, 1100 bricks split into 1023 and 77. This relies on
    // all of them sharing one mesh and one material.
    EXPECT_EQ(backend->stats().drawCalls, 2);
    EXPECT_EQ(backend->stats().instances, 1100u);
    // Looking away, nothing is drawn.
    Look({0, 2.0f, 0.001f}, {0, 4.0f, 0.5f});
    // The camera now looks up and the grid is below it. The renderers are still enabled, so a
    // count of 0 can only come from culling against the view.
    Picture();
    EXPECT_EQ(backend->stats().instances, 0u);
}

TEST_F(ScenePicture, TheEnabledLightAndTheShininessChangeTheLook) {
    Look({0, 0.6f, 0.001f}, {0, 0, 0});
    Brick("grey", "2x2", Color(0.7f, 0.7f, 0.7f, 1), {0, 0, 0});
    GameObject* main = scene.CreateGameObject("MainLight");
    // The light points straight down, so +z serves as up; +y would be parallel to the direction
    // and give no valid rotation.
    main->transform().SetRotation(glm::quatLookAtLH(glm::vec3(0, -1, 0), glm::vec3(0, 0, 1)));
    auto* warm = main->AddComponent<Light>();
    warm->color = Color(1.0f, 0.4f, 0.1f, 1);
    GameObject* tutorial = scene.CreateGameObject("TutorialLight");
    // Both lights shine the same way, so swapping them changes only the colour that reaches the
    // brick.
    tutorial->transform().SetRotation(main->transform().rotation());
    auto* cold = tutorial->AddComponent<Light>();
    cold->color = Color(0.1f, 0.4f, 1.0f, 1);
    cold->SetEnabled(false);
    const Pixel litWarm = At(Picture(), W / 2, H / 2);
    EXPECT_GT(litWarm[0], litWarm[2] + 40);
    // The second light was created later and the first stays in the scene, so the picture has to
    // follow the enabled flags and not the order of creation.
    warm->SetEnabled(false);
    cold->SetEnabled(true);
    const Pixel litCold = At(Picture(), W / 2, H / 2);
    EXPECT_GT(litCold[2], litCold[0] + 40);

    RenderSystem::Of(scene).settings().reflectionIntensity = 0.0f;
    // The cold light stays on for both pictures and only the reflection setting changes. The
    // channels are summed because the extra shine may fall on any of them.
    const Pixel matte = At(Picture(), W / 2, H / 2);
    RenderSystem::Of(scene).settings().reflectionIntensity = 1.5f;
    const Pixel shiny = At(Picture(), W / 2, H / 2);
    EXPECT_GT(shiny[0] + shiny[1] + shiny[2], matte[0] + matte[1] + matte[2] + 20);
}

TEST_F(ScenePicture, LinesAreDrawnInTheirColourAndWidth) {
    Look({0, 0, -1.0f}, {0, 0, 0});
    GameObject* hand = scene.CreateGameObject("hand");
    auto* ray = hand->AddComponent<LineRenderer>();
    ray->SetPositions(std::vector<glm::vec3>{{-0.3f, 0, 0}, {0.3f, 0, 0}});
    // Seen from 1 m this is a band about 5 pixels thick and 60 long. The dark sample at H / 4 is
    // 18 rows above it, far outside its width.
    ray->startWidth = ray->endWidth = 0.05f;
    ray->startColor = ray->endColor = Color::Blue();
    auto pixels = Picture();
    EXPECT_TRUE(Bluish(At(pixels, W / 2, H / 2)));
    EXPECT_TRUE(Dark(At(pixels, W / 2, H / 4)));
    ray->SetEnabled(false);
    pixels = Picture();
    EXPECT_TRUE(Dark(At(pixels, W / 2, H / 2)));
}

TEST_F(ScenePicture, MultisamplingSmoothsEdgesAndRenderScaleStillFillsTheTarget) {
    Look({0, 0.6f, 0.001f}, {0, 0, 0});
    GameObject* go = Brick("red", "4x2", Color::Red(), {0, 0, 0});
    // Turned by 20 degrees, the edges cut across pixels, so many of them are only partly covered.
    // Edges parallel to the pixel grid would leave little for multisampling to smooth.
    go->transform().SetRotation(glm::angleAxis(glm::radians(20.0f), glm::vec3(0, 1, 0)));
    // Pixels between the brick's red and the background, along its slanted edges.
    const auto between = [](const Pixel& p) { return p[0] > 25 && p[0] < 100; };
    RenderSystem& system = RenderSystem::Of(scene);
    // This is the baseline: even with hard edges, shaded parts of the brick may fall between the
    // two limits, so the test below compares counts and does not expect zero here.
    const int hard = Count(Picture(), 0, 0, W, H, between);
    system.SetQualityLevel(3);
    EXPECT_EQ(system.quality().msaaSamples, 4);
    const int smooth = Count(Picture(), 0, 0, W, H, between);
    EXPECT_GT(smooth, hard + 20);
    system.quality().renderScale = 0.5f;
    const auto half = Picture();
    // Half scale renders only 48 by 36 pixels. Left unstretched in a corner, that picture would
    // not reach the centre pixel at (48, 36), so the red there shows that it was enlarged to the
    // whole target.
    EXPECT_GT(Count(half, 0, 0, W, H, Reddish), 300);
    EXPECT_TRUE(Reddish(At(half, W / 2, H / 2)));
}

// ---- world-space user interface
// ------------------------------------------------------------------

class UiPicture : public ScenePicture {
protected:
    void SetUp() override {
        ScenePicture::SetUp();
        // A failed ASSERT returns only from the function it stands in, so the base SetUp can come
        // back without a camera or an eye. Look would then use a null pointer.
        if (HasFatalFailure()) return;
        // A canvas 1 m in front of the camera: 1 unit is a millimetre, the view is about 730
        // by 550 units.
        Look({0, 0, -1.0f}, {0, 0, 0});
        board = scene.CreateGameObject("Board");
        board->transform().SetLocalScale(glm::vec3(0.001f));
        board->AddComponent<Canvas>();
    }

    // The position is the centre of the rectangle, in canvas units. All elements lie at z = 0
    // under the board, so depth does not separate them: one created later is drawn over an earlier
    // one.
    GameObject* Element(const std::string& name, float x, float y, float width, float height) {
        GameObject* go = scene.CreateGameObject(name, &board->transform());
        go->transform().SetLocalPosition({x, y, 0});
        auto* rect = go->AddComponent<UiRect>();
        rect->width = width;
        rect->height = height;
        return go;
    }

    Text* Label(const std::string& text, float x, float y, float width, float height, float size) {
        auto* t = Element("label", x, y, width, height)->AddComponent<Text>();
        t->SetText(text);
        t->fontSize = size;
        t->color = Color::White();
        return t;
    }

    // The pixel at canvas coordinates (units, y up) of the board 1 m in front of the camera.
    static Pixel AtCanvas(const std::vector<std::uint8_t>& pixels, float x, float y) {
        // At 1 m the visible height is 2 * tan(20 degrees) * 1000, about 728 units, and 72 rows
        // make that about 10.1 units per pixel. The 20 degrees are half the camera's field of
        // view, so the two must change together.
        const float unitsPerPixel = 2.0f * std::tan(glm::radians(20.0f)) * 1000.0f / float(H);
        // Canvas y grows upwards but picture rows grow downwards, hence the minus. (-200, 150)
        // gives column 48 - 19.8 and row 36 - 14.8, cut to pixel (28, 21).
        return At(pixels, int(float(W) / 2 + x / unitsPerPixel),
                  int(float(H) / 2 - y / unitsPerPixel));
    }

    // Bright text pixels in a picture region (x and y as fractions of the picture).
    int Ink(const std::vector<std::uint8_t>& pixels, float x0, float y0, float x1, float y1) {
        // The fractions are cut to whole pixels: 0.52 of the width is column 49, one past the
        // middle. The limit of 300 needs more than one channel, as pure red sums to 255 and does
        // not count.
        return Count(pixels, int(x0 * W), int(y0 * H), int(x1 * W), int(y1 * H),
                     [](const Pixel& p) { return p[0] + p[1] + p[2] > 300; });
    }

    GameObject* board = nullptr;
};

TEST_F(UiPicture, PanelsButtonsTogglesAndSlidersInTheirColours) {
    // Created first, the panel lies behind all the other elements.
    Element("panel", 0, 0, 700, 500)->AddComponent<Image>()->color = Color(0.0f, 0.0f, 0.6f, 1);
    GameObject* button = Element("button", -200, 150, 200, 100);
    button->AddComponent<Image>()->color = Color::Red();
    auto* press = button->AddComponent<Button>();
    auto* toggle = Element("toggle", 200, 150, 100, 100)->AddComponent<Toggle>();
    toggle->SetIsOnWithoutNotify(true);
    auto* slider = Element("slider", 0, -150, 600, 60)->AddComponent<Slider>();
    // The slider spans x = -300 to 300, so a value of 0.25 puts the handle around -300 + 0.25 *
    // 600 = -150. The samples at -220 and 100 lie on either side of it.
    slider->SetValueWithoutNotify(0.25f);
    auto pixels = Picture();
    // Canvas y up is picture up: the button is in the upper left.
    EXPECT_TRUE(Reddish(AtCanvas(pixels, -200, 150)));
    EXPECT_TRUE(Bluish(AtCanvas(pixels, 0, 0)));
    const Pixel check = AtCanvas(pixels, 200, 150);
    EXPECT_GT(check[1], check[0] + 40) << "the check mark of a toggle that is on";
    // The slider is filled to a quarter: fill colour left of the handle, track to the right.
    const Pixel filled = AtCanvas(pixels, -220, -150);
    const Pixel track = AtCanvas(pixels, 100, -150);
    EXPECT_GT(filled[2], track[2] + 60);
    EXPECT_GT(AtCanvas(pixels, -150, -170)[0], 200) << "the white handle";

    // Only the state of the two controls changes. The image keeps its full red, so a value under
    // 220 has to come from the disabled look.
    press->interactable = false;
    toggle->SetIsOnWithoutNotify(false);
    pixels = Picture();
    EXPECT_LT(AtCanvas(pixels, -200, 150)[0], 220) << "greyed while disabled";
    const Pixel box = AtCanvas(pixels, 200, 150);
    EXPECT_GT(box[0] + box[1] + box[2], 600) << "the empty white box";
}

TEST_F(UiPicture, TextIsDrawnWrappedAndClippedToItsRectangle) {
    // One word in the left half.
    Text* hello = Label("Hello", -250, 0, 400, 150, 120);
    auto pixels = Picture();
    // The rectangle runs from x = -450 to -50, which ends near column 43, so the right half of the
    // picture must stay empty.
    EXPECT_GT(Ink(pixels, 0.0f, 0.3f, 0.5f, 0.7f), 40);
    EXPECT_EQ(Ink(pixels, 0.5f, 0.0f, 1.0f, 1.0f), 0);
    hello->gameObject().SetActive(false);

    // A long line without wrapping is cut at the rectangle's right edge (the picture's middle).
    Text* cut = Label("WWWWWWWWWWWWWWWWWWWWWWWW", -200, 0, 400, 100, 80);
    // The rectangle covers x = -400 to 0. Twenty-four wide letters at size 80 need far more than
    // 400 units, so the line certainly reaches the cut.
    cut->wordWrap = false;
    pixels = Picture();
    EXPECT_GT(Ink(pixels, 0.1f, 0.4f, 0.5f, 0.6f), 30);
    EXPECT_EQ(Ink(pixels, 0.52f, 0.0f, 1.0f, 1.0f), 0) << "nothing past the rectangle";
    // The count starts at row 43. The rectangle is 100 units high and ends 50 below the centre,
    // near row 41, so any ink here would lie outside it.
    const int below = Ink(pixels, 0.0f, 0.6f, 1.0f, 1.0f);
    EXPECT_EQ(below, 0);

    // Wrapped in a taller rectangle, the words go onto lines below, still inside it.
    cut->SetText("WWW WWW WWW WWW WWW WWW");
    cut->wordWrap = true;
    // At 500 units the rectangle reaches 250 below the centre, down to about row 60, which leaves
    // room for more lines in the region counted next.
    cut->GetComponent<UiRect>()->height = 500;
    pixels = Picture();
    EXPECT_GT(Ink(pixels, 0.0f, 0.6f, 1.0f, 1.0f), 20) << "lines below the first";
    EXPECT_EQ(Ink(pixels, 0.52f, 0.0f, 1.0f, 1.0f), 0);
    // A rectangle too low for the second line shows the first only.
    cut->GetComponent<UiRect>()->height = 120;
    // At a height of 120 the rectangle ends near row 42, above the region that must be empty, so a
    // second line drawn in spite of the height would show up there.
    pixels = Picture();
    EXPECT_GT(Ink(pixels, 0.0f, 0.4f, 0.5f, 0.6f), 20);
    EXPECT_EQ(Ink(pixels, 0.0f, 0.6f, 1.0f, 1.0f), 0);
}

TEST_F(UiPicture, RichTextColoursAndBadTagsShowAsText) {
    Text* text = Label("<color=#ff0000>RED</color>", 0, 0, 600, 200, 120);
    text->horizontalAlignment = Text::HorizontalAlignment::Center;
    auto pixels = Picture();
    // Ink would miss this text, as pure red stays below its limit, so the red pixels are counted
    // directly.
    EXPECT_GT(Count(pixels, 0, 0, W, H, Reddish), 60);

    text->SetText("AB");
    // The plain letters are the baseline for the three variants below, which use the same label,
    // size and region.
    const int plain = Ink(Picture(), 0, 0, 1, 1);
    text->SetText("<zz>AB");  // an unknown tag: the rest is plain text, tag included
    const int literal = Ink(Picture(), 0, 0, 1, 1);
    EXPECT_GT(literal, plain + 20);
    text->SetText("<b>AB</b>");
    const int bold = Ink(Picture(), 0, 0, 1, 1);
    EXPECT_GT(bold, plain);
    text->SetText("<s>AB</s>");
    EXPECT_GT(Ink(Picture(), 0, 0, 1, 1), plain) << "the strike-through line";
}

TEST_F(ScenePicture, TheComfortVignetteDarkensTheEdgesMoreTheStrongerItIs) {
    // Nothing else is in the scene, so every pixel starts at the same grey: 0.8 * 255 = 204 per
    // channel, or 612 in sum. Any difference across a picture is the vignette's doing.
    camera->backgroundColor = Color(0.8f, 0.8f, 0.8f, 1.0f);
    const auto brightness = [](const Pixel& p) { return p[0] + p[1] + p[2]; };
    struct Seen {
        int centre, halfway, edge, corner;
    };
    std::vector<Seen> seen;
    for (float strength : {0.0f, 0.4f, 0.8f, 1.0f}) {
        camera->vignetteStrength = strength;
        auto pixels = Picture();
        // The second sample, at column 24, lies halfway between the centre and the left edge. The
        // entries of `seen` follow the strengths, so index 1 is 0.4 and index 3 is 1.0.
        seen.push_back({brightness(At(pixels, W / 2, H / 2)), brightness(At(pixels, W / 4, H / 2)),
                        brightness(At(pixels, 0, H / 2)), brightness(At(pixels, 0, 0))});
    }
    for (const Seen& s : seen) EXPECT_GT(s.centre, 580) << "the middle of the view stays clear";
    EXPECT_EQ(seen[0].corner, seen[0].centre) << "strength 0: no vignette at all";
    for (std::size_t i = 1; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(seen[i].corner, seen[0].corner);
        // Equal values are allowed from one strength to the next, since a point may not be reached
        // yet or may already be black.
        EXPECT_LE(seen[i].edge, seen[i - 1].edge);
        EXPECT_LE(seen[i].halfway, seen[i - 1].halfway);
    }
    EXPECT_LT(seen[1].edge, seen[0].edge) << "a weak vignette reaches the edges";
    EXPECT_EQ(seen[1].halfway, seen[0].halfway) << "but not half way in";
    EXPECT_LT(seen[3].halfway, seen[2].halfway) << "a strong one does";
    EXPECT_LT(seen[3].corner, 30) << "at full strength the corners are black";
}

// A picture of four quadrants, rows from the top: red top left, green top right, blue bottom
// left, transparent bottom right.
std::shared_ptr<const Picture> Quadrants() {
    auto picture = std::make_shared<Picture>();
    picture->name = "Quadrants";
    picture->width = 4;
    picture->height = 4;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool top = y < 2, left = x < 2;
            // Alpha is 0 only where neither `top` nor `left` holds. (0, 0) gives 255, 0, 0, 255
            // and (3, 3) gives four zeros. The 16 pixels add up to 64 bytes, as a 4 by 4 picture
            // needs.
            const std::uint8_t rgba[4] = {
                std::uint8_t(top && left ? 255 : 0), std::uint8_t(top && !left ? 255 : 0),
                std::uint8_t(!top && left ? 255 : 0), std::uint8_t(top || left ? 255 : 0)};
            picture->rgba.insert(picture->rgba.end(), rgba, rgba + 4);
        }
    }
    return picture;
}

bool Greenish(const Pixel& p) {
    return p[1] > 90 && p[1] > p[0] * 2 && p[1] > p[2] * 2;
}

TEST_F(UiPicture, AGradientShowsItsStopsFromEdgeToEdgeBlendedBetween) {
    auto* gradient = Element("gradient", 0, 0, 600, 100)->AddComponent<GradientImage>();
    gradient->colors = {Color::Red(), Color::Green(), Color::Blue()};
    // This colour differs from both end stops, so red and blue at the ends show that the stops
    // decide there and not the single colour.
    gradient->color = Color::Green();
    auto pixels = Picture();
    EXPECT_TRUE(Reddish(AtCanvas(pixels, -290, 0))) << "the first stop at the left end";
    EXPECT_TRUE(Greenish(AtCanvas(pixels, 0, 0)));
    EXPECT_TRUE(Bluish(AtCanvas(pixels, 290, 0))) << "the last stop at the right end";
    // Halfway between two stops, both show.
    const Pixel between = AtCanvas(pixels, -150, 0);
    // x = -150 is midway between the red stop at -300 and the green one at 0, so each contributes
    // about half of 255.
    EXPECT_NEAR(between[0], 128, 30);
    EXPECT_NEAR(between[1], 128, 30);
    EXPECT_LT(between[2], 20);

    // Two stops run across the whole width, dark to light.
    gradient->colors = {Color::Black(), Color::White()};
    pixels = Picture();
    // Starting below zero lets a fully black first sample pass the strict comparison. The steps of
    // 58 give 11 samples from -290 to 290, each of which must be brighter than the one before.
    int last = -1;
    for (float x = -290; x <= 290; x += 58) {
        const Pixel p = AtCanvas(pixels, x, 0);
        EXPECT_GT(p[0] + p[1] + p[2], last) << x;
        last = p[0] + p[1] + p[2];
    }
    // Five units from the end of a 600 unit run is under 1 percent of the way, so about 2 of 255
    // here and about 253 at the other end.
    EXPECT_LT(AtCanvas(pixels, -295, 0)[0], 20);
    EXPECT_GT(AtCanvas(pixels, 295, 0)[0], 235);
}

TEST_F(UiPicture, AnImageShowsItsPictureTintedByItsColourOverWhatIsBehind) {
    // The namespace is needed in these tests because the plain name Picture means the fixture's
    // method here, which hides the type.
    scene.resources().Add<tessellon::Picture>("Test/Quadrants", Quadrants());
    // A grey panel behind shows through the picture's transparent quarter.
    Element("panel", 0, 0, 700, 500)->AddComponent<Image>()->color = Color(0.5f, 0.5f, 0.5f, 1);
    auto* image = Element("picture", 0, 0, 400, 400)->AddComponent<Image>();
    image->sprite = "Test/Quadrants";
    auto pixels = Picture();
    // Canvas y up is picture up: the picture's first rows are at the top.
    EXPECT_TRUE(Reddish(AtCanvas(pixels, -100, 100)));
    EXPECT_TRUE(Greenish(AtCanvas(pixels, 100, 100)));
    EXPECT_TRUE(Bluish(AtCanvas(pixels, -100, -100)));
    const Pixel behind = AtCanvas(pixels, 100, -100);
    // Half grey is 127.5 of 255. The panel must come through unchanged because the picture's alpha
    // is 0 in this quarter.
    EXPECT_NEAR(behind[0], 128, 12);
    EXPECT_NEAR(behind[1], 128, 12);
    EXPECT_NEAR(behind[2], 128, 12);

    // The colour tints the picture: half red leaves half of the red, none of the green.
    image->color = Color(0.5f, 0.0f, 0.0f, 1);
    pixels = Picture();
    const Pixel tinted = AtCanvas(pixels, -100, 100);
    // Tinting multiplies channel by channel: 255 * 0.5 is about 128 in the red quarter, while the
    // green quarter gets 255 * 0 = 0.
    EXPECT_NEAR(tinted[0], 128, 12);
    EXPECT_LT(AtCanvas(pixels, 100, 100)[1], 20);
}

TEST_F(UiPicture, AnImageFollowsItsResourceAndShowsItsColourWithoutAUsablePicture) {
    auto* image = Element("picture", 0, 0, 400, 400)->AddComponent<Image>();
    image->color = Color::White();
    // A sprite the resources do not hold: the flat colour, as for an image without one.
    image->sprite = "Test/Missing";
    auto pixels = Picture();
    // The two points lie in opposite quarters, so the flat colour has to fill the rectangle and
    // not only part of it.
    for (const auto& [x, y] : {std::pair{-100.0f, 100.0f}, {100.0f, -100.0f}}) {
        const Pixel p = AtCanvas(pixels, x, y);
        EXPECT_GT(p[0] + p[1] + p[2], 700) << x << "," << y;
    }

    // Added under that path, the picture shows; replaced, its replacement does.
    scene.resources().Add<tessellon::Picture>("Test/Missing", Quadrants());
    // The image's path is not set again. The new picture appears because the path is looked up
    // again after the resource changes, which the replacement below relies on too.
    EXPECT_TRUE(Reddish(AtCanvas(Picture(), -100, 100)));
    auto green = std::make_shared<tessellon::Picture>();
    green->width = 1;
    green->height = 1;
    green->rgba = {0, 255, 0, 255};
    scene.resources().Add<tessellon::Picture>("Test/Missing", green);
    pixels = Picture();
    // A single pixel stretches over the whole rectangle, so both corners turn green, including the
    // one that was transparent before.
    EXPECT_TRUE(Greenish(AtCanvas(pixels, -100, 100)));
    EXPECT_TRUE(Greenish(AtCanvas(pixels, 100, -100)));

    // Pixels missing for its size: the flat colour and one warning, every frame after too.
    LogCapture log;
    auto broken = std::make_shared<tessellon::Picture>();
    broken->width = 64;
    broken->height = 64;
    // A 64 by 64 picture needs 64 * 64 * 4 = 16384 bytes, and this one has 16.
    broken->rgba.assign(16, 255);
    scene.resources().Add<tessellon::Picture>("Test/Missing", broken);
    // Red differs from the green picture shown before, so a stale picture cannot pass for the flat
    // colour.
    image->color = Color::Red();
    EXPECT_TRUE(Reddish(AtCanvas(Picture(), 100, -100)));
    EXPECT_TRUE(Reddish(AtCanvas(Picture(), -100, 100)));
    // Two frames have been drawn with the broken picture, so a warning repeated per frame would
    // make this 2.
    EXPECT_EQ(log.Count(LogLevel::Warning, "Test/Missing"), 1);
}

// Images with pictures between other elements keep their order: a panel over a picture hides
// it, a picture over a panel shows.
TEST_F(UiPicture, ElementsDrawInTheirOrderAcrossPictures) {
    scene.resources().Add<tessellon::Picture>("Test/Quadrants", Quadrants());
    auto* under = Element("under", -150, 0, 200, 200)->AddComponent<Image>();
    under->sprite = "Test/Quadrants";
    Element("cover", -150, 0, 240, 240)->AddComponent<Image>()->color = Color(0.0f, 0.0f, 0.6f, 1);
    Element("panel", 150, 0, 240, 240)->AddComponent<Image>()->color = Color(0.0f, 0.0f, 0.6f, 1);
    auto* over = Element("over", 150, 0, 200, 200)->AddComponent<Image>();
    over->sprite = "Test/Quadrants";
    const auto pixels = Picture();
    // This point is in the red upper left quarter of the lower picture. The blue quarter would
    // prove nothing, as it would look like the panel.
    EXPECT_TRUE(Bluish(AtCanvas(pixels, -200, 50))) << "covered by the panel after it";
    EXPECT_TRUE(Reddish(AtCanvas(pixels, 100, 50))) << "drawn over the panel before it";
}

}  // namespace
}  // namespace tessellon
