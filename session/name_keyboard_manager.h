#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace tessellon {

class ProfanityFilter;
class Text;
class UserSettings;

// The nickname page: the text typed on its keyboard, at most 15 characters, stored as the
// nickname on submit unless it is empty (or only spaces) or the profanity filter refuses it;
// then the page says why and stays open.
class NameKeyboardManager final : public Component {
public:
    static constexpr const char* EmptyNameText = "Please type a name first.";
    static constexpr const char* RefusedNameText =
        "That name is not allowed, please choose another.";

    Handle<Text> nameText;
    Handle<Text> statusText;  // why a submit was refused; empty otherwise
    Handle<UserSettings> settings;
    Handle<GameObject> mainMenu;
    Handle<GameObject> miscMenu;
    Handle<ProfanityFilter> profanityFilter;

    std::string enteredName;
    // What nameText shows while nothing is typed: its text in the scene, taken the first time
    // the page is shown.
    std::string defaultNameLabel;

    void KeyPress(const std::string& key);
    void BackspacePress();
    // The submit buttons of the page opened from the main menu and from the settings; true
    // when the nickname was stored.
    bool SubmitAndReturnToMain();
    bool SubmitAndReturnToMisc();

    void OnEnable() override;

private:
    bool Submit(const Handle<GameObject>& returnTo);
    void ShowText();
    bool _defaultTaken = false;
};

}  // namespace tessellon
