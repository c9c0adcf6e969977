/*
 * Tests for typing names on the in-game keyboard: the text rules on a plain string, then the
 * nickname page and the room name page. In the fixture a key goes from Keyboard through its event
 * to NameKeyboardManager, which updates the shown text; a submit either stores the nickname
 * through UserSettings and switches menus, or leaves the page open with a reason. The room name
 * page is driven by calling its manager directly.
 */
#include <gtest/gtest.h>

#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/storage/memory_key_value_store.h"
#include "platform/ui/profanity_filter.h"
#include "platform/ui/widgets.h"
#include "session/create_keyboard_manager.h"
#include "session/keyboard.h"
#include "session/name_keyboard_manager.h"
#include "settings/user_settings.h"

namespace tessellon {
namespace {

TEST(EnteredNameTest, KeepsFifteenCharactersAndNoLeadingSpace) {
    std::string name;
    EXPECT_FALSE(EnteredName::KeyPress(name, " ")) << "a first space is ignored";
    for (const char* key : {"a", " ", "b"}) EXPECT_TRUE(EnteredName::KeyPress(name, key));
    EXPECT_EQ(name, "a b") << "a later space is kept";
    // KeyPress returns false once the name is full, which ends the loop: the 3 characters of "a b"
    // plus 12 more make 15.
    while (EnteredName::KeyPress(name, "x")) {
    }
    EXPECT_EQ(name, "a bxxxxxxxxxxxx");
    EXPECT_EQ(EnteredName::Length(name), 15) << "the sixteenth character is ignored";

    std::string accented;
    // Each key is one character of two UTF-8 bytes. Of the 20 presses the last 5 are ignored,
    // leaving 15 characters in 30 bytes.
    for (int i = 0; i < 20; ++i) EnteredName::KeyPress(accented, "\xc3\xa9");
    EXPECT_EQ(EnteredName::Length(accented), 15) << "characters, not bytes";
    EXPECT_EQ(accented.size(), 30u);
    EXPECT_TRUE(EnteredName::Backspace(accented));
    EXPECT_EQ(accented.size(), 28u) << "backspace removes a whole character";

    std::string one = "a";
    EXPECT_TRUE(EnteredName::Backspace(one));
    // Nothing is left to remove, and the return value says so.
    EXPECT_FALSE(EnteredName::Backspace(one));
    EXPECT_FALSE(EnteredName::HasText(""));
    EXPECT_FALSE(EnteredName::HasText("   "));
    // KeyPress would not let a leading space in, but a name can also come from storage, so HasText
    // has to look past it.
    EXPECT_TRUE(EnteredName::HasText(" a"));
}

class KeyboardPageTest : public ::testing::Test {
protected:
    KeyboardPageTest() {
        Log::SetConsoleEnabled(false);
        filter = scene.CreateGameObject("Filter")->AddComponent<ProfanityFilter>();
        settings = scene.CreateGameObject("Settings")->AddComponent<UserSettings>(store);
        mainMenu = scene.CreateGameObject("Main");
        miscMenu = scene.CreateGameObject("Misc");
        page = scene.CreateGameObject("EnterNamePage");
        // The page is off while its components are added and wired, so its first activation, in
        // Open, finds every field set.
        page->SetActive(false);
        keyboard = page->AddComponent<Keyboard>();
        names = page->AddComponent<NameKeyboardManager>();
        names->nameText =
            scene.CreateGameObject("NameText", &page->transform())->AddComponent<Text>();
        // The text present before the first opening serves as the prompt; the tests expect it back
        // whenever the name is empty.
        names->nameText->SetText("Type your name");
        names->statusText = scene.CreateGameObject("Why", &page->transform())->AddComponent<Text>();
        names->settings = settings;
        names->mainMenu = mainMenu;
        names->miscMenu = miscMenu;
        names->profanityFilter = filter;
        keyboard->keyPressed.Subscribe([this](const std::string& key) { names->KeyPress(key); });
        keyboard->backspacePressed.Subscribe([this] { names->BackspacePress(); });
        scene.Frame(1.0f / 72);
    }
    ~KeyboardPageTest() override { Log::SetConsoleEnabled(true); }

    void Type(const std::string& keys) {
        // Sends one key per byte, so only ASCII text can be typed this way.
        for (char c : keys) keyboard->KeyboardKeyPressed(std::string(1, c));
    }
    void Open() {
        mainMenu->SetActive(false);
        // Activating the page is what loads the stored nickname, so a test sets the store or the
        // settings before calling this.
        page->SetActive(true);
    }

