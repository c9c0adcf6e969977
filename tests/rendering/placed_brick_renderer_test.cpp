// The batched placed-brick renderer: instance groups of 1023, compaction on removal, deferred
// and synchronous removal, the rendering switch, and the brick component that registers a
// placed brick's body and studs.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/render_system.h"
#include "rendering/instance_ids.h"
#include "rendering/placed_brick_renderer.h"
#include "rendering/placed_brick_renderer_manager_two.h"
#include "tests/world/brick_world_fixture.h"

namespace tessellon {
namespace {

using Manager = PlacedBrickRendererManagerTwo;

// Frame() sorts what was drawn by mesh name, so meshes that a test must tell apart need different
// names.
std::shared_ptr<const Mesh> Triangle(const std::string& name) {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = name;
    mesh->AddTriangle(mesh->AddVertex({0, 0, 0}, {0, 1, 0}, {0, 0}),
                      mesh->AddVertex({0, 0, 1}, {0, 1, 0}, {0, 1}),
                      mesh->AddVertex({1, 0, 0}, {0, 1, 0}, {1, 0}));
    return mesh;
}

// The tests see the manager from two sides: Frame() reads what reached the null back end, and
// Groups() reads the slots the manager holds. The two can differ until a frame has carried out the
// waiting removals.
class ManagerTest : public ::testing::Test {
protected:
    ManagerTest() {
        Log::SetConsoleEnabled(false);
        auto owned = std::make_unique<NullRenderBackend>();
        // The pointer is taken before the move, because the render system owns the back end
        // afterwards. It is usable only as long as the scene keeps that back end.
        backend = owned.get();
        RenderSystem::Of(scene).SetBackend(std::move(owned));
        GameObject* go = scene.CreateGameObject("PlacedBrickRendererManager");
        go->SetTag(std::string(Manager::Tag));
        manager = go->AddComponent<Manager>();
        manager->brickMaterial = std::make_shared<Material>("instanced bricks");
        manager->_brickScale = glm::vec3(1.0f);
        pose = scene.CreateGameObject("pose");
    }

    // Instance `id` sits at x = id, so that a drawn matrix tells which instance it is.
    void Add(std::int32_t id, const std::shared_ptr<const Mesh>& mesh) {
        // All bricks share this one pose object, so the tests rely on AddBrick using the transform
        // as it stands at the call: the next Add moves it again.
        pose->transform().SetPosition({float(id), 0, 0});
        manager->AddBrick(id, pose->transform(), Color::White(), mesh);
    }

    // The ids run from first to first + count - 1: AddRange(1024, 1022, body) registers 1024 to
    // 2045.
    void AddRange(std::int32_t first, std::int32_t count, const std::shared_ptr<const Mesh>& mesh) {
        for (std::int32_t id = first; id < first + count; ++id) Add(id, mesh);
    }

    // The ids drawn in the next frame, per mesh name, with the instance count of every draw.
    struct Drawn {
        // A multiset, so that an id drawn twice shows up as two entries instead of vanishing into
        // one.
        std::map<std::string, std::multiset<std::int32_t>> ids;
        std::map<std::string, std::vector<std::size_t>> draws;
    };
    // Running a frame is not just looking: it also carries out the removals that are waiting,
    // unless rendering is off. A mesh without a draw gets no entry in either map, so at() on its
    // name throws.
    Drawn Frame() {
        scene.Frame(1.0f / 60.0f);
        Drawn drawn;
        for (const auto& draw : backend->lastFrame().instanced) {
            drawn.draws[draw.mesh->name].push_back(draw.matrices.size());
            for (const glm::mat4& m : draw.matrices) {
                // Column 3 of the matrix is the translation, and Add() put the id in its x. A
                // float holds whole numbers of this size exactly, so the cast gives back the same
                // id.
                drawn.ids[draw.mesh->name].insert(static_cast<std::int32_t>(m[3].x));
            }
        }
        return drawn;
    }

    // The ids in the queue's groups, group by group.
    std::vector<std::vector<std::int32_t>> Groups(const std::shared_ptr<const Mesh>& mesh) {
        // Only the first Length entries of ObjectHashCodes are in use, so the rest is left out.
        // The mesh must already have a queue, since the result of QueueOf is used without a check.
        std::vector<std::vector<std::int32_t>> result;
        for (const auto& group : manager->QueueOf(mesh.get())->groups()) {
            result.emplace_back(group->ObjectHashCodes.begin(),
                                group->ObjectHashCodes.begin() + group->Length);
        }
        return result;
    }

