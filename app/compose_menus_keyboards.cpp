/*
 * Builds the on-screen keyboards for the nickname and the room name, and the number pad for
 * joining by code. On the two keyboard pages a key button calls the page's Keyboard, whose
 * keyPressed and backspacePressed events are passed on to the manager that holds the typed text.
 * The number pad has no Keyboard and calls the session directly. Buttons that open these pages are
 * placed on the main page or the misc settings page, so those must exist first.
 */
#include <memory>

#include "app/compose_menus_parts.h"
#include "app/scene_building.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/click_sound.h"
#include "platform/ui/profanity_filter.h"
#include "platform/ui/widgets.h"
#include "session/create_keyboard_manager.h"
#include "session/keyboard.h"
#include "session/loading_screen.h"
#include "session/name_keyboard_manager.h"
#include "session/session_manager.h"

namespace tessellon {
namespace {

// Each string is both the end of the button's name and the text it types: "q" makes the button
// "Keyq", which sends "q". There are 10 digits, 26 lower-case letters and 5 signs, so 41 keys here
// and 43 with Space and Backspace.
constexpr const char* Keys[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "q",
                                "w", "e", "r", "t", "y", "u", "i", "o", "p", "a", "s",
                                "d", "f", "g", "h", "j", "k", "l", "z", "x", "c", "v",
                                "b", "n", "m", "-", "_", ".", "!", "?"};

Button* PageButton(Scene& scene, const char* name, GameObject* page, std::function<void()> action) {
    Button* button = MakeButton(scene, name, page);
    button->onClick.Subscribe(std::move(action));
    return button;
}

// Puts the Keyboard and the manager on the same page object and joins them through the two events,
// so neither needs to know the other.
NameKeyboardManager* ComposeNicknamePage(Scene& scene, SessionManager& session,
                                         ProfanityFilter& filter) {
    GameObject* page = session.enterNamePage.Get();
    auto* keyboard = page->AddComponent<Keyboard>();
    AddKeyboardKeys(scene, *page, *keyboard);
    auto* manager = page->AddComponent<NameKeyboardManager>();
    manager->nameText = MakeText(scene, "NameText", page, "Type your nickname");
    manager->statusText = MakeText(scene, "NameStatusText", page);
    manager->settings = session.userSettings;
    manager->mainMenu = session.mainPage;
    manager->miscMenu = session.miscSettingsPage;
    manager->profanityFilter = &filter;
    Handle<NameKeyboardManager> names(manager);
    keyboard->keyPressed.Subscribe([names](const std::string& key) {
        if (names) names->KeyPress(key);
    });
    keyboard->backspacePressed.Subscribe([names] {
        if (names) names->BackspacePress();
    });

    // One submit button; it goes back to where the page was opened from.
    auto openedFromMisc = std::make_shared<bool>(false);
    // The flag is shared by two callbacks that both outlive this function, hence the shared_ptr; a
    // captured reference to a local would dangle.
    PageButton(scene, "SubmitButton", page, [names, openedFromMisc] {
        if (!names) return;
        // Opened from the misc page, the flag is true and a stored name returns there, then the
        // flag drops to false so that a later submit returns to the main page. A name that was not
        // stored leaves the flag alone, so the next try still goes back to misc.
        const bool stored =
            *openedFromMisc ? names->SubmitAndReturnToMisc() : names->SubmitAndReturnToMain();
        if (stored) *openedFromMisc = false;
    });
    Handle<SessionManager> handle(&session);
    PageButton(scene, "ChangeNicknameButton", session.miscSettingsPage.Get(),
               [handle, openedFromMisc] {
                   if (!handle) return;
                   *openedFromMisc = true;
                   ShowBoardPage(handle, handle->enterNamePage);
               });
    return manager;
}

// Unlike the nickname page, this page is not one of the session's: it is made here under the
// board, and the callbacks that show it need their own handle to it.
CreateKeyboardManager* ComposeCreateRoomNamePage(Scene& scene, SessionManager& session,
                                                 ProfanityFilter& filter) {
    GameObject* board = session.menuBoard.Get();
    GameObject* page = MakePage(scene, "CreateRoomNamePage", board);
    auto* keyboard = page->AddComponent<Keyboard>();
    AddKeyboardKeys(scene, *page, *keyboard);
    auto* manager = page->AddComponent<CreateKeyboardManager>();
    manager->nameText = MakeText(scene, "RoomNameText", page, "Name your room");
    manager->statusText = MakeText(scene, "RoomNameStatusText", page);
    manager->createMenu = page;
    // The loading screen must already be on the board to be found. If there is none, both loading
    // fields keep their defaults.
    auto* loading = board->GetComponentInChildren<LoadingScreen>(true);
    if (loading) {
        manager->loadingScreen = loading;
        manager->loadingMenu = &loading->gameObject();
    }
    manager->profanityFilter = &filter;
    Handle<CreateKeyboardManager> create(manager);
    keyboard->keyPressed.Subscribe([create](const std::string& key) {
        if (create) create->KeyPress(key);
    });
    keyboard->backspacePressed.Subscribe([create] {
        if (create) create->BackspacePress();
    });
    PageButton(scene, "CreateButton", page, [create] {
        if (create) create->SubmitAndCreateRoom();
    });
    PageButton(scene, "ClearButton", page, [create] {
        if (create) create->ClearName();
    });
    Handle<SessionManager> handle(&session);
    // ShowBoardPage ignores empty handles, so the callback just has to avoid reading mainPage
    // through an empty session handle.
    PageButton(scene, "BackButton", page,
               [handle] { ShowBoardPage(handle, handle ? handle->mainPage : nullptr); });
    PageButton(scene, "CreateRoomButton", session.mainPage.Get(),
               [handle, page = Handle<GameObject>(page)] { ShowBoardPage(handle, page); });
    return manager;
}

// The number pad of the join-by-code page, its join, clear and back buttons, and the main
// page's button that opens it.
void ComposeJoinByCodePage(Scene& scene, SessionManager& session) {
    GameObject* page = session.joinByCodePage.Get();
    Handle<SessionManager> handle(&session);
    for (const char* digit : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}) {
        const std::string name = std::string("Key") + digit;
        // The digit is copied into the callback as a string, so each button keeps its own key
        // after the loop moves on.
        PageButton(scene, name.c_str(), page, [handle, key = std::string(digit)] {
            if (handle) handle->PressJoinGameNumberButton(key);
        });
    }
    PageButton(scene, "Backspace", page, [handle] {
        // Backspace goes through the same call as the digits, with "<" as its key.
        if (handle) handle->PressJoinGameNumberButton("<");
    });
    PageButton(scene, "ClearButton", page, [handle] {
        if (handle) handle->ClearRoomName();
    });
    PageButton(scene, "JoinButton", page, [handle] {
        if (!handle) return;
        // The loading page goes up before the join starts; shown afterwards, it would cover any
        // page the join had already brought up.
        ShowBoardPage(handle, handle->loadingPage);
        handle->JoinRoomWrapper();
    });
    PageButton(scene, "BackButton", page, [handle] {
        if (handle) ShowBoardPage(handle, handle->mainPage);
    });
    PageButton(scene, "JoinByCodeButton", session.mainPage.Get(), [handle] {
        if (!handle) return;
        // Clears what an earlier visit left behind before the page appears, so typing starts
        // afresh.
        handle->ClearRoomName();
        ShowBoardPage(handle, handle->joinByCodePage);
    });
}

}  // namespace

