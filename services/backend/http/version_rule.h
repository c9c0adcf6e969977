#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon {

// Which client versions the service talks to. The rule is a comma-separated list of
// "MAJOR.MINOR.PATCH" entries, each meaning "this major.minor, at this patch or later"; the
// default "0.2.40" accepts 0.2.40, 0.2.41 ... and nothing of 0.1 or 0.3.
class VersionRule {
public:
    // Null (and a reason in error) when the rule text is malformed.
    static std::optional<VersionRule> Parse(std::string_view rule, std::string* error);

    // Null when the version text is not "MAJOR.MINOR.PATCH" (an optional "-suffix", as an
    // editor build sends, is ignored); otherwise whether it is supported.
    std::optional<bool> Supports(std::string_view version) const;

private:
    struct Entry {
        long major, minor, minPatch;
    };
    std::vector<Entry> _entries;
};

}  // namespace tessellon
