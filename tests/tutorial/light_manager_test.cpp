// The lighting switch: exactly one area's light on, whatever was on before.
#include <gtest/gtest.h>

#include "platform/engine/scene.h"
#include "platform/render/light.h"
#include "tutorial/light_manager.h"

namespace tessellon::testing {
namespace {

class LightManagerTest : public ::testing::Test {
protected:
    // Both lights on, as a scene may have left them, before the manager is made.
    LightManagerTest() {
        // The manager gets its lights before this scope ends. The first test relies on that: it
        // finds the tutorial light already off without having called EnableLight.
        Scene::ConstructionScope construction(scene);
        main = scene.CreateGameObject("MainLight")->AddComponent<Light>();
        tutorial = scene.CreateGameObject("TutorialLight")->AddComponent<Light>();
        GameObject* object = scene.CreateGameObject("LightManager");
        object->SetTag(std::string(LightManager::Tag));
        manager = object->AddComponent<LightManager>();
        // The position in the list is the area's: the main light at 0, the tutorial light at 1.
        // The second test relies on this when it empties lights[1].
        manager->lights = {Handle<Light>(main), Handle<Light>(tutorial)};
    }

    Scene scene;
    Light* main = nullptr;
    Light* tutorial = nullptr;
    LightManager* manager = nullptr;
};

TEST_F(LightManagerTest, ItStartsInTheMainLightAndSwitchesBetweenTheAreas) {
    EXPECT_EQ(LightManager::GetInstance(), manager);
    // Both lights were on when the manager was made, so the tutorial light being off here is the
    // manager's own doing.
    EXPECT_TRUE(main->enabled());
    EXPECT_FALSE(tutorial->enabled());

    manager->EnableLight(LightManager::Area::Tutorial);
    EXPECT_FALSE(main->enabled());
    EXPECT_TRUE(tutorial->enabled());
    manager->EnableLight(LightManager::Area::Tutorial);
    EXPECT_TRUE(tutorial->enabled()) << "enabling the active area keeps it on";
    EXPECT_FALSE(main->enabled());

    manager->EnableLight(LightManager::Area::Main);
    EXPECT_TRUE(main->enabled());
    EXPECT_FALSE(tutorial->enabled());
    EXPECT_EQ(manager->activeArea(), LightManager::Area::Main);
}

TEST_F(LightManagerTest, AnAreaWithoutALightSwitchesTheOtherOff) {
    // An empty handle stands for an area that has no light in the scene.
    manager->lights[1] = {};
    manager->EnableLight(LightManager::Area::Tutorial);
    EXPECT_FALSE(main->enabled());
    // The light object still exists, but the manager has lost its handle, so it must stay off as
    // it was.
    EXPECT_FALSE(tutorial->enabled());
    manager->EnableLight(LightManager::Area::Main);
    EXPECT_TRUE(main->enabled());
}

}  // namespace
}  // namespace tessellon::testing
