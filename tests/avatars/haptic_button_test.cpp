// A button pushed with a finger: the vibration grows with the push, and past its threshold it
// activates once with a strong short pulse.
#include <gtest/gtest.h>

#include "avatars/hand.h"
#include "avatars/haptic_button.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/input/input.h"
#include "platform/physics/sphere_collider.h"
#include "snapping/haptics_manager.h"

namespace tessellon::testing {
namespace {

// The button and a finger collider that hangs under a left Hand, with a HapticsManager in the
// scene. The tests call OnTriggerStay and OnTriggerExit themselves instead of waiting for physics
// contacts, so each push has an exact depth and order.
class HapticButtonTest : public ::testing::Test {
public:
    HapticButtonTest() {
        GameObject* manager = scene.CreateGameObject("HapticsManager");
        manager->SetTag("HapticsManager");
        manager->AddComponent<HapticsManager>();
        GameObject* object = scene.CreateGameObject("Button");
        // The length of (2, 2, 2) is sqrt(12), about 3.46, so the outer radius is 0.05 * 3.46 =
        // 0.173 and not 0.05 * 2 = 0.1.
        object->transform().SetLocalScale({2, 2, 2});
        auto* sphere = object->AddComponent<SphereCollider>();
        sphere->SetRadius(0.05f);
        sphere->SetIsTrigger(true);
        button = object->AddComponent<HapticButton>();
        button->amountToPushToActivate = 0.5f;
        GameObject* handObject = scene.CreateGameObject("LeftHandModel");
        auto* hand = handObject->AddComponent<avatars::Hand>();
        hand->leftHand = true;
        // The component serves only to tell whose finger this is; feedback is expected on
        // Hand::Left although it is disabled.
        hand->SetEnabled(false);
        GameObject* tip = scene.CreateGameObject("IndexTip", &handObject->transform());
        finger = tip->AddComponent<SphereCollider>();
        finger->SetRadius(0.005f);
        GameObject* other = scene.CreateGameObject("Cup");
        stranger = other->AddComponent<SphereCollider>();
        scene.Frame(0.01f);
    }
    // The finger at a push of `push` of the button's outer radius.
    void PushTo(float push) {
        // A push of 0 is on the outer radius and 1 is at the centre. A push of 0.3 puts the finger
        // at 0.7 * 0.173 = 0.121 along z.
        finger->transform().SetPosition({0, 0, (1 - push) * button->outerRadius()});
        button->OnTriggerStay(*finger);
    }
    const Vibration& Left() const { return input.GetVibration(Hand::Left); }

    LogCapture log;
    Scene scene;
    // Initialised from scene, so it must stay declared after it.
    Input& input = scene.AddSystem<Input>();
    HapticButton* button = nullptr;
    SphereCollider* finger = nullptr;
    SphereCollider* stranger = nullptr;
};

TEST_F(HapticButtonTest, TheVibrationGrowsWithThePushAndTheButtonActivatesJustPastItsThreshold) {
    int activations = 0;
    button->activated.Subscribe([&] { ++activations; });
    // The outer radius is the sphere's radius times the length of its world scale.
    EXPECT_NEAR(button->outerRadius(), 0.05f * std::sqrt(12.0f), 1e-5f);

    // Below the threshold both values are a third of the push: 0.3 / 3 = 0.1.
    PushTo(0.3f);
    EXPECT_NEAR(Left().amplitude, 0.1f, 1e-5f);
    EXPECT_NEAR(Left().frequency, 0.1f, 1e-5f);
    PushTo(0.5f);
    EXPECT_FALSE(button->isPressed()) << "exactly the threshold does not activate";
    EXPECT_NEAR(Left().amplitude, 0.5f / 3, 1e-5f);

    // Cleared so that the count below holds only what the push of 0.51 sends.
    input.ClearHapticRequests();
    PushTo(0.51f);
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(log.Contains("ACTIVATION!"));
    ASSERT_EQ(input.hapticRequests().size(), 1u);
    const HapticRequest& pulse = input.hapticRequests().front();
    EXPECT_EQ(pulse.hand, Hand::Left);
    EXPECT_EQ(pulse.kind, HapticRequest::Kind::Pulse);
    EXPECT_FLOAT_EQ(pulse.frequency, 1.0f);
    EXPECT_FLOAT_EQ(pulse.amplitude, 1.0f);
    EXPECT_FLOAT_EQ(pulse.duration, 0.05f);

    // Pressed: no more feedback, however deep, until the finger leaves.
    for (int i = 0; i < 10; ++i) {
        // Ten frames of 0.01 s make 0.1 s, twice the length of the pulse, so a button that
        // repeated it once it had run out would be caught.
        PushTo(0.9f);
        scene.Frame(0.01f);
    }
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(input.hapticRequests().size(), 1u);
    button->OnTriggerExit(*finger);
    EXPECT_FALSE(button->isPressed());
    EXPECT_FLOAT_EQ(Left().amplitude, 0.0f);
    PushTo(0.6f);
    EXPECT_EQ(activations, 2) << "a new push activates again";
}

TEST_F(HapticButtonTest, OnlyHandsPushIt) {
    // The centre of the button is the deepest push there is, so only the lack of a Hand above this
    // collider can explain that nothing happens.
    stranger->transform().SetPosition({0, 0, 0});
    button->OnTriggerStay(*stranger);
    EXPECT_FALSE(button->isPressed());
    EXPECT_TRUE(input.hapticRequests().empty());
}

}  // namespace
}  // namespace tessellon::testing
