#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/release_version.h"

namespace tessellon {

// Everything an operator can set. Each setting is a command-line flag ("--listen"), an
// environment variable ("TESSELLON_BACKEND_LISTEN") and a config-file key ("listen = ..."),
// in that order of precedence; --config / TESSELLON_BACKEND_CONFIG names the file.
struct BackendSettings {
    std::string listenHost = "127.0.0.1";
    int listenPort = 8420;    // 0 picks a free port
    std::string dataDir;      // default: the user's data directory
    std::string databaseUrl;  // default: sqlite:<dataDir>/backend.sqlite3
    std::string tlsCert;      // both set: HTTPS
    std::string tlsKey;
    std::string publicUrl;  // website host for export links; default: listener
    std::string supportedVersions = ReleaseVersion::Text;  // this release and later
    // Shared with the client's settings; they only keep casual forgers out of the analytics.
    std::string pingTokenPrefix = "tessellon-ping-1";
    std::string pingTokenSeparator = "|room|";
    double exportCooldownSeconds = 300;
    // An idle keep-alive connection holds a worker until keepAliveSeconds pass, so the pool
    // is sized for many idle clients, not for the cores.
    int workerThreads = 256;
    int keepAliveSeconds = 2;
    std::size_t maxBodyBytes = 64 * 1024;
    // Shared with the room service: the room owner's fetch answer carries a ticket signed with
    // it, which the room service checks. At least 16 bytes; never logged. Empty: no tickets,
    // and the room service cannot tell owners (set it in production).
    std::string roomTicketSecret;
};

struct SettingsResult {
    std::optional<BackendSettings> settings;
    std::string error;  // when settings is empty: a one-line reason
    bool helpRequested = false;
};

using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Reads the flags, the environment (through lookup) and the config file. The data directory
// default comes from XDG_DATA_HOME or HOME in the environment.
SettingsResult ReadBackendSettings(const std::vector<std::string>& arguments,
                                   const EnvironmentLookup& lookup);

std::string BackendUsage();

}  // namespace tessellon
