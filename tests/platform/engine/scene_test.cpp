/*
 * Pins down when a scene calls component hooks, when destruction takes effect and how lookups,
 * templates and reloads behave. Tests build objects, advance whole frames with Step, and compare
 * either a shared list of call names or the state of handles and counts. The list is cleared
 * between phases so that each comparison covers one phase. Destroy and Reload only mark work that
 * a later frame carries out, so a Step must come before their effects are checked. Many tests
 * raise the fixed step to one second, to keep FixedUpdate out of the short frames.
 */
#include <functional>
#include <stdexcept>

#include "tests/platform/engine/scene_fixture.h"

namespace tessellon::testing {
namespace {

using Calls = std::vector<std::string>;

class LifecycleTest : public SceneTest {
protected:
    Calls calls;
};

TEST_F(LifecycleTest, HooksRunInEngineOrderAcrossFrames) {
    GameObject* go = scene.CreateGameObject("a");
    go->AddComponent<Recorder>(&calls, "a");
    // Outside a construction scope, AddComponent runs Awake and OnEnable before it returns; Start
    // waits for the next frame.
    EXPECT_EQ(calls, (Calls{"a.Awake", "a.OnEnable"}));
    calls.clear();

    scene.SetFixedDeltaTime(1.0f);  // no fixed step in these frames
    Step();
    EXPECT_EQ(calls, (Calls{"a.Start", "a.Update", "a.LateUpdate"}));
    calls.clear();
    Step();
    EXPECT_EQ(calls, (Calls{"a.Update", "a.LateUpdate"}));
    calls.clear();

    scene.Destroy(go);
    EXPECT_TRUE(calls.empty()) << "destruction waits for the end of the frame";
    // The marked object still gets its full Update and LateUpdate in this frame; OnDisable and
    // OnDestroy follow once those passes are over.
    Step();
    EXPECT_EQ(calls, (Calls{"a.Update", "a.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
}

TEST_F(LifecycleTest, DisabledComponentIsAwokenButNotStartedUntilEnabled) {
    GameObject* go = scene.CreateGameObject("a");
    scene.SetFixedDeltaTime(1.0f);
    Recorder* r = nullptr;
    {
        // The scope holds back the hooks until it closes, so the component is already disabled
        // when they run and gets Awake without OnEnable. Without the scope, AddComponent would
        // have enabled it at once.
        Scene::ConstructionScope scope(scene);
        r = go->AddComponent<Recorder>(&calls, "a");
        r->SetEnabled(false);
    }
    EXPECT_EQ(calls, (Calls{"a.Awake"}));
    Step(2);
    EXPECT_EQ(calls, (Calls{"a.Awake"}));
    r->SetEnabled(true);
    Step();
    EXPECT_EQ(calls, (Calls{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.LateUpdate"}));
}

TEST_F(LifecycleTest, InactiveObjectIsAwokenOnFirstActivation) {
    GameObject* parent = scene.CreateGameObject("parent");
    parent->SetActive(false);
    GameObject* child = scene.CreateGameObject("child", &parent->transform());
    child->AddComponent<Recorder>(&calls, "child");
    // The child's own flag stays on; it is inactive only through its parent, which is enough to
    // hold back even Awake.
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    Step();
    EXPECT_TRUE(calls.empty());

    // Activation wakes the child inside this call, without a frame in between, and Awake comes
    // before OnEnable.
    parent->SetActive(true);
    EXPECT_EQ(calls, (Calls{"child.Awake", "child.OnEnable"}));
    parent->SetActive(false);
    EXPECT_EQ(calls.back(), "child.OnDisable");
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
    struct Spawner : Component {
        Calls* calls;
        bool done = false;
        explicit Spawner(Calls* c) : calls(c) {}
        void Update() override {
            // The flag limits this to one spawn, so the second frame shows the hooks of a single
            // late component.
            if (done) return;
            done = true;
            gameObject().AddComponent<Recorder>(calls, "late");
        }
    };
    scene.SetFixedDeltaTime(1.0f);
    scene.CreateGameObject("a")->AddComponent<Spawner>(&calls);
    Step();
    // Awake and OnEnable ran inside AddComponent, but the newcomer gets no Start, Update or even
    // LateUpdate in the frame that added it.
    EXPECT_EQ(calls, (Calls{"late.Awake", "late.OnEnable"}));
    calls.clear();
    Step();
    EXPECT_EQ(calls, (Calls{"late.Start", "late.Update", "late.LateUpdate"}));
}

TEST_F(LifecycleTest, ConstructionScopeAwakensAfterTheWholeTreeIsBuilt) {
    struct NeedsField : Component {
        int value = 0;
        int seenInAwake = -1;
        void Awake() override { seenInAwake = value; }
    };
    // The builder sets the fields after AddComponent has returned, so Awake can see 7 and 3 only
    // if it is held back until the builder is done. The initial -1 tells an Awake that never ran
    // from one that ran too early and saw 0.
    scene.resources().AddTemplate("thing", [](GameObject& root) {
        auto* c = root.AddComponent<NeedsField>();
        c->value = 7;
        root.scene()
            .CreateGameObject("child", &root.transform())
            ->AddComponent<NeedsField>()
            ->value = 3;
    });
    GameObject* copy = scene.Instantiate("thing", glm::vec3(1, 2, 3), glm::quat(1, 0, 0, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "thing");
    EXPECT_EQ(copy->GetComponent<NeedsField>()->seenInAwake, 7);
    // Index 0 is the root's own component, as the search starts at the object itself.
    EXPECT_EQ(copy->GetComponentsInChildren<NeedsField>()[1]->seenInAwake, 3);
    EXPECT_EQ(copy->transform().position(), glm::vec3(1, 2, 3));
    EXPECT_EQ(scene.Instantiate("missing"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "missing"), 1);
}

TEST_F(SceneTest, InstantiateUnderParentKeepsTheTemplatesLocalPose) {
    scene.resources().AddTemplate("offset", [](GameObject& root) {
        root.transform().SetLocalPosition({0, 1, 0});
    });
    GameObject* parent = scene.CreateGameObject("parent");
    parent->transform().SetPosition({10, 0, 0});
    // Without a given pose, the template's local offset is applied under the parent: (10, 0, 0) +
    // (0, 1, 0) = (10, 1, 0).
    GameObject* copy = scene.Instantiate("offset", &parent->transform());
    EXPECT_EQ(copy->transform().parent(), &parent->transform());
    EXPECT_EQ(copy->transform().position(), glm::vec3(10, 1, 0));
    // A given pose is in world space and replaces the template's offset, so the local position
    // becomes (0, 0, 5) - (10, 0, 0) = (-10, 0, 5).
    GameObject* placed = scene.Instantiate("offset", glm::vec3(0, 0, 5), glm::quat(1, 0, 0, 0),
                                           &parent->transform());
    EXPECT_EQ(placed->transform().position(), glm::vec3(0, 0, 5));
    EXPECT_EQ(placed->transform().localPosition(), glm::vec3(-10, 0, 5));
}

TEST_F(SceneTest, HandlesReportDestroyedTargetsAsAbsent) {
    GameObject* go = scene.CreateGameObject("a");
    struct C : Component {};
    Handle<GameObject> object(go);
    Handle<Component> component(go->AddComponent<C>());
    Handle<Transform> transform(&go->transform());
    scene.Destroy(go);
    EXPECT_TRUE(object) << "still there until the end of the frame";
    EXPECT_TRUE(object->destroyPending());
    // Destroying the object also takes its component and transform, so the three handles go empty
    // together at the end of this frame.
    Step();
    EXPECT_FALSE(object);
    EXPECT_FALSE(component);
    EXPECT_FALSE(transform);
    EXPECT_EQ(object.Get(), nullptr);
    EXPECT_EQ(scene.objectCount(), 0u);
}

TEST_F(SceneTest, DestroyingDuringIterationIsSafe) {
    // Each killer destroys every other object in its Update; all of them must still get a
    // consistent frame and be gone afterwards.
    struct Killer : Component {
        std::vector<Handle<GameObject>>* all;
        int* updates;
        void Update() override {
            ++*updates;
            for (auto& h : *all) {
                // Handles stay valid while destruction is pending, so the killers mark the same
                // objects again and again, their own included. Repeated calls to Destroy must
                // therefore do no harm.
                if (h) scene().Destroy(h.Get());
            }
            // This object is already marked, so the new component dies with it before its first
            // Update. That is why the count stays at 50.
            gameObject().AddComponent<Killer>(*this);  // adding while iterating, too
        }
        Killer(std::vector<Handle<GameObject>>* a, int* u) : all(a), updates(u) {}
        // Starts from a fresh Component base and copies only the two pointers, so the new
        // component does not take over the base state of the one it was copied from.
        Killer(const Killer& other) : Component(), all(other.all), updates(other.updates) {}
    };
    std::vector<Handle<GameObject>> all;
    int updates = 0;
    for (int i = 0; i < 50; ++i) {
        GameObject* go = scene.CreateGameObject("k" + std::to_string(i));
        all.emplace_back(go);
        go->AddComponent<Killer>(&all, &updates);
        scene.CreateGameObject("child", &go->transform());
    }
    Step();
    EXPECT_EQ(updates, 50);
    EXPECT_EQ(scene.objectCount(), 0u);
    Step();
    EXPECT_EQ(updates, 50);
}

TEST_F(SceneTest, DestroyingAParentDestroysItsChildrenAndDetachesFromItsParent) {
    GameObject* root = scene.CreateGameObject("root");
    GameObject* mid = scene.CreateGameObject("mid", &root->transform());
    GameObject* leaf = scene.CreateGameObject("leaf", &mid->transform());
    GameObject* sibling = scene.CreateGameObject("sibling", &root->transform());
    Handle<GameObject> leafHandle(leaf);
    scene.Destroy(mid);
    Step();
    EXPECT_FALSE(leafHandle);
    // The gap left by mid must close: sibling was the second child and is now found at index 0.
    ASSERT_EQ(root->transform().childCount(), 1);
    EXPECT_EQ(root->transform().GetChild(0), &sibling->transform());
}

TEST_F(SceneTest, FindsByNameTagAndTypeAmongActiveObjectsOnly) {
    struct Marker : Component {};
    GameObject* a = scene.CreateGameObject("Waiter");
    a->SetTag("Player");
    GameObject* b = scene.CreateGameObject("Waiter");
    b->SetTag("Player");
    b->AddComponent<Marker>();
    a->SetActive(false);
    // Both objects share the name and the tag, and the inactive one was created first, so a search
    // that ignored activity would return it instead.
    EXPECT_EQ(scene.Find("Waiter"), b);
    EXPECT_EQ(scene.FindWithTag("Player"), b);
    EXPECT_EQ(scene.FindGameObjectsWithTag("Player").size(), 1u);
    EXPECT_EQ(scene.Find("nobody"), nullptr);
    a->AddComponent<Marker>();
    EXPECT_EQ(scene.FindObjectOfType<Marker>()->gameObject().name(), "Waiter");
    EXPECT_EQ(&scene.FindObjectOfType<Marker>()->gameObject(), b);
    // With inactive objects included, the first object created wins, although its Marker was added
    // after the other one.
    EXPECT_EQ(&scene.FindObjectOfType<Marker>(true)->gameObject(), a);
    EXPECT_EQ(scene.FindObjectsOfType<Marker>(true).size(), 2u);
}

TEST_F(SceneTest, ChildLookupsAreDepthFirstInHierarchyOrder) {
    struct Tagged : Component {
        std::string id;
        explicit Tagged(std::string i) : id(std::move(i)) {}
    };
    GameObject* root = scene.CreateGameObject("root");
    GameObject* a = scene.CreateGameObject("a", &root->transform());
    GameObject* a1 = scene.CreateGameObject("a1", &a->transform());
    GameObject* b = scene.CreateGameObject("b", &root->transform());
    // The components are added in the order b, a1, a, so the expected a, a1, b can only come from
    // walking the hierarchy.
    b->AddComponent<Tagged>("b");
    a1->AddComponent<Tagged>("a1");
    a->AddComponent<Tagged>("a");
    GameObject* hidden = scene.CreateGameObject("hidden", &root->transform());
    hidden->AddComponent<Tagged>("hidden");
    hidden->SetActive(false);

    std::vector<std::string> ids;
    for (auto* t : root->GetComponentsInChildren<Tagged>()) ids.push_back(t->id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "a1", "b"}));
    EXPECT_EQ(root->GetComponentsInChildren<Tagged>(true).size(), 4u);
    EXPECT_EQ(root->GetComponentInChildren<Tagged>()->id, "a");
    // The upward search starts at the object itself, so it finds its own component before its
    // parent's.
    EXPECT_EQ(a1->GetComponentInParent<Tagged>()->id, "a1");
    EXPECT_EQ(root->transform().Find("a/a1"), &a1->transform());
    EXPECT_EQ(root->transform().Find("a/zz"), nullptr);
}

TEST_F(SceneTest, AnExceptionEndsOnlyThatCallback) {
    struct Thrower : Component {
        void Update() override { throw std::runtime_error("boom"); }
    };
    struct Counter : Component {
        int n = 0;
        void Update() override { ++n; }
    };
    scene.CreateGameObject("bad")->AddComponent<Thrower>();
    auto* counter = scene.CreateGameObject("good")->AddComponent<Counter>();
    // Throwing does not switch a component off: it is called again in each of the three frames and
    // logs three exceptions, while the other object counts all three.
    Step(3);
    EXPECT_EQ(counter->n, 3);
    auto lines = log.Lines();
    // Without this fatal check, the loop below would pass on a log that held no exception at all.
    ASSERT_EQ(log.Count(LogLevel::Exception, "boom"), 3);
    for (const auto& line : lines) {
        if (line.level == LogLevel::Exception) {
            EXPECT_NE(line.where.find("Thrower.Update"), std::string::npos) << line.where;
            EXPECT_NE(line.where.find("bad"), std::string::npos) << line.where;
        }
    }
}

TEST_F(SceneTest, ReloadDestroysEverythingAndComposesAgain) {
    static int staticValue = 0;  // survives, as static values do
    int compositions = 0;
    scene.SetComposition([&](Scene& s) {
        ++compositions;
        s.CreateGameObject("menu");
    });
    scene.Compose();
    GameObject* extra = scene.CreateGameObject("extra");
    Handle<GameObject> extraHandle(extra);
    staticValue = 42;
    scene.Reload();
    // Reload only sets a request, which lets it be called from inside a frame. The next Step
    // clears the scene and runs the composition a second time, leaving just the menu object.
    EXPECT_TRUE(scene.reloadPending());
    Step();
    EXPECT_EQ(compositions, 2);
    EXPECT_FALSE(extraHandle);
    EXPECT_NE(scene.Find("menu"), nullptr);
    EXPECT_EQ(scene.objectCount(), 1u);
    EXPECT_EQ(staticValue, 42);
}

}  // namespace
}  // namespace tessellon::testing

namespace tessellon {
namespace {

TEST(HandleDeathTest, DereferencingAHandleWhoseTargetIsGoneAssertsWhereAssertionsAreOn) {
    // Without assertions the dereference would not stop the process in a defined way, so there is
    // nothing to expect.
    if (!TESSELLON_ASSERTS_ENABLED) GTEST_SKIP() << "assertions are compiled out in this build";
    Scene scene;
    Handle<GameObject> handle(scene.CreateGameObject("Brief"));
    scene.Destroy(handle.Get());
    scene.Frame(0.0f);
    ASSERT_FALSE(handle);
    // EXPECT_DEATH runs the statement in a child process and matches the text against its error
    // output, so the test run itself goes on.
    EXPECT_DEATH((void)handle->name(), "a handle whose target is gone was dereferenced");
}

}  // namespace
}  // namespace tessellon

namespace tessellon::testing {
namespace {

// Components of several types that write their name when they update; a flag per component
// says whether it throws.
template <int Kind>
struct Named : Component {
    Calls* calls;
    std::string name;
    bool throws = false;
    Named(Calls* c, std::string n) : calls(c), name(std::move(n)) {}
    void Update() override {
        // Recorded before the throw, so a call that fails still shows in the order.
        calls->push_back(name);
        if (throws) throw std::runtime_error("update failed");
    }
};

TEST_F(LifecycleTest, UpdatesRunInCreationOrderAcrossTypesAndSeeEarlierChangesOfThePass) {
    scene.SetFixedDeltaTime(1.0f);
    struct Switcher : Component {
        Component* target = nullptr;
        bool enable = false;
        void Update() override { target->SetEnabled(enable); }
    };
    GameObject* go = scene.CreateGameObject("a");
    go->AddComponent<Named<0>>(&calls, "a1");
    go->AddComponent<Named<1>>(&calls, "b1");
    auto* off = go->AddComponent<Switcher>();
    go->AddComponent<Named<0>>(&calls, "a2");
    auto* victim = go->AddComponent<Named<1>>(&calls, "b2");
    go->AddComponent<Named<0>>(&calls, "a3");
    off->target = victim;
    Step();
    // The two kinds are interleaved, so updating type by type would give a1, a2, a3, b1 and fail.
    // b2 comes after the switcher, so a change made there takes effect within the same pass, both
    // off and on.
    EXPECT_EQ(calls, (Calls{"a1", "b1", "a2", "a3"})) << "disabled earlier in the same pass";
    calls.clear();
    off->enable = true;
    Step();
    EXPECT_EQ(calls, (Calls{"a1", "b1", "a2", "b2", "a3"})) << "enabled earlier in the pass";
}

TEST_F(LifecycleTest, AThrowingUpdateAmongItsOwnTypeEndsOnlyItsCall) {
    scene.SetFixedDeltaTime(1.0f);
    GameObject* go = scene.CreateGameObject("row");
    for (int i = 0; i < 5; ++i) {
        auto* c = go->AddComponent<Named<0>>(&calls, "n" + std::to_string(i));
        // One failure falls in the middle of the row and one on its last component, so both
        // carrying on and finishing after an exception are covered.
        c->throws = i == 1 || i == 4;
    }
    Step();
    EXPECT_EQ(calls, (Calls{"n0", "n1", "n2", "n3", "n4"}));
    EXPECT_EQ(log.Count(LogLevel::Exception, "update failed"), 2);
}

TEST_F(LifecycleTest, SurvivorsKeepTheirOrderAndHooksWhenManyAreDestroyed) {
    // Enough destroyed at once that the scene compacts its tables.
    scene.SetFixedDeltaTime(1.0f);
    std::vector<GameObject*> objects;
    for (int i = 0; i < 600; ++i) {
        GameObject* go = scene.CreateGameObject("o" + std::to_string(i));
        if (i % 2)
            go->AddComponent<Named<0>>(&calls, std::to_string(i));
        else
            go->AddComponent<Named<1>>(&calls, std::to_string(i));
        objects.push_back(go);
    }
    Step();
    for (int i = 0; i < 600; ++i) {
        // Keeps multiples of 3, so 200 of 600 survive. They include odd and even numbers, so both
        // component types remain and stay interleaved.
        if (i % 3 != 0) scene.Destroy(objects[static_cast<size_t>(i)]);
    }
    calls.clear();
    Step();  // the destroyed still update in the frame they are destroyed
    EXPECT_EQ(calls.size(), 600u);
    calls.clear();
    Step();
    Calls expected;
    for (int i = 0; i < 600; i += 3) expected.push_back(std::to_string(i));
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(scene.objectCount(), 200u);
    // A survivor can still be switched off and destroyed after its slot moved.
    objects[3]->GetComponent<Component>()->SetEnabled(false);
    scene.Destroy(objects[6]);
    // Object 6 still updates in this frame, so the list is cleared and a further frame counted:
    // 200 - 2 = 198.
    Step();
    calls.clear();
    Step();
    EXPECT_EQ(calls.size(), 198u);
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "3"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "6"), calls.end());
}

// Each kind writes its kind beside the name: a call that reached the wrong type shows.
template <int Kind>
struct Kinded : Component {
    Calls* calls;
    int index;
    Kinded(Calls* c, int i) : calls(c), index(i) {}
    void Update() override { calls->push_back(std::to_string(Kind) + ":" + std::to_string(index)); }
};

TEST_F(LifecycleTest, LongStretchesOfOneTypeAmongOthersKeepTheirOrderAndTheirTypes) {
    scene.SetFixedDeltaTime(1.0f);
    // Stretches of one type shorter and longer than a run of its own, made also while a pass is
    // on (the newest stretch then becomes a run of its own mid-pass), then thinned out.
    const int pattern[][2] = {{1, 2}, {0, 20}, {1, 3}, {0, 9}, {2, 1}, {1, 8}, {2, 7}, {2, 5}};
    GameObject* go = scene.CreateGameObject("mixed");
    std::vector<Component*> all;
    std::vector<std::string> names;
    auto add = [&](int kind) {
        // The index counts across kinds, so it gives the place in creation order, and names
        // becomes the expected call list.
        const int index = static_cast<int>(all.size());
        Component* c = nullptr;
        if (kind == 0) c = go->AddComponent<Kinded<0>>(&calls, index);
        if (kind == 1) c = go->AddComponent<Kinded<1>>(&calls, index);
        if (kind == 2) c = go->AddComponent<Kinded<2>>(&calls, index);
        all.push_back(c);
        names.push_back(std::to_string(kind) + ":" + std::to_string(index));
    };
    for (const auto& [kind, count] : pattern) {
        for (int i = 0; i < count; ++i) add(kind);
    }
    struct Adder : Component {
        std::function<void()> more;
        void Update() override {
            if (more) more();
            // Cleared after the first call, so the extra nine are added in one pass only.
            more = nullptr;
        }
    };
    go->AddComponent<Adder>()->more = [&] {
        for (int i = 0; i < 9; ++i) add(2);
    };
    Step();
    // The pattern adds 55 components and the pass adds 9 more, so names already holds 64 entries
    // here and the last 9 are left out.
    Calls expected(names.begin(), names.end() - 9);
    EXPECT_EQ(calls, expected) << "added during the pass, they start next frame";
    calls.clear();
    Step();
    EXPECT_EQ(calls, names);
    // Destroys single components and leaves their shared object in place. Removing every even
    // index thins each stretch from within; the odd indexes, 32 of 64, must keep their order.
    for (size_t i = 0; i < all.size(); i += 2) scene.Destroy(all[i]);
    Step();
    calls.clear();
    Step();
    expected.clear();
    for (size_t i = 1; i < names.size(); i += 2) expected.push_back(names[i]);
    EXPECT_EQ(calls, expected);
}

}  // namespace
}  // namespace tessellon::testing
