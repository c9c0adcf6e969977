#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/engine/component.h"

namespace tessellon {

// Tells whether a text contains a listed word. Matching is by whole word and ignores letter
// case: "Class" does not contain "ass", "ASS!" does. A word of the text is a run of letters
// and digits (bytes of UTF-8 sequences count as letters); everything else separates words.
//
// The list starts as the one built in from data/profanity_words.txt; LoadWords replaces it.
class ProfanityFilter : public Component {
public:
    ProfanityFilter();

    // Replaces the list with the words of a list text: one word a line, '#' starts a comment
    // line, blank lines are skipped. A line that is not one word of letters and digits fails
    // the whole load (the list stays as it was) and the reason is returned.
    std::optional<std::string> LoadWords(std::string_view listText);
    // LoadWords on a file's contents; an unreadable file is a reason too.
    std::optional<std::string> LoadFile(const std::string& path);

    bool ContainsProfanity(std::string_view text) const;
    std::size_t wordCount() const { return _words.size(); }

    // The list that ships with the game.
    static std::string_view BuiltInList();

private:
    std::unordered_set<std::string> _words;
};

}  // namespace tessellon
