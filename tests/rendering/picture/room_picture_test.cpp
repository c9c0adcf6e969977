// A picture of the small built room against a reference picture kept with the tests (compared
// with a tolerance, so that a driver's rounding does not matter but a missing brick, a wrong
// colour, an opaque ghost or a missing label does), and what must be in it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/camera.h"
#include "platform/render/gl/gl_context.h"
#include "platform/render/gl/gl_framebuffer.h"
#include "platform/render/gl/gl_render_backend.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_system.h"
#include "platform/ui/widgets.h"
#include "rendering/chunked_renderer.h"
#include "rendering/picture/room_picture.h"

namespace tessellon {
namespace {

constexpr int W = 160;
constexpr int H = 120;

struct Picture {
    std::vector<std::uint8_t> rgba;
    int At(int x, int y, int channel) const {
        return rgba[(std::size_t(y) * W + std::size_t(x)) * 4 + std::size_t(channel)];
    }
};

// How far two pictures are apart: the mean difference per channel, and the share of pixels
// that differ by more than a quarter of the range in some channel.
struct Difference {
    double mean = 0;
    double farShare = 0;
};

Difference Compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    Difference d;
    std::size_t far = 0;
    for (std::size_t p = 0; p < a.size() / 4; ++p) {
        int worst = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const int diff = std::abs(int(a[p * 4 + c]) - int(b[p * 4 + c]));
            d.mean += diff;
            worst = std::max(worst, diff);
        }
        far += worst > 64 ? 1 : 0;
    }
    d.mean /= double(a.size() / 4 * 3);
    d.farShare = double(far) / double(a.size() / 4);
    return d;
}

class RoomPicture : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        std::string error;
        context = GlContext::Create(error);
        ASSERT_NE(context, nullptr) << error;
        framebuffer = GlFramebuffer::Create(W, H, 1, error);
        ASSERT_NE(framebuffer, nullptr) << error;
        auto backend = GlRenderBackend::Create(error);
        ASSERT_NE(backend, nullptr) << error;
        backend->SetMainTarget({framebuffer->Id(), W, H});
        RenderSystem::Of(scene).SetBackend(std::move(backend));
        RenderSystem::Of(scene).quality().msaaSamples = 4;
        ComposeRoomPicture(scene);
    }
    void TearDown() override {
        RenderSystem::Of(scene).SetBackend(nullptr);
        framebuffer.reset();
        context.reset();
    }

    Picture Take() {
        scene.Frame(1.0f / 60.0f);
        return {framebuffer->ReadPixels()};
    }

    static std::string ReferencePath() {
        return std::string(TESSELLON_REFERENCE_DIR) + "/room.png";
    }

    Scene scene;
    std::unique_ptr<GlContext> context;
    std::unique_ptr<GlFramebuffer> framebuffer;
};

TEST_F(RoomPicture, MatchesTheReferenceWithinATolerance) {
    const Picture picture = Take();
    if (std::getenv("TESSELLON_UPDATE_REFERENCE")) {
        std::string error;
        ASSERT_TRUE(WritePng(ReferencePath(), W, H, picture.rgba, error)) << error;
        GTEST_SKIP() << "reference written to " << ReferencePath();
    }
    int w = 0, h = 0, channels = 0;
    unsigned char* loaded = stbi_load(ReferencePath().c_str(), &w, &h, &channels, 4);
    ASSERT_NE(loaded, nullptr) << ReferencePath();
    std::vector<std::uint8_t> reference(loaded, loaded + std::size_t(W) * H * 4);
    stbi_image_free(loaded);
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
    const Difference same = Compare(picture.rgba, reference);
    // One 2x4 brick of the wall covers about 0.9% of the picture.
    EXPECT_LT(same.mean, 2.0);
    EXPECT_LT(same.farShare, 0.002) << "mean " << same.mean;

    // The comparison does catch a fault of the size a test must see: one brick missing.
    scene.Find("WallBrick")->GetComponent<MeshRenderer>()->SetEnabled(false);
    const Difference missing = Compare(Take().rgba, reference);
    EXPECT_GT(missing.farShare, 0.004);
}

TEST_F(RoomPicture, TheLabelAndTheMenuPageAreReadableText) {
    // Without the texts the picture loses their ink: white name and title letters, and the
    // dark code digits on the white field.
    const Picture with = Take();
    for (Text* text : scene.FindObjectsOfType<Text>()) text->gameObject().SetActive(false);
    const Picture without = Take();
    const Difference texts = Compare(with.rgba, without.rgba);
    EXPECT_GT(texts.farShare, 0.002);
}

TEST_F(RoomPicture, TheGhostLetsTheBrickBehindShowThrough) {
    GameObject* ghost = scene.Find("Ghost");
    ASSERT_NE(ghost, nullptr);
    const Picture with = Take();
    ghost->SetActive(false);
    const Picture without = Take();
    // Where the ghost is, the picture changes, but only partly: it is blended, not opaque.
    const Difference d = Compare(with.rgba, without.rgba);
    EXPECT_GT(d.mean, 0.05);
    EXPECT_LT(d.farShare, 0.02);
}

TEST_F(RoomPicture, ChunksOutOfRenderDistanceAreNotDrawn) {
    // The wall's bricks filed with a chunked renderer measuring from a head of its own.
    GameObject* measured = scene.CreateGameObject("MeasuredHead");
    auto* chunked = scene.CreateGameObject("ChunkedRenderer")->AddComponent<ChunkedRenderer>();
    chunked->playerHeadTransform = &measured->transform();
    chunked->chunkSize = 1.0f;
    chunked->RenderDistanceSet(3);
    for (MeshRenderer* renderer : scene.FindObjectsOfType<MeshRenderer>()) {
        if (renderer->gameObject().name() != "WallBrick") continue;
        ChunkedBrick brick;
        brick.BrickObject = &renderer->gameObject();
        brick.BrickRenderer = renderer;
        chunked->AddChunkedBrick(brick);
    }
    const Picture near = Take();
    measured->transform().SetPosition({30.0f, 0.0f, 0.0f});
    const Picture far = Take();
    const Difference hidden = Compare(near.rgba, far.rgba);
    EXPECT_GT(hidden.farShare, 0.04) << "the whole wall is gone";
    measured->transform().SetPosition({0.0f, 0.0f, 0.0f});
    EXPECT_LT(Compare(Take().rgba, near.rgba).mean, 0.01) << "and back";
}

}  // namespace
}  // namespace tessellon
