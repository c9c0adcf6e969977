#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon {

// Where the backend service lives. By default all three are the local backend service.
struct BackendHosts {
    static constexpr const char* LocalDefault = "http://127.0.0.1:8420";

    std::string functionsHost = LocalDefault;  // every path but brick submission and the website
    std::string regionHost = LocalDefault;     // the second region host: brick submission
    std::string websiteHost = LocalDefault;    // ping and export pages

    // host + "/" + path (one slash between them).
    static std::string Url(std::string_view host, std::string_view path);
};

// The client's backend settings. Each is a command-line flag ("--functions-host URL" or
// "--functions-host=URL"), an environment variable (TESSELLON_FUNCTIONS_HOST) and a key of the
// config file ("functions_host = URL"), in that order of precedence; --client-config or
// TESSELLON_CLIENT_CONFIG names the file. Keys: functions_host, region_host, website_host,
// user_id (replaces the device identifier), ca_file (certificate authorities to trust, a PEM
// file that must be readable), community_link (where the upstream error text sends players
// for help; no default, and without one that sentence is left out).
struct BackendClientSettings {
    BackendHosts hosts;
    std::string userId;
    std::string caFile;
    std::string communityLink;
};

struct BackendClientSettingsResult {
    std::optional<BackendClientSettings> settings;
    std::string error;                   // when settings is empty: a one-line reason
    std::vector<std::string> remaining;  // the arguments that are not ours, in order
};

using SettingLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Reads the flags among the arguments, the environment (through lookup) and the config file.
// A host must be an http:// or https:// address; a bad value, an unreadable config file or a
// malformed line fails the whole read with a reason.
BackendClientSettingsResult ReadBackendClientSettings(const std::vector<std::string>& arguments,
                                                      const SettingLookup& environment);

// The process environment as a SettingLookup.
std::optional<std::string> ProcessEnvironment(const std::string& name);

}  // namespace tessellon
