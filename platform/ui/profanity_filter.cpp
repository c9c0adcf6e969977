/*
 * Holds a set of lower-case words and looks up each word of a text in it. Loading and checking
 * share the same byte test and the same lower-casing, which is what makes a listed word and a word
 * of a text comparable; change them together. Lists come from the built-in text, a string or a
 * file, all through LoadWords.
 */
#include "platform/ui/profanity_filter.h"

#include <fstream>
#include <sstream>

#include "platform/ui/profanity_words.h"

namespace tessellon {
namespace {

bool IsWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}

char Lower(unsigned char c) {
    // Only A to Z are folded; bytes of multi-byte UTF-8 letters pass unchanged, so accented
    // capitals match only themselves.
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

std::string_view Trim(std::string_view text) {
    // Trimming '\r' lets lists with Windows line ends load.
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

}  // namespace

ProfanityFilter::ProfanityFilter() {
    LoadWords(BuiltInList());
}

std::string_view ProfanityFilter::BuiltInList() {
    return BuiltInProfanityWords;
}

std::optional<std::string> ProfanityFilter::LoadWords(std::string_view listText) {
    // Filled apart from _words and moved in at the end, so a bad line leaves the old list whole.
    std::unordered_set<std::string> words;
    int number = 0;
    while (!listText.empty()) {
        const std::size_t end = listText.find('\n');
        // Without a final newline `end` is npos, and substr then takes all that is left.
        const std::string_view raw = listText.substr(0, end);
        listText = end == std::string_view::npos ? std::string_view{} : listText.substr(end + 1);
        ++number;
        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#') continue;
        std::string word;
        for (char c : line) {
            // Spaces inside the trimmed line fail too: "two words" is refused at its space.
            if (!IsWordByte(static_cast<unsigned char>(c)))
                return "line " + std::to_string(number) + ": a listed word is letters and digits";
            word.push_back(Lower(static_cast<unsigned char>(c)));
        }
        words.insert(std::move(word));
    }
    _words = std::move(words);
    return std::nullopt;
}

std::optional<std::string> ProfanityFilter::LoadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return "cannot read the word list \"" + path + "\"";
    std::ostringstream text;
    text << file.rdbuf();
    if (auto error = LoadWords(text.str())) return path + ": " + *error;
    return std::nullopt;
}

bool ProfanityFilter::ContainsProfanity(std::string_view text) const {
    std::string word;
    auto listed = [&] { return !word.empty() && _words.contains(word); };
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsWordByte(byte)) {
            word.push_back(Lower(byte));
            continue;
        }
        if (listed()) return true;
        word.clear();
    }
    // The last word has no separator after it when the text ends in a letter or digit, so it is
    // looked up here.
    return listed();
}

}  // namespace tessellon
