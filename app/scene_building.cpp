/*
 * Builds named scene objects that carry a text, a button or a menu page, each through Make, so a
 * null parent gives an object without a parent transform.
 */
#include "app/scene_building.h"

#include "platform/ui/widgets.h"

namespace tessellon {

Text* MakeText(Scene& scene, const char* name, GameObject* parent, const std::string& text) {
    auto* t = Make(scene, name, parent)->AddComponent<Text>();
    t->SetText(text);
    return t;
}

Button* MakeButton(Scene& scene, const char* name, GameObject* parent) {
    return Make(scene, name, parent)->AddComponent<Button>();
}

GameObject* MakePage(Scene& scene, const char* name, GameObject* board) {
    GameObject* page = Make(scene, name, board);
    page->SetActive(false);
    return page;
}

}  // namespace tessellon
