/*
 * Switches the settings tabs and turns hand contact into button clicks. SelectTab changes the
 * pages, the button marks and _selectedTab together, so they stay in step. TouchButton counts the
 * colliders touching it and clicks when the last one leaves.
 */
#include "session/options_tab_system.h"

#include "platform/ui/widgets.h"
#include "session/ui_button_events.h"

namespace tessellon {

void OptionsTabSystem::Start() {
    _started = true;
    SelectTab(defaultTab);
}

void OptionsTabSystem::OnEnable() {
    // Until Start has applied defaultTab there is no selection to restore.
    if (_started) SelectTab(_selectedTab);
}

void OptionsTabSystem::SelectTab(int index) {
    // Getting past this check means tabs is not empty, so the initial _selectedTab of 0 is a valid
    // index too.
    if (index < 0 || index >= static_cast<int>(tabs.size())) return;
    Tab& current = tabs[static_cast<std::size_t>(_selectedTab)];
    // Switched off before the next tab is switched on, so selecting the current tab again leaves
    // it shown.
    if (current.tabObject) current.tabObject->SetActive(false);
    if (current.tabButtonEvents) current.tabButtonEvents->SetSelected(false);
    Tab& next = tabs[static_cast<std::size_t>(index)];
    if (next.tabObject) next.tabObject->SetActive(true);
    if (next.tabButtonEvents) next.tabButtonEvents->SetSelected(true);
    _selectedTab = index;
}

void TouchButton::Awake() {
    if (!button) button = GetComponent<Button>();
}

void TouchButton::OnTriggerEnter(Collider& /*other*/) {
    if (!_isPressed && button && button->interactable) button->pressedLook = true;
    _isPressed = true;
    ++_numberOfObjectsPressing;
}

void TouchButton::OnTriggerExit(Collider& /*other*/) {
    if (_numberOfObjectsPressing > 0) --_numberOfObjectsPressing;
    // With two fingers touching, the first exit lowers the count from 2 to 1 and stops here; the
    // second reaches 0 and clicks.
    if (_numberOfObjectsPressing > 0 || !_isPressed) return;
    _isPressed = false;
    if (button) {
        button->pressedLook = false;
        // Read again at release, so a button disabled during the press does not click.
        if (button->interactable) button->Click();
    }
}

}  // namespace tessellon
