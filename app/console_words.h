#pragma once

#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/input/input.h"

namespace tessellon {

// The pieces the console commands read their arguments with and write their answers from, so
// that every command splits, reads numbers and names hands the same way.

// The text split at white space.
std::vector<std::string> Words(const std::string& text);

// The whole word as a finite number, or null (a trailing letter, "nan" or "inf" is refused).
std::optional<float> Number(const std::string& word);

// Takes a trailing "left" or "right" off the words; null (and the words untouched) when there is
// none. Each command picks its own default hand.
std::optional<Hand> TakeHand(std::vector<std::string>& words);

// "left" or "right", as the commands read and answer them.
const char* HandName(Hand hand);

// A vector or rotation as the JSON array an answer carries.
std::vector<float> Vec(const glm::vec3& v);
std::vector<float> Quat(const glm::quat& q);

}  // namespace tessellon
