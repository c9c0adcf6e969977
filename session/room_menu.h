#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/game_object.h"

namespace tessellon {

class Avatar;
class AvatarRegistry;
class AvatarVoice;
class Button;
class Image;
class RoomMenuRules;
class Text;
class Toggle;

// The room menu page: the three room rules as toggles that only the owner can change, and a
// subtitle that says who may.
class EnableRoomMenuForOwner final : public Component {
public:
    static constexpr const char* OwnerText = "You are the room owner, so you can make changes.";
    static constexpr const char* NotOwnerText = "Only the room owner can change these settings.";

    Handle<Toggle> lockRoomToggle;
    Handle<Toggle> lowGravityToggle;
    Handle<Toggle> movingThroughBricksAllowedToggle;
    Handle<Text> menuSubtitle;
    // The room rules; when unset, the scene's are looked up each time the page is shown.
    RoomMenuRules* ownershipSync = nullptr;

    void OnEnable() override;
};

// One row of the player list.
class PlayerListItem final : public Component {
public:
    Handle<Text> nameText;
    Handle<GameObject> ownerCrown;
    Handle<Image> micImage;
    Handle<Button> micButton;
    std::string micMutedSprite = "Sprites/MicMuted";
    std::string micEnabledSprite = "Sprites/MicEnabled";
    Handle<AvatarVoice> voice;

    void Initialise(const std::string& nickname, bool owner, bool local, AvatarVoice* avatarVoice);
    // The row's microphone button: mutes or unmutes that player on this client.
    void MuteButtonPressed();
    void SetMicSprite();
};

// The player list page: a row per avatar of the room, the local player first, rebuilt on every
// join and leave while the page is shown. Each row is named "Player" followed by the client id.
class PlayerMenuManager final : public Component {
public:
    AvatarRegistry* avatarRegistry = nullptr;
    // Makes a row under the list parent (the row template).
    std::function<PlayerListItem*(GameObject& parent)> playerEntryPrefab;
    RoomMenuRules* ownershipSync = nullptr;  // when unset, the scene's
    Handle<GameObject> listParent;
    // The avatar's nickname and short id; from its appearance.
    std::function<std::string(Avatar&)> nicknameOf;
    std::function<std::string(Avatar&)> shortIdOf;

    std::vector<Handle<Avatar>> users;

    void RefreshPlayerList();
    std::vector<PlayerListItem*> Rows() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    Event<Avatar&>::Token _created = 0;
    Event<Avatar&>::Token _destroyed = 0;
};

}  // namespace tessellon
