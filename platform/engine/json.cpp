#include "platform/engine/json.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <type_traits>

#include <fmt/format.h>
#include <simdjson.h>

namespace tessellon::json_detail {

namespace {

using Element = simdjson::dom::element;
using ObjectIterator = simdjson::dom::object::iterator;
using ArrayIterator = simdjson::dom::array::iterator;

// The opaque nodes of json_node.h hold these parser handles byte for byte.
static_assert(std::is_trivially_copyable_v<Element> && sizeof(Element) <= 16 &&
              alignof(Element) <= 8);
static_assert(std::is_trivially_copyable_v<ObjectIterator> && sizeof(ObjectIterator) <= 16 &&
              alignof(ObjectIterator) <= 8);
static_assert(std::is_trivially_copyable_v<ArrayIterator> && sizeof(ArrayIterator) <= 16 &&
              alignof(ArrayIterator) <= 8);

template <class T>
T Load(const unsigned char* bytes) {
    T value;
    std::memcpy(static_cast<void*>(&value), bytes, sizeof(T));
    return value;
}

template <class T>
void Store(unsigned char* bytes, const T& value) {
    std::memcpy(bytes, static_cast<const void*>(&value), sizeof(T));
}

// Texts above this size get a parser of their own, so that a thread's reused parser does not
// keep a huge buffer for the rest of the program.
constexpr std::size_t LargeTextBytes = std::size_t{64} << 20;

// "-0" is the shortest text, but readers take it for the integer 0 and lose the sign.
constexpr const char* NegativeZero = "-0.0";

// Length of the valid UTF-8 sequence at p (at most `left` bytes), or 0 when there is none:
// no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t left) {
    const unsigned char lead = p[0];
    auto continuation = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return i < left && p[i] >= low && p[i] <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

// The same text as std::to_chars' shortest form, three times faster: the digits come from
// Dragonbox, the layout is to_chars' own (fixed notation unless scientific is shorter, at least
// two exponent digits, ties to the text nearest the value). Requires a finite, non-zero value;
// returns the length written.
std::size_t FormatShortest(char* buffer, float value) {
    const auto decimal = fmt::detail::dragonbox::to_decimal(value);
    std::uint32_t significand = decimal.significand;
    int exponent = decimal.exponent;
    while (significand % 10 == 0) {
        significand /= 10;
        ++exponent;
    }
    // The digits, padded so that every copy below can move a fixed 16 bytes.
    char digits[16] = {};
    const int count =
        static_cast<int>(std::to_chars(digits, digits + 10, significand).ptr - digits);

    char* p = buffer;
    if (std::signbit(value)) {
        *p++ = '-';
    }
    const int scientificExponent = exponent + count - 1;
    const int absExponent = std::abs(scientificExponent);
    const int scientificLength = count + (count > 1 ? 1 : 0) + 2 + (absExponent >= 100 ? 3 : 2);
    const int fixedLength = exponent >= 0          ? count + exponent
                            : count + exponent > 0 ? count + 1
                                                   : 2 - exponent;
    if (fixedLength <= scientificLength) {
        if (exponent > 0) {
            // Every text of this length is equally short; the standard's tie-break is the one
            // closest to the value, which is the value itself: floats this large are integers.
            p = std::to_chars(p, p + 24, static_cast<std::uint64_t>(std::fabs(value))).ptr;
        } else if (exponent == 0) {
            std::memcpy(p, digits, 16);
            p += count;
        } else if (count + exponent > 0) {
            const int whole = count + exponent;
            std::memcpy(p, digits, 16);
            p[whole] = '.';
            std::memcpy(p + whole + 1, digits + whole, 8);
            p += count + 1;
        } else {
            const int zeros = -exponent - count;
            std::memcpy(p, "0.000000000000000", 16);
            std::memcpy(p + 2 + zeros, digits, 16);
            p += 2 + zeros + count;
        }
    } else {
        *p++ = digits[0];
        if (count > 1) {
            *p++ = '.';
            std::memcpy(p, digits + 1, 8);
            p += count - 1;
        }
        *p++ = 'e';
        *p++ = scientificExponent < 0 ? '-' : '+';
        if (absExponent < 10) {
            *p++ = '0';
        }
        p = std::to_chars(p, p + 4, absExponent).ptr;
    }
    return static_cast<std::size_t>(p - buffer);
}

// Writes the escape of one byte that cannot stand in a JSON string as it is; at most 6 bytes.
char* WriteEscape(char* p, unsigned char c) {
    char shortForm = 0;
    switch (c) {
        case '"':
            shortForm = '"';
            break;
        case '\\':
            shortForm = '\\';
            break;
        case '\b':
            shortForm = 'b';
            break;
        case '\f':
            shortForm = 'f';
            break;
        case '\n':
            shortForm = 'n';
            break;
        case '\r':
            shortForm = 'r';
            break;
        case '\t':
            shortForm = 't';
            break;
        default:
            break;
    }
    *p++ = '\\';
    if (shortForm != 0) {
        *p++ = shortForm;
        return p;
    }
    static constexpr char Hex[] = "0123456789abcdef";
    *p++ = 'u';
    *p++ = '0';
    *p++ = '0';
    *p++ = Hex[c >> 4];
    *p++ = Hex[c & 0xF];
    return p;
}

// Shortest round-trip text of a finite double, negative zero as -0.0; returns the end. From
// 2^63 on, the shortest text may be a bare integer too long for a 64-bit integer (1.5e19 is
// "15000000000000000000"), which readers refuse; such values are written in scientific form.
char* FormatDouble(char* p, char* end, double value) {
    if (value == 0 && std::signbit(value)) {
        return std::copy_n(NegativeZero, 4, p);
    }
    if (std::fabs(value) >= 0x1p63) {
        return std::to_chars(p, end, value, std::chars_format::scientific).ptr;
    }
    return std::to_chars(p, end, value).ptr;
}

std::string DescribeNode(const JsonNode& node) {
    switch (node.Kind()) {
        case JsonKind::Null:
            return "null";
        case JsonKind::Bool:
            return node.Bool() ? "true" : "false";
        case JsonKind::Int64:
            return std::to_string(node.Int64());
        case JsonKind::UInt64:
            return std::to_string(node.UInt64());
        case JsonKind::Double: {
            char buffer[40];
            return std::string(buffer, FormatDouble(buffer, buffer + sizeof buffer, node.Number()));
        }
        case JsonKind::String:
            return "text";
        case JsonKind::Array:
            return "an array";
        case JsonKind::Object:
            return "an object";
    }
    return "an unknown value";
}

// Keys are short; comparing them in words beats a call to memcmp.
bool SameKey(const ObjectIterator& it, std::string_view key) {
    if (it.key_length() != key.size()) {
        return false;
    }
    const char* a = it.key_c_str();
    const char* b = key.data();
    std::size_t left = key.size();
    for (; left >= 8; left -= 8, a += 8, b += 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) {
            return false;
        }
    }
    for (; left > 0; --left, ++a, ++b) {
        if (*a != *b) {
            return false;
        }
    }
    return true;
}

// Every integer up to here has a double of its own.
constexpr double ExactDoubleIntegers = 0x1p53;

std::string IntegerRange(std::int64_t min, std::int64_t max) {
    return "an integer from " + std::to_string(min) + " to " + std::to_string(max);
}

}  // namespace

