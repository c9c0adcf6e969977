/*
 * Resolves the user id from an override or, while that is empty, from a device id worked out on
 * first use. Text from a file or a setting is lower-cased and checked against UserIdRule before it
 * is used, so ids that differ only in case count as one user.
 */
#include "backend/user_id.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>

#include "common/user_id_rule.h"
#include "platform/engine/log.h"

namespace tessellon {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Without a machine id the device still needs one identity for this run.
std::string RandomId() {
    std::random_device device;
    std::mt19937_64 random(device());
    static constexpr char Hex[] = "0123456789abcdef";
    std::string id;
    // Each digit uses the low four bits of one draw, giving 32 lower-case hex characters.
    for (int i = 0; i < 32; ++i) id.push_back(Hex[random() & 0xF]);
    return id;
}

std::string& OverrideId() {
    static std::string id;
    return id;
}

const std::string& DeviceId() {
    // The static initialiser runs once, so a random fallback stays the same for every later call.
    static const std::string id = [] {
        if (auto read = UserId::ReadDeviceId()) return *read;
        Log::Warning("No machine id found; this run uses a random user id");
        return RandomId();
    }();
    return id;
}

}  // namespace

bool UserId::IsValid(std::string_view id) {
    return UserIdRule::Allows(Lower(id));
}

std::optional<std::string> UserId::ReadDeviceId(std::initializer_list<const char*> paths) {
    for (const char* path : paths) {
        std::ifstream file(path);
        std::string line;
        if (!file || !std::getline(file, line)) continue;
        const auto begin = line.find_first_not_of(" \t\r\n");
        const auto end = line.find_last_not_of(" \t\r\n");
        if (begin == std::string::npos) continue;
        // For "  AB12 " begin is 2 and end is 5, so four characters are kept and become "ab12". An
        // id that breaks the rule moves on to the next path.
        std::string id = Lower(std::string_view(line).substr(begin, end - begin + 1));
        if (IsValid(id)) return id;
    }
    return std::nullopt;
}

bool UserId::SetOverride(std::string_view id) {
    // Empty is the stored mark for no override, so it is handled before the rule check.
    if (id.empty()) {
        OverrideId().clear();
        return true;
    }
    if (!IsValid(id)) {
        Log::Error(std::string("Refusing the user id setting: it must be ") + UserIdRule::Text);
        return false;
    }
    OverrideId() = Lower(id);
    return true;
}

std::string UserId::Get() {
    return OverrideId().empty() ? DeviceId() : OverrideId();
}

std::string UserId::GetShortId() {
    return Get().substr(0, 8);
}

}  // namespace tessellon
