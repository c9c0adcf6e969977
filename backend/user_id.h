#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessellon {

// Who this device is to the backend service: the device's unique identifier in lower case (on
// Linux the machine id from /etc/machine-id). A user-id setting replaces it, so that two
// clients on one machine can be two users. Main thread only.
class UserId {
public:
    // The user id; the same for the whole run unless SetOverride is called.
    static std::string Get();
    // The first 8 characters of Get(): what room ownership compares.
    static std::string GetShortId();

    // Replaces the device identifier (lower-cased). Lower-cased, an id must follow the user-id
    // rule that the backend service checks too (common/user_id_rule.h); anything else is
    // refused with an error in the log and false. Empty text goes back to the device
    // identifier.
    static bool SetOverride(std::string_view id);

    // Reads the identifier from the given machine-id files, first readable one wins; trimmed
    // and lower-cased, none when no file holds a usable identifier.
    static std::optional<std::string> ReadDeviceId(std::initializer_list<const char*> paths = {
                                                       "/etc/machine-id",
                                                       "/var/lib/dbus/machine-id"});

    // Lower-cased, the id follows the user-id rule.
    static bool IsValid(std::string_view id);
};

}  // namespace tessellon