struct JsonNodeAccess {
    static Element Get(const JsonNode& node) { return Load<Element>(node._bytes); }
    static JsonNode Make(const Element& element) {
        JsonNode node;
        Store(node._bytes, element);
        return node;
    }
    static ArrayIterator Next(const JsonArrayReader& reader) {
        return Load<ArrayIterator>(reader._next);
    }
    static void SetNext(JsonArrayReader& reader, const ArrayIterator& it) {
        Store(reader._next, it);
    }
};

// ---- writing

namespace {

// Length of the leading run of bytes that go into a JSON string as they are: printable ASCII
// other than quote and backslash. Looks at eight bytes at a time; in each word the lowest
// flagged byte is exact (the borrows of the tests only run upwards), so it is the first
// special byte.
std::size_t PlainPrefix(const unsigned char* bytes, std::size_t size) {
    static_assert(std::endian::native == std::endian::little);
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    constexpr std::uint64_t Highs = 0x8080808080808080u;
    auto special = [](std::uint64_t word) {
        auto hasZeroByte = [](std::uint64_t v) { return (v - Ones) & ~v & Highs; };
        return ((word - Ones * 0x20) & ~word & Highs) | hasZeroByte(word ^ (Ones * '"')) |
               hasZeroByte(word ^ (Ones * '\\')) | (word & Highs);
    };
    if (size < 8) {
        std::size_t i = 0;
        while (i < size && bytes[i] >= 0x20 && bytes[i] < 0x80 && bytes[i] != '"' &&
               bytes[i] != '\\') {
            ++i;
        }
        return i;
    }
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, sizeof word);
        if (const std::uint64_t flags = special(word)) {
            return i + static_cast<std::size_t>(std::countr_zero(flags)) / 8;
        }
    }
    if (i == size) {
        return size;
    }
    // The last eight bytes, overlapping bytes already known to be plain (their flags dropped).
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + size - 8, sizeof word);
    const std::size_t known = 8 - (size - i);
    const std::uint64_t flags = special(word) & (~std::uint64_t{0} << (8 * known));
    return flags == 0 ? size : size - 8 + static_cast<std::size_t>(std::countr_zero(flags)) / 8;
}

