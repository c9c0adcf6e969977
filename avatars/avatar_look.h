#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/object.h"

namespace tessellon {

class GameObject;
class Image;
class Material;
class MeshRenderer;
class SetColorOnPrefabBrick;
class Scene;
class SetHandColors;
class UserSettings;

// How an avatar's appearance values become its look, the same for the avatars in the room and
// the preview beside the avatar editor.
namespace avatar_look {

// The hat whose second material, not its first, takes the hat colour.
inline constexpr const char* TwoMaterialHat = "Bob";

// A colour int as the float colour its bytes make.
Color ToColor(std::int32_t colorInt);

// SetColor on every head brick of the group, and the matching colour on every hand.
void ApplyPrimaryColor(std::span<const Handle<SetColorOnPrefabBrick>> bricks,
                       std::span<const Handle<SetHandColors>> hands, const Color& color);
void ApplySecondaryColor(std::span<const Handle<SetColorOnPrefabBrick>> bricks,
                         std::span<const Handle<SetHandColors>> hands, const Color& color);

// The picture of `number` (AvatarFaceGetter); a number without a picture shows picture 1 and
// returns false.
bool ApplyEyes(Image* image, int number);
bool ApplyMouth(Image* image, int number);
// Every hat off, then hat `number` - 2 on when the number is not 1; a number beyond the list
// shows no hat and returns false.
bool ApplyHat(std::span<const Handle<GameObject>> hats, int number);
// The colour of every hat, shown or not: its renderer's own first material, or for the hat
// named "Bob" its own second one.
void ApplyHatColor(std::span<const Handle<GameObject>> hats, std::int32_t colorInt);

// The renderer's own copy of its material `index`, made on first use (named "... (Instance)")
// so that changing it shows on this renderer only; null when it has no such material.
Material* OwnMaterial(MeshRenderer& renderer, std::size_t index);

// The object belongs to this client's own avatar (or another networked object it owns).
bool IsOwnedLocally(const GameObject& object);

// The settings of the object's own scene (tagged "UserSettings"), or null.
UserSettings* SettingsOf(const Scene& scene);

}  // namespace avatar_look
}  // namespace tessellon
