/*
 * Keeps one process-wide list of canvases: enabling adds to it, disabling or destruction removes
 * from it.
 */
#include "platform/ui/canvas.h"

#include <algorithm>

namespace tessellon {
namespace {
std::vector<Canvas*>& Registry() {
    static std::vector<Canvas*> canvases;
    return canvases;
}
}  // namespace

const std::vector<Canvas*>& Canvas::Enabled() {
    return Registry();
}

void Canvas::OnEnable() {
    auto& all = Registry();
    // A repeated enable keeps the canvas's first place in the list.
    if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
}

void Canvas::OnDisable() {
    auto& all = Registry();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

Canvas::~Canvas() {
    OnDisable();
}

}  // namespace tessellon
