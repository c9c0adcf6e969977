/*
 * Small helpers that split command arguments, read numbers and hands from them, and turn vectors
 * and rotations into lists for answers.
 */
#include "app/console_words.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace tessellon {

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::optional<float> Number(const std::string& word) {
    float value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // Parsing must end exactly at the word's end: "1.5x" stops at the x and is refused, as is an
    // empty word.
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<Hand> TakeHand(std::vector<std::string>& words) {
    // Only the last word counts, and only in lower case.
    if (!words.empty() && (words.back() == "left" || words.back() == "right")) {
        const Hand hand = words.back() == "left" ? Hand::Left : Hand::Right;
        words.pop_back();
        return hand;
    }
    return std::nullopt;
}

const char* HandName(Hand hand) {
    return hand == Hand::Left ? "left" : "right";
}

std::vector<float> Vec(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}

std::vector<float> Quat(const glm::quat& q) {
    // The scalar part goes last, although glm's constructor takes it first.
    return {q.x, q.y, q.z, q.w};
}

}  // namespace tessellon
