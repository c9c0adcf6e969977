/*
 * Tests the room menu: the rules page, the player list, the settings tabs and the touch button.
 * The rules page and the list are built on inactive pages and opened once wired, because opening
 * is what fills them in. The player list runs against a real room server on its own thread, with
 * one scene for each player, and waits in real time for joins and leaves to arrive. The other
 * tests need a single scene and call the components directly.
 */
#include "session/room_menu.h"

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/physics/sphere_collider.h"
#include "platform/room/avatar.h"
#include "platform/room/avatar_voice.h"
#include "platform/room/room_connection.h"
#include "platform/ui/widgets.h"
#include "services/rooms/room_server_thread.h"
#include "session/options_tab_system.h"
#include "session/room_menu_rules.h"
#include "session/ui_button_events.h"

namespace tessellon {
namespace {

using namespace std::chrono_literals;

// The room rules as the room-rules component keeps them: owner-only gravity and bricks rules.
class OwnedRules final : public Component, public RoomMenuRules {
public:
    // Compared in full with a short id. Empty means that nobody owns the room.
    std::string ownerIdPrefix;
    std::string myShortId = "aaaaaaaa";
    bool locked = false, lowGravity = false, blocked = false;
    bool IsRoomOwner() const override { return IsRoomOwner(myShortId); }
    bool IsRoomOwner(const std::string& shortId) const override {
        // Without the check for empty, an empty short id would count as the owner of a room that
        // has none.
        return !ownerIdPrefix.empty() && ownerIdPrefix == shortId;
    }
    bool Locked() const override { return locked; }
    bool LowGravity() const override { return lowGravity; }
    bool BlockedFromMovingThroughBricks() const override { return blocked; }
    void SetLocked(bool value) override { locked = value; }
    void SetGravity(bool value) override {
        // Logs and leaves in one statement, so the rule keeps its old value.
        if (!IsRoomOwner()) return Log::Error("Rejecting lock change, permission error");
        lowGravity = value;
    }
    void SetBlockedFromMovingThroughBricks(bool value) override {
        if (!IsRoomOwner()) return Log::Error("Rejecting lock change, permission error");
        blocked = value;
    }
};

TEST(RoomMenuTest, OnlyTheOwnerCanChangeTheRulesAndEveryoneSeesThem) {
    struct Case {
        const char* owner;
        bool interactable;
        const char* subtitle;
    };
    // The local player as owner, somebody else as owner, and no owner at all; the last two look
    // the same to the player.
    const Case cases[] = {{"aaaaaaaa", true, EnableRoomMenuForOwner::OwnerText},
                          {"bbbbbbbb", false, EnableRoomMenuForOwner::NotOwnerText},
                          {"", false, EnableRoomMenuForOwner::NotOwnerText}};
    for (const Case& c : cases) {
        Scene scene;
        GameObject* rulesObject = scene.CreateGameObject("RoomOwnershipSync");
        rulesObject->SetTag("RoomOwnershipSync");
        auto* rules = rulesObject->AddComponent<OwnedRules>();
        rules->ownerIdPrefix = c.owner;
        // Gravity stays false while the other two are true, so a toggle left at its default or
        // mixed up with gravity shows a wrong state.
        rules->locked = true;
        rules->blocked = true;
        GameObject* page = scene.CreateGameObject("RoomMenuPage");
        page->SetActive(false);
        auto* menu = page->AddComponent<EnableRoomMenuForOwner>();
        Toggle* toggles[3];
        int fired = 0;
        // A reference to the pointer, so that the loop fills the array itself.
        for (Toggle*& t : toggles) {
            t = scene.CreateGameObject("t", &page->transform())->AddComponent<Toggle>();
            // Subscribed before the page opens, to count events raised while the page fills in its
            // toggles. Such events would look like the player changing the rules.
            t->onValueChanged.Subscribe([&](bool) { ++fired; });
        }
        menu->lockRoomToggle = toggles[0];
        menu->lowGravityToggle = toggles[1];
        menu->movingThroughBricksAllowedToggle = toggles[2];
        menu->menuSubtitle = scene.CreateGameObject("s", &page->transform())->AddComponent<Text>();
        page->SetActive(true);
        // Ownership decides whether a toggle can be pressed, not what it shows: the states below
        // are the same for the three owners.
        for (Toggle* t : toggles) EXPECT_EQ(t->interactable, c.interactable) << c.owner;
        EXPECT_TRUE(toggles[0]->isOn());
        EXPECT_FALSE(toggles[1]->isOn());
        EXPECT_TRUE(toggles[2]->isOn());
        EXPECT_EQ(fired, 0) << "shown without firing";
        EXPECT_EQ(menu->menuSubtitle->text(), c.subtitle);
    }
}

TEST(RoomMenuTest, WithoutRoomRulesThePageIsLeftAsItIs) {
    Scene scene;
    LogCapture log;
    // The error is expected, so it is kept off the console; the capture still counts it. The
    // switch is shared by the whole program and is turned back on before the checks.
    Log::SetConsoleEnabled(false);
    GameObject* page = scene.CreateGameObject("RoomMenuPage");
    page->SetActive(false);
    auto* menu = page->AddComponent<EnableRoomMenuForOwner>();
    menu->menuSubtitle = scene.CreateGameObject("s", &page->transform())->AddComponent<Text>();
    menu->menuSubtitle->SetText("as in the scene");
    page->SetActive(true);
    Log::SetConsoleEnabled(true);
    EXPECT_EQ(menu->menuSubtitle->text(), "as in the scene");
    EXPECT_EQ(log.Count(LogLevel::Error, "no room rules"), 1);
}

// A player: a scene with its room connection, avatars with a voice on the head.
struct Player {
    // Builds everything but does not connect. The list page stays inactive until a test opens it,
    // so a test can first set the owner and wait for avatars.
    explicit Player(std::uint16_t port) {
        scene.resources().AddTemplate("Avatar", [](GameObject& root) {
            BuildAvatarParts(root);
            // The voice sits on the head, where the test later looks for the mute.
            root.transform().Find("Head")->gameObject().AddComponent<AvatarVoice>();
        });
        GameObject* service = scene.CreateGameObject("RoomService");
        connection = service->AddComponent<RoomConnection>();
        connection->serviceAddress.port = port;
        connection->avatarTemplate = "Avatar";
        GameObject* rulesObject = scene.CreateGameObject("RoomOwnershipSync");
        rulesObject->SetTag("RoomOwnershipSync");
        rules = rulesObject->AddComponent<OwnedRules>();
        page = scene.CreateGameObject("PlayersMenu");
        page->SetActive(false);
        players = page->AddComponent<PlayerMenuManager>();
        players->avatarRegistry = &connection->avatarRegistry();
        players->listParent = scene.CreateGameObject("List", &page->transform());
        // Stands in for a row prefab, building a row under the parent it is given. It keeps this,
        // so a Player must not move once built; the fixture holds players by unique_ptr.
        players->playerEntryPrefab = [this](GameObject& parent) {
            GameObject* row = scene.CreateGameObject("Row", &parent.transform());
            auto* item = row->AddComponent<PlayerListItem>();
            item->nameText =
                scene.CreateGameObject("Name", &row->transform())->AddComponent<Text>();
            item->ownerCrown = scene.CreateGameObject("Crown", &row->transform());
            GameObject* mic = scene.CreateGameObject("Mic", &row->transform());
            item->micButton = mic->AddComponent<Button>();
            item->micImage = mic->AddComponent<Image>();
            return item;
        };
        // Both names come from the client id, so client 2 is "P2" with the short id "short2", and
        // tests can work out what a row should say.
        players->nicknameOf = [](Avatar& a) { return "P" + std::to_string(a.ownerId()); };
        players->shortIdOf = [](Avatar& a) { return "short" + std::to_string(a.ownerId()); };
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (PlayerListItem* row : players->Rows()) names.push_back(row->nameText->text());
        return names;
    }
    // Written the same way as nicknameOf, so it can be compared with the rows. The id belongs to
    // the connection, so use this after joining.
    std::string Me() const { return "P" + std::to_string(connection->clientID()); }

