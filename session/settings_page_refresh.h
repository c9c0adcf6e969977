#pragma once

#include <functional>
#include <vector>

#include "platform/engine/component.h"

namespace tessellon {

// On a settings page: every time the page is shown, each control shows its stored setting
// again (without writing it back).
class SettingsPageRefresh final : public Component {
public:
    std::vector<std::function<void()>> refreshers;
    void OnEnable() override {
        for (const auto& refresh : refreshers) refresh();
    }
};

}  // namespace tessellon
