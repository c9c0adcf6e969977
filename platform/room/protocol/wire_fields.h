#pragma once

// The field visitors of the room protocol. A message describes its body once, in the order of
// the wire, and the same description writes it and reads it:
//
//     struct OwnerChangedMessage {
//         std::uint64_t objectId = 0;
//         std::int32_t owner = NoClient;
//         template <class V> void Fields(V& v) {
//             v(objectId);
//             v(owner);
//             v.Check(owner >= NoClient, "bad owner id");
//         }
//     };
//
// Fields must do nothing but hand members to the visitor, in wire order, and may branch only on
// members it has already handed over (a reader has read them by then). The writer calls it on a
// const message and only reads the members.
//
// What a Fields may call on its visitor `v`:
//   v(x)                    a number (u8, u16, u32, u64, i32, f32, f64), a glm vec3 or quat
//                           (x y z w), or a record with its own Fields
//   v.Flag(b, why)          a bool as one byte, 0 or 1
//   v.Enum(e, valid, why)   an enum as one byte that valid(byte) accepts
//   v.Bits(b, known, why)   a byte of bit flags, none outside `known`
//   v.Text(s, max)          a 32-bit length and at most max bytes of UTF-8
//   v.Bytes(b, max)         a 32-bit length and at most max bytes
//   v.List(items, max, why [, each])
//                           an 8-bit count (at most max) and the items, each by v(item) or by
//                           each(item)
//   v.Value(value, type)    a property value of a known type, without its type byte
//   v.Check(ok, why)        a rule across fields; the reader refuses the message when it fails
//   v.limits                the caps to hand to Text, Bytes and List
//
// Writing never fails. Reading stops at the first problem, whose `why` (or the reader's own
// text for a packet cut short, a text that is not UTF-8, a number that is not finite) becomes
// the reader's Error(); it never reads past the packet.

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/room/protocol/property_value.h"
#include "platform/room/protocol/wire_reader.h"
#include "platform/room/protocol/wire_writer.h"

namespace tessellon {

// Caps a reader enforces; the server takes its values from its settings.
struct WireLimits {
    std::size_t maxNameBytes = 128;         // room names and template names
    std::size_t maxTextBytes = 16 * 1024;   // a text property
    std::size_t maxBlockBytes = 60 * 1024;  // a room message or a voice frame
    std::size_t maxProperties = 64;         // per model
    std::size_t maxModels = 16;             // per networked object
    std::size_t maxPoses = 8;               // networked transforms per object
};

// A type whose Fields(visitor) describes it on the wire.
template <class T, class V>
concept WireRecord = std::is_class_v<T> && requires(T& record, V& visitor) {
    record.Fields(visitor);
};

// The numbers and vectors a visitor handles as one value.
template <class T>
concept WireScalar = std::same_as<T, std::uint8_t> || std::same_as<T, std::uint16_t> ||
    std::same_as<T, std::uint32_t> || std::same_as<T, std::uint64_t> ||
    std::same_as<T, std::int32_t> || std::same_as<T, float> || std::same_as<T, double> ||
    std::same_as<T, glm::vec3> || std::same_as<T, glm::quat>;

class WireFieldWriter {
public:
    explicit WireFieldWriter(WireWriter& writer) : _w(writer) {}

    // A writer writes what it is given; the caps are the reader's business.
    static constexpr WireLimits limits{};

    template <WireScalar T>
    void operator()(const T& value) {
        if constexpr (std::same_as<T, std::uint8_t>) _w.U8(value);
        if constexpr (std::same_as<T, std::uint16_t>) _w.U16(value);
        if constexpr (std::same_as<T, std::uint32_t>) _w.U32(value);
        if constexpr (std::same_as<T, std::uint64_t>) _w.U64(value);
        if constexpr (std::same_as<T, std::int32_t>) _w.I32(value);
        if constexpr (std::same_as<T, float>) _w.F32(value);
        if constexpr (std::same_as<T, double>) _w.F64(value);
        if constexpr (std::same_as<T, glm::vec3>) _w.Vec3(value);
        if constexpr (std::same_as<T, glm::quat>) _w.Quat(value);
    }
    template <WireRecord<WireFieldWriter> T>
    void operator()(T& record) {
        record.Fields(*this);
    }
    void Flag(bool value, const char*) { _w.U8(value ? 1 : 0); }
    template <class E>
    void Enum(E value, bool (*)(std::uint8_t), const char*) {
        _w.U8(static_cast<std::uint8_t>(value));
    }
    void Bits(std::uint8_t bits, std::uint8_t, const char*) { _w.U8(bits); }
    void Text(const std::string& text, std::size_t) { _w.Text(text); }
    void Bytes(const std::vector<std::uint8_t>& bytes, std::size_t) { _w.Bytes(bytes); }
    template <class T>
    void List(std::vector<T>& items, std::size_t max, const char* why) {
        List(items, max, why, [this](T& item) { (*this)(item); });
    }
    template <class T, class Each>
    void List(std::vector<T>& items, std::size_t, const char*, Each&& each) {
        _w.U8(static_cast<std::uint8_t>(items.size()));
        for (T& item : items) each(item);
    }
    void Value(const PropertyValue& value, PropertyType) { WriteValue(_w, value); }
    void Check(bool, const char*) {}

private:
    WireWriter& _w;
};

class WireFieldReader {
public:
    WireFieldReader(WireReader& reader, const WireLimits& limits) : limits(limits), _r(reader) {}