    Scene scene;
    RoomConnection* connection = nullptr;
    OwnedRules* rules = nullptr;
    GameObject* page = nullptr;
    PlayerMenuManager* players = nullptr;
};

class PlayerListTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        RoomServerSettings settings;
        // Port 0 lets the system pick a free one. Join reads the real number back from the server.
        settings.port = 0;
        server = std::make_unique<RoomServerThread>(settings);
        ASSERT_TRUE(server->Started());
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }
    // Steps the scenes of all players until the condition holds, or gives up after 8 s of real
    // time and returns its last result. Scene time moves 1/60 s a round however long the round
    // took, so it does not match the clock on the wall.
    bool Frames(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 8s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Everyone is stepped, not just the player being waited for, since the others have to
            // keep taking part in the room.
            for (auto& p : players) p->scene.Frame(1.0f / 60);
            if (condition()) return true;
            std::this_thread::sleep_for(500us);
        }
        return condition();
    }
    // The reference stays valid after later joins: when the vector grows, it moves the pointers
    // and not the players.
    Player& Join() {
        players.push_back(std::make_unique<Player>(server->Port()));
        Player& p = *players.back();
        p.connection->Connect("players");
        // EXPECT, because ASSERT returns without a value and cannot be used in a function that
        // returns one.
        EXPECT_TRUE(Frames([&] { return p.connection->connected(); }));
        return p;
    }
    // Declared before the players, so it is destroyed after them and outlives their connections.
    std::unique_ptr<RoomServerThread> server;
    std::vector<std::unique_ptr<Player>> players;
};

