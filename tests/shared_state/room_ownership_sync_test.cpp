// The room rules: who may change them, what each rule does to the scene, and how changes from
// the other players arrive.
#include "common/project_layers.h"
#include "platform/engine/layers.h"
#include "platform/ui/widgets.h"
#include "shared_state/room_ownership_model.h"
#include "snapping/quick_interactable.h"
#include "tests/world/building_fixture.h"

namespace tessellon::testing {
namespace {

// Joins a room as owner or as another player, changes its rules through setters, menu toggles,
// console text or the peer's model, and checks the effect on hands, gravity, wall clipping and the
// HTTP calls. Local changes take effect at once and are asserted directly. Whatever crosses to or
// from the peer or the server needs frames to run, so those checks wait in StepUntil or after
// Settle.
class RulesTest : public BuildingTest {
public:
    RoomOwnershipSync& rules() { return *parts.roomRules; }
    std::uint32_t HandMask() const { return parts.rightQuickInteractor->interactionMask; }
    // Null until the peer has received the scene model, so waits test the pointer before reading a
    // value. It is looked up anew on each call rather than kept.
    RoomModel* PeerRules() const {
        return peer->FindSceneModel(RoomOwnershipModel::SceneModelId).get();
    }
};

TEST_F(RulesTest, TheLockKeepsANonOwnersHandsOffPlacedBricksButNotOffSpawnersOrHeldBricks) {
    Join(false);
    // Reads the mask at each call, so the same lambda serves before the lock, and after the remote
    // unlock.
    const auto reaches = [&](int layer) {
        return QuickInteractorBase::Contains(HandMask(), layer);
    };
    EXPECT_TRUE(reaches(PlacedLegoLayer));
    rules().SetLocked(true);
    EXPECT_TRUE(rules().Locked());
    for (auto* hand : {parts.leftQuickInteractor, parts.rightQuickInteractor}) {
        EXPECT_FALSE(QuickInteractorBase::Contains(hand->interactionMask, PlacedLegoLayer));
        EXPECT_TRUE(QuickInteractorBase::Contains(hand->interactionMask, SpawnerLayer));
        EXPECT_TRUE(QuickInteractorBase::Contains(hand->interactionMask, LegoLayer));
    }
    // The lock reaches the other players, and the owner's unlock comes back.
    ASSERT_TRUE(
        StepUntil([&] { return PeerRules() && PeerRules()->GetBool(RoomOwnershipModel::locked); }));
    // Written straight into the peer's model, past the permission check in the local setters: this
    // client is not the owner and could not unlock the room itself.
    PeerRules()->Set(RoomOwnershipModel::locked, false);
    ASSERT_TRUE(StepUntil([&] { return !rules().Locked(); }));
    EXPECT_TRUE(reaches(PlacedLegoLayer)) << "unlocked on every client through the change";
}

TEST_F(RulesTest, ANonOwnerMayLockButNotUnlockNorChangeTheOtherRules) {
    Join(false);
    rules().SetLocked(true);
    // Drops what joining and locking logged, so that the count below covers just the three refused
    // calls.
    log.Clear();
    rules().SetLocked(false);
    rules().SetGravity(true);
    rules().SetBlockedFromMovingThroughBricks(true);
    // One error for each refused setter: unlock, gravity and walls. The values checked next must
    // still be those from before the calls.
    EXPECT_EQ(log.Count(LogLevel::Error, RoomOwnershipSync::PermissionError), 3);
    EXPECT_TRUE(rules().Locked());
    EXPECT_FALSE(rules().LowGravity());
    EXPECT_FALSE(rules().BlockedFromMovingThroughBricks());
    // Gives a request time to go out; without it the count of zero would prove little.
    Settle();
    EXPECT_EQ(http.ReceivedCount("/set-locked"), 0u) << "a non-owner's lock is not stored";
    EXPECT_TRUE(rules().IsRoomOwner("someone"));
    EXPECT_FALSE(rules().IsRoomOwner());
}

TEST_F(RulesTest, TheOwnersRulesApplyEverywhereAndTheLockIsStored) {
    Join(true);
    // Starts false, so the later wait for true can end only through an event that carries true.
    bool wallClipAllowed = false;
    rules().wallClipAllowedChanged.Subscribe([&](bool allowed) { wallClipAllowed = allowed; });
    int toggleEvents = 0;
    // Subscribed before the first rule changes, so an event from any of the later updates would be
    // counted.
    for (Toggle* toggle : {rules().roomLockedToggle.Get(), rules().lowGravityToggle.Get(),
                           rules().blockedFromMovingThroughBricksToggle.Get()}) {
        toggle->onValueChanged.Subscribe([&](bool) { ++toggleEvents; });
    }

    rules().SetLocked(true);
    ASSERT_TRUE(StepUntil([&] { return http.ReceivedCount("/set-locked") == 1; }));
    EXPECT_EQ(http.Received("/set-locked")[0].Field("locked"), "True");
    EXPECT_TRUE(QuickInteractorBase::Contains(HandMask(), PlacedLegoLayer)) << "the owner builds";
    rules().SetGravity(true);
    EXPECT_EQ(PhysicsWorld::Of(scene).gravity(), glm::vec3(0, -1, 0));
    rules().SetBlockedFromMovingThroughBricks(true);
    EXPECT_FALSE(wallClipAllowed);
    EXPECT_TRUE(rules().roomLockedToggle->isOn());
    EXPECT_TRUE(rules().lowGravityToggle->isOn());
    EXPECT_TRUE(rules().blockedFromMovingThroughBricksToggle->isOn());
    EXPECT_EQ(toggleEvents, 0) << "applying a rule never fires its toggle";

    // A remote change applies the same way, without calling a setter.
    ASSERT_TRUE(StepUntil([&] {
        // Both true values must have reached the peer before it writes false, or the test would
        // not show a change from true to false.
        return PeerRules() && PeerRules()->GetBool(RoomOwnershipModel::lowGravity) &&
               PeerRules()->GetBool(RoomOwnershipModel::blockedFromMovingThroughBricks);
    }));
    PeerRules()->Set(RoomOwnershipModel::lowGravity, false);
    PeerRules()->Set(RoomOwnershipModel::blockedFromMovingThroughBricks, false);
    // The two rules are separate properties and are waited for separately, without assuming that
    // they arrive in the same frame.
    ASSERT_TRUE(StepUntil([&] { return !rules().LowGravity(); }));
    ASSERT_TRUE(StepUntil([&] { return wallClipAllowed; }));
    EXPECT_EQ(PhysicsWorld::Of(scene).gravity(), glm::vec3(0, -9.8f, 0));
    EXPECT_FALSE(rules().lowGravityToggle->isOn());
    EXPECT_EQ(toggleEvents, 0);

    // The toggles are the room menu's switches: pressing one calls its setter.
    rules().lowGravityToggle->SetIsOn(true);
    // Stands after the last toggleEvents check because this change is meant to come from the
    // toggle itself.
    EXPECT_TRUE(rules().LowGravity());
}

TEST_F(RulesTest, TheRulesConsoleCommandAnswersAndRefuses) {
    // Runs before Join, the one moment in this test when the command has no room to act on.
    EXPECT_NE(Run("rules lock on").find("not in a room"), std::string::npos);
    Join(false);
    // Compared as a whole string, so field order, spelling and the initial false values are all
    // part of what the command promises.
    EXPECT_EQ(Run("rules"),
              "{\"event\":\"rules\",\"locked\":false,\"lowGravity\":false,"
              "\"blockedFromMovingThroughBricks\":false,\"owner\":\"someone\"}");
    EXPECT_NE(Run("rules lock on").find("\"locked\":true"), std::string::npos);
    // The room is locked by now, so "rules lock off" asks for a real unlock and is refused for
    // lack of permission.
    for (const char* refused : {"rules lock off", "rules gravity low", "rules walls on"}) {
        EXPECT_NE(Run(refused).find("not allowed"), std::string::npos) << refused;
    }
    EXPECT_NE(Run("rules gravity sideways").find("\"error\""), std::string::npos);
}

}  // namespace
}  // namespace tessellon::testing
