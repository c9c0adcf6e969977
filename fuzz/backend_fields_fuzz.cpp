// Any body into the backend's form parser and its field checks, as a brick submit: what the
// checks let through is written as the backend writes a stored brick, and the client's reader
// must read it back to the very values submitted (negative zero and all), in the text the
// engine's own writer would give. Texts that pass the text check must survive a JSON string.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/brick.h"
#include "platform/engine/json.h"
#include "services/backend/http/form_fields.h"
#include "services/backend/http/input_checks.h"
#include "services/backend/storage/brick_json.h"

namespace {

using namespace tessellon;

[[noreturn]] void Fault() {
    __builtin_trap();
}

bool SameBits(float a, float b) {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// The field's float, or a float made from the input's own bytes when it has no such field;
// finite either way, as the field check only lets finite numbers through.
float FloatField(const FormFields& form, const char* key, float fallback) {
    if (!std::isfinite(fallback)) fallback = 0;
    const std::string* text = form.Find(key);
    if (text == nullptr) return fallback;
    return ParseFiniteFloat(*text).value_or(fallback);
}

void CheckBrick(const FormFields& form, float seed) {
    BrickValues b;
    b.uuid = "00000000-0000-4000-8000-000000000000";
    if (const std::string* uuid = form.Find("brickid"); uuid != nullptr && IsBrickUuid(*uuid)) {
        b.uuid = *uuid;
    }
    if (const std::string* type = form.Find("type");
        type != nullptr && type->size() <= 64 && IsCleanText(*type, false)) {
        b.type = *type;
    }
    b.posX = FloatField(form, "posx", seed);
    b.posY = FloatField(form, "posy", -seed);
    b.posZ = FloatField(form, "posz", 0.0f);
    b.rotX = FloatField(form, "rotx", -0.0f);
    b.rotY = FloatField(form, "roty", seed * 1e-30f);
    b.rotZ = FloatField(form, "rotz", seed * 3e37f);
    b.rotW = FloatField(form, "rotw", 1.0f);
    if (const std::string* color = form.Find("color")) b.color = ParseInt32(*color).value_or(-1);
    if (const std::string* head = form.Find("headClientId")) {
        b.headClientId = ParseInt32(*head).value_or(-1);
    }
    std::string record;
    AppendBrickRecordJson(record, b);
    const auto read = FromJson<Brick>(record);
    if (!read.Ok()) Fault();
    const Brick& c = read.Value();
    if (c.uuid != b.uuid || c.type != b.type || c.color != b.color ||
        c.headClientId != b.headClientId || !c.usingNewColor || !c.usingHeadStuff) {
        Fault();
    }
    const float sent[] = {b.posX, b.posY, b.posZ, b.rotX, b.rotY, b.rotZ, b.rotW};
    const float back[] = {c.pos.x, c.pos.y, c.pos.z, c.rot.x, c.rot.y, c.rot.z, c.rot.w};
    for (std::size_t i = 0; i < 7; ++i) {
        if (!SameBits(sent[i], back[i])) Fault();
    }
    // The backend writes floats in the engine writer's text, so a stored record and a record
    // the client writes itself never differ.
    Brick same;
    same.uuid = b.uuid;
    same.matId = b.matId;
    same.color = b.color;
    same.type = b.type;
    same.pos = {b.posX, b.posY, b.posZ};
    same.rot = glm::quat(b.rotW, b.rotX, b.rotY, b.rotZ);
    same.usingNewColor = true;
    same.headClientId = b.headClientId;
    same.usingHeadStuff = true;
    if (ToJson(same) != record) Fault();
}

void CheckTexts(const FormFields& form) {
    for (const char* key : {"name", "nickname", "condition", "stacktrace", "room", "userid"}) {
        const std::string* text = form.Find(key);
        if (text == nullptr || !IsCleanText(*text, true)) continue;
        std::string json;
        AppendJsonString(json, *text);
        const auto read = FromJson<std::string>(json);
        if (!read.Ok() || read.Value() != *text) Fault();
    }
    if (const std::string* room = form.Find("room")) {
        if (const auto name = ParseRoomServiceName(*room)) {
            if (MakeRoomServiceName(name->minorVersion, name->code) != *room) Fault();
            if (!IsRoomCode(name->code) || !IsMinorVersion(name->minorVersion)) Fault();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto form = FormFields::Parse(body, &error);
    if (!form) {
        if (error.empty() || error.find('\n') != std::string::npos) Fault();
        return 0;
    }
    float seed = 0;
    if (size >= sizeof seed) {
        std::memcpy(&seed, data, sizeof seed);
        if (!std::isfinite(seed)) seed = 0;
    }
    CheckBrick(*form, seed);
    CheckTexts(*form);
    return 0;
}
