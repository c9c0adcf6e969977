/*
 * Keeps one avatar per client id and announces arrivals and departures.
 */
#include "platform/room/avatar_registry.h"

namespace tessellon {

Avatar* AvatarRegistry::GetAvatar(std::int32_t clientId) const {
    const auto it = _avatars.find(clientId);
    return it == _avatars.end() ? nullptr : it->second.Get();
}

void AvatarRegistry::Add(Avatar& avatar) {
    _avatars[avatar.ownerId()] = &avatar;
    if (avatar.isLocal()) _local = &avatar;
    avatarCreated.Fire(avatar);
}

// The entry goes before the event fires, so a handler that looks the client up finds no avatar.
// Clear, by contrast, fires nothing.
void AvatarRegistry::Remove(std::int32_t clientId) {
    const auto it = _avatars.find(clientId);
    if (it == _avatars.end()) return;
    Handle<Avatar> avatar = it->second;
    _avatars.erase(it);
    if (_local == avatar) _local.Reset();
    if (avatar) avatarDestroyed.Fire(*avatar);
}

void AvatarRegistry::Clear() {
    _avatars.clear();
    _local.Reset();
}

}  // namespace tessellon
