/*
 * Fills the room menu page and the player list whenever they are shown. Both take the room rules
 * from a pointer set on them or, failing that, from the tagged scene object through
 * RoomMenuRules::Find. The player list also follows the avatar registry's events between OnEnable
 * and OnDisable, and throws away and remakes its rows at each change. Each row then looks after
 * its own microphone button and picture through the avatar's voice.
 */
#include "session/room_menu.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/room/avatar.h"
#include "platform/room/avatar_registry.h"
#include "platform/room/avatar_voice.h"
#include "platform/ui/widgets.h"
#include "session/room_menu_rules.h"

namespace tessellon {

RoomMenuRules* RoomMenuRules::Find() {
    Scene* scene = Scene::Current();
    GameObject* object = scene ? scene->FindWithTag("RoomOwnershipSync") : nullptr;
    if (!object) return nullptr;
    // RoomMenuRules isn't a Component, so the object's components are tried one by one with a
    // cast; the first that implements it wins.
    for (Component* component : object->GetComponents<Component>()) {
        if (auto* rules = dynamic_cast<RoomMenuRules*>(component)) return rules;
    }
    return nullptr;
}

void EnableRoomMenuForOwner::OnEnable() {
    if (!gameObject().activeInHierarchy()) return;
    // The rules found are not stored, so the next showing looks them up again and can't hold on to
    // those of an earlier scene.
    RoomMenuRules* rules = ownershipSync ? ownershipSync : RoomMenuRules::Find();
    if (!rules) {
        Log::Error("The room menu has no room rules yet");
        return;
    }
    const bool owner = rules->IsRoomOwner();
    auto show = [owner](const Handle<Toggle>& toggle, bool value) {
        if (!toggle) return;
        toggle->interactable = owner;
        // Set without notifying, so that filling in the page doesn't pass for a change made by the
        // player.
        toggle->SetIsOnWithoutNotify(value);
    };
    show(lockRoomToggle, rules->Locked());
    show(lowGravityToggle, rules->LowGravity());
    show(movingThroughBricksAllowedToggle, rules->BlockedFromMovingThroughBricks());
    if (menuSubtitle) menuSubtitle->SetText(owner ? OwnerText : NotOwnerText);
}

void PlayerListItem::Initialise(const std::string& nickname, bool owner, bool local,
                                AvatarVoice* avatarVoice) {
    // Must come before SetMicSprite, which reads the voice to choose the picture.
    voice = avatarVoice;
    if (nameText) nameText->SetText(nickname);
    if (ownerCrown) ownerCrown->SetActive(owner);
    SetMicSprite();
    // Only another player who has a voice can be muted; the local player's own button is off.
    if (micButton) micButton->interactable = !local && avatarVoice != nullptr;
}

void PlayerListItem::MuteButtonPressed() {
    if (!voice) return;
    voice->ToggleMuted();
    SetMicSprite();
}

void PlayerListItem::SetMicSprite() {
    // A row without a voice shows the enabled picture.
    if (micImage) micImage->sprite = voice && voice->mute ? micMutedSprite : micEnabledSprite;
}

void PlayerMenuManager::OnEnable() {
    if (avatarRegistry) {
        // The handlers hold a bare this, so the tokens are kept for OnDisable to remove them.
        _created =
            avatarRegistry->avatarCreated.Subscribe([this](Avatar&) { RefreshPlayerList(); });
        _destroyed =
            avatarRegistry->avatarDestroyed.Subscribe([this](Avatar&) { RefreshPlayerList(); });
    }
    // Catches up with joins and leaves that happened while the page was hidden.
    RefreshPlayerList();
}

void PlayerMenuManager::OnDisable() {
    if (!avatarRegistry) return;
    avatarRegistry->avatarCreated.Unsubscribe(_created);
    avatarRegistry->avatarDestroyed.Unsubscribe(_destroyed);
    _created = _destroyed = 0;
}

void PlayerMenuManager::RefreshPlayerList() {
    users.clear();
    if (avatarRegistry) {
        for (const auto& [clientId, avatar] : avatarRegistry->avatars()) {
            // An avatar on its way out can still be in the registry when its destruction is
            // announced, so it is skipped here.
            if (avatar && !avatar->gameObject().destroyPending()) users.push_back(avatar);
        }
    }
    // Moves the local player to the front and keeps the others in registry order: 0, 1, 2 with 2
    // local becomes 2, 0, 1.
    std::stable_partition(users.begin(), users.end(),
                          [](const Handle<Avatar>& a) { return a && a->isLocal(); });
    if (!listParent) return;
    for (Transform* row : listParent->transform().children()) scene().Destroy(&row->gameObject());
    if (!playerEntryPrefab) return;
    RoomMenuRules* rules = ownershipSync ? ownershipSync : RoomMenuRules::Find();
    for (const Handle<Avatar>& user : users) {
        Avatar& avatar = *user;
        PlayerListItem* row = playerEntryPrefab(*listParent);
        if (!row) continue;
        row->gameObject().SetName("Player" + std::to_string(avatar.ownerId()));
        const std::string shortId = shortIdOf ? shortIdOf(avatar) : std::string();
        // The voice is looked for on the head's object; without a head the row gets none and its
        // button stays off.
        GameObject* head = avatar.head ? &avatar.head->gameObject() : nullptr;
        row->Initialise(nicknameOf ? nicknameOf(avatar) : std::string(),
                        rules && !shortId.empty() && rules->IsRoomOwner(shortId), avatar.isLocal(),
                        head ? head->GetComponent<AvatarVoice>() : nullptr);
    }
}

std::vector<PlayerListItem*> PlayerMenuManager::Rows() const {
    std::vector<PlayerListItem*> rows;
    if (!listParent) return rows;
    for (Transform* child : listParent->transform().children()) {
        // Rows replaced by a refresh can still hang under the parent until their destruction is
        // carried out.
        if (child->gameObject().destroyPending()) continue;
        if (auto* row = child->gameObject().GetComponent<PlayerListItem>()) rows.push_back(row);
    }
    return rows;
}

}  // namespace tessellon