TEST_F(PlayerListTest, TheListFollowsJoinsAndLeavesWithTheLocalPlayerFirstAndMutes) {
    Player& first = Join();
    Player& second = Join();
    ASSERT_TRUE(Frames([&] { return second.connection->avatarRegistry().avatars().size() == 2; }));
    // The second player opens the list: itself first, though it joined later.
    second.rules->ownerIdPrefix = "short" + std::to_string(first.connection->clientID());
    // The rows are there as soon as the page is active; no frame runs before the check.
    second.page->SetActive(true);
    ASSERT_EQ(second.Names(), (std::vector<std::string>{second.Me(), first.Me()}));
    auto rows = second.players->Rows();
    EXPECT_FALSE(rows[0]->micButton->interactable) << "no mute for one's own row";
    EXPECT_TRUE(rows[1]->micButton->interactable);
    EXPECT_FALSE(rows[0]->ownerCrown->activeSelf());
    EXPECT_TRUE(rows[1]->ownerCrown->activeSelf()) << "the owner wears the crown";
    EXPECT_EQ(rows[1]->micImage->sprite, rows[1]->micEnabledSprite);

    rows[1]->MuteButtonPressed();
    EXPECT_EQ(rows[1]->micImage->sprite, rows[1]->micMutedSprite);
    // This is the first player's avatar as it exists in the second player's scene, so the mute is
    // checked on the listener's side.
    Avatar* firstOnSecond =
        second.connection->avatarRegistry().GetAvatar(first.connection->clientID());
    ASSERT_NE(firstOnSecond, nullptr);
    EXPECT_TRUE(firstOnSecond->head->gameObject().GetComponent<AvatarVoice>()->mute);

    // A third player joins while the list is open, then leaves.
    Player& third = Join();
    // Waits for the rows and not just for the registry: an open list has to follow the join by
    // itself.
    ASSERT_TRUE(Frames([&] { return second.Names().size() == 3; }));
    EXPECT_EQ(second.Names().front(), second.Me());
    EXPECT_EQ(second.Names().back(), third.Me());
    rows = second.players->Rows();  // the old rows are gone
    // Row 1 is still the first player, as the newcomer was added at the end.
    EXPECT_EQ(rows[1]->micImage->sprite, rows[1]->micMutedSprite)
        << "the mute is the voice's, so a rebuilt row shows it";
    third.connection->Disconnect();
    ASSERT_TRUE(Frames([&] { return second.Names().size() == 2; }));
    EXPECT_EQ(second.Names(), (std::vector<std::string>{second.Me(), first.Me()}));

    second.page->SetActive(false);
    Join();
    // Three avatars again, as the third player left and a fourth joined. The rows still show the
    // two from before the page was hidden.
    Frames([&] { return second.connection->avatarRegistry().avatars().size() == 3; });
    EXPECT_EQ(second.Names().size(), 2u) << "a hidden list is not rebuilt";
}