    Scene scene;
    LogCapture log;
    NullRenderBackend* backend = nullptr;
    Manager* manager = nullptr;
    GameObject* pose = nullptr;
    std::shared_ptr<const Mesh> body = Triangle("body");
    std::shared_ptr<const Mesh> stud = Triangle("stud");
};

TEST_F(ManagerTest, EachMeshDrawsOneInstancedCallPerGroupOf1023) {
    EXPECT_EQ(manager->recycler().available(), 1u);
    AddRange(0, 1023, body);
    EXPECT_EQ(Groups(body).size(), 1u);
    Add(1023, body);  // the 1024th: the pool's spare group
    EXPECT_EQ(Groups(body).size(), 2u);
    EXPECT_EQ(manager->recycler().available(), 0u);
    // The second group holds one instance so far, and 1 + 1022 = 1023 fills it exactly. Id 2046 is
    // then the first that needs a third group.
    AddRange(1024, 1022, body);
    Add(2046, body);  // the 2047th: the pool is empty, so a new group
    EXPECT_EQ(Groups(body).size(), 3u);
    AddRange(5000, 5, stud);

    const Drawn drawn = Frame();
    // The counts come in group order: 1023 + 1023 + 1 = 2047 instances in three draws, with only
    // the last group partly filled.
    EXPECT_EQ(drawn.draws.at("body"), (std::vector<std::size_t>{1023, 1023, 1}));
    EXPECT_EQ(drawn.draws.at("stud"), (std::vector<std::size_t>{5}));
    EXPECT_EQ(drawn.ids.at("body").size(), 2047u);
    EXPECT_EQ(manager->queueCount(), 2u);
    // Colours travel with the instances, in linear space.
    EXPECT_EQ(backend->lastFrame().instanced[0].colors.size(), 1023u);
}

// Ids 0 to registered - 1 are added and then removed in the order listed. groupsAfter holds the
// length of each group left in the queue, and an empty group that stays counts as 0.
struct CompactionCase {
    const char* name;
    std::int32_t registered;
    std::vector<std::int32_t> removed;
    std::vector<std::size_t> groupsAfter;
};

class CompactionTest : public ManagerTest, public ::testing::WithParamInterface<CompactionCase> {};

TEST_P(CompactionTest, RemovedIdsAreGoneAndEveryOtherIdIsDrawnOnceInDenseGroups) {
    const CompactionCase& c = GetParam();
    AddRange(0, c.registered, body);
    Frame();
    for (std::int32_t id : c.removed) manager->RemoveBrick(id);
    // Asked before the next frame: the manager must deny a removed id at once, even though its
    // slot is cleared later.
    for (std::int32_t id : c.removed) EXPECT_FALSE(manager->HasObjectWithInstanceId(id));

    const Drawn drawn = Frame();
    std::multiset<std::int32_t> expected;
    for (std::int32_t id = 0; id < c.registered; ++id) {
        if (std::find(c.removed.begin(), c.removed.end(), id) == c.removed.end()) {
            expected.insert(id);
        }
    }
    // With every brick removed nothing is drawn and "body" is missing from the map, so an empty
    // set stands in where at() would throw.
    EXPECT_EQ(drawn.ids.count("body") ? drawn.ids.at("body") : std::multiset<std::int32_t>{},
              expected);
    // The sizes are read after Frame(), because the groups shrink only in the frame's pass.
    std::vector<std::size_t> sizes;
    for (const auto& group : Groups(body)) sizes.push_back(group.size());
    EXPECT_EQ(sizes, c.groupsAfter);
}

// In the case with 2050 ids the groups start as 1023, 1023 and 4. Ids 2046 to 2049 are the whole
// third group, which goes away, and 0, 1 and 1500 leave holes in the first two. The 2043 ids left
// are packed as 1023 + 1020, so the first group is full again and only the last one is short.
INSTANTIATE_TEST_SUITE_P(
    Removals, CompactionTest,
    ::testing::Values(CompactionCase{"the_last_one", 3, {2}, {2}},
                      CompactionCase{"all_leaves_one_empty_group", 3, {0, 1, 2}, {0}},
                      // A hole in the first group takes the second group's only instance, and the
                      // emptied group goes back to the pool.
                      CompactionCase{"hole_filled_from_the_second_group", 1024, {5}, {1023}},
                      CompactionCase{"tail_ids_and_an_emptied_last_group",
                                     2050,
                                     {0, 1, 2049, 2048, 2047, 2046, 1500},
                                     {1023, 1020}},
                      CompactionCase{"every_other_one",
                                     40,
                                     {1,  3,  5,  7,  9,  11, 13, 15, 17, 19,
                                      21, 23, 25, 27, 29, 31, 33, 35, 37, 39},
                                     {20}}),
    [](const auto& info) { return std::string(info.param.name); });

// The queue keeps its one group at length 0 instead of giving it up. No draw with zero instances
// is issued for it, and the next brick of the mesh goes into it.
TEST_F(ManagerTest, AnEmptiedQueueSkipsItsGroupAndRefillsIt) {
    AddRange(0, 2, body);
    manager->RemoveBrick(0);
    manager->RemoveBrick(1);
    EXPECT_TRUE(Frame().draws.empty());
    EXPECT_EQ(Groups(body).size(), 1u);
    Add(7, body);
    EXPECT_EQ(Frame().draws.at("body"), (std::vector<std::size_t>{1}));
}

TEST_F(ManagerTest, ARemovalIsSeenAtOnceButDroppedAtTheNextFrame) {
    AddRange(0, 3, body);
    Frame();
    manager->RemoveBrick(0);
    EXPECT_FALSE(manager->HasObjectWithInstanceId(0));
    // Still in its slot until the frame's pass drops it.
    EXPECT_EQ(Groups(body), (std::vector<std::vector<std::int32_t>>{{0, 1, 2}}));
    // A new brick of the same mesh in the same frame ends up in the removed one's slot.
    Add(9, body);
    EXPECT_EQ(Frame().ids.at("body"), (std::multiset<std::int32_t>{1, 2, 9}));
    // Id 9 was added while 0, 1 and 2 still held their slots; once 0 is dropped, 9 stands in slot
    // 0 and the order of the other two is unchanged.
    EXPECT_EQ(Groups(body), (std::vector<std::vector<std::int32_t>>{{9, 1, 2}}));

    manager->RemoveBrick(42);  // never registered: nothing happens
    // No frame runs between this call and the check, so the id has to leave its slot within the
    // call: {9, 1, 2} becomes {9, 2}.
    manager->RemoveBrickSynchronously(1);
    EXPECT_EQ(Groups(body), (std::vector<std::vector<std::int32_t>>{{9, 2}}));
}

// The frame's pass that drops removed bricks does not run while rendering is off. The ids must
// stay queued and not get lost, so that the first frame with rendering on drops both before it
// draws.
TEST_F(ManagerTest, WithRenderingOffNothingIsDrawnAndRemovalsWait) {
    AddRange(0, 4, body);
    manager->rendering = false;
    manager->RemoveBrick(1);
    manager->RemoveBrick(2);
    EXPECT_TRUE(Frame().draws.empty());
    // All four slots are still taken, although two of the ids are already marked for removal.
    EXPECT_EQ(Groups(body).front().size(), 4u);
    EXPECT_EQ(manager->PendingRemovals(), 2u);
    manager->rendering = true;
    EXPECT_EQ(Frame().ids.at("body"), (std::multiset<std::int32_t>{0, 3}));
    EXPECT_EQ(manager->PendingRemovals(), 0u);
}

TEST_F(ManagerTest, ASecondRegistrationIsRefusedAndTheFirstKept) {
    Add(3, body);
    // The second try differs in place, colour and mesh. Had it replaced the first, the frame would
    // show x = 100 under "stud" instead of x = 3 under "body".
    pose->transform().SetPosition({100, 0, 0});
    manager->AddBrick(3, pose->transform(), Color::Red(), stud);
    EXPECT_EQ(log.Count(LogLevel::Error, "Skipping, brick already exists"), 1);
    EXPECT_EQ(Frame().ids.at("body"), (std::multiset<std::int32_t>{3}));
    // Without a mesh there is no queue to put the brick in, so the id must not be recorded either.
    manager->AddBrick(4, pose->transform(), Color::Red(), nullptr);
    EXPECT_FALSE(manager->HasObjectWithInstanceId(4));
}

TEST_F(ManagerTest, ReRegisteringAnIdWaitingForItsRemovalDrawsItOnceAtItsNewPose) {
    Add(5, body);
    Frame();
    manager->RemoveBrick(5);
    pose->transform().SetPosition({6, 0, 0});  // drawn at x = 6 now
    manager->AddBrick(5, pose->transform(), Color::White(), body);
    // One entry at 6 rules out two mistakes: the old instance still drawn at x = 5, and the
    // waiting removal taking the new registration with it.
    EXPECT_EQ(Frame().ids.at("body"), (std::multiset<std::int32_t>{6}));
    EXPECT_TRUE(manager->HasObjectWithInstanceId(5));
}

TEST(InstanceIds, StableForAnObjectAndNeverReusedForANewOne) {
    Scene scene;
    GameObject* a = scene.CreateGameObject("a");
    const std::int32_t id = InstanceIds::Of(*a);
    EXPECT_EQ(InstanceIds::Of(*a), id);
    // The transform is an object with an id of its own, so a brick and its transform do not
    // collide as keys.
    EXPECT_NE(InstanceIds::Of(a->transform()), id);
    scene.Destroy(a);
    scene.Frame(0.01f);
    // Several new objects are made because any of them may land in the memory the destroyed one
    // had; an id derived from the address alone could then come back.
    for (int i = 0; i < 8; ++i) {
        EXPECT_NE(InstanceIds::Of(*scene.CreateGameObject("b")), id);
    }
}

// ---- the brick component over real placed bricks ------------------------------------------------

class PlacedBrickRendererTest : public testing::BrickWorldTest {
protected:
    PlacedBrickRendererTest() {
        GameObject* go = scene.CreateGameObject("PlacedBrickRendererManager");
        go->SetTag(std::string(Manager::Tag));
        manager = go->AddComponent<Manager>();
        manager->brickMaterial = std::make_shared<Material>("instanced bricks");
    }