// Writes the string body from `from` on (the bytes before it are plain), escaping and
// replacing as AppendString promises, and the closing quote.
void AppendEscapedTail(JsonOut& out, std::string_view text, std::size_t from) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t runStart = from;
    std::size_t i = from;
    while (i < size) {
        i += PlainPrefix(bytes + i, size - i);
        if (i >= size) {
            break;
        }
        const unsigned char c = bytes[i];
        if (c >= 0x80) {
            if (const std::size_t length = Utf8SequenceLength(bytes + i, size - i)) {
                i += length;
                continue;
            }
        }
        out.Put(text.substr(runStart, i - runStart));
        if (c >= 0x80) {
            out.Put("\xEF\xBF\xBD");
        } else {
            out.Commit(WriteEscape(out.Reserve(6), c));
        }
        ++i;
        runStart = i;
    }
    out.Put(text.substr(runStart));
    out.Put('"');
}

}  // namespace

void JsonOut::Grow(std::size_t bytes) {
    // The string's own growth is geometric; zero-filling the new room costs less than the
    // per-append bookkeeping it saves.
    _text.resize(std::max(_length + bytes, 2 * _text.size()));
}

void AppendString(JsonOut& out, std::string_view text) {
    const std::size_t plain =
        PlainPrefix(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    if (plain == text.size()) {
        char* p = out.Reserve(plain + 2);
        *p++ = '"';
        if (plain != 0) {
            std::memcpy(p, text.data(), plain);
        }
        p += plain;
        *p++ = '"';
        out.Commit(p);
        return;
    }
    char* p = out.Reserve(plain + 1);
    *p++ = '"';
    if (plain != 0) {
        std::memcpy(p, text.data(), plain);
    }
    out.Commit(p + plain);
    AppendEscapedTail(out, text, plain);
}

void AppendKey(JsonOut& out, std::string_view name, bool comma) {
    const std::size_t plain =
        PlainPrefix(reinterpret_cast<const unsigned char*>(name.data()), name.size());
    if (plain == name.size()) {
        char* p = out.Reserve(plain + 4);
        if (comma) {
            *p++ = ',';
        }
        *p++ = '"';
        if (plain != 0) {
            std::memcpy(p, name.data(), plain);
        }
        p += plain;
        *p++ = '"';
        *p++ = ':';
        out.Commit(p);
        return;
    }
    if (comma) {
        out.Put(',');
    }
    AppendString(out, name);
    out.Put(':');
}

void AppendFloat(JsonOut& out, float value) {
    if (!std::isfinite(value)) {
        out.Put("null");
        return;
    }
    if (value == 0) {
        out.Put(std::signbit(value) ? std::string_view(NegativeZero) : std::string_view("0"));
        return;
    }
    char* p = out.Reserve(32);
    out.Commit(p + FormatShortest(p, value));
}

void AppendDouble(JsonOut& out, double value) {
    if (!std::isfinite(value)) {
        out.Put("null");
        return;
    }
    char* p = out.Reserve(40);
    out.Commit(FormatDouble(p, p + 40, value));
}

void AppendInt(JsonOut& out, std::int64_t value) {
    char* p = out.Reserve(24);
    out.Commit(std::to_chars(p, p + 24, value).ptr);
}

void AppendUInt(JsonOut& out, std::uint64_t value) {
    char* p = out.Reserve(24);
    out.Commit(std::to_chars(p, p + 24, value).ptr);
}

// ---- nodes

JsonKind JsonNode::Kind() const {
    switch (JsonNodeAccess::Get(*this).type()) {
        case simdjson::dom::element_type::ARRAY:
            return JsonKind::Array;
        case simdjson::dom::element_type::OBJECT:
            return JsonKind::Object;
        case simdjson::dom::element_type::INT64:
            return JsonKind::Int64;
        case simdjson::dom::element_type::UINT64:
            return JsonKind::UInt64;
        case simdjson::dom::element_type::DOUBLE:
            return JsonKind::Double;
        case simdjson::dom::element_type::STRING:
            return JsonKind::String;
        case simdjson::dom::element_type::BOOL:
            return JsonKind::Bool;
        case simdjson::dom::element_type::NULL_VALUE:
            return JsonKind::Null;
    }
    return JsonKind::Null;
}

bool JsonNode::IsNumber() const {
    const JsonKind kind = Kind();
    return kind == JsonKind::Int64 || kind == JsonKind::UInt64 || kind == JsonKind::Double;
}

bool JsonNode::Bool() const {
    return JsonNodeAccess::Get(*this).get_bool().value_unsafe();
}

std::int64_t JsonNode::Int64() const {
    return JsonNodeAccess::Get(*this).get_int64().value_unsafe();
}

std::uint64_t JsonNode::UInt64() const {
    return JsonNodeAccess::Get(*this).get_uint64().value_unsafe();
}

double JsonNode::Number() const {
    const Element element = JsonNodeAccess::Get(*this);
    switch (element.type()) {
        case simdjson::dom::element_type::INT64:
            return static_cast<double>(element.get_int64().value_unsafe());
        case simdjson::dom::element_type::UINT64:
            return static_cast<double>(element.get_uint64().value_unsafe());
        default:
            return element.get_double().value_unsafe();
    }
}

std::string_view JsonNode::String() const {
    return JsonNodeAccess::Get(*this).get_string().value_unsafe();
}

JsonObjectReader::JsonObjectReader(const JsonNode& object) {
    simdjson::dom::object members = JsonNodeAccess::Get(object).get_object().value_unsafe();
    Store(_begin, members.begin());
    Store(_end, members.end());
    Store(_next, members.begin());
}

bool JsonObjectReader::Find(std::string_view key, JsonNode& value) {
    const auto start = Load<ObjectIterator>(_next);
    const auto end = Load<ObjectIterator>(_end);
    auto found = [&](ObjectIterator it) {
        value = JsonNodeAccess::Make(it.value());
        ++it;
        Store(_next, it);
        return true;
    };
    for (ObjectIterator it = start; it != end; ++it) {
        if (SameKey(it, key)) {
            return found(it);
        }
    }
    for (ObjectIterator it = Load<ObjectIterator>(_begin); it != start; ++it) {
        if (SameKey(it, key)) {
            return found(it);
        }
    }
    return false;
}

JsonArrayReader::JsonArrayReader(const JsonNode& array) : _array(array) {
    simdjson::dom::array elements = JsonNodeAccess::Get(array).get_array().value_unsafe();
    _size = elements.size();
    JsonNodeAccess::SetNext(*this, elements.begin());
}

bool JsonArrayReader::Next(JsonNode& element) {
    simdjson::dom::array elements = JsonNodeAccess::Get(_array).get_array().value_unsafe();
    ArrayIterator it = JsonNodeAccess::Next(*this);
    if (it == elements.end()) {
        return false;
    }
    element = JsonNodeAccess::Make(*it);
    ++it;
    JsonNodeAccess::SetNext(*this, it);
    return true;
}

// ---- parsing

struct JsonParse::Parser {
    simdjson::dom::parser parser;
    bool busy = false;
};

namespace {
thread_local JsonParse::Parser threadParser;
}

namespace {

// Whether an integer literal (an optional minus and digits, no leading zeros) lies outside
// both int64 and uint64.
bool BeyondSixtyFourBits(std::string_view literal) {
    const bool negative = !literal.empty() && literal.front() == '-';
    const std::string_view digits = negative ? literal.substr(1) : literal;
    const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
    return digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit);
}

// The parser refuses integer literals beyond 64 bits, so one such literal anywhere (also
// under a key nobody reads) would fail the whole document. This copy of the text has ".0"
// after each of them, which makes them numbers the parser reads as doubles; everything else
// is left as it is, so a text that is not JSON stays not JSON. Returns nothing when the text
// has no such literal.
std::optional<std::string> WidenBigIntegers(std::string_view text) {
    std::string widened;
    std::size_t copied = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\') {
                    ++i;
                }
            }
            ++i;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        bool integer = true;
        while (i < text.size() &&
               ((text[i] >= '0' && text[i] <= '9') || text[i] == '-' || text[i] == '+' ||
                text[i] == '.' || text[i] == 'e' || text[i] == 'E')) {
            integer = integer && text[i] != '.' && text[i] != 'e' && text[i] != 'E' &&
                      text[i] != '+' && (text[i] != '-' || i == start);
            ++i;
        }
        if (integer && BeyondSixtyFourBits(text.substr(start, i - start))) {
            widened.append(text.substr(copied, i - copied));
            widened += ".0";
            copied = i;
        }
    }
    if (copied == 0) {
        return std::nullopt;
    }
    widened.append(text.substr(copied));
    return widened;
}

}  // namespace

