/*
 * Looks up face pictures by number in the lists set on a scene component, reached either through
 * the current scene or through a given one. Both getters share one bounds check.
 */
#include "avatars/avatar_face_getter.h"

#include "common/scene_singleton.h"

namespace tessellon {
namespace {

// Number 1 is the first element: with three pictures, 3 gives index 2, while 0 and 4 give nothing.
std::optional<std::string> Element(const std::vector<std::string>& list, int n) {
    if (n < 1 || n > static_cast<int>(list.size())) return std::nullopt;
    return list[static_cast<std::size_t>(n - 1)];
}

}  // namespace

AvatarFaceGetter* AvatarFaceGetter::GetInstance() {
    return SceneSingleton<AvatarFaceGetter>::ByTag(Tag);
}

AvatarFaceGetter* AvatarFaceGetter::In(const Scene& scene) {
    GameObject* object = scene.FindWithTag(Tag);
    return object ? object->GetComponent<AvatarFaceGetter>() : nullptr;
}

std::optional<std::string> AvatarFaceGetter::GetEyes(int n) const {
    return Element(eyes, n);
}

std::optional<std::string> AvatarFaceGetter::GetMouth(int n) const {
    return Element(mouths, n);
}

}  // namespace tessellon
