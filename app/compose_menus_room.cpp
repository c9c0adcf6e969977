#include <string>

#include "app/compose_menus_parts.h"
#include "app/scene_building.h"
#include "backend/user_id.h"
#include "platform/engine/color.h"
#include "platform/room/avatar.h"
#include "platform/room/avatar_voice.h"
#include "platform/room/room_connection.h"
#include "platform/ui/canvas.h"
#include "platform/ui/widgets.h"
#include "session/options_tab_system.h"
#include "session/room_menu.h"
#include "session/room_menu_rules.h"
#include "session/room_ownership_menu_rules.h"
#include "session/session_manager.h"
#include "session/ui_button_events.h"
#include "settings/user_settings.h"
#include "shared_state/room_ownership_sync.h"

namespace tessellon {
namespace {

Toggle* RuleToggle(Scene& scene, const char* name, GameObject* page,
                   void (RoomMenuRules::*set)(bool)) {
    auto* toggle = Make(scene, name, page)->AddComponent<Toggle>();
    toggle->onValueChanged.Subscribe([set](bool on) {
        if (RoomMenuRules* rules = RoomMenuRules::Find()) (rules->*set)(on);
    });
    return toggle;
}

void ComposeRoomMenu(Scene& scene, SessionManager& session) {
    GameObject* page = session.roomMenuPage.Get();
    auto* menu = page->AddComponent<EnableRoomMenuForOwner>();
    menu->lockRoomToggle = RuleToggle(scene, "LockRoomToggle", page, &RoomMenuRules::SetLocked);
    menu->lowGravityToggle =
        RuleToggle(scene, "LowGravityToggle", page, &RoomMenuRules::SetGravity);
    menu->movingThroughBricksAllowedToggle =
        RuleToggle(scene, "BlockedFromMovingThroughBricksToggle", page,
                   &RoomMenuRules::SetBlockedFromMovingThroughBricks);
    menu->menuSubtitle = MakeText(scene, "RoomMenuSubtitle", page);

    // The menu reads and changes the room rules; the rules show every change, a remote one
    // too, on the menu's own toggles (without firing them).
    GameObject* rulesObject = scene.FindWithTag(RoomOwnershipSync::Tag);
    auto* rules = rulesObject ? rulesObject->GetComponent<RoomOwnershipSync>() : nullptr;
    if (!rules) return;
    rulesObject->AddComponent<RoomOwnershipMenuRules>()->rules = rules;
    rules->roomLockedToggle = menu->lockRoomToggle;
    rules->lowGravityToggle = menu->lowGravityToggle;
    rules->blockedFromMovingThroughBricksToggle = menu->movingThroughBricksAllowedToggle;
}

// A rectangle for a row's element, at x across the row.
void Place(GameObject& element, float x, float width, float height) {
    element.transform().SetLocalPosition({x, 0, 0});
    auto* rect = element.AddComponent<UiRect>();
    rect->width = width;
    rect->height = height;
}

// A row of the player list, under the page's other elements: the name, the owner's crown and the
// microphone button, one row of 70 units per player from the top of the list down.
PlayerListItem* MakePlayerRow(Scene& scene, GameObject& parent) {
    constexpr float ListTop = 150.0f, RowHeight = 70.0f;
    int index = 0;
    for (Transform* child : parent.transform().children())
        if (!child->gameObject().destroyPending()) ++index;
    GameObject* row = MakeAt(scene, "Player", {0, ListTop - RowHeight * float(index), 0}, &parent);
    auto* item = row->AddComponent<PlayerListItem>();
    item->nameText = MakeText(scene, "NameText", row);
    item->nameText->verticalAlignment = Text::VerticalAlignment::Middle;
    Place(item->nameText->gameObject(), -250, 900, RowHeight * 0.8f);
    item->ownerCrown = Make(scene, "OwnerCrown", row);
    item->ownerCrown->AddComponent<Image>()->color = Color(1.0f, 0.8f, 0.2f, 1);
    Place(*item->ownerCrown, 290, 50, 50);
    Button* mic = MakeButton(scene, "MicButton", row);
    item->micButton = mic;
    item->micImage = mic->gameObject().AddComponent<Image>();
    item->micImage->color = Color(0.25f, 0.45f, 0.8f, 1);
    Place(mic->gameObject(), 560, 260, RowHeight * 0.8f);
    Text* label = MakeText(scene, "Label", &mic->gameObject(), "Mute");
    label->horizontalAlignment = Text::HorizontalAlignment::Center;
    label->verticalAlignment = Text::VerticalAlignment::Middle;
    Place(label->gameObject(), 0, 260, RowHeight * 0.8f);
    auto* look = mic->gameObject().AddComponent<UIButtonEvents>();
    look->text = label;
    look->textHoveredColor = Color(1.0f, 0.92f, 0.55f, 1.0f);
    mic->onClick.Subscribe([handle = Handle<PlayerListItem>(item)] {
        if (handle) handle->MuteButtonPressed();
    });
    return item;
}

void ComposePlayerList(Scene& scene, SessionManager& session) {
    GameObject* page = session.playersMenu.Get();
    auto* players = page->AddComponent<PlayerMenuManager>();
    if (RoomConnection* room = session.roomService.Get()) {
        players->avatarRegistry = &room->avatarRegistry();
        // The mute of a row is the voice on that avatar's head; an avatar made without one gets
        // it here, so that every player can be muted.
        room->avatarRegistry().avatarCreated.Subscribe([](Avatar& avatar) {
            if (!avatar.head) return;
            GameObject& head = avatar.head->gameObject();
            if (!head.GetComponent<AvatarVoice>()) head.AddComponent<AvatarVoice>();
        });
    }
    players->listParent = Make(scene, "List", page);
    players->playerEntryPrefab = [&scene](GameObject& parent) {
        return MakePlayerRow(scene, parent);
    };
    // Until avatars carry their appearance: the local player's own nickname and short id, and
    // "Player" with the client id for the others.
    const Handle<UserSettings> settings = session.userSettings;
    players->nicknameOf = [settings](Avatar& avatar) {
        if (avatar.isLocal() && settings) return settings->Nickname();
        return "Player " + std::to_string(avatar.ownerId());
    };
    players->shortIdOf = [](Avatar& avatar) {
        return avatar.isLocal() ? UserId::GetShortId() : std::string();
    };
}

// The settings page's tab strip over the three settings pages.
void ComposeSettingsTabs(Scene& scene, SessionManager& session) {
    GameObject* page = session.settingsPage.Get();
    auto* tabs = page->AddComponent<OptionsTabSystem>();
    const std::pair<const char*, Handle<GameObject>> entries[] = {
        {"AudioTab", session.audioSettingsPage},
        {"ControlsTab", session.controlsSettingsPage},
        {"MiscTab", session.miscSettingsPage}};
    Handle<OptionsTabSystem> handle(tabs);
    int index = 0;
    for (const auto& [name, tabPage] : entries) {
        Button* button = MakeButton(scene, name, page);
        auto* look = button->gameObject().AddComponent<UIButtonEvents>();
        look->text = MakeText(scene, "Label", &button->gameObject(), name);
        tabs->tabs.push_back({tabPage, look});
        button->onClick.Subscribe([handle, index] {
            if (handle) handle->SelectTab(index);
        });
        ++index;
    }
}

}  // namespace

void ComposeRoomPages(Scene& scene, SessionManager& session) {
    ComposeRoomMenu(scene, session);
    ComposePlayerList(scene, session);
    ComposeSettingsTabs(scene, session);
    Handle<SessionManager> handle(&session);
    GameObject* inGame = session.inGameMain.Get();
    MakeButton(scene, "RoomMenuButton", inGame)->onClick.Subscribe([handle] {
        if (handle) ShowBoardPage(handle, handle->roomMenuPage);
    });
    MakeButton(scene, "PlayersButton", inGame)->onClick.Subscribe([handle] {
        if (handle) ShowBoardPage(handle, handle->playersMenu);
    });
    MakeButton(scene, "SettingsButton", inGame)->onClick.Subscribe([handle] {
        if (!handle) return;
        handle->UpdateSettingsUI();
        ShowBoardPage(handle, handle->settingsPage);
    });
    // The settings page goes back to where it was opened from: the in-game page while in a room.
    MakeButton(scene, "BackButton", session.settingsPage.Get())->onClick.Subscribe([handle] {
        if (handle)
            ShowBoardPage(handle, handle->Connected() ? handle->inGameMain : handle->mainPage);
    });
    for (const Handle<GameObject>& page : {session.roomMenuPage, session.playersMenu}) {
        MakeButton(scene, "BackButton", page.Get())->onClick.Subscribe([handle] {
            if (handle) ShowBoardPage(handle, handle->inGameMain);
        });
    }
}

}  // namespace tessellon