// Adds the buttons and the click sound to a page. A press plays the sound first and then hands the
// key's text to the Keyboard.
void AddKeyboardKeys(Scene& scene, GameObject& page, Keyboard& keyboard) {
    // The key click: the short plastic snap of the bricks, quietly.
    auto* click = page.AddComponent<AudioSource>();
    click->clip = scene.resources().Load<AudioClip>(BrickClickClips::SnapPaths[0]);
    click->SetVolume(0.3f);
    keyboard.keySound = click;
    Handle<Keyboard> handle(&keyboard);
    // This helper captures by reference because it is used up within the call. The click callback
    // inside lives on with the button, so it copies the handle and the text.
    auto key = [&](const std::string& name, const std::string& text) {
        PageButton(scene, name.c_str(), &page, [handle, text] {
            if (!handle) return;
            handle->PlayKeySound();
            handle->KeyboardKeyPressed(text);
        });
    };
    for (const char* k : Keys) key(std::string("Key") + k, k);
    // For these two the name and the text differ, and the names get no "Key" in front.
    key("Space", " ");
    key("Backspace", Keyboard::BackspaceKey);
}

// Both managers keep the filter's address, so the filter must live as long as they do.
KeyboardPages ComposeKeyboardPages(Scene& scene, SessionManager& session, ProfanityFilter& filter) {
    KeyboardPages pages;
    pages.nickname = ComposeNicknamePage(scene, session, filter);
    pages.createRoom = ComposeCreateRoomNamePage(scene, session, filter);
    ComposeJoinByCodePage(scene, session);
    return pages;
}

}  // namespace tessellon
