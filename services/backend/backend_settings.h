#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/release_version.h"

namespace tessellon {

// At most `count` requests in any `seconds` (a bucket of `count` that refills evenly); a count
// of 0 switches the limit off.
struct RequestRate {
    int count = 0;
    double seconds = 1;
};

// Everything an operator can set. Each setting is a command-line flag ("--listen"), an
// environment variable ("TESSELLON_BACKEND_LISTEN") and a config-file key ("listen = ..."),
// in that order of precedence; --config / TESSELLON_BACKEND_CONFIG names the file.
struct BackendSettings {
    std::string listenHost = "127.0.0.1";
    int listenPort = 8420;    // 0 picks a free port
    std::string dataDir;      // default: see DefaultDataDirText
    std::string databaseUrl;  // default: sqlite:<dataDir>/backend.sqlite3
    std::string tlsCert;      // both set: HTTPS
    std::string tlsKey;
    std::string publicUrl;  // website host for export links; default: listener
    std::string supportedVersions = ReleaseVersion::Text;  // this release and later
    // Shared with the client's settings; they only keep casual forgers out of the analytics.
    std::string pingTokenPrefix = "tessellon-ping-1";
    std::string pingTokenSeparator = "|room|";
    double exportCooldownSeconds = 300;

    // The HTTP side: connections cost no thread while they are read or idle; handler threads
    // run complete requests and wait for the database.
    int ioThreads = 4;
    int workerThreads = 64;
    double requestSeconds = 10;  // headers and body of one request, from its first byte
    int keepAliveSeconds = 2;
    std::size_t maxBodyBytes = 64 * 1024;
    int maxConnections = 10000;
    int maxConnectionsPerAddress = 256;
    // Balancers in front (comma-separated addresses): a request from one of them is counted
    // against the address its last X-Forwarded-For entry names, not the balancer's own.
    std::string trustedProxies;

    // Quotas on what anyone may write or walk through without an account, answered 429. The
    // defaults are far above what a player's client sends (a room now and then, a room-info
    // per join and per recent room, at most five error reports every five seconds).
    RequestRate createRoomPerAddress{60, 3600};
    RequestRate createRoomPerUser{20, 3600};
    RequestRate roomInfoPerAddress{600, 300};
    RequestRate reportsPerAddress{300, 60};
    RequestRate reportsPerUser{60, 60};
    // Exception reports kept at most; beyond it the oldest are dropped (and counted).
    std::int64_t reportBudgetBytes = std::int64_t{256} << 20;
    // Lines about refused requests; the rest are counted in the next line.
    RequestRate refusalLogLines{20, 1};

    // Shared with the room service: the room owner's fetch answer carries a ticket signed with
    // it, which the room service checks. At least 16 bytes; never logged or shown. Empty: no
    // tickets, and the room service cannot tell owners (set it in production).
    std::string roomTicketSecret;

    // Scheduled backups of a SQLite database while the service runs: one file every
    // backupEverySeconds (0: none) in backupDir, the newest backupKeep of them kept.
    double backupEverySeconds = 0;
    std::string backupDir;  // default: <dataDir>/backups
    int backupKeep = 10;
};

struct SettingsResult {
    std::optional<BackendSettings> settings;
    std::string error;  // when settings is empty: a one-line reason
    bool helpRequested = false;
    bool versionRequested = false;
};

using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Where the data goes without --data: $XDG_DATA_HOME/tessellon-backend, else
// $HOME/.local/share/tessellon-backend, else /var/lib/tessellon-backend (a service account
// without a home), never the current folder.
inline constexpr const char* DefaultDataDirText =
    "$XDG_DATA_HOME/tessellon-backend, else $HOME/.local/share/tessellon-backend, else "
    "/var/lib/tessellon-backend";

// Reads the flags, the environment (through lookup) and the config file.
SettingsResult ReadBackendSettings(const std::vector<std::string>& arguments,
                                   const EnvironmentLookup& lookup);

// Makes the data folder if needed and checks that files can be written in it; the error
// names the setting ("--data: ...") and the folder.
std::string PrepareDataDir(const BackendSettings& settings);

// Seconds in a duration such as "90s", "30m", "6h" or "1d" (a number, which may have a
// fraction, and one unit); empty for anything else.
std::optional<double> ParseDuration(const std::string& text);

// Every setting with its flag, environment variable, meaning and default.
std::string BackendUsage();

}  // namespace tessellon
