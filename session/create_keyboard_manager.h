#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace tessellon {

class LoadingScreen;
class ProfanityFilter;
class Text;

// The create-room page: the room's name typed on its keyboard (at most 15 characters), kept
// until cleared. Submitting creates the room, named "My World" when nothing was typed, unless
// the profanity filter refuses the name; then the page says why and stays open.
class CreateKeyboardManager final : public Component {
public:
    static constexpr const char* DefaultRoomName = "My World";
    static constexpr const char* RefusedNameText =
        "That name is not allowed, please choose another.";

    Handle<Text> nameText;
    Handle<Text> statusText;
    Handle<GameObject> createMenu;
    Handle<GameObject> loadingMenu;
    Handle<LoadingScreen> loadingScreen;
    Handle<ProfanityFilter> profanityFilter;

    std::string enteredName;
    std::string defaultNameLabel;

    void KeyPress(const std::string& key);
    void BackspacePress();
    // True when the creation was started.
    bool SubmitAndCreateRoom();
    void ClearName();

    void OnEnable() override;

private:
    void ShowText();
    bool _defaultTaken = false;
};

}  // namespace tessellon
