/*
 * Shows one page of a list's rows and keeps the two buttons matched to it. The paging methods
 * clamp _page between 0 and lastPage() and then call UpdateVisibilityAndButtons, which walks the
 * list's current children. Without a fixed count, the number of rows is the one Start collected,
 * so rows added later do not extend the pages.
 */
#include "session/paged_scroll.h"

#include <algorithm>

#include "platform/ui/widgets.h"

namespace tessellon {

void PagedScroll::Start() {
    // A fixed count set before Start has already collected and shown the rows.
    if (!_usingFixedElementCount) {
        CollectChildren();
        UpdateVisibilityAndButtons();
    }
}

int PagedScroll::elementCount() const {
    return _usingFixedElementCount ? _fixedElementCount : static_cast<int>(_children.size());
}

int PagedScroll::lastPage() const {
    const int n = elementCount();
    if (itemsPerPage <= 0 || n <= 0) return 0;
    // Using n - 1 keeps a full last page from adding an empty one: at 4 per page, 8 rows give 7 /
    // 4 = 1 and 9 rows give 8 / 4 = 2.
    return (n - 1) / itemsPerPage;
}

void PagedScroll::CollectChildren() {
    _children.clear();
    if (!list) return;
    for (Transform* child : list->transform().children()) {
        if (_usingFixedElementCount && static_cast<int>(_children.size()) >= _fixedElementCount)
            break;
        _children.emplace_back(&child->gameObject());
    }
}

void PagedScroll::SetFixedElementCount(int count) {
    _fixedElementCount = std::max(0, count);
    _usingFixedElementCount = true;
    CollectChildren();
    // A smaller count can leave _page past the end: from page 2, 5 rows at 4 per page bring it
    // back to 1.
    _page = std::min(_page, lastPage());
    UpdateVisibilityAndButtons();
}

void PagedScroll::PageDown() {
    _page = std::min(lastPage(), _page + 1);
    UpdateVisibilityAndButtons();
}

void PagedScroll::PageUp() {
    _page = std::max(0, _page - 1);
    UpdateVisibilityAndButtons();
}

// Lasts until the next page change or SetFixedElementCount, which set both buttons afresh.
void PagedScroll::DisableButtons() {
    if (upButton) upButton->interactable = false;
    if (downButton) downButton->interactable = false;
}

void PagedScroll::UpdateVisibilityAndButtons() {
    const int first = itemsPerPage * _page;
    // Both ends are inclusive: page 1 at 4 per page covers rows 4 to 7.
    const int last = itemsPerPage * (_page + 1) - 1;
    if (list) {
        int k = 0;
        for (Transform* child : list->transform().children()) {
            // Rows beyond the fixed count are hidden even when they fall on the current page.
            const bool counted = !_usingFixedElementCount || k <= _fixedElementCount - 1;
            child->gameObject().SetActive(counted && first <= k && k <= last);
            ++k;
        }
    }
    if (upButton) upButton->interactable = _page != 0;
    if (downButton) downButton->interactable = _page != lastPage();
}

}  // namespace tessellon