    const WireLimits& limits;

    template <WireScalar T>
    void operator()(T& value) {
        if constexpr (std::same_as<T, std::uint8_t>) value = _r.U8();
        if constexpr (std::same_as<T, std::uint16_t>) value = _r.U16();
        if constexpr (std::same_as<T, std::uint32_t>) value = _r.U32();
        if constexpr (std::same_as<T, std::uint64_t>) value = _r.U64();
        if constexpr (std::same_as<T, std::int32_t>) value = _r.I32();
        if constexpr (std::same_as<T, float>) value = _r.F32();
        if constexpr (std::same_as<T, double>) value = _r.F64();
        if constexpr (std::same_as<T, glm::vec3>) value = _r.Vec3();
        if constexpr (std::same_as<T, glm::quat>) value = _r.Quat();
    }
    template <WireRecord<WireFieldReader> T>
    void operator()(T& record) {
        record.Fields(*this);
    }
    void Flag(bool& value, const char* why) {
        const std::uint8_t raw = _r.U8();
        if (raw > 1) _r.Fail(why);
        value = raw == 1;
    }
    template <class E>
    void Enum(E& value, bool (*valid)(std::uint8_t), const char* why) {
        const std::uint8_t raw = _r.U8();
        if (_r.Ok() && !valid(raw)) _r.Fail(why);
        value = static_cast<E>(raw);
    }
    void Bits(std::uint8_t& bits, std::uint8_t known, const char* why) {
        bits = _r.U8();
        if ((bits & ~known) != 0) _r.Fail(why);
    }
    void Text(std::string& text, std::size_t maxBytes) { text = _r.Text(maxBytes); }
    void Bytes(std::vector<std::uint8_t>& bytes, std::size_t maxBytes) {
        bytes = _r.Bytes(maxBytes);
    }
    template <class T>
    void List(std::vector<T>& items, std::size_t max, const char* why) {
        List(items, max, why, [this](T& item) { (*this)(item); });
    }
    template <class T, class Each>
    void List(std::vector<T>& items, std::size_t max, const char* why, Each&& each) {
        items.clear();
        const std::size_t count = _r.U8();
        if (count > max) {
            _r.Fail(why);
            return;
        }
        // Every item takes at least a byte, so a short packet does not reserve much.
        items.reserve(std::min(count, _r.Remaining()));
        for (std::size_t i = 0; i < count && _r.Ok(); ++i) each(items.emplace_back());
    }
    void Value(PropertyValue& value, PropertyType type) {
        if (_r.Ok()) value = ReadValue(_r, type, limits.maxTextBytes);
    }
    void Check(bool ok, const char* why) {
        if (!ok) _r.Fail(why);
    }

private:
    WireReader& _r;
};

// The body of a message as it is on the wire, after the kind byte.
template <class Body>
void WriteFields(WireWriter& writer, const Body& body) {
    WireFieldWriter visitor(writer);
    // Fields only hands members to the visitor, and the writer only reads them.
    const_cast<Body&>(body).Fields(visitor);
}

// Reads a body (after the kind byte); false, with the reader's Error() set, when the body is
// malformed or does not end where the packet ends.
template <class Body>
bool Decode(WireReader& reader, const WireLimits& limits, Body& body) {
    WireFieldReader visitor(reader, limits);
    body.Fields(visitor);
    if (reader.Ok() && !reader.AtEnd()) reader.Fail("unexpected bytes after the message");
    return reader.Ok();
}

}  // namespace tessellon
