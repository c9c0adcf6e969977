#pragma once

#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class Image;

// Shows the current colour on the category slider by tinting its category images.
class ChangeCategoryColors : public Component {
public:
    std::vector<Handle<Image>> categoryImages;
    // The tint the images get while the scene is being laid out, before any colour is chosen.
    Color defaultEditorColor{1, 1, 1, 1};

    void UpdateColor(const Color& color);
};

}  // namespace tessellon