JsonParse::JsonParse(std::string_view text) {
    if (threadParser.busy || text.size() > LargeTextBytes) {
        _owned = std::make_unique<Parser>();
        _parser = _owned.get();
    } else {
        _parser = &threadParser;
    }
    _parser->busy = true;
    Element root;
    simdjson::error_code code = _parser->parser.parse(text.data(), text.size()).get(root);
    if (code == simdjson::NUMBER_ERROR) {
        // The parser copies the text, so the widened copy need not outlive the parse.
        if (const std::optional<std::string> widened = WidenBigIntegers(text)) {
            code = _parser->parser.parse(widened->data(), widened->size()).get(root);
        }
    }
    if (code != simdjson::SUCCESS) {
        _error = simdjson::error_message(code);
        if (_error.empty()) {
            _error = "unreadable text";
        }
        return;
    }
    _root = JsonNodeAccess::Make(root);
}

JsonParse::~JsonParse() {
    _parser->busy = false;
}

// ---- typed reads

bool JsonReadContext::Fail(std::string message) {
    _message = std::move(message);
    return false;
}

bool JsonReadContext::Mismatch(const JsonNode& node, std::string_view expected) {
    std::string message = "expected ";
    message += expected;
    message += ", got ";
    message += DescribeNode(node);
    return Fail(std::move(message));
}

