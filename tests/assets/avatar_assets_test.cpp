// The avatar's look as the code makes it: face pictures, hats, the brick head and the posed hand.
#include <set>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "assets/avatar_assets.h"
#include "assets/avatar_hats.h"
#include "assets/avatar_head.h"
#include "assets/avatar_pictures.h"
#include "assets/brick_dimensions.h"
#include "assets/brick_shape.h"
#include "assets/hand_model.h"
#include "platform/engine/resources.h"

namespace tessellon {
namespace {

// Counts the pixels whose alpha, the fourth byte of each RGBA group, is above 128, so faint edge
// pixels add nothing. Each comparison adds 0 or 1, and a picture without pixels gives 0.
int InkedPixels(const Picture& p) {
    int inked = 0;
    for (std::size_t i = 0; i < p.PixelCount(); ++i) inked += p.rgba[i * 4 + 3] > 128;
    return inked;
}

TEST(AvatarPictures, EveryNumberHasItsOwnPictureWithClearEdges) {
    // One row per family of pictures, with function pointers so that a single loop tests them all.
    // `first` is the lowest valid number: eyes and mouths count from 1, volume from 0.
    struct Kind {
        const char* name;
        int count;
        Picture (*make)(int);
        std::string (*path)(int);
        int first;
    };
    const Kind kinds[] = {
        {"eyes", AvatarPictures::EyesCount, AvatarPictures::Eyes, AvatarPictures::EyesPath, 1},
        {"mouths", AvatarPictures::MouthCount, AvatarPictures::Mouth, AvatarPictures::MouthPath, 1},
        {"volume", AvatarPictures::VolumeCount, AvatarPictures::Volume, AvatarPictures::VolumePath,
         0},
    };
    Resources resources;
    AddAvatarAssets(resources);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::set<std::vector<std::uint8_t>> distinct;
        int previousInk = 0;
        for (int n = kind.first; n < kind.first + kind.count; ++n) {
            SCOPED_TRACE(n);
            const Picture p = kind.make(n);
            // Stops here on an empty picture, since width 0 is the answer for a number out of
            // range and the row checks below need real pixels.
            ASSERT_GT(p.width, 0);
            ASSERT_EQ(p.rgba.size(), p.PixelCount() * 4);
            EXPECT_GT(InkedPixels(p), 60) << "something is drawn";
            for (int x = 0; x < p.width; ++x) {
                EXPECT_EQ(p.AlphaAt(x, 0), 0);
                EXPECT_EQ(p.AlphaAt(x, p.height - 1), 0);
            }
            // The set is keyed by the whole pixel data, so two numbers drawn alike collapse into
            // one entry and the size check after the loop fails.
            distinct.insert(p.rgba);
            // The speaker shows more waves the louder it is.
            if (kind.first == 0) EXPECT_GT(InkedPixels(p), previousInk);
            previousInk = InkedPixels(p);
            // The loaded picture is compared by its bytes, not by its address, so the resource may
            // be a separate drawing of the same number.
            const auto loaded = resources.Load<Picture>(kind.path(n));
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(loaded->rgba, p.rgba) << "the same number always gives the same picture";
        }
        EXPECT_EQ(distinct.size(), std::size_t(kind.count));
        // Both neighbours of the valid range must give an empty picture: for eyes that is 0 and
        // EyesCount + 1, for volume -1 and VolumeCount.
        EXPECT_EQ(kind.make(kind.first + kind.count).width, 0) << "beyond the last";
        EXPECT_EQ(kind.make(kind.first - 1).width, 0);
    }
}

TEST(AvatarHats, HatsAreClosedOutwardShapesStandingOnTheHead) {
    const auto& hats = AvatarHats::All();
    ASSERT_EQ(hats.size(), 4u);
    Resources resources;
    AddAvatarAssets(resources);
    for (const AvatarHat& hat : hats) {
        SCOPED_TRACE(hat.name);
        ASSERT_NE(hat.mesh, nullptr);
        EXPECT_TRUE(hat.mesh->IsWellFormed());
        // Here the pointers are compared: the path must lead to the very mesh the hat holds, not
        // to an equal copy.
        EXPECT_EQ(resources.Load<Mesh>(AvatarHats::MeshPath(hat.name)), hat.mesh);
        const Bounds b = hat.mesh->CalculateBounds();
        EXPECT_GE(b.min.y, -1e-5f) << "nothing reaches into the head";
        EXPECT_GT(b.max.y, 0.1f);
        // Every triangle faces the side its normals say.
        const Mesh& m = *hat.mesh;
        for (std::size_t t = 0; t < m.indices.size(); t += 3) {
            const auto a = m.indices[t], c = m.indices[t + 1], d = m.indices[t + 2];
            // The cross product of two edges points to the side from which the corners run
            // counterclockwise: (0,0,0), (1,0,0), (0,1,0) gives +z.
            const glm::vec3 g =
                glm::cross(m.positions[c] - m.positions[a], m.positions[d] - m.positions[a]);
            // Only the sign matters, so the summed normals need no scaling. A triangle without
            // area has a zero cross product and fails too.
            ASSERT_GT(glm::dot(g, m.normals[a] + m.normals[c] + m.normals[d]), 0.0f) << t;
        }
        EXPECT_EQ(m.subMeshes.size(), hat.name == "Bob" ? 2u : 1u);
        EXPECT_LT(hat.coloredSubMesh, int(m.subMeshes.size()));
    }
    EXPECT_EQ(hats.back().name, "Bob");
    EXPECT_EQ(hats.back().coloredSubMesh, 1);
}

TEST(AvatarHead, BricksStackInCrossedLayersOfBothColours) {
    const AvatarHeadLayout head = AvatarHeadLayout::Standard();
    ASSERT_FALSE(head.bricks.empty());
    std::set<AvatarHeadLayout::Group> groups;
    // Keyed by the exact height, so the bricks of one layer must share the same float; a slight
    // difference would split the layer and leave each part short of 16 studs. The map iterates
    // upwards, which the stacking check relies on.
    std::map<float, std::vector<const AvatarHeadLayout::Brick*>> layers;
    for (const auto& brick : head.bricks) {
        const BrickShape* shape = FindBrickShape(brick.prefabName);
        ASSERT_NE(shape, nullptr) << brick.prefabName;
        groups.insert(brick.group);
        layers[brick.localPosition.y].push_back(&brick);
    }
    EXPECT_EQ(groups.size(), 2u);
    // Each layer covers the same 4 x 4 studs and rests exactly on the one below.
    float previousTop = head.bottom;
    for (const auto& [y, bricks] : layers) {
        float area = 0;
        for (const auto* brick : bricks) {
            const BrickShape* shape = FindBrickShape(brick->prefabName);
            area += float(shape->studsX * shape->studsZ);
            // A brick's position is the middle of its body: one 0.02 high at y 0.05 spans 0.04 to
            // 0.06. Every brick in the layer is held against the same previous top.
            const float bottom = y - shape->bodyHeight / 2;
            EXPECT_NEAR(bottom, previousTop, 1e-5f) << y;
        }
        // Studs are summed over the layer, so two 4x2 bricks make 8 + 8 = 16.
        EXPECT_EQ(area, 16.0f) << y;
        previousTop = y + FindBrickShape(bricks.front()->prefabName)->bodyHeight / 2;
    }
    EXPECT_NEAR(previousTop, head.top, 1e-5f);
    // The face is on the front, over the middle of the head; hats sit on top.
    EXPECT_GT(head.eyesPosition.z, head.halfWidth);
    EXPECT_GT(head.eyesPosition.y, head.mouthPosition.y);
    EXPECT_LT(head.eyesSize.x, 2 * head.halfWidth);
    EXPECT_GT(head.hatPosition.y, head.top);
}

TEST(HandModel, PosesPutFingertipsWhereAHandWouldHaveThem) {
    using F = HandModel::Finger;
    const HandModel& hand = HandModel::Standard();
    const HandModel::Blend open{};
    // The weights act in this order, as the checks below show: curling the fingers, straightening
    // the index, raising the thumb, pinching. The second and third work on top of a full curl.
    const HandModel::Blend fist{1, 0, 0, 0};
    const HandModel::Blend pointing{1, 1, 0, 0};
    const HandModel::Blend thumbsUp{1, 0, 1, 0};
    const HandModel::Blend pinching{0, 0, 0, 1};

    for (F finger : {F::Index, F::Middle, F::Ring, F::Little}) {
        SCOPED_TRACE(int(finger));
        EXPECT_GT(hand.Tip(finger, open).z, 0.14f) << "open: reaching forward";
        const glm::vec3 curled = hand.Tip(finger, fist);
        EXPECT_LT(curled.y, -0.01f) << "a fist: tips under the palm";
        EXPECT_LT(curled.z, 0.12f);
    }
    EXPECT_GT(hand.Tip(F::Index, pointing).z, 0.165f) << "the index points";
    EXPECT_LT(hand.Tip(F::Middle, pointing).z, 0.12f) << "the others stay curled";
    EXPECT_GT(hand.Tip(F::Thumb, thumbsUp).y, 0.05f) << "the thumb stands up";
    EXPECT_LT(hand.Tip(F::Thumb, fist).y, 0.0f);
    // Pinching is judged by the gap between the two tips against the open hand's, not by a fixed
    // distance.
    EXPECT_LT(glm::distance(hand.Tip(F::Index, pinching), hand.Tip(F::Thumb, pinching)),
              glm::distance(hand.Tip(F::Index, open), hand.Tip(F::Thumb, open)));
    // Halfway is between the two.
    const float half = hand.Tip(F::Middle, {0.5f, 0, 0, 0}).z;
    EXPECT_LT(half, hand.Tip(F::Middle, open).z);
    EXPECT_GT(half, hand.Tip(F::Middle, fist).z);

    const Mesh right = hand.BuildMesh(pointing, false);
    const Mesh left = hand.BuildMesh(pointing, true);
    EXPECT_TRUE(right.IsWellFormed());
    ASSERT_EQ(right.subMeshes.size(), 2u);
    EXPECT_GT(right.subMeshes[0].indexCount, 0u);
    EXPECT_GT(right.subMeshes[1].indexCount, 0u);
    // Mirroring in x swaps the ends as well as the signs: a right hand from -0.05 to 0.04 gives a
    // left hand from -0.04 to 0.05, hence min against max.
    const Bounds r = right.CalculateBounds(), l = left.CalculateBounds();
    EXPECT_NEAR(l.min.x, -r.max.x, 1e-5f) << "the left hand mirrors the right";
    EXPECT_NEAR(l.max.x, -r.min.x, 1e-5f);
    EXPECT_LT(r.min.x, -0.04f) << "the right hand's thumb is on its -x side";
}

}  // namespace
}  // namespace tessellon
