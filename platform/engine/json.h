#pragma once

#include <concepts>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/engine/json_node.h"

// JSON of plain records, written the way a game engine's JSON writer writes them.
//
// A record describes its fields once:
//
//     struct Brick {
//         std::string uuid;
//         int matId = 0;
//         glm::vec3 pos{};
//         template <class V> void Fields(V& v) { v("uuid", uuid); v("matId", matId); v("pos", pos);
//         }
//     };
//
// Fields must do nothing but hand each member to the visitor (the writer calls it on a const
// record). Supported field types: bool, integers, enums (as their integer), float, double,
// std::string, std::optional<T> (null when empty), std::vector<T> (an array), glm vectors and
// quaternions (objects with "x", "y", "z", "w"), and nested records (objects).
//
// Writing gives one compact object, keys in field order, 32-bit floats in their shortest text
// that reads back as the same float (0.1f is 0.1, not 0.10000000149011612).
//
// Reading is strict about what it reads and lenient about what it does not: a missing key
// leaves the field at the value a default-made record has, an unknown key is ignored, a null
// empties an optional; a text that is not JSON, or a value of the wrong type for its field (text
// for a number, 2.5 or 3000000000 for an int, a number beyond the float range), fails the whole
// read with an error naming the field. Integer literals beyond 64 bits are numbers like any
// other: a float or double field takes them, an integer field refuses them, and an ignored key
// may carry them. The record is read into a fresh value and handed out
// only on success, so a caller never sees a half-filled record.
//
// Thread-safe: any thread may read and write JSON at the same time.
namespace tessellon {

// The outcome of FromJson: the value, or the reason there is none.
template <class T>
class JsonResult {
public:
    static JsonResult Success(T value) {
        JsonResult result;
        result._value.emplace(std::move(value));
        return result;
    }
    static JsonResult Failure(std::string error) {
        JsonResult result;
        result._error = std::move(error);
        return result;
    }

    bool Ok() const { return _value.has_value(); }
    explicit operator bool() const { return Ok(); }

    // Throw std::bad_optional_access when not Ok.
    const T& Value() const& { return _value.value(); }
    T& Value() & { return _value.value(); }
    T&& Value() && { return std::move(_value).value(); }
    const T& operator*() const& { return Value(); }
    const T* operator->() const { return &Value(); }

    // Empty when Ok.
    const std::string& Error() const { return _error; }

private:
    JsonResult() = default;
    std::optional<T> _value;
    std::string _error;
};

namespace json_detail {

struct FieldProbe {
    template <class F>
    void operator()(std::string_view, F&) {}
};

template <class T>
struct IsOptional : std::false_type {};
template <class U>
struct IsOptional<std::optional<U>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class U, class A>
struct IsVector<std::vector<U, A>> : std::true_type {};

template <class T>
struct IsGlmVector : std::false_type {};
template <glm::length_t L, class U, glm::qualifier Q>
struct IsGlmVector<glm::vec<L, U, Q>> : std::bool_constant<(L >= 2 && L <= 4)> {};

template <class T>
struct IsGlmQuat : std::false_type {};
template <class U, glm::qualifier Q>
struct IsGlmQuat<glm::qua<U, Q>> : std::true_type {};

template <class T>
inline constexpr bool AlwaysFalse = false;

}  // namespace json_detail

// A type whose Fields(visitor) lists its members.
template <class T>
concept JsonRecord = std::is_class_v<T> && std::is_default_constructible_v<T> &&
    requires(T& record, json_detail::FieldProbe& probe) {
    record.Fields(probe);
};

namespace json_detail {

template <class T>
void WriteValue(JsonOut& out, const T& value);

struct RecordWriter {
    JsonOut& out;
    bool first = true;