void JsonReadContext::AddKey(std::string_view key) {
    _pathInnermostFirst.emplace_back(key);
}

void JsonReadContext::AddIndex(std::size_t index) {
    std::string segment = "[";
    segment += std::to_string(index);
    segment += ']';
    _pathInnermostFirst.push_back(std::move(segment));
}

std::string JsonReadContext::Describe() const {
    std::string path;
    for (auto it = _pathInnermostFirst.rbegin(); it != _pathInnermostFirst.rend(); ++it) {
        if (!path.empty() && (*it)[0] != '[') {
            path.push_back('.');
        }
        path += *it;
    }
    return path.empty() ? _message : path + ": " + _message;
}

bool ReadBool(const JsonNode& node, bool& out, JsonReadContext& ctx) {
    if (node.Kind() != JsonKind::Bool) {
        return ctx.Mismatch(node, "true or false");
    }
    out = node.Bool();
    return true;
}

bool ReadSigned(const JsonNode& node, std::int64_t min, std::int64_t max, std::int64_t& out,
                JsonReadContext& ctx) {
    switch (node.Kind()) {
        case JsonKind::Int64: {
            const std::int64_t value = node.Int64();
            if (value >= min && value <= max) {
                out = value;
                return true;
            }
            break;
        }
        case JsonKind::Double: {
            // 5.0 or 1e3 are whole numbers too; a writer of doubles may produce them. Beyond
            // 2^53 a double no longer tells neighbouring integers apart, so such a number (a
            // literal beyond 64 bits among them) is refused rather than read as another one.
            const double value = node.Number();
            if (value == std::trunc(value) && std::fabs(value) <= ExactDoubleIntegers &&
                value >= static_cast<double>(min) && value < -static_cast<double>(min)) {
                const auto whole = static_cast<std::int64_t>(value);
                if (whole <= max) {
                    out = whole;
                    return true;
                }
            }
            break;
        }
        default:
            break;
    }
    return ctx.Mismatch(node, IntegerRange(min, max));
}

