#pragma once

#include <string>
#include <vector>

#include "platform/engine/game_object.h"

namespace tessellon {

// A set of menu pages (scene objects) of which at most one is shown: showing one hides the rest.
class PageGroup {
public:
    void Add(GameObject* page) { _pages.emplace_back(page); }
    void Show(GameObject* page);
    void HideAll();
    // The page shown, or null.
    GameObject* Current() const;

private:
    std::vector<Handle<GameObject>> _pages;
};

}  // namespace tessellon