    template <class F>
    void operator()(std::string_view name, const F& field) {
        AppendKey(out, name, !first);
        first = false;
        WriteValue(out, field);
    }
};

// Visits the components of a glm vector or quaternion under their usual names.
template <class T, class V>
void GlmComponents(T& value, V& visit) {
    visit("x", value.x);
    visit("y", value.y);
    if constexpr (IsGlmQuat<std::remove_const_t<T>>::value) {
        visit("z", value.z);
        visit("w", value.w);
    } else {
        if constexpr (std::remove_const_t<T>::length() >= 3) {
            visit("z", value.z);
        }
        if constexpr (std::remove_const_t<T>::length() >= 4) {
            visit("w", value.w);
        }
    }
}

template <class T>
void WriteValue(JsonOut& out, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        out.Put(value ? std::string_view("true") : std::string_view("false"));
    } else if constexpr (std::is_enum_v<T>) {
        WriteValue(out, static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        AppendInt(out, value);
    } else if constexpr (std::is_integral_v<T>) {
        AppendUInt(out, value);
    } else if constexpr (std::is_same_v<T, float>) {
        AppendFloat(out, value);
    } else if constexpr (std::is_same_v<T, double>) {
        AppendDouble(out, value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        AppendString(out, value);
    } else if constexpr (IsOptional<T>::value) {
        if (value) {
            WriteValue(out, *value);
        } else {
            out.Put("null");
        }
    } else if constexpr (IsVector<T>::value) {
        out.Put('[');
        const std::size_t start = out.Length();
        bool first = true;
        for (const auto& element : value) {
            if (!first) {
                out.Put(',');
            }
            WriteValue(out, static_cast<const typename T::value_type&>(element));
            if (first && value.size() >= 16) {
                // Long arrays (a room's bricks) would otherwise grow the text a dozen times.
                const std::size_t each = out.Length() - start + 1;
                out.Reserve(each * value.size() + each * value.size() / 8);
            }
            first = false;
        }
        out.Put(']');
    } else if constexpr (IsGlmVector<T>::value || IsGlmQuat<T>::value) {
        RecordWriter writer{out};
        out.Put('{');
        GlmComponents(value, writer);
        out.Put('}');
    } else if constexpr (JsonRecord<T>) {
        RecordWriter writer{out};
        out.Put('{');
        // Fields only hands members to the visitor, and the writer only reads them.
        const_cast<T&>(value).Fields(writer);
        out.Put('}');
    } else {
        static_assert(AlwaysFalse<T>, "this type has no JSON form; give it a Fields(visitor)");
    }
}

template <class T>
bool ReadValue(const JsonNode& node, T& out, JsonReadContext& ctx);

struct RecordReader {
    JsonObjectReader object;
    JsonReadContext& ctx;
    bool ok = true;

    template <class F>
    void operator()(std::string_view name, F& field) {
        if (!ok) {
            return;
        }
        JsonNode value;
        if (!object.Find(name, value)) {
            return;
        }
        if (!ReadValue(value, field, ctx)) {
            ctx.AddKey(name);
            ok = false;
        }
    }
};

template <class T>
bool ReadValue(const JsonNode& node, T& out, JsonReadContext& ctx) {
    if constexpr (std::is_same_v<T, bool>) {
        return ReadBool(node, out, ctx);
    } else if constexpr (std::is_enum_v<T>) {
        std::underlying_type_t<T> raw{};
        if (!ReadValue(node, raw, ctx)) {
            return false;
        }
        out = static_cast<T>(raw);
        return true;
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        std::int64_t raw = 0;
        if (!ReadSigned(node, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), raw,
                        ctx)) {
            return false;
        }
        out = static_cast<T>(raw);
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        std::uint64_t raw = 0;
        if (!ReadUnsigned(node, std::numeric_limits<T>::max(), raw, ctx)) {
            return false;
        }
        out = static_cast<T>(raw);
        return true;
    } else if constexpr (std::is_same_v<T, float>) {
        return ReadFloat(node, out, ctx);
    } else if constexpr (std::is_same_v<T, double>) {
        return ReadDouble(node, out, ctx);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return ReadString(node, out, ctx);
    } else if constexpr (IsOptional<T>::value) {
        if (node.Kind() == JsonKind::Null) {
            out.reset();
            return true;
        }
        out.emplace();
        return ReadValue(node, *out, ctx);
    } else if constexpr (IsVector<T>::value) {
        if (node.Kind() != JsonKind::Array) {
            return ctx.Mismatch(node, "an array");
        }
        JsonArrayReader array(node);
        out.clear();
        out.reserve(array.Size());
        JsonNode element;
        for (std::size_t index = 0; array.Next(element); ++index) {
            bool ok = false;
            if constexpr (std::is_same_v<typename T::value_type, bool>) {
                bool item = false;
                ok = ReadBool(element, item, ctx);
                out.push_back(item);
            } else {
                ok = ReadValue(element, out.emplace_back(), ctx);
            }
            if (!ok) {
                ctx.AddIndex(index);
                return false;
            }
        }
        return true;
    } else if constexpr (IsGlmVector<T>::value || IsGlmQuat<T>::value || JsonRecord<T>) {
        if (node.Kind() != JsonKind::Object) {
            return ctx.Mismatch(node, "an object");
        }
        RecordReader reader{JsonObjectReader(node), ctx};
        if constexpr (JsonRecord<T>) {
            out.Fields(reader);
        } else {
            GlmComponents(out, reader);
        }
        return reader.ok;
    } else {
        static_assert(AlwaysFalse<T>, "this type has no JSON form; give it a Fields(visitor)");
    }
}

}  // namespace json_detail

// Appends the JSON text of value to out.
template <class T>
void AppendJson(std::string& out, const T& value) {
    json_detail::JsonOut sink(out);
    json_detail::WriteValue(sink, value);
}

// The JSON text of value: one compact object for a record.
template <class T>
std::string ToJson(const T& value) {
    std::string out;
    AppendJson(out, value);
    return out;
}

// Frees what this thread's parser keeps for the next text (it grows to the largest text read).
// For a worker that read one big text and is about to end: freeing a big block holds the
// process's memory map for milliseconds, which should happen while the worker still works
// rather than when it ends, where others may be waiting for it. Not during a read.
void ReleaseThreadJsonBuffers();

// Reads a value from JSON text; see the top of this file for what is accepted.
template <class T>
requires std::is_default_constructible_v<T> JsonResult<T> FromJson(std::string_view text) {
    json_detail::JsonParse parse(text);
    if (!parse.Ok()) {
        return JsonResult<T>::Failure("not valid JSON: " + parse.Error());
    }
    T value{};
    json_detail::JsonReadContext ctx;
    if (!json_detail::ReadValue(parse.Root(), value, ctx)) {
        return JsonResult<T>::Failure(ctx.Describe());
    }
    return JsonResult<T>::Success(std::move(value));
}

}  // namespace tessellon
