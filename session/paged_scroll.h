#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace tessellon {

class Button;

// Shows the rows of a list one page at a time, with an up and a down button. The rows are the
// children of `list`; with a fixed element count only that many of them count.
class PagedScroll final : public Component {
public:
    Handle<Button> upButton;
    Handle<Button> downButton;
    Handle<GameObject> list;
    int itemsPerPage = 4;

    void PageUp();
    void PageDown();
    // Counts only the first `count` rows from now on, and shows the page again.
    void SetFixedElementCount(int count);
    void DisableButtons();

    int page() const { return _page; }
    int elementCount() const;
    // (n - 1) / p, 0 without rows or with no page size.
    int lastPage() const;

    void Start() override;

private:
    void CollectChildren();
    void UpdateVisibilityAndButtons();

    int _page = 0;
    int _fixedElementCount = 0;
    bool _usingFixedElementCount = false;
    std::vector<Handle<GameObject>> _children;
};

}  // namespace tessellon
