#include "services/backend/http/input_checks.h"

#include <charconv>
#include <cmath>

#include "common/user_id_rule.h"

namespace tessellon {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLowerHex(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f');
}

bool AllDigits(std::string_view text) {
    for (char c : text) {
        if (!IsDigit(c)) {
            return false;
        }
    }
    return !text.empty();
}

template <typename T>
std::optional<T> ParseWhole(std::string_view text) {
    if (text.empty() || text.size() > 64) {
        return std::nullopt;
    }
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) {
            return std::nullopt;
        }
    }
    return value;
}

}  // namespace

bool IsBrickUuid(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != '-' : !IsLowerHex(text[i])) {
            return false;
        }
    }
    return true;
}

bool IsUserId(std::string_view text) {
    return UserIdRule::Allows(text);
}

bool IsRoomCode(std::string_view text) {
    return (text.size() == 6 || text.size() == 8) && AllDigits(text);
}

bool IsMinorVersion(std::string_view text) {
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos || text.size() > 16) {
        return false;
    }
    return AllDigits(text.substr(0, dot)) && AllDigits(text.substr(dot + 1));
}

std::optional<float> ParseFiniteFloat(std::string_view text) {
    return ParseWhole<float>(text);
}
std::optional<double> ParseFiniteDouble(std::string_view text) {
    return ParseWhole<double>(text);
}
std::optional<std::int32_t> ParseInt32(std::string_view text) {
    return ParseWhole<std::int32_t>(text);
}

std::optional<bool> ParseBool(std::string_view text) {
    if (text == "True" || text == "true" || text == "1") {
        return true;
    }
    if (text == "False" || text == "false" || text == "0") {
        return false;
    }
    return std::nullopt;
}

std::optional<RoomServiceName> ParseRoomServiceName(std::string_view text) {
    if (text.size() < 2 || text.front() != 'v') {
        return std::nullopt;
    }
    const std::size_t dash = text.rfind('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view minor = text.substr(1, dash - 1);
    const std::string_view code = text.substr(dash + 1);
    if (!IsMinorVersion(minor) || !IsRoomCode(code)) {
        return std::nullopt;
    }
    return RoomServiceName{std::string(minor), std::string(code)};
}

std::string MakeRoomServiceName(std::string_view minorVersion, std::string_view code) {
    std::string name = "v";
    name += minorVersion;
    name += '-';
    name += code;
    return name;
}

bool IsCleanText(std::string_view text, bool multiLine) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if ((c < 0x20 && !(multiLine && (c == '\n' || c == '\r' || c == '\t'))) || c == 0x7f) {
                return false;
            }
            ++i;
            continue;
        }
        int length = 0;
        std::uint32_t codePoint = 0;
        if ((c & 0xe0) == 0xc0) {
            length = 2;
            codePoint = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3;
            codePoint = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            length = 4;
            codePoint = c & 0x07;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(length) > text.size()) {
            return false;
        }
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xc0) != 0x80) {
                return false;
            }
            codePoint = (codePoint << 6) | (next & 0x3f);
        }
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[length] || codePoint > 0x10ffff ||
            (codePoint >= 0xd800 && codePoint <= 0xdfff)) {
            return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

}  // namespace tessellon
