/*
 * Turns key presses into events and holds the text rules that the keyboard pages share. Lengths
 * and deletions go by UTF-8 code points rather than bytes, so a character of several bytes is
 * counted and removed as one.
 */
#include "session/keyboard.h"

#include "platform/audio/audio_source.h"

namespace tessellon {

void Keyboard::KeyboardKeyPressed(const std::string& key) {
    if (key == BackspaceKey) {
        backspacePressed.Fire();
    } else {
        keyPressed.Fire(key);
    }
}

void Keyboard::PlayKeySound() {
    if (!keySound) return;
    keySound->Stop();
    keySound->Play();
}

namespace {

bool IsContinuation(char c) {
    // Continuation bytes have the top bits 10. In "é" (C3 A9) the first byte is counted and the
    // second skipped, giving length 1.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

int EnteredName::Length(const std::string& name) {
    int length = 0;
    for (char c : name)
        if (!IsContinuation(c)) ++length;
    return length;
}

bool EnteredName::KeyPress(std::string& name, const std::string& key) {
    if (key.empty()) return false;
    if (Length(name) >= MaxLength) return false;
    if (name.empty() && key == " ") return false;
    name += key;
    return true;
}

bool EnteredName::Backspace(std::string& name) {
    if (name.empty()) return false;
    // Walks back to the character's first byte: for "aé" (61 C3 A9) end goes from 2 to 1, and
    // erasing from there leaves "a".
    std::size_t end = name.size() - 1;
    while (end > 0 && IsContinuation(name[end])) --end;
    name.erase(end);
    return true;
}

bool EnteredName::HasText(const std::string& name) {
    return name.find_first_not_of(' ') != std::string::npos;
}

}  // namespace tessellon
