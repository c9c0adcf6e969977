#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/event.h"

namespace tessellon {

class AudioSource;

// An on-screen keyboard of the menu board. It only reports key presses; the page's manager
// keeps the text.
class Keyboard final : public Component {
public:
    static constexpr const char* BackspaceKey = "backspace";

    Event<const std::string&> keyPressed;
    Event<> backspacePressed;
    Handle<AudioSource> keySound;

    // Called by each key with its text: "backspace" fires backspacePressed, any other key
    // keyPressed with its text.
    void KeyboardKeyPressed(const std::string& key);
    // Plays the key click once.
    void PlayKeySound();
};

// The text a keyboard page edits: at most MaxLength characters (UTF-8 code points), never
// beginning with a space.
struct EnteredName {
    static constexpr int MaxLength = 15;

    // Appends the key's text unless the name is full or the key is a first space; true when
    // the name changed.
    static bool KeyPress(std::string& name, const std::string& key);
    // Removes the last character; true when there was one.
    static bool Backspace(std::string& name);
    static int Length(const std::string& name);
    // True when the name has something besides spaces.
    static bool HasText(const std::string& name);
};

}  // namespace tessellon
