/*
 * Checks how brick connectors find one another and when they count as covered, on bricks put into
 * a test world. A placed brick answers first from its records and then from the connector objects
 * made out of them, and the two answers must agree. Trigger callbacks fill a connector's list of
 * opposite connectors, from which ClosestConnector picks, while cover and render distance together
 * decide whether its volume is on. Male and Female make the objects when they are missing, so a
 * check that a brick still has none must come before them. Whatever depends on physics needs a
 * Step after bricks move.
 */
#include <gtest/gtest.h>

#include "common/project_layers.h"
#include "platform/engine/layers.h"
#include "platform/physics/rigidbody.h"
#include "snapping/connector_object_keeper.h"
#include "tests/world/brick_world_fixture.h"

namespace tessellon::testing {
namespace {

class ConnectorTest : public BrickWorldTest {
protected:
    // A bare connector object with a trigger box, as another brick's connector looks.
    GameObject* Tagged(const std::string& name, std::string_view tag, const glm::vec3& pos) {
        GameObject* go = scene.CreateGameObject(name);
        go->SetTag(std::string(tag));
        go->transform().SetPosition(pos);
        auto* box = go->AddComponent<BoxCollider>();
        box->SetIsTrigger(true);
        return go;
    }

    // WithConnectorObjects also marks the objects as asked for, so they outlive a passing brick.
    // Tests about objects that come and go therefore use Attach on those bricks. The index must be
    // below the brick's number of studs.
    static LegoConnectorScript& Male(GameObject* brick, int i = 0) {
        return *WithConnectorObjects(brick).maleConnectorScripts[static_cast<size_t>(i)];
    }
    static LegoConnectorScript& Female(GameObject* brick, int i = 0) {
        return *WithConnectorObjects(brick).femaleConnectorScripts[static_cast<size_t>(i)];
    }
};

TEST_F(ConnectorTest, ListsOnlyOppositeKindConnectorsOnceAndForgetsThemOnExit) {
    GameObject* brick = Place("b", "1x1", {0, FloorBrickY, 0});
    LegoConnectorScript& male = Male(brick);
    LegoConnectorScript& female = Female(brick);
    GameObject* otherFemale = Tagged("f", LegoConnectorScript::FemaleTag, {5, 0, 0});
    GameObject* otherMale = Tagged("m", LegoConnectorScript::MaleTag, {6, 0, 0});
    auto* femaleBox = otherFemale->GetComponent<BoxCollider>();
    auto* maleBox = otherMale->GetComponent<BoxCollider>();

    // The male box enters first and must be ignored, and the second enter of the female box must
    // not add a second entry, so three calls leave a list of one.
    male.OnTriggerEnter(*maleBox);
    male.OnTriggerEnter(*femaleBox);
    male.OnTriggerEnter(*femaleBox);
    female.OnTriggerEnter(*femaleBox);
    ASSERT_EQ(male.connectorsCollidingWith.size(), 1u);
    EXPECT_EQ(male.connectorsCollidingWith[0].Get(), otherFemale);
    EXPECT_TRUE(female.connectorsCollidingWith.empty());
    male.OnTriggerExit(*maleBox);  // never listed: nothing happens
    male.OnTriggerExit(*femaleBox);
    EXPECT_TRUE(male.connectorsCollidingWith.empty());
}

TEST_F(ConnectorTest, AHeldBrickLoweredOntoAPlacedOneTouchesItsStudsThroughPhysics) {
    GameObject* placed = Place("p", "1x1", {0, FloorBrickY, 0});
    GameObject* farAway = Place("far", "1x1", {3, FloorBrickY, 0});
    // Placed bricks keep their connectors as records until a held brick comes within reach.
    EXPECT_FALSE(Attach(placed).HasConnectorObjects());
    // Layer is one course, so the held brick hangs 5 mm above its seat on the placed one, near
    // enough for the connector boxes to overlap.
    GameObject* held =
        scene.Instantiate("1x1", {0, FloorBrickY + Layer + 0.005f, 0}, glm::quat(1, 0, 0, 0));
    // A kinematic body is not pulled down by gravity, so the 5 mm gap is still there after the
    // steps.
    held->GetComponent<Rigidbody>()->SetIsKinematic(true);
    Step(2);
    // Asked before Male(placed), which would make the objects itself and hide whether the held
    // brick's approach did.
    EXPECT_TRUE(Attach(placed).HasConnectorObjects());
    EXPECT_FALSE(Attach(farAway).HasConnectorObjects());
    ASSERT_EQ(Male(placed).connectorsCollidingWith.size(), 1u);
    EXPECT_EQ(Male(placed).connectorsCollidingWith[0].Get(), &Female(held).gameObject());
    EXPECT_EQ(Female(held).ClosestConnector(), &Male(placed).gameObject());
    // The held brick's connectors never report its own body.
    EXPECT_TRUE(Male(held).connectorsCollidingWith.empty());
    EXPECT_EQ(Male(held).BrickCollidingWith(), nullptr);
    // Its female connector's test box reaches into the placed brick below.
    EXPECT_EQ(Female(held).BrickCollidingWith(), placed);
}

TEST_F(ConnectorTest, RecordsAndTheObjectsMadeFromThemAgreeOnCoverAndGeometry) {
    struct Case {
        const char* top;
        glm::vec3 offset;  // of the top brick from the 4x2 below, one course up
    };
    const float p = P;
    // The studs of the 4x2 lie at x = ±0.5p and ±1.5p and at z = ±0.5p. The centred 2x2 covers the
    // middle four, the 1x1 the corner stud at (-1.5p, -0.5p), the 4x2 shifted by 2p the four on
    // the right while half of it hangs over, and the 1x2 the two at x = 1.5p.
    for (const Case& c : std::vector<Case>{{"2x2", {0, 0, 0}},
                                           {"1x1", {-1.5f * p, 0, -0.5f * p}},
                                           {"4x2", {2 * p, 0, 0}},
                                           {"1x2", {1.5f * p, 0, 0}}}) {
        SCOPED_TRACE(c.top);
        const std::string base = std::string("base-") + c.top;
        GameObject* below = Place(base, "4x2", {0, FloorBrickY, 0});
        GameObject* above =
            Place(base + "-top", c.top, glm::vec3(0, FloorBrickY + Layer, 0) + c.offset);
        Step(2);
        for (GameObject* brick : {below, above}) {
            BrickAttach& attach = Attach(brick);
            // Without this the values gathered next might already come from objects, and the
            // comparison would prove nothing.
            ASSERT_FALSE(attach.HasConnectorObjects());
            // Filled with the studs first and then the bottom connectors, each in index order. The
            // loop over the scripts below counts k up in the same order, so a change to one loop
            // needs the same change in the other.
            std::vector<bool> covered;
            for (bool female : {false, true}) {
                for (std::size_t i = 0; i < attach.ConnectorCount(female); ++i) {
                    covered.push_back(attach.ConnectorCovered(female, i));
                }
            }
            const std::string key = attach.GeometryKey();
            const glm::vec3 firstStud = attach.ConnectorPosition(false, 0);
            attach.MakeConnectorObjects();
            ASSERT_TRUE(attach.HasConnectorObjects());
            EXPECT_EQ(attach.GeometryKey(), key);
            EXPECT_NEAR(glm::distance(attach.maleConnectors[0]->transform().position(), firstStud),
                        0.0f, 1e-6f);
            // The objects' own test finds what the records' did.
            attach.RecalculateEnabledConnectors();
            std::size_t k = 0;
            for (auto* list : {&attach.maleConnectorScripts, &attach.femaleConnectorScripts}) {
                for (LegoConnectorScript* script : *list) {
                    EXPECT_EQ(script->covered, covered[k]) << script->gameObject().name();
                    // Render distance plays no part here, so cover alone decides the volume.
                    EXPECT_EQ(script->volume()->enabled(), !covered[k]);
                    ++k;
                }
            }
            EXPECT_EQ(attach.GeometryKey(), key);
        }
        // The top brick covers some of the studs below, and the brick below some of its bottom.
        EXPECT_NE(Attach(below).GeometryKey().find('Y'), std::string::npos);
        bool bottomTouched = false;
        for (std::size_t i = 0; i < Attach(above).ConnectorCount(true); ++i) {
            bottomTouched = bottomTouched || Attach(above).ConnectorCovered(true, i);
        }
        EXPECT_TRUE(bottomTouched);
        // Each case builds at the same spot, so bricks left over from the last one would count as
        // cover in the next.
        scene.Destroy(below);
        scene.Destroy(above);
        Step();
    }
}

TEST_F(ConnectorTest, ObjectsMadeForAPassingBrickAreDroppedAfterItLeavesAndKeepTheirBits) {
    GameObject* below = Place("below", "2x2", {0, FloorBrickY, 0});
    // The studs of a 2x2 lie at ±0.5P, so this covers the one at (-0.5P, -0.5P), and the held
    // brick comes down over the free stud diagonally opposite.
    GameObject* cover = Place("cover", "1x1", {-0.5f * P, FloorBrickY + Layer, -0.5f * P});
    Step(2);
    const std::string key = Attach(below).GeometryKey();
    // A 'Y' has to be in the key from the start, or comparing keys later would not show that cover
    // survives the change from records to objects and back.
    ASSERT_NE(key.find('Y'), std::string::npos) << key;
    const glm::vec3 over(0.5f * P, FloorBrickY + Layer + 0.005f, 0.5f * P);
    GameObject* held = scene.Instantiate("1x1", over, glm::quat(1, 0, 0, 0));
    held->GetComponent<Rigidbody>()->SetIsKinematic(true);
    // Twice the sum of the keeper's two step counts, so that the wait outlasts both even if the
    // brick leaves at the worst moment between them.
    const int longEnough =
        2 * static_cast<int>(ConnectorObjectKeeper::KeepSteps + ConnectorObjectKeeper::SweepSteps);
    // The held brick is kinematic, so it stays 5 m up for the whole wait and does not fall back
    // within reach.
    const auto leaveAndWait = [&] {
        held->transform().SetPosition({0, 5, 0});
        Step(longEnough);
    };
    Step(2);
    ASSERT_TRUE(Attach(below).HasConnectorObjects());
    ASSERT_TRUE(Attach(cover).HasConnectorObjects());
    EXPECT_NE(Female(held).ClosestConnector(), nullptr);

    leaveAndWait();
    EXPECT_FALSE(Attach(below).HasConnectorObjects());
    EXPECT_FALSE(Attach(cover).HasConnectorObjects());
    EXPECT_TRUE(Female(held).connectorsCollidingWith.empty());
    EXPECT_EQ(Attach(below).GeometryKey(), key) << "the covered studs came back to the records";
    EXPECT_EQ(ConnectorObjectKeeper::Of(scene).keptCount(), 0u);

    // Objects something asked to keep stay; the others come and go with the passing brick.
    WithConnectorObjects(cover);
    held->transform().SetPosition(over);
    Step(2);
    ASSERT_TRUE(Attach(below).HasConnectorObjects());
    EXPECT_EQ(Attach(below).GeometryKey(), key);
    EXPECT_NE(Female(held).ClosestConnector(), nullptr);
    leaveAndWait();
    EXPECT_FALSE(Attach(below).HasConnectorObjects());
    EXPECT_TRUE(Attach(cover).HasConnectorObjects());
}

TEST_F(ConnectorTest, ClosestConnectorPrunesTheGoneAndPrefersTheNearerThenTheEarlier) {
    GameObject* brick = Place("b", "1x1", {0, FloorBrickY, 0});
    LegoConnectorScript& male = Male(brick);
    EXPECT_EQ(male.ClosestConnector(), nullptr);

    // Distances are meant from the connector's own point and not from the middle of the brick, so
    // the offsets below start there.
    const glm::vec3 at = LegoConnectorScript::GetConnectorPosFromCollider(male.gameObject());
    GameObject* far = Tagged("far", LegoConnectorScript::FemaleTag, at + glm::vec3(0.03f, 0, 0));
    GameObject* nearA =
        Tagged("nearA", LegoConnectorScript::FemaleTag, at + glm::vec3(0, 0.01f, 0));
    GameObject* nearB =
        Tagged("nearB", LegoConnectorScript::FemaleTag, at + glm::vec3(0.01f, 0, 0));
    GameObject* tooFar =
        Tagged("tooFar", LegoConnectorScript::FemaleTag, at + glm::vec3(200, 0, 0));
    // The order of entering settles ties: nearA and nearB are both 1 cm away and nearA enters
    // first. The one 200 m away enters before them all, so being early does not help against being
    // nearer.
    for (GameObject* go : {tooFar, far, nearA, nearB}) {
        male.OnTriggerEnter(*go->GetComponent<BoxCollider>());
    }
    EXPECT_EQ(male.ClosestConnector(), nearA);
    scene.Destroy(nearA);
    Step();
    EXPECT_EQ(male.ClosestConnector(), nearB);
    // Four entered and nearA is gone, which leaves tooFar, far and nearB.
    EXPECT_EQ(male.connectorsCollidingWith.size(), 3u);
    scene.Destroy(nearB);
    scene.Destroy(far);
    // No Step has run since the two Destroy calls, yet neither object may be returned. That leaves
    // tooFar, whose 200 m is over the limit.
    EXPECT_EQ(male.ClosestConnector(), nullptr) << "100 m or more is never chosen";
    scene.Destroy(tooFar);
    Step();
    EXPECT_EQ(male.ClosestConnector(), nullptr);
    EXPECT_TRUE(male.connectorsCollidingWith.empty());
}

TEST_F(ConnectorTest, OnlyPlacedConnectorsBecomeCoveredButAnyUncoveredResultClears) {
    Place("below", "1x1", {0, FloorBrickY, 0});
    // Exactly one course up, without the 5 mm gap used elsewhere: the hole sits on the stud below,
    // and being held is what keeps it from becoming covered.
    GameObject* held = scene.Instantiate("1x1", {0, FloorBrickY + Layer, 0}, glm::quat(1, 0, 0, 0));
    held->GetComponent<Rigidbody>()->SetIsKinematic(true);
    LegoConnectorScript& female = Female(held);
    female.RecalculateEnabled();
    EXPECT_FALSE(female.covered);
    female.DisableConnector();
    EXPECT_FALSE(female.covered) << "a held connector cannot be switched off";

    // Lifted clear of the brick below, an uncovered result clears a covered flag.
    female.covered = true;
    held->transform().SetPosition({0, 1, 0});
    female.RecalculateEnabled();
    EXPECT_FALSE(female.covered);
}

TEST_F(ConnectorTest, ABrickAloneCoversNoneOfItsOwnConnectors) {
    GameObject* brick = Place("alone", "4x2", {0, 0.5f, 0});
    for (LegoConnectorScript* script : WithConnectorObjects(brick).maleConnectorScripts) {
        EXPECT_EQ(script->BrickCollidingWith(std::string_view()), nullptr);
    }
    // Attach is enough here because the loop above has already made the objects.
    for (LegoConnectorScript* script : Attach(brick).femaleConnectorScripts) {
        EXPECT_EQ(script->BrickCollidingWith(), nullptr);
    }
}

TEST_F(ConnectorTest, TheVolumeIsOnExactlyWhenNeitherCoveredNorOutOfRenderDistance) {
    // The brick has to be a placed one, as DisableConnector has no effect on a held brick's
    // connector.
    GameObject* brick = Place("b", "1x1", {0, FloorBrickY, 0});
    LegoConnectorScript& male = Male(brick);
    EXPECT_TRUE(male.volume()->enabled());
    male.SetOutOfRenderDistance(true);
    EXPECT_FALSE(male.volume()->enabled());
    // Covered while out of render distance: either reason alone keeps the volume off, so coming
    // back within distance must not turn it on.
    male.DisableConnector();
    male.SetOutOfRenderDistance(false);
    EXPECT_FALSE(male.volume()->enabled()) << "still covered";
    male.EnableConnector();
    EXPECT_TRUE(male.volume()->enabled());
    // Sets the bare field; SetConnectorColliderEnabled then works out the volume's state again
    // from both flags.
    male.outOfRenderDistance = true;
    male.SetConnectorColliderEnabled();
    EXPECT_FALSE(male.volume()->enabled());
}

TEST_F(ConnectorTest, AConnectorsUuidIsItsBricksUuidAndItsName) {
    GameObject* brick = Place("0f8fad5b-d9cb-469f-a165-70867728950e", "2x2", {0, FloorBrickY, 0});
    // The studs of a 2x2 run from 0_0 to 1_1, so index 3 is the last of the four. The name follows
    // the uuid with nothing in between.
    EXPECT_EQ(Male(brick, 3).Uuid(), "0f8fad5b-d9cb-469f-a165-70867728950eStud_1_1");
    EXPECT_EQ(Female(brick, 0).Uuid(), "0f8fad5b-d9cb-469f-a165-70867728950eHole_0_0");
}

TEST_F(ConnectorTest, TemplatesCarryTheLayersAndTagsTheQueriesUse) {
    EXPECT_EQ(Layers::NameToLayer("lego"), LegoLayer);
    EXPECT_EQ(Layers::NameToLayer("placed lego"), PlacedLegoLayer);
    EXPECT_EQ(Layers::NameToLayer("spawner"), SpawnerLayer);
    // Plain numbers instead of the project's constants, so renumbering a layer fails here even
    // when its constant moves along with it.
    EXPECT_EQ(Layers::LayerToName(15), "connector");
    EXPECT_EQ(Layers::LayerToName(19), "held connector");
    GameObject* placed = Place("p", "2x2", {0, 1, 0});
    GameObject* held = scene.Instantiate("2x2", {1, 1, 0}, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(placed->layer(), PlacedLegoLayer);
    EXPECT_EQ(held->layer(), LegoLayer);
    EXPECT_NE(held->GetComponent<Rigidbody>(), nullptr);
    EXPECT_EQ(placed->GetComponent<Rigidbody>(), nullptr);
    // Has to come before the loop, where WithConnectorObjects makes the objects.
    EXPECT_FALSE(Attach(placed).HasConnectorObjects());
    EXPECT_TRUE(Attach(placed).maleConnectors.empty());
    for (GameObject* brick : {placed, held}) {
        const BrickAttach& attach = WithConnectorObjects(brick);
        EXPECT_EQ(attach.swapPrefab, "2x2");
        EXPECT_EQ(attach.normalPrefabName, "2x2");
        ASSERT_EQ(attach.maleConnectors.size(), 4u);
        ASSERT_EQ(attach.femaleConnectors.size(), 4u);
        // An unknown name gives null, so callers must check the result before using it.
        EXPECT_EQ(attach.MaleConnectorScriptNamed("no such stud"), nullptr);
        for (LegoConnectorScript* s : attach.maleConnectorScripts) {
            EXPECT_EQ(attach.MaleConnectorScriptNamed(s->gameObject().name()), s);
            EXPECT_EQ(s->gameObject().tag(), "Connector-Male");
            EXPECT_EQ(s->gameObject().layer(), ConnectorLayer);
            EXPECT_EQ(s->placed, brick == placed);
            EXPECT_FALSE(s->female);
        }
        for (LegoConnectorScript* s : attach.femaleConnectorScripts) {
            EXPECT_EQ(s->gameObject().tag(), "Connector-Female");
            EXPECT_TRUE(s->female);
        }
    }
}

}  // namespace
}  // namespace tessellon::testing
