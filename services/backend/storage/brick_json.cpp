/*
 * Builds JSON text by appending to a string, without a document tree in between.
 * AppendBrickRecordJson writes one brick with a fixed field order, and FetchAnswerWriter strings
 * such records together: construct it, add records in either form, then call Finish once.
 */
#include "services/backend/storage/brick_json.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tessellon {
namespace {

// The engine's writer, which the client reads with, writes every float in its shortest
// round-trip text (std::to_chars' text) except negative zero, which is "-0.0" so that it does
// not read back as the integer 0; so does this one.
void AppendFloat(std::string& out, float value) {
    if (value == 0 && std::signbit(value)) {
        out += "-0.0";
        return;
    }
    // The longest results fit well within 32 characters (-1.1754944e-38 takes 14), so ec is not
    // checked.
    std::array<char, 32> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), end);
}

void AppendInt(std::string& out, std::int32_t value) {
    std::array<char, 16> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), end);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char Hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;  // start of the characters that need no escape
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and pass for control
        // characters; they are copied unchanged.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        out.append(text.data() + run, i - run);
        run = i + 1;
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else {
            out += "\\u00";
            out += Hex[byte >> 4];
            out += Hex[byte & 0x0f];
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

FetchAnswerWriter::FetchAnswerWriter(std::size_t expectedBytes) {
    // Reserving comes first; assigning the short opening text keeps that capacity.
    _out.reserve(expectedBytes);
    _out = "{\"bricks\":[";
}

void FetchAnswerWriter::Add(const BrickValues& b) {
    if (!_first) {
        _out += ',';
    }
    _first = false;
    AppendBrickRecordJson(_out, b);
}

void FetchAnswerWriter::AddRecord(std::string_view recordJson) {
    if (!_first) {
        _out += ',';
    }
    _first = false;
    _out.append(recordJson);
}

void AppendBrickRecordJson(std::string& out, const BrickValues& b) {
    out += "{\"uuid\":";
    AppendJsonString(out, b.uuid);
    out += ",\"matId\":";
    AppendInt(out, b.matId);
    out += ",\"color\":";
    AppendInt(out, b.color);
    out += ",\"type\":";
    AppendJsonString(out, b.type);
    out += ",\"pos\":{\"x\":";
    AppendFloat(out, b.posX);
    out += ",\"y\":";
    AppendFloat(out, b.posY);
    out += ",\"z\":";
    AppendFloat(out, b.posZ);
    out += "},\"rot\":{\"x\":";
    AppendFloat(out, b.rotX);
    out += ",\"y\":";
    AppendFloat(out, b.rotY);
    out += ",\"z\":";
    AppendFloat(out, b.rotZ);
    out += ",\"w\":";
    AppendFloat(out, b.rotW);
    out += "},\"usingNewColor\":true,\"headClientId\":";
    AppendInt(out, b.headClientId);
    out += ",\"usingHeadStuff\":true}";
}

std::string FetchAnswerWriter::Finish(std::string_view ownerShortId) {
    _out += "],\"ownerShortIdPrefix\":";
    AppendJsonString(_out, ownerShortId);
    _out += '}';
    // The move hands the buffer over without a copy and leaves the writer spent.
    return std::move(_out);
}

}  // namespace tessellon
