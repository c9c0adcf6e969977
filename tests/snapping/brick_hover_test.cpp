// A hand's highlight: the nearest brick within reach, the first of equals, none while holding.
#include "tests/snapping/hands_fixture.h"

namespace tessellon::testing {
namespace {

constexpr const char* A = "aaaaaaaa-1111-4111-8111-111111111111";
constexpr const char* B = "bbbbbbbb-2222-4222-8222-222222222222";

class BrickHoverTest : public HandsTest {
public:
    // A hover of its own at the point, away from the rig's hands.
    BrickHover* HoverAt(const glm::vec3& at, bool left = false) {
        GameObject* hand = scene.CreateGameObject("Hand");
        hand->transform().SetPosition(at);
        auto* hover = hand->AddComponent<BrickHover>();
        hover->left = left;
        return hover;
    }
    static BrickAttach& Attach(GameObject* brick) { return *brick->GetComponent<BrickAttach>(); }
};

TEST_F(BrickHoverTest, OfTwoAtTheSameDistanceTheFirstToComeIsHighlighted) {
    GameObject* a = Place(A, "2x2", {0.3f, 0, 2.0f});
    GameObject* b = Place(B, "2x2", {-0.3f, 0, 2.0f});
    for (const bool aFirst : {true, false}) {
        SCOPED_TRACE(aFirst);
        BrickHover* hover = HoverAt({0, 0, 2.0f}, aFirst);
        hover->HoverEntered(aFirst ? *a : *b);
        hover->HoverEntered(aFirst ? *b : *a);
        hover->HoverEntered(aFirst ? *a : *b);  // a second entry of the same is ignored
        EXPECT_EQ(hover->hoveredObjects().size(), 2u);
        Step();
        GameObject* first = aFirst ? a : b;
        GameObject* second = aFirst ? b : a;
        EXPECT_EQ(hover->HoveredBrick(), first);
        EXPECT_TRUE(Attach(first).IsHovered(aFirst));
        EXPECT_FALSE(Attach(second).IsHovered(aFirst));
        scene.Destroy(&hover->gameObject());
        Step();
    }
}

TEST_F(BrickHoverTest, ABrickFartherThanReachIsDroppedWithoutAnExitAndTheNextNearestLightsUp) {
    GameObject* a = Place(A, "2x2", {0.3f, 0, 0});
    GameObject* b = Place(B, "2x2", {-0.5f, 0, 0});
    BrickHover* hover = HoverAt({0, 0, 0});
    hover->HoverEntered(*a);
    hover->HoverEntered(*b);
    Step();
    ASSERT_EQ(hover->HoveredBrick(), a);

    // 0.66 m away: out of the list, and its highlight goes over to the other brick.
    a->transform().SetPosition({0.66f, 0, 0});
    Step();
    EXPECT_EQ(hover->hoveredObjects(), std::vector<GameObject*>{b});
    EXPECT_EQ(hover->HoveredBrick(), b);
    EXPECT_TRUE(Attach(b).IsHovered(false));
    EXPECT_FALSE(Attach(a).IsHovered(false));

    // Holding something: the highlight goes for a frame and the held brick is marked held;
    // letting go clears the mark and highlighting resumes.
    hover->SelectEntered(*a);
    EXPECT_EQ(hover->HoveredBrick(), nullptr);
    EXPECT_TRUE(Attach(a).Held);
    Step();
    EXPECT_FALSE(Attach(b).IsHovered(false));
    hover->SelectExited(*a);
    EXPECT_FALSE(Attach(a).Held);
    Step();
    EXPECT_EQ(hover->HoveredBrick(), b);

    // A layer outside the mask is never listed.
    hover->interactionLayerMask = 0;
    GameObject* c = Place("cccccccc-3333-4333-8333-333333333333", "2x2", {0.1f, 0, 0});
    hover->HoverEntered(*c);
    EXPECT_EQ(hover->hoveredObjects().size(), 1u);
}

}  // namespace
}  // namespace tessellon::testing
