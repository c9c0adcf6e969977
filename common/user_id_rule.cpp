/*
 * Checks the length first, then each byte against ASCII ranges, so one upper-case letter or
 * multi-byte UTF-8 character refuses the whole id.
 */
#include "common/user_id_rule.h"

namespace tessellon {

bool UserIdRule::Allows(std::string_view id) {
    if (id.size() < MinLength || id.size() > MaxLength) return false;
    for (const char c : id) {
        const bool allowed =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

}  // namespace tessellon
