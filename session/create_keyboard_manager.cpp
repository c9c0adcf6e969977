/*
 * Edits the name for a new room and hands it to the loading screen. Key presses change enteredName
 * through the EnteredName rules, and the label is redrawn when the text did change. The typed name
 * outlives hiding the page, because OnEnable resets the status line but not enteredName.
 */
#include "session/create_keyboard_manager.h"

#include "platform/ui/profanity_filter.h"
#include "platform/ui/widgets.h"
#include "session/keyboard.h"
#include "session/loading_screen.h"

namespace tessellon {

void CreateKeyboardManager::OnEnable() {
    // Taken once: on a later showing nameText may hold a typed name, which would then become the
    // default label.
    if (!_defaultTaken && nameText) {
        defaultNameLabel = nameText->text();
        _defaultTaken = true;
    }
    if (statusText) statusText->SetText("");
    ShowText();
}

void CreateKeyboardManager::ShowText() {
    if (nameText) nameText->SetText(enteredName.empty() ? defaultNameLabel : enteredName);
}

void CreateKeyboardManager::KeyPress(const std::string& key) {
    if (EnteredName::KeyPress(enteredName, key)) ShowText();
}

void CreateKeyboardManager::BackspacePress() {
    if (EnteredName::Backspace(enteredName)) ShowText();
}

void CreateKeyboardManager::ClearName() {
    enteredName.clear();
    ShowText();
}

bool CreateKeyboardManager::SubmitAndCreateRoom() {
    if (profanityFilter && profanityFilter->ContainsProfanity(enteredName)) {
        if (statusText) statusText->SetText(RefusedNameText);
        return false;
    }
    if (createMenu) createMenu->SetActive(false);
    if (loadingMenu) loadingMenu->SetActive(true);
    if (loadingScreen)
        loadingScreen->CreateRoom(enteredName.empty() ? DefaultRoomName : enteredName);
    return true;
}

}  // namespace tessellon
