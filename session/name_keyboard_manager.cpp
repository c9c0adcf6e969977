/*
 * Lets the player edit the stored nickname. OnEnable loads it from the settings at each showing,
 * which drops typing that was not submitted. Key presses go through EnteredName and redraw the
 * label when the text changed. Both submit buttons share Submit, which either shows a refusal and
 * stays, or stores the name and opens the page it was given.
 */
#include "session/name_keyboard_manager.h"

#include "platform/ui/profanity_filter.h"
#include "platform/ui/widgets.h"
#include "session/keyboard.h"
#include "settings/user_settings.h"

namespace tessellon {

void NameKeyboardManager::OnEnable() {
    // Must be read before ShowText first overwrites the label, and just once, or a shown nickname
    // would become the default.
    if (!_defaultTaken && nameText) {
        defaultNameLabel = nameText->text();
        _defaultTaken = true;
    }
    // A stored name that begins with spaces (written before names were checked) loses them,
    // so that the name on the page follows the typing rules.
    enteredName = settings ? settings->Nickname() : std::string();
    // For "  Bo" the search gives 2 and "Bo" remains. With nothing but spaces it gives npos, and
    // erasing that many characters empties the string.
    enteredName.erase(0, enteredName.find_first_not_of(' '));
    if (statusText) statusText->SetText("");
    ShowText();
}

void NameKeyboardManager::ShowText() {
    if (nameText) nameText->SetText(enteredName.empty() ? defaultNameLabel : enteredName);
}

void NameKeyboardManager::KeyPress(const std::string& key) {
    if (EnteredName::KeyPress(enteredName, key)) ShowText();
}

void NameKeyboardManager::BackspacePress() {
    if (EnteredName::Backspace(enteredName)) ShowText();
}

bool NameKeyboardManager::SubmitAndReturnToMain() {
    return Submit(mainMenu);
}

bool NameKeyboardManager::SubmitAndReturnToMisc() {
    return Submit(miscMenu);
}

bool NameKeyboardManager::Submit(const Handle<GameObject>& returnTo) {
    const char* refusal = nullptr;
    // Tested first, so a blank name gets its own message and the filter is asked about real text.
    if (!EnteredName::HasText(enteredName)) {
        refusal = EmptyNameText;
    } else if (profanityFilter && profanityFilter->ContainsProfanity(enteredName)) {
        refusal = RefusedNameText;
    }
    if (refusal) {
        if (statusText) statusText->SetText(refusal);
        return false;
    }
    if (settings) settings->SetNickname(enteredName);
    gameObject().SetActive(false);
    if (returnTo) returnTo->SetActive(true);
    return true;
}

}  // namespace tessellon
