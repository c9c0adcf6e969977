#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace tessellon {

class WireReader;
class WireWriter;

// The value types a shared-model property can have. The numbers are part of the wire format.
enum class PropertyType : std::uint8_t {
    Bool = 1,
    Int = 2,         // signed 32-bit
    Float = 3,       // 32-bit
    Text = 4,        // UTF-8
    Vector = 5,      // three 32-bit floats
    Quaternion = 6,  // four 32-bit floats, x y z w on the wire
};

// One property value; the variant's index is the type's number minus one.
using PropertyValue = std::variant<bool, std::int32_t, float, std::string, glm::vec3, glm::quat>;

const char* PropertyTypeName(PropertyType type);
bool IsValidPropertyType(std::uint8_t raw);
PropertyType TypeOf(const PropertyValue& value);
// The value a property of this type holds before anyone sets it: false, 0, 0.0, "", zero vector,
// identity rotation.
PropertyValue DefaultValue(PropertyType type);

// Equality as a change test: floats compare by bits, so setting NaN twice is one change and
// 0.0 vs -0.0 is a change (both reach the other clients unchanged).
bool SameValue(const PropertyValue& a, const PropertyValue& b);
// False for NaN or infinite components; such values never go on the wire.
bool IsFiniteValue(const PropertyValue& value);

// Value bytes without the type tag (the tag is written by the caller where it is needed).
void WriteValue(WireWriter& writer, const PropertyValue& value);
PropertyValue ReadValue(WireReader& reader, PropertyType type, std::size_t maxTextBytes);

std::string DescribeValue(const PropertyValue& value);

}  // namespace tessellon
