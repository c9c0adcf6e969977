/*
 * Shows one menu page at a time; which one is read from the objects' active flags, not stored.
 */
#include "platform/ui/page.h"

namespace tessellon {

void PageGroup::Show(GameObject* page) {
    for (auto& handle : _pages) {
        if (GameObject* p = handle.Get()) p->SetActive(p == page);
    }
    // Also shows a page that was never added.
    if (page) page->SetActive(true);
}

void PageGroup::HideAll() {
    Show(nullptr);
}

GameObject* PageGroup::Current() const {
    for (const auto& handle : _pages) {
        if (GameObject* p = handle.Get(); p && p->activeSelf()) return p;
    }
    return nullptr;
}

}  // namespace tessellon
