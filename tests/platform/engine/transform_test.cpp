/*
 * Checks the arithmetic and bookkeeping of a transform hierarchy: composed world poses,
 * reparenting, active state, sibling order, Euler read-back and change announcements. Tests build
 * small trees in the fixture's scene, change them through one call and read the effect through
 * others. A child's expected world position follows from its local one by the parent's scale, then
 * rotation, then position.
 */
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/math.h"
#include "tests/platform/engine/scene_fixture.h"

namespace tessellon::testing {
namespace {

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(SceneTest, WorldPoseComposesParentRotationScaleAndPosition) {
    Transform& parent = scene.CreateGameObject("p")->transform();
    parent.SetPosition({1, 0, 0});
    parent.SetRotation(math::Euler(0, 90, 0));
    parent.SetLocalScale({2, 2, 2});
    Transform& child = scene.CreateGameObject("c", &parent)->transform();
    // Scaled by 2 to (0, 0, 2), turned to (2, 0, 0), then moved by the parent's (1, 0, 0), this
    // gives (3, 0, 0).
    child.SetLocalPosition({0, 0, 1});
    // Left-handed, y up: a quarter turn about y takes forward (z) to right (x).
    ExpectNear(child.position(), {3, 0, 0});
    ExpectNear(child.forward(), {1, 0, 0});
    ExpectNear(child.right(), {0, 0, -1});
    ExpectNear(child.up(), {0, 1, 0});
    ExpectNear(child.lossyScale(), {2, 2, 2});
    ExpectNear(parent.TransformPoint({0, 0, 1}), {3, 0, 0});
    ExpectNear(parent.InverseTransformPoint({3, 0, 0}), {0, 0, 1});
    // A direction is only rotated and keeps its length; a vector is scaled too, hence the 2 in the
    // next check. Neither takes on the parent's position.
    ExpectNear(parent.TransformDirection({0, 0, 1}), {1, 0, 0});
    ExpectNear(parent.TransformVector({0, 0, 1}), {2, 0, 0});
    ExpectNear(parent.InverseTransformDirection({1, 0, 0}), {0, 0, 1});

    parent.SetPosition({0, 5, 0});
    ExpectNear(child.position(), {2, 5, 0});  // children follow a moved parent
}

TEST_F(SceneTest, ReparentingKeepsOrResetsTheWorldPose) {
    Transform& a = scene.CreateGameObject("a")->transform();
    a.SetPosition({10, 0, 0});
    a.SetRotation(math::Euler(0, 180, 0));
    Transform& b = scene.CreateGameObject("b")->transform();
    b.SetPosition({11, 1, 0});
    b.SetRotation(math::Euler(0, 45, 0));

    ASSERT_TRUE(b.SetParent(&a, true));
    ExpectNear(b.position(), {11, 1, 0});
    EXPECT_LT(math::Angle(b.rotation(), math::Euler(0, 45, 0)), 1e-3f);
    // The world offset from a is (1, 1, 0); undoing a's half turn about y flips x and gives (-1,
    // 1, 0).
    ExpectNear(b.localPosition(), {-1, 1, 0});

    Transform& c = scene.CreateGameObject("c")->transform();
    c.SetLocalPosition({0, 0, 2});
    // With false the local values stay and the world pose changes: (0, 0, 2) turned by 180 degrees
    // is (0, 0, -2), added to (10, 0, 0).
    ASSERT_TRUE(c.SetParent(&a, false));
    ExpectNear(c.localPosition(), {0, 0, 2});
    ExpectNear(c.position(), {10, 0, -2});

    EXPECT_FALSE(a.SetParent(&b)) << "a cycle is refused";
    EXPECT_EQ(a.parent(), nullptr);
    ASSERT_TRUE(b.SetParent(nullptr));
    ExpectNear(b.position(), {11, 1, 0});
    EXPECT_EQ(a.childCount(), 1);
}

TEST_F(SceneTest, ReparentingUnderAnInactiveParentDeactivates) {
    GameObject* hidden = scene.CreateGameObject("hidden");
    hidden->SetActive(false);
    GameObject* go = scene.CreateGameObject("go");
    go->transform().SetParent(&hidden->transform());
    EXPECT_FALSE(go->activeInHierarchy());
    // go was never switched off itself, so leaving the inactive parent is enough to make it active
    // again.
    go->transform().SetParent(nullptr);
    EXPECT_TRUE(go->activeInHierarchy());
}

TEST_F(SceneTest, EulerAnglesReadBackInZeroTo360) {
    Transform& t = scene.CreateGameObject("t")->transform();
    t.SetEulerAngles({-30, 200, 10});
    ExpectNear(t.eulerAngles(), {330, 200, 10}, 1e-3f);
    t.SetLocalEulerAngles({0, -90, 0});
    ExpectNear(t.localEulerAngles(), {0, 270, 0}, 1e-3f);
}

TEST_F(SceneTest, SiblingOrderIsKeptAndChangeable) {
    Transform& p = scene.CreateGameObject("p")->transform();
    Transform& a = scene.CreateGameObject("a", &p)->transform();
    Transform& b = scene.CreateGameObject("b", &p)->transform();
    Transform& c = scene.CreateGameObject("c", &p)->transform();
    // The order a, b, c becomes c, a, b. An index past the last child gives null.
    c.SetSiblingIndex(0);
    EXPECT_EQ(p.GetChild(0), &c);
    EXPECT_EQ(p.GetChild(1), &a);
    EXPECT_EQ(b.GetSiblingIndex(), 2);
    EXPECT_EQ(p.GetChild(3), nullptr);
}

TEST_F(SceneTest, TransformChangesAreAnnounced) {
    Transform& p = scene.CreateGameObject("p")->transform();
    Transform& c = scene.CreateGameObject("c", &p)->transform();
    std::vector<std::string> changed;
    scene.transformChanged.Subscribe(
        [&](Transform& t) { changed.push_back(t.gameObject().name()); });
    // Only p is announced although c moves along with it; a listener that cares for children has
    // to look below the announced transform itself.
    p.SetPosition({1, 2, 3});
    c.SetParent(nullptr);
    c.SetLocalScale({2, 2, 2});
    EXPECT_EQ(changed, (std::vector<std::string>{"p", "c", "c"}));
}

}  // namespace
}  // namespace tessellon::testing
