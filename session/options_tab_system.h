#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace tessellon {

class Button;
class UIButtonEvents;

// The tab strip of the settings pages: one tab's page shown at a time, its button marked
// selected. Shown again (the settings page reopened), it shows the tab that was selected.
class OptionsTabSystem final : public Component {
public:
    struct Tab {
        Handle<GameObject> tabObject;
        Handle<UIButtonEvents> tabButtonEvents;
    };
    std::vector<Tab> tabs;
    int defaultTab = 0;

    // Hides the selected tab's page and shows tab i's (also when i is already selected).
    void SelectTab(int index);
    int selectedTab() const { return _selectedTab; }

    void Start() override;
    void OnEnable() override;

private:
    int _selectedTab = 0;
    bool _started = false;
};

// A button pressed by touching it with a hand: one click, on release, however many finger
// colliders touch it at once.
class TouchButton final : public Component {
public:
    Handle<Button> button;

    bool isPressed() const { return _isPressed; }
    int numberOfObjectsPressing() const { return _numberOfObjectsPressing; }

    void Awake() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

private:
    bool _isPressed = false;
    int _numberOfObjectsPressing = 0;
};

}  // namespace tessellon
