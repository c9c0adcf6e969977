/*
 * Copies one colour onto each category image that still exists, skipping empty handles.
 */
#include "picker/change_category_colors.h"

#include "platform/ui/widgets.h"

namespace tessellon {

void ChangeCategoryColors::UpdateColor(const Color& color) {
    for (const Handle<Image>& image : categoryImages) {
        if (image) image->color = color;
    }
}

}  // namespace tessellon
