#pragma once

namespace tessellon {

class Resources;

// Every avatar asset into the resources: the face pictures and the speaking indicator
// (AvatarPictures) and the hat meshes (AvatarHats). The head is made of catalogue bricks
// (AvatarHeadLayout) and the hands are posed from HandModel as they move.
void AddAvatarAssets(Resources& resources);

}  // namespace tessellon
