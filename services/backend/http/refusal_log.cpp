#include "services/backend/http/refusal_log.h"

#include <algorithm>
#include <string>

#include "platform/engine/log.h"

namespace tessellon {
namespace {

// Reasons are one line of our own words; a longer one is cut, a line break ends it.
constexpr std::size_t MaxReasonBytes = 160;
constexpr std::size_t MaxPathBytes = 120;

void AppendPrintable(std::string& out, std::string_view text, std::size_t limit) {
    const std::size_t end = std::min({text.size(), limit, text.find_first_of("\r\n")});
    for (std::size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        out += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
    }
    if (end < text.size()) {
        out += "...";
    }
}

}  // namespace

RefusalLog::RefusalLog(RequestRate lines)
    : _lines(lines), _tokens(lines.count), _at(std::chrono::steady_clock::now()) {}

void RefusalLog::Refused(std::string_view method, std::string_view path, std::string_view address,
                         int status, std::string_view reason) {
    std::uint64_t untold = 0;
    {
        std::lock_guard lock(_mutex);
        if (_lines.count > 0) {
            const auto now = std::chrono::steady_clock::now();
            const double elapsed = std::chrono::duration<double>(now - _at).count();
            _at = now;
            _tokens =
                std::min<double>(_lines.count, _tokens + elapsed * _lines.count / _lines.seconds);
            if (_tokens < 1) {
                ++_untold;
                return;
            }
            _tokens -= 1;
        }
        untold = _untold;
        _untold = 0;
    }
    std::string line = "refused ";
    AppendPrintable(line, method, 16);
    line += ' ';
    AppendPrintable(line, path, MaxPathBytes);
    line += " from ";
    AppendPrintable(line, address, 64);
    line += ": " + std::to_string(status) + " ";
    AppendPrintable(line, reason, MaxReasonBytes);
    if (untold > 0) {
        line += " (" + std::to_string(untold) + " more refusals not logged)";
    }
    Log::Warning(line);
}

}  // namespace tessellon
