/*
 * Adds the avatar pictures, then the avatar hats, to the Resources passed in.
 */
#include "assets/avatar_assets.h"

#include "assets/avatar_hats.h"
#include "assets/avatar_pictures.h"

namespace tessellon {

void AddAvatarAssets(Resources& resources) {
    AvatarPictures::AddTo(resources);
    AvatarHats::AddTo(resources);
}

}  // namespace tessellon
