#pragma once

#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/object.h"

namespace tessellon {

class AvatarEditorMenu;
class AvatarFaceGetter;
class GameObject;
class HandReference;
class MenuAvatarManager;
class Resources;
class Scene;
class SessionManager;
class UserSettings;
struct Rig;

// The avatar pictures and hat meshes in the resources; run once with the other resources.
void AddAvatarResources(Resources& resources);

// Builds a player's avatar under `root` (the avatar template): the head and hands the room
// service moves (BuildAvatarParts), the head of toy bricks with its face, hats and voice, the
// animated hands, the name label and the speaking indicator, and the components that show the
// shared appearance and gestures.
void BuildAvatar(GameObject& root);

// The colours the avatar editor's carousels offer; the settings' default colours among them.
const std::vector<Color>& AvatarEditorColors();

struct AvatarsInputs {
    const Rig* rig = nullptr;
    SessionManager* session = nullptr;
    UserSettings* settings = nullptr;
};

struct AvatarParts {
    AvatarFaceGetter* faces = nullptr;
    AvatarEditorMenu* editor = nullptr;
    MenuAvatarManager* menuAvatar = nullptr;
    HandReference* handReference = nullptr;
};

// The face pictures (tagged "AvatarFaceGetter"), the hand reference of the rig, the avatar
// editor page's controls bound to the settings, and the preview avatar that follows them.
AvatarParts ComposeAvatars(Scene& scene, const AvatarsInputs& inputs);

}  // namespace tessellon
