#include "snapping/brick_world_services.h"

#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

namespace tessellon {
namespace {

struct OpenRoomRules : Component, BuildPermission {
    bool IsUserAllowedToMakeChanges() const override { return true; }
};

struct PulseCounter : HapticsService {
    void PlayHaptics(float, float, float, bool, bool) override {}
};

// Leaving a room reloads the scene: same scene, new objects. A brick held afterwards must still
// find the room rules and the haptics, or it never snaps.
TEST(BrickWorldServicesTest, ServicesComposedAgainByAReloadAreFound) {
    Scene scene;
    OpenRoomRules* rules = nullptr;
    PulseCounter* haptics = nullptr;
    scene.SetComposition([&](Scene& s) {
        GameObject* room = s.CreateGameObject("Room");
        room->SetTag(BuildPermission::Tag);
        rules = room->AddComponent<OpenRoomRules>();
        GameObject* pulses = s.CreateGameObject("Haptics");
        pulses->SetTag(HapticsService::Tag);
        haptics = pulses->AddComponent<PulseCounter>();
    });
    scene.Compose();
    for (int reloads = 0; reloads < 3; ++reloads) {
        SCOPED_TRACE(reloads);
        EXPECT_EQ(BuildPermission::Find(), rules);
        EXPECT_EQ(HapticsService::Find(), haptics);
        scene.Reload();
        scene.RunFrames(1, 1.0f / 60.0f);
    }
}

}  // namespace
}  // namespace tessellon
