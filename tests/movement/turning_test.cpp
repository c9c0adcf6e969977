// Smooth and snap turning about the head, chosen and paced by the rotation settings.
#include <limits>

#include "tests/movement/movement_fixture.h"

namespace tessellon::testing {
namespace {

class TurningTest : public MovementTest {
protected:
    void SetUp() override {
        // The head off the origin's centre, so that turning about the origin would move it.
        PutHead({0.3f, 1.6f, 0.2f});
    }
    RotationSettingHandler& settings() const { return *moving.rotationSettings; }
    SnapTurnProvider& snap() const { return *parts.snapTurn; }
    // Turned degrees while the right stick is held right, the head's world position unmoved.
    float TurnFor(float seconds, float stick = 1.0f) {
        const glm::vec3 headBefore = head().position();
        const glm::quat before = origin().rotation();
        Hold({0, 0}, {stick, 0}, seconds);
        EXPECT_NEAR(glm::distance(head().position(), headBefore), 0.0f, 1e-4f) << "about the head";
        const glm::quat turn = origin().rotation() * glm::inverse(before);
        return glm::degrees(glm::angle(turn)) * (glm::axis(turn).y < 0 ? -1.0f : 1.0f);
    }
};

TEST_F(TurningTest, SmoothTurningTurnsAtTheSpeedTheSettingGives) {
    settings().OnRotationSettingUpdated(true);
    EXPECT_TRUE(moving.smoothTurn->enabled());
    EXPECT_FALSE(snap().enabled());
    struct Case {
        float rotationSpeed;
        float degreesPerSecond;
    };
    for (const Case c : {Case{0.0f, -0.454545f}, Case{0.5f, 52.727f}, Case{1.0f, 151.363f}}) {
        settings().OnRotationSpeedUpdated(c.rotationSpeed);
        EXPECT_NEAR(TurnFor(1.0f), c.degreesPerSecond, 0.05f) << c.rotationSpeed;
    }
    // Half way over, half the speed; inside the dead zone, nothing.
    EXPECT_NEAR(TurnFor(1.0f, 0.5f), 151.363f / 2, 0.05f);
    EXPECT_EQ(TurnFor(1.0f, 0.15f), 0.0f);
}

TEST_F(TurningTest, SnapTurningIsTheDefaultAndSnapsAsOftenAsTheSettingAllows) {
    EXPECT_TRUE(snap().enabled()) << "snap turning until the setting says otherwise";
    EXPECT_FALSE(moving.smoothTurn->enabled());
    settings().OnRotationSettingUpdated(false);
    struct Case {
        float rotationSpeed;
        float interval;
        int snapsInASecond;
    };
    for (const Case c : {Case{0.0f, 0.55f, 2}, Case{1.0f, 0.05f, 18}}) {
        settings().OnRotationSpeedUpdated(c.rotationSpeed);
        EXPECT_NEAR(snap().debounceTime, c.interval, 1e-6f);
        const int before = snap().turnCount();
        TurnFor(1.0f);
        EXPECT_NEAR(snap().turnCount() - before, c.snapsInASecond, 1) << c.rotationSpeed;
    }
}

TEST_F(TurningTest, ARotationSpeedOutsideTheSettingsRangeTurnsAsTheStoredValueWill) {
    settings().OnRotationSpeedUpdated(7.0f);
    EXPECT_NEAR(snap().debounceTime, 0.05f, 1e-6f);
    settings().OnRotationSpeedUpdated(std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR(snap().debounceTime, 0.55f, 1e-6f);
}

}  // namespace
}  // namespace tessellon::testing