TEST(OptionsTabSystemTest, ShowsOneTabAndMarksItsButton) {
    Scene scene;
    GameObject* strip = scene.CreateGameObject("Settings");
    auto* tabs = strip->AddComponent<OptionsTabSystem>();
    tabs->defaultTab = 1;
    // Pages start out active and are not children of the strip. That is why the third page is
    // still showing after the default tab is selected, and why the test hides them by hand further
    // down.
    for (int i = 0; i < 3; ++i) {
        GameObject* page = scene.CreateGameObject("Page" + std::to_string(i));
        GameObject* button = scene.CreateGameObject("Tab" + std::to_string(i));
        button->AddComponent<Button>();
        tabs->tabs.push_back({page, button->AddComponent<UIButtonEvents>()});
    }
    scene.Frame(1.0f / 72);
    // Two characters a tab: 1 if its page is active, then * if its button is selected.
    auto state = [&] {
        std::string s;
        for (auto& tab : tabs->tabs)
            s += std::string(tab.tabObject->activeSelf() ? "1" : "0") +
                 (tab.tabButtonEvents->selected() ? "*" : "-");
        return s;
    };
    // The default tab was shown and the first tab's page hidden as the one "selected" before.
    EXPECT_EQ(state(), "0-1*1-");
    tabs->SelectTab(2);
    EXPECT_EQ(state(), "0-0-1*");
    tabs->SelectTab(2);
    EXPECT_EQ(state(), "0-0-1*") << "selecting the selected tab shows it again";
    tabs->SelectTab(7);
    EXPECT_EQ(tabs->selectedTab(), 2) << "no such tab";
    // The settings page closed (every page hidden) and opened again.
    strip->SetActive(false);
    for (auto& tab : tabs->tabs) tab.tabObject->SetActive(false);
    // Activating the strip is enough to bring the page back; SelectTab is not called again.
    strip->SetActive(true);
    EXPECT_EQ(state(), "0-0-1*") << "the selected tab is shown again";
}

TEST(TouchButtonTest, OneClickOnReleaseHoweverManyFingersTouch) {
    Scene scene;
    GameObject* object = scene.CreateGameObject("Button");
    auto* button = object->AddComponent<Button>();
    auto* touch = object->AddComponent<TouchButton>();
    int clicks = 0;
    button->onClick.Subscribe([&] { ++clicks; });
    auto* fingerA = scene.CreateGameObject("a")->AddComponent<SphereCollider>();
    auto* fingerB = scene.CreateGameObject("b")->AddComponent<SphereCollider>();
    // The trigger calls are made directly, so the colliders merely tell the fingers apart and no
    // physics runs.
    touch->OnTriggerEnter(*fingerA);
    EXPECT_TRUE(button->pressedLook);
    touch->OnTriggerEnter(*fingerB);
    // One finger is still inside, so this exit must not click. The click comes when the count
    // falls to zero.
    touch->OnTriggerExit(*fingerA);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(touch->isPressed());
    touch->OnTriggerExit(*fingerB);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(touch->isPressed());
    EXPECT_FALSE(button->pressedLook);

    button->interactable = false;
    // The touch is counted although the button is disabled. If it were skipped, the exit below
    // would have no entry to match.
    touch->OnTriggerEnter(*fingerA);
    EXPECT_FALSE(button->pressedLook);
    EXPECT_TRUE(touch->isPressed()) << "counts as pressed all the same";
    touch->OnTriggerExit(*fingerA);
    EXPECT_EQ(clicks, 1);
    // The count must stop at zero. At -1, the next finger would only bring it back to 0 and not
    // register as a press.
    touch->OnTriggerExit(*fingerA);  // a stray exit
    EXPECT_EQ(touch->numberOfObjectsPressing(), 0);
}

}  // namespace
}  // namespace tessellon