    // Declared before the scene because UserSettings is built on it: members are destroyed in
    // reverse order, so the store outlives the component.
    MemoryKeyValueStore store;
    Scene scene;
    ProfanityFilter* filter = nullptr;
    UserSettings* settings = nullptr;
    GameObject* mainMenu = nullptr;
    GameObject* miscMenu = nullptr;
    GameObject* page = nullptr;
    Keyboard* keyboard = nullptr;
    NameKeyboardManager* names = nullptr;
};

TEST_F(KeyboardPageTest, TheNicknamePageEditsTheStoredNameAndStoresItOnSubmit) {
    settings->SetNickname("Brick");
    std::vector<std::string> announced;
    // Subscribed after the first SetNickname, so the list holds only what the submit announces.
    settings->NicknameUpdated.Subscribe([&](const std::string& n) { announced.push_back(n); });
    Open();
    EXPECT_EQ(names->nameText->text(), "Brick") << "starts with the stored nickname";
    keyboard->KeyboardKeyPressed(Keyboard::BackspaceKey);
    EXPECT_EQ(names->nameText->text(), "Bric");
    Type("kie");
    EXPECT_EQ(names->nameText->text(), "Brickie");

    EXPECT_TRUE(names->SubmitAndReturnToMisc());
    EXPECT_EQ(settings->Nickname(), "Brickie");
    EXPECT_EQ(announced, std::vector<std::string>{"Brickie"});
    EXPECT_FALSE(page->activeSelf());
    EXPECT_TRUE(miscMenu->activeSelf());
    // Open switched the main menu off, and returning to the misc menu must not bring it back.
    EXPECT_FALSE(mainMenu->activeSelf());
}

TEST_F(KeyboardPageTest, ARefusedNicknameIsNotStoredAndThePageSaysWhy) {
    struct Case {
        const char* typed;
        const char* why;
    };
    const Case cases[] = {
        {"", NameKeyboardManager::EmptyNameText},
        {"Big SHIT", NameKeyboardManager::RefusedNameText},
        {"fuck", NameKeyboardManager::RefusedNameText},
    };
    for (const Case& c : cases) {
        // Written straight to the store, so each case starts without a nickname whatever the
        // previous one did.
        store.SetString("nickname", "");
        Open();
        Type(c.typed);
        EXPECT_FALSE(names->SubmitAndReturnToMain()) << c.typed;
        EXPECT_EQ(settings->Nickname(), "") << c.typed;
        EXPECT_EQ(names->statusText->text(), c.why) << c.typed;
        EXPECT_TRUE(page->activeSelf());
        EXPECT_FALSE(mainMenu->activeSelf());
        // With nothing typed the prompt is still shown; otherwise the refused text stays for the
        // player to correct.
        EXPECT_EQ(names->nameText->text(), *c.typed ? c.typed : "Type your name");
        // Closed by hand because a refusal leaves the page open, and the next Open must activate
        // it afresh.
        page->SetActive(false);
    }
    // Only spaces stored by an older build: an empty name, not accepted again.
    store.SetString("nickname", "   ");
    Open();
    EXPECT_FALSE(names->SubmitAndReturnToMain());
    EXPECT_EQ(names->statusText->text(), NameKeyboardManager::EmptyNameText);

    // A name of only spaces is shown as no name at all, so the prompt appears instead of a blank
    // line.
    EXPECT_EQ(names->nameText->text(), "Type your name");
    Open();
    Type("Scunthorpe");
    EXPECT_TRUE(names->SubmitAndReturnToMain()) << "a word that merely contains one is fine";
    // The match is exact, so the three stored spaces must not end up in front of the typed word.
    EXPECT_EQ(settings->Nickname(), "Scunthorpe");
    EXPECT_TRUE(mainMenu->activeSelf());
}

TEST_F(KeyboardPageTest, TheCreatePageKeepsItsTextAndRefusesAListedWord) {
    GameObject* createPage = scene.CreateGameObject("CreateRoomNamePage");
    GameObject* loadingPage = scene.CreateGameObject("CreateRoomPage");
    loadingPage->SetActive(false);
    auto* create = createPage->AddComponent<CreateKeyboardManager>();
    create->nameText = scene.CreateGameObject("T", &createPage->transform())->AddComponent<Text>();
    create->statusText =
        scene.CreateGameObject("S", &createPage->transform())->AddComponent<Text>();
    create->createMenu = createPage;
    create->loadingMenu = loadingPage;
    create->profanityFilter = filter;
    // The page was created active, so it is switched off while the prompt is set and then on
    // again, to start with its fields filled in.
    createPage->SetActive(false);
    create->nameText->SetText("Name your room");
    createPage->SetActive(true);
    // The leading space is dropped here too, so five keys give four letters.
    for (const char* key : {" ", "P", "i", "s", "s"}) create->KeyPress(key);
    EXPECT_EQ(create->nameText->text(), "Piss");
    EXPECT_FALSE(create->SubmitAndCreateRoom());
    EXPECT_EQ(create->statusText->text(), CreateKeyboardManager::RefusedNameText);
    EXPECT_FALSE(loadingPage->activeSelf());

    // Closing and reopening does not reset this page, unlike the nickname page, which goes back to
    // the stored name.
    createPage->SetActive(false);
    createPage->SetActive(true);
    EXPECT_EQ(create->nameText->text(), "Piss") << "kept until cleared";
    create->ClearName();
    EXPECT_EQ(create->nameText->text(), "Name your room");
    // Submitting with no name succeeds here, while the nickname page refuses an empty name.
    EXPECT_TRUE(create->SubmitAndCreateRoom());
    EXPECT_FALSE(createPage->activeSelf());
    EXPECT_TRUE(loadingPage->activeSelf());
}

}  // namespace
}  // namespace tessellon
