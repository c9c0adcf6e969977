#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The untyped half of the JSON layer: text primitives for the writer and a read-only view of a
// parsed document for the reader. json.h builds the typed record reader and writer on top of it;
// other code uses json.h. The parser behind the view stays inside json.cpp so that its (large)
// header is compiled once.
namespace tessellon::json_detail {

// The writer's output: appends to a std::string by writing straight into its memory. While it
// is alive the string may hold zero bytes past the text written so far; it is cut to the text
// when Finish or the destructor runs.
class JsonOut {
public:
    explicit JsonOut(std::string& text) : _text(text), _length(text.size()) {}
    ~JsonOut() { Finish(); }
    JsonOut(const JsonOut&) = delete;
    JsonOut& operator=(const JsonOut&) = delete;

    // Room for at least `bytes` more; write there, then Commit the end of what was written.
    char* Reserve(std::size_t bytes) {
        if (_text.size() - _length < bytes) {
            Grow(bytes);
        }
        return _text.data() + _length;
    }
    void Commit(const char* end) { _length = static_cast<std::size_t>(end - _text.data()); }
    void Put(char c) {
        *Reserve(1) = c;
        ++_length;
    }
    void Put(std::string_view text) {
        char* p = Reserve(text.size());
        if (!text.empty()) {
            std::memcpy(p, text.data(), text.size());
        }
        _length += text.size();
    }
    std::size_t Length() const { return _length; }
    void Finish() { _text.resize(_length); }

private:
    void Grow(std::size_t bytes);
    std::string& _text;
    std::size_t _length;
};

// Appends text as a quoted JSON string: quote, backslash and control characters escaped, valid
// UTF-8 kept as it is, every byte that is not part of valid UTF-8 replaced by U+FFFD so that
// the output is always valid JSON.
void AppendString(JsonOut& out, std::string_view text);
// Appends "name": (the quoted key and the colon), after a comma when asked.
void AppendKey(JsonOut& out, std::string_view name, bool comma);
// Shortest text that reads back as the same float (0.1f -> 0.1, 1.0f -> 1, 1e20f -> 1e+20), except
// that negative zero is -0.0 so that it does not read back as the integer 0.
// JSON has no NaN or infinity: a non-finite value is written as null, which no float field
// accepts, so such a record fails to read instead of reading back a made-up number.
void AppendFloat(JsonOut& out, float value);
// As AppendFloat; from 2^63 on always in scientific form, since the shortest text could be an
// integer literal too long for a 64-bit integer.
void AppendDouble(JsonOut& out, double value);
void AppendInt(JsonOut& out, std::int64_t value);
void AppendUInt(JsonOut& out, std::uint64_t value);

enum class JsonKind : std::uint8_t { Null, Bool, Int64, UInt64, Double, String, Array, Object };

// One value of a parsed document. Valid only while the JsonParse it came from is alive.
class JsonNode {
public:
    JsonKind Kind() const;
    bool IsNumber() const;
    // Each accessor requires the matching kind.
    bool Bool() const;
    std::int64_t Int64() const;
    std::uint64_t UInt64() const;
    // Any number kind, as a double.
    double Number() const;
    std::string_view String() const;

private:
    friend struct JsonNodeAccess;
    alignas(8) unsigned char _bytes[16] = {};
};

// The members of an object node, found by key. Records usually list their fields in the order
// of the text's keys, so each search starts after the previous match; a text in another order
// still reads correctly, only more slowly. When a key is repeated, which of its values is found
// is unspecified.
class JsonObjectReader {
public:
    explicit JsonObjectReader(const JsonNode& object);
    bool Find(std::string_view key, JsonNode& value);

private:
    friend struct JsonNodeAccess;
    alignas(8) unsigned char _begin[16] = {};
    alignas(8) unsigned char _end[16] = {};
    alignas(8) unsigned char _next[16] = {};
};

// The elements of an array node, front to back.
class JsonArrayReader {
public:
    explicit JsonArrayReader(const JsonNode& array);
    std::size_t Size() const { return _size; }
    bool Next(JsonNode& element);

private:
    friend struct JsonNodeAccess;
    JsonNode _array;
    std::size_t _size = 0;
    alignas(8) unsigned char _next[16] = {};
};

// Parses a whole text (validating all of it, also the parts no record reads). Reuses a
// per-thread parser, so parsing many small texts allocates little; not copyable.
class JsonParse {
public:
    explicit JsonParse(std::string_view text);
    ~JsonParse();
    JsonParse(const JsonParse&) = delete;
    JsonParse& operator=(const JsonParse&) = delete;

    bool Ok() const { return _error.empty(); }
    // Why the text is not JSON; empty when Ok.
    const std::string& Error() const { return _error; }
    // Requires Ok.
    const JsonNode& Root() const { return _root; }

    struct Parser;

private:
    Parser* _parser = nullptr;
    std::unique_ptr<Parser> _owned;
    JsonNode _root;
    std::string _error;
};

// Where a read failed and why. The path is collected while the failure unwinds, so a
// successful read pays nothing for it.
class JsonReadContext {
public:
    // Always returns false, so a reader can `return ctx.Fail(...)`.
    bool Fail(std::string message);
    // "expected <what>, got <what the node is>".
    bool Mismatch(const JsonNode& node, std::string_view expected);
    void AddKey(std::string_view key);
    void AddIndex(std::size_t index);
    // "bricks[3].pos.x: expected a number, got text"
    std::string Describe() const;

private:
    std::string _message;
    std::vector<std::string> _pathInnermostFirst;
};

// Typed reads of one node; each returns false after telling ctx why.
bool ReadBool(const JsonNode& node, bool& out, JsonReadContext& ctx);
bool ReadSigned(const JsonNode& node, std::int64_t min, std::int64_t max, std::int64_t& out,
                JsonReadContext& ctx);
bool ReadUnsigned(const JsonNode& node, std::uint64_t max, std::uint64_t& out,
                  JsonReadContext& ctx);
bool ReadFloat(const JsonNode& node, float& out, JsonReadContext& ctx);
bool ReadDouble(const JsonNode& node, double& out, JsonReadContext& ctx);
bool ReadString(const JsonNode& node, std::string& out, JsonReadContext& ctx);

// The float nearest to a decimal number that was parsed into the double d. Narrowing d alone is
// wrong when d falls exactly halfway between two floats although the text did not; for texts
// written by a shortest-float writer this picks the float whose own shortest text reads as d.
float NarrowToFloat(double d);

}  // namespace tessellon::json_detail
