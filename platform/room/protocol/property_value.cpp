/*
 * Works on property values by switching on the type that TypeOf derives from the variant's index.
 * WriteValue and ReadValue are a pair and must keep the same layout for each type; since no tag is
 * written here, the reader has to be told the type the writer used. No state is kept between
 * calls. A new type needs a place in the variant that matches its number, a wider range in
 * IsValidPropertyType and its cases in the switches.
 */
#include "platform/room/protocol/property_value.h"

#include <bit>
#include <cmath>
#include <sstream>

#include "platform/room/protocol/wire_reader.h"
#include "platform/room/protocol/wire_writer.h"

namespace tessellon {
namespace {

// Compares bit patterns: 0.0f (0x00000000) and -0.0f (0x80000000) differ although == calls them
// equal, and a NaN matches a NaN with the same bits.
bool SameFloat(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

}  // namespace

const char* PropertyTypeName(PropertyType type) {
    switch (type) {
        case PropertyType::Bool:
            return "boolean";
        case PropertyType::Int:
            return "integer";
        case PropertyType::Float:
            return "float";
        case PropertyType::Text:
            return "text";
        case PropertyType::Vector:
            return "vector";
        case PropertyType::Quaternion:
            return "quaternion";
    }
    // Reached only by a number cast to the enum that names none of its members, such as 7.
    return "unknown";
}

bool IsValidPropertyType(std::uint8_t raw) {
    // Must span exactly the enum's numbers, Bool (1) to Quaternion (6).
    return raw >= 1 && raw <= 6;
}

PropertyType TypeOf(const PropertyValue& value) {
    // Relies on the variant listing its alternatives in enum order: a string has index 3, and 3 +
    // 1 is Text (4).
    return static_cast<PropertyType>(value.index() + 1);
}

PropertyValue DefaultValue(PropertyType type) {
    switch (type) {
        case PropertyType::Bool:
            return false;
        case PropertyType::Int:
            return std::int32_t{0};
        case PropertyType::Float:
            return 0.0f;
        case PropertyType::Text:
            return std::string();
        case PropertyType::Vector:
            return glm::vec3(0.0f);
        case PropertyType::Quaternion:
            // This glm constructor takes w first, so the identity is w = 1 with x, y and z zero.
            return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    return false;
}

bool SameValue(const PropertyValue& a, const PropertyValue& b) {
    // Values of different types never match, not even integer 0 and float 0.0. The cases below
    // depend on this, as std::get throws when b holds another alternative than a.
    if (a.index() != b.index()) return false;
    switch (TypeOf(a)) {
        case PropertyType::Bool:
            return std::get<bool>(a) == std::get<bool>(b);
        case PropertyType::Int:
            return std::get<std::int32_t>(a) == std::get<std::int32_t>(b);
        case PropertyType::Float:
            return SameFloat(std::get<float>(a), std::get<float>(b));
        case PropertyType::Text:
            return std::get<std::string>(a) == std::get<std::string>(b);
        case PropertyType::Vector: {
            const auto& u = std::get<glm::vec3>(a);
            const auto& v = std::get<glm::vec3>(b);
            return SameFloat(u.x, v.x) && SameFloat(u.y, v.y) && SameFloat(u.z, v.z);
        }
        case PropertyType::Quaternion: {
            const auto& p = std::get<glm::quat>(a);
            const auto& q = std::get<glm::quat>(b);
            // Compares components, not orientations: q and -q turn an object the same way but
            // count as different values.
            return SameFloat(p.x, q.x) && SameFloat(p.y, q.y) && SameFloat(p.z, q.z) &&
                   SameFloat(p.w, q.w);
        }
    }
    return false;
}

bool IsFiniteValue(const PropertyValue& value) {
    switch (TypeOf(value)) {
        case PropertyType::Float:
            return std::isfinite(std::get<float>(value));
        case PropertyType::Vector: {
            const auto& v = std::get<glm::vec3>(value);
            return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
        }
        case PropertyType::Quaternion: {
            const auto& q = std::get<glm::quat>(value);
            return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) &&
                   std::isfinite(q.w);
        }
        // Booleans, integers and text have no NaN or infinity to look for.
        default:
            return true;
    }
}

void WriteValue(WireWriter& writer, const PropertyValue& value) {
    switch (TypeOf(value)) {
        case PropertyType::Bool:
            writer.U8(std::get<bool>(value) ? 1 : 0);
            break;
        case PropertyType::Int:
            writer.I32(std::get<std::int32_t>(value));
            break;
        case PropertyType::Float:
            writer.F32(std::get<float>(value));
            break;
        case PropertyType::Text:
            writer.Text(std::get<std::string>(value));
            break;
        case PropertyType::Vector:
            writer.Vec3(std::get<glm::vec3>(value));
            break;
        case PropertyType::Quaternion:
            writer.Quat(std::get<glm::quat>(value));
            break;
    }
}

PropertyValue ReadValue(WireReader& reader, PropertyType type, std::size_t maxTextBytes) {
    switch (type) {
        case PropertyType::Bool: {
            const std::uint8_t raw = reader.U8();
            // Accepts just the two bytes WriteValue produces for a boolean; a 2, say, is reported
            // through Fail.
            if (raw > 1) reader.Fail("boolean is neither 0 nor 1");
            return raw == 1;
        }
        case PropertyType::Int:
            return reader.I32();
        case PropertyType::Float:
            return reader.F32();
        case PropertyType::Text:
            return reader.Text(maxTextBytes);
        case PropertyType::Vector:
            return reader.Vec3();
        case PropertyType::Quaternion:
            return reader.Quat();
    }
    reader.Fail("unknown property type");
    return false;
}

std::string DescribeValue(const PropertyValue& value) {
    std::ostringstream out;
    switch (TypeOf(value)) {
        case PropertyType::Bool:
            out << (std::get<bool>(value) ? "true" : "false");
            break;
        case PropertyType::Int:
            out << std::get<std::int32_t>(value);
            break;
        case PropertyType::Float:
            // Streams print six significant digits by default, so 16777216.0f appears as
            // 1.67772e+07 and two close values can look alike.
            out << std::get<float>(value);
            break;
        case PropertyType::Text:
            out << '"' << std::get<std::string>(value) << '"';
            break;
        case PropertyType::Vector: {
            const auto& v = std::get<glm::vec3>(value);
            out << '(' << v.x << ", " << v.y << ", " << v.z << ')';
            break;
        }
        case PropertyType::Quaternion: {
            const auto& q = std::get<glm::quat>(value);
            // Prints w last, as on the wire and unlike the constructor: the identity reads (0, 0,
            // 0, 1).
            out << '(' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
            break;
        }
    }
    return out.str();
}

}  // namespace tessellon