bool ReadUnsigned(const JsonNode& node, std::uint64_t max, std::uint64_t& out,
                  JsonReadContext& ctx) {
    switch (node.Kind()) {
        case JsonKind::Int64: {
            const std::int64_t value = node.Int64();
            if (value >= 0 && static_cast<std::uint64_t>(value) <= max) {
                out = static_cast<std::uint64_t>(value);
                return true;
            }
            break;
        }
        case JsonKind::UInt64: {
            const std::uint64_t value = node.UInt64();
            if (value <= max) {
                out = value;
                return true;
            }
            break;
        }
        case JsonKind::Double: {
            const double value = node.Number();
            if (value == std::trunc(value) && value >= 0 && value <= ExactDoubleIntegers) {
                const auto whole = static_cast<std::uint64_t>(value);
                if (whole <= max) {
                    out = whole;
                    return true;
                }
            }
            break;
        }
        default:
            break;
    }
    return ctx.Mismatch(node, "an integer from 0 to " + std::to_string(max));
}

float NarrowToFloat(double d) {
    const float nearest = static_cast<float>(d);
    // A value halfway between two floats has at most 25 significant bits, so the low 28 bits of
    // its double are zero; this turns nearly every number away at once.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    if ((bits & 0xFFFFFFFu) != 0 || static_cast<double>(nearest) == d) {
        return nearest;
    }
    const float other =
        std::nextafter(nearest, d > static_cast<double>(nearest) ? INFINITY : -INFINITY);
    if (!std::isfinite(other) ||
        (static_cast<double>(nearest) + static_cast<double>(other)) / 2 != d) {
        return nearest;
    }
    // d lies exactly between two floats, so the decimal text was near that midpoint and the
    // tie-break to even may have picked the wrong side.
    for (const float candidate : {nearest, other}) {
        char buffer[32];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, candidate);
        double reread = 0;
        std::from_chars(buffer, written.ptr, reread);
        if (reread == d) {
            return candidate;
        }
    }
    return nearest;
}

bool ReadFloat(const JsonNode& node, float& out, JsonReadContext& ctx) {
    if (!node.IsNumber()) {
        return ctx.Mismatch(node, "a number");
    }
    const double value = node.Number();
    // Anything from here on rounds to infinity as a float.
    constexpr double FloatOverflow = 0x1.ffffffp127;
    if (!(std::fabs(value) < FloatOverflow)) {
        return ctx.Mismatch(node, "a number in the 32-bit float range");
    }
    out = NarrowToFloat(value);
    return true;
}

bool ReadDouble(const JsonNode& node, double& out, JsonReadContext& ctx) {
    if (!node.IsNumber()) {
        return ctx.Mismatch(node, "a number");
    }
    out = node.Number();
    return true;
}

bool ReadString(const JsonNode& node, std::string& out, JsonReadContext& ctx) {
    if (node.Kind() != JsonKind::String) {
        return ctx.Mismatch(node, "text");
    }
    out.assign(node.String());
    return true;
}

}  // namespace tessellon::json_detail

namespace tessellon {

void ReleaseThreadJsonBuffers() {
    json_detail::JsonParse::Parser& parser = json_detail::threadParser;
    if (!parser.busy) parser.parser = simdjson::dom::parser{};
}

}  // namespace tessellon