    // The component is added once the brick is placed. The tests take a Step() before they look
    // for its instances.
    GameObject* PlaceBatched(const std::string& uuid, const glm::vec3& pos) {
        GameObject* brick = Place(uuid, "4x2", pos);
        brick->AddComponent<PlacedBrickRenderer>();
        return brick;
    }

    // Adds up the used slots over all groups of the mesh. A mesh that was never registered has no
    // queue and counts as 0.
    std::size_t Instances(const std::shared_ptr<const Mesh>& mesh) {
        const auto* queue = manager->QueueOf(mesh.get());
        if (!queue) return 0;
        std::size_t n = 0;
        for (const auto& group : queue->groups()) n += std::size_t(group->Length);
        return n;
    }

    Manager* manager = nullptr;
};

TEST_F(PlacedBrickRendererTest, ABrickRegistersItsBodyAndStudsAndDropsCoveredStuds) {
    GameObject* lower = PlaceBatched("lower", {0, FloorBrickY, 0});
    Step();
    BrickAttach& attach = Attach(lower);
    auto* component = lower->GetComponent<PlacedBrickRenderer>();
    EXPECT_TRUE(component->hasSubmitted());
    EXPECT_EQ(Instances(attach.hollowMesh), 1u);
    // One instance per male connector: a 4x2 brick has 4 x 2 = 8 studs, all of them free as long
    // as nothing lies on top.
    EXPECT_EQ(Instances(attach.studMesh), attach.maleConnectorScripts.size());
    EXPECT_EQ(attach.maleConnectorScripts.size(), 8u);
    EXPECT_TRUE(manager->HasObjectWithInstanceId(component->instanceId));

    // A brick on top covers all eight studs.
    PlaceBatched("upper", {0, FloorBrickY + Layer, 0});
    Step(3);
    // Two bricks have 16 studs between them. The lower one drops its 8 covered ones here, and the
    // Step() after it lets the removals take effect before the count.
    component->RerenderStuds();
    Step();
    EXPECT_EQ(Instances(attach.studMesh), 8u) << "the upper brick's own studs";

    // The solid body once the brick says so.
    attach.renderHollowMesh = false;
    // Unlike the studs, the body is counted without a Step() in between, so the old hollow
    // instance must be gone when the call returns.
    component->RerenderBody();
    EXPECT_EQ(Instances(attach.solidMesh), 1u);
    EXPECT_EQ(Instances(attach.hollowMesh), 1u) << "the upper brick's body";
}

TEST_F(PlacedBrickRendererTest, DisablingRemovesEveryIdAndEnablingRegistersAnew) {
    GameObject* brick = PlaceBatched("a", {0, FloorBrickY, 0});
    Step();
    auto* component = brick->GetComponent<PlacedBrickRenderer>();
    // The id is noted before disabling, and the same number is expected to be registered again
    // after enabling.
    const std::int32_t body = component->instanceId;
    component->SetEnabled(false);
    EXPECT_FALSE(manager->HasObjectWithInstanceId(body));
    EXPECT_FALSE(component->hasSubmitted());
    // Enabled again in the same frame: drawn exactly once.
    component->SetEnabled(true);
    Step();
    EXPECT_TRUE(manager->HasObjectWithInstanceId(body));
    // The removal from disabling and the new registration meet in one frame. The count must be 1:
    // 0 would mean the removal took the new instance, 2 that the old one stayed.
    EXPECT_EQ(Instances(Attach(brick).hollowMesh), 1u);
    EXPECT_EQ(Instances(Attach(brick).studMesh), 8u);
}

}  // namespace
}  // namespace tessellon
