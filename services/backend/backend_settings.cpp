/*
 * Builds the backend's settings from a config file, the environment and the command line, and
 * prints the usage text, both driven by one table of settings. ReadBackendSettings gathers raw
 * texts by key, letting a stronger source overwrite a weaker one, then parses the survivors
 * through the table and fills in defaults that depend on other settings. Parsers report trouble as
 * an error text, empty for success, and the first error ends the reading. PrepareDataDir is a
 * separate, later step, since it needs the data folder's path already filled in.
 */
#include "services/backend/backend_settings.h"

#include <unistd.h>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

namespace tessellon {
namespace {

// One setting: its name (flag without "--", config key), what it means, how a text sets it
// (an error text, or empty) and how its default reads.
struct SettingKey {
    // EnvName derives the environment variable from this too, so renaming a key changes its flag,
    // its config line and its variable together.
    const char* name;
    const char* help;
    std::string (*apply)(const std::string& value, BackendSettings& s);
    std::string (*show)(const BackendSettings& s);
};

// Succeeds only when from_chars consumes the text to its last character, so "12x", " 12", "+12"
// and "" fail, as does a number too large for T. For a double, "inf" and "nan" do parse, which is
// why callers test isfinite.
template <typename T>
bool ParseNumber(const std::string& text, T& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// `out` and both bounds must deduce the same T, so the bounds of a std::size_t or std::int64_t
// field are written in that type. A refused text leaves `out` untouched.
template <typename T>
std::string Whole(const std::string& text, T& out, T minimum, T maximum) {
    T value{};
    if (!ParseNumber(text, value) || value < minimum || value > maximum) {
        return "expected a whole number from " + std::to_string(minimum) + " to " +
               std::to_string(maximum);
    }
    out = value;
    return {};
}

// Fractions are accepted, so "0.5" passes when the minimum is 0. The error text casts the bounds
// to int, so they must be whole numbers that fit one, as 1e9 does.
std::string Seconds(const std::string& text, double& out, double minimum, double maximum) {
    double value = 0;
    if (!ParseNumber(text, value) || !std::isfinite(value) || value < minimum || value > maximum) {
        return "expected seconds from " + std::to_string(static_cast<int>(minimum)) + " to " +
               std::to_string(static_cast<int>(maximum));
    }
    out = value;
    return {};
}

// Gives the shortest text that reads back as the same double, so 3600.0 prints "3600". That form
// takes at most 24 characters, so the buffer is large enough.
std::string Number(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// "COUNT/SECONDS", for example "60/3600"; "0" switches the limit off.
std::string Rate(const std::string& text, RequestRate& out) {
    RequestRate rate;
    if (text == "0") {
        // The period of 1 keeps `seconds` above zero, as it is in a parsed rate.
        out = RequestRate{0, 1};
        return {};
    }
    const std::size_t slash = text.find('/');
    // Both halves must parse: "60/3600" gives 60 in 3600 seconds, while "60" and "60/0" are
    // refused. "0/60" passes, and ShowRate prints it as no limit, like a plain "0".
    if (slash == std::string::npos || !ParseNumber(text.substr(0, slash), rate.count) ||
        rate.count < 0 || !ParseNumber(text.substr(slash + 1), rate.seconds) ||
        !std::isfinite(rate.seconds) || rate.seconds <= 0) {
        return "expected COUNT/SECONDS, for example 60/3600, or 0 for no limit";
    }
    out = rate;
    return {};
}

std::string ShowRate(const RequestRate& rate) {
    return rate.count == 0 ? "0 (no limit)"
                           : std::to_string(rate.count) + "/" + Number(rate.seconds);
}

bool ParseListen(const std::string& text, BackendSettings& settings) {
    // Splitting at the last colon lets the host hold colons itself: "[::1]:8080" gives host
    // "[::1]", brackets kept, and port 8080.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    // Parsed as an int so that -1 and 65536 reach the range test. The settings are written only
    // once both halves have passed, so a refused text changes neither.
    int port = 0;
    if (!ParseNumber(text.substr(colon + 1), port) || port < 0 || port > 65535) {
        return false;
    }
    settings.listenHost = text.substr(0, colon);
    settings.listenPort = port;
    return true;
}

// "0" or "off": no scheduled backups; otherwise a duration of a second or more.
std::string BackupInterval(const std::string& text, double& out) {
    if (text == "0" || text == "off") {
        out = 0;
        return {};
    }
    const std::optional<double> seconds = ParseDuration(text);
    // ParseDuration can return infinity for a huge number, which the upper bound of 31622400
    // seconds turns away. "0s" fails the lower bound, so only the two exact texts above mean off.
    if (!seconds || *seconds < 1 || *seconds > 366 * 86400.0) {
        return "expected a duration such as 30m or 6h (s, m, h or d; from 1s to 366d), or off";
    }
    out = *seconds;
    return {};
}

// Expands to two table cells, the apply and show functions of a text field. An empty text is
// accepted; for data, database and backup-dir it leads to the derived default later on.
#define TEXT_SETTING(field)                        \
    [](const std::string& v, BackendSettings& s) { \
        s.field = v;                               \
        return std::string();                      \
    },                                             \
        [](const BackendSettings& s) { return s.field; }

// A row gives its setting a flag, an environment variable, a config key and a usage entry. Usage
// follows the order here, but values are applied in the sorted order of a map, so an apply
// function must not rely on another setting having been read. Checks across settings belong after
// the apply loop in ReadBackendSettings.
const SettingKey Keys[] = {
    {"listen", "HOST:PORT to listen on (port 0 picks a free port)",
     [](const std::string& v, BackendSettings& s) {
         return ParseListen(v, s) ? std::string() : std::string("expected HOST:PORT");
     },
     [](const BackendSettings& s) { return s.listenHost + ":" + std::to_string(s.listenPort); }},
    {"data", "folder for the SQLite file and the exports", TEXT_SETTING(dataDir)},
    {"database", "sqlite:PATH or postgresql://...", TEXT_SETTING(databaseUrl)},
    {"tls-cert", "certificate file (PEM); with --tls-key serves HTTPS", TEXT_SETTING(tlsCert)},
    {"tls-key", "private key file (PEM)", TEXT_SETTING(tlsKey)},
    {"public-url", "website address used in export links",
     [](const std::string& v, BackendSettings& s) {
         // Drops all trailing slashes, not just one; a text of slashes alone ends up empty.
         s.publicUrl = v;
         while (!s.publicUrl.empty() && s.publicUrl.back() == '/') s.publicUrl.pop_back();
         return std::string();
     },
     [](const BackendSettings&) { return std::string("the listener's address"); }},
    {"supported-versions", "comma-separated MAJOR.MINOR.PATCH minimums",
     TEXT_SETTING(supportedVersions)},
    {"ping-token-prefix", "16-character prefix of the analytics ping token",
     [](const std::string& v, BackendSettings& s) {
         // An empty text is refused as well, so the default can be kept only by leaving the key
         // out of the winning source. The separator below works the same way.
         if (v.size() != 16) return std::string("must be 16 characters");
         s.pingTokenPrefix = v;
         return std::string();
     },
     [](const BackendSettings& s) { return s.pingTokenPrefix; }},
    {"ping-token-separator", "6-character separator of the analytics ping token",
     [](const std::string& v, BackendSettings& s) {
         if (v.size() != 6) return std::string("must be 6 characters");
         s.pingTokenSeparator = v;
         return std::string();
     },
     [](const BackendSettings& s) { return s.pingTokenSeparator; }},
    {"export-cooldown", "seconds between two exports of one room",
     [](const std::string& v, BackendSettings& s) {
         return Seconds(v, s.exportCooldownSeconds, 0, 1e9);
     },
     [](const BackendSettings& s) { return Number(s.exportCooldownSeconds); }},
    {"io-threads", "threads that read and write connections",
     [](const std::string& v, BackendSettings& s) { return Whole(v, s.ioThreads, 1, 256); },
     [](const BackendSettings& s) { return std::to_string(s.ioThreads); }},
    {"threads", "threads that run requests (they wait for the database)",
     [](const std::string& v, BackendSettings& s) { return Whole(v, s.workerThreads, 1, 4096); },
     [](const BackendSettings& s) { return std::to_string(s.workerThreads); }},
    {"request-timeout", "seconds a client has to send one whole request (headers and body)",
     [](const std::string& v, BackendSettings& s) { return Seconds(v, s.requestSeconds, 1, 3600); },
     [](const BackendSettings& s) { return Number(s.requestSeconds); }},
    {"keep-alive", "seconds an idle connection is kept between requests",
     [](const std::string& v, BackendSettings& s) { return Whole(v, s.keepAliveSeconds, 0, 3600); },
     [](const BackendSettings& s) { return std::to_string(s.keepAliveSeconds); }},
    {"max-body", "largest request body in bytes",
     [](const std::string& v, BackendSettings& s) {
         return Whole(v, s.maxBodyBytes, std::size_t{1024}, std::size_t{1} << 30);
     },
     [](const BackendSettings& s) { return std::to_string(s.maxBodyBytes); }},
    {"max-connections", "open connections in all",
     [](const std::string& v, BackendSettings& s) {
         return Whole(v, s.maxConnections, 1, 1000000);
     },
     [](const BackendSettings& s) { return std::to_string(s.maxConnections); }},
    {"max-connections-per-address", "open connections from one address",
     [](const std::string& v, BackendSettings& s) {
         return Whole(v, s.maxConnectionsPerAddress, 1, 1000000);
     },
     [](const BackendSettings& s) { return std::to_string(s.maxConnectionsPerAddress); }},
    {"trusted-proxies", "balancer addresses whose X-Forwarded-For names the client (a,b,...)",
     TEXT_SETTING(trustedProxies)},
    {"create-room-per-address", "rooms one address may create, COUNT/SECONDS",
     [](const std::string& v, BackendSettings& s) { return Rate(v, s.createRoomPerAddress); },
     [](const BackendSettings& s) { return ShowRate(s.createRoomPerAddress); }},
    {"create-room-per-user", "rooms one user id may create, COUNT/SECONDS",
     [](const std::string& v, BackendSettings& s) { return Rate(v, s.createRoomPerUser); },
     [](const BackendSettings& s) { return ShowRate(s.createRoomPerUser); }},
    {"room-info-per-address", "room-info requests from one address, COUNT/SECONDS",
     [](const std::string& v, BackendSettings& s) { return Rate(v, s.roomInfoPerAddress); },
     [](const BackendSettings& s) { return ShowRate(s.roomInfoPerAddress); }},
    {"reports-per-address", "exception reports from one address, COUNT/SECONDS",
     [](const std::string& v, BackendSettings& s) { return Rate(v, s.reportsPerAddress); },
     [](const BackendSettings& s) { return ShowRate(s.reportsPerAddress); }},
    {"reports-per-user", "exception reports from one user id, COUNT/SECONDS",
     [](const std::string& v, BackendSettings& s) { return Rate(v, s.reportsPerUser); },
     [](const BackendSettings& s) { return ShowRate(s.reportsPerUser); }},
    {"report-budget", "bytes of exception reports kept; the oldest go first",
     [](const std::string& v, BackendSettings& s) {
         // The shift is done in 64 bits because 1 << 50 would overflow a 32-bit int.
         return Whole(v, s.reportBudgetBytes, std::int64_t{1024}, std::int64_t{1} << 50);
     },
     [](const BackendSettings& s) { return std::to_string(s.reportBudgetBytes); }},
    {"refusal-log", "log lines about refused requests, COUNT/SECONDS",
     [](const std::string& v, BackendSettings& s) { return Rate(v, s.refusalLogLines); },
     [](const BackendSettings& s) { return ShowRate(s.refusalLogLines); }},
    {"room-ticket-secret",
     "secret shared with the room service for room owner tickets "
     "(16 bytes or more; never shown)",
     [](const std::string& v, BackendSettings& s) {
         if (v.size() < 16) return std::string("must be at least 16 bytes");
         s.roomTicketSecret = v;
         return std::string();
     },
     [](const BackendSettings& s) {
         // Tells only whether a secret is set, so its text does not reach the usage output.
         return std::string(s.roomTicketSecret.empty() ? "none" : "(set)");
     }},
    {"backup-every", "interval of scheduled backups of a SQLite database, such as 30m or 6h",
     [](const std::string& v, BackendSettings& s) {
         return BackupInterval(v, s.backupEverySeconds);
     },
     [](const BackendSettings& s) {
         // Six hours print as "21600s", a form that BackupInterval reads back to the same value.
         return s.backupEverySeconds > 0 ? Number(s.backupEverySeconds) + "s" : std::string("off");
     }},
    {"backup-dir", "folder of the scheduled backups", TEXT_SETTING(backupDir)},
    {"backup-keep", "scheduled backups kept; the oldest go once a new one is written",
     [](const std::string& v, BackendSettings& s) { return Whole(v, s.backupKeep, 1, 100000); },
     [](const BackendSettings& s) { return std::to_string(s.backupKeep); }},
};

#undef TEXT_SETTING

// Turns "io-threads" into "TESSELLON_BACKEND_IO_THREADS". The cast to unsigned char is needed
// because toupper is undefined for negative char values.
std::string EnvName(std::string_view key) {
    std::string name = "TESSELLON_BACKEND_";
    for (char c : key) {
        name += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

// Returns a pointer into the static table, or null for an unknown name. "config" has no row, so
// ReadBackendSettings handles that flag itself, and a config file cannot name another one.
const SettingKey* FindKey(std::string_view key) {
    for (const SettingKey& k : Keys) {
        if (key == k.name) {
            return &k;
        }
    }
    return nullptr;
}

// The result is a view into the caller's text and lives no longer than it. The carriage return is
// cut at the end for files with CRLF line ends.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Fills `values` with raw texts; only key names are checked here. On failure `values` may already
// hold the lines before the bad one, so the caller must stop.
bool ReadConfigFile(const std::string& path, std::map<std::string, std::string>& values,
                    std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "--config: cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        const std::string_view text = Trim(line);
        if (text.empty() || text.front() == '#') {
            continue;
        }
        // The first equals sign splits, so a value may contain more of them. A # counts as a
        // comment only at the start of a line; after a value it is part of that value.
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            error = path + ":" + std::to_string(number) + ": expected key = value";
            return false;
        }
        const std::string key(Trim(text.substr(0, equals)));
        if (FindKey(key) == nullptr) {
            error = path + ":" + std::to_string(number) + ": unknown key " + key;
            return false;
        }
        // A repeated key overwrites the earlier line. The copy is needed because the view points
        // into `line`, which the next getline replaces.
        values[key] = std::string(Trim(text.substr(equals + 1)));
    }
    return true;
}

// Tries XDG_DATA_HOME, then HOME, then a system folder. A variable that is set but empty counts as
// unset, which avoids a path starting at the root.
std::string DefaultDataDir(const EnvironmentLookup& lookup) {
    if (auto xdg = lookup("XDG_DATA_HOME"); xdg && !xdg->empty()) {
        return *xdg + "/tessellon-backend";
    }
    if (auto home = lookup("HOME"); home && !home->empty()) {
        return *home + "/.local/share/tessellon-backend";
    }
    return "/var/lib/tessellon-backend";
}

}  // namespace

SettingsResult ReadBackendSettings(const std::vector<std::string>& arguments,
                                   const EnvironmentLookup& lookup) {
    SettingsResult result;
    std::map<std::string, std::string> flags;
    // Only the starting point: a --config flag replaces it, the last such flag wins, and an empty
    // path means no file.
    std::optional<std::string> configPath = lookup("TESSELLON_BACKEND_CONFIG");
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Takes effect as soon as it is reached, so later arguments go unchecked, while a mistake
        // before it is still reported.
        if (argument == "--help" || argument == "-h") {
            result.helpRequested = true;
            return result;
        }
        if (argument == "--version") {
            result.versionRequested = true;
            return result;
        }
        if (argument.rfind("--", 0) != 0) {
            result.error = "unexpected argument " + argument;
            return result;
        }
        std::string key = argument.substr(2);
        std::optional<std::string> value;
        if (const std::size_t equals = key.find('='); equals != std::string::npos) {
            value = key.substr(equals + 1);
            key.resize(equals);
        }
        // Checked before a value is taken, so a mistyped flag is reported as unknown and not as
        // lacking a value.
        if (key != "config" && FindKey(key) == nullptr) {
            result.error = "unknown option --" + key;
            return result;
        }
        if (!value) {
            // A flag's value is the next argument unless that is a flag itself.
            if (i + 1 >= arguments.size() || arguments[i + 1].rfind("--", 0) == 0) {
                result.error = "--" + key + " needs a value";
                return result;
            }
            value = arguments[++i];
        }
        if (key == "config") {
            configPath = *value;
            continue;
        }
        flags[key] = *value;
    }

    // Filled from the weakest source to the strongest: file, environment, flags. With threads = 8
    // in the file, 16 in the environment and --threads 32, only "32" remains and is parsed, so a
    // bad number in a weaker source goes unnoticed once overridden.
    std::map<std::string, std::string> values;
    if (configPath && !configPath->empty() && !ReadConfigFile(*configPath, values, result.error)) {
        return result;
    }
    for (const SettingKey& key : Keys) {
        // A variable that is present but empty still overrides the file, and a numeric setting
        // then fails to parse.
        if (auto env = lookup(EnvName(key.name))) {
            values[key.name] = *env;
        }
    }
    for (auto& [key, value] : flags) {
        values[key] = value;
    }

    BackendSettings settings;
    for (const auto& [key, value] : values) {
        // FindKey cannot return null here: file and flag names were checked against the table, and
        // environment names come from it. The error names the key in flag form, whichever source
        // the value came from.
        if (std::string error = FindKey(key)->apply(value, settings); !error.empty()) {
            result.error = "--" + key + ": " + error;
            return result;
        }
    }
    // Must come before the database and backup defaults, which are built from this folder.
    if (settings.dataDir.empty()) {
        settings.dataDir = DefaultDataDir(lookup);
    }
    if (settings.databaseUrl.empty()) {
        settings.databaseUrl = "sqlite:" + settings.dataDir + "/backend.sqlite3";
    }
    if (settings.backupDir.empty()) {
        settings.backupDir = settings.dataDir + "/backups";
    }
    // Tested after the database default is filled in, because an empty address would fail the
    // prefix test although it stands for SQLite.
    if (settings.backupEverySeconds > 0 && settings.databaseUrl.rfind("sqlite:", 0) != 0) {
        result.error =
            "--backup-every: scheduled backups copy a SQLite database; back up PostgreSQL "
            "with pg_dump";
        return result;
    }
    // True when exactly one of the two is empty; both or neither is accepted.
    if (settings.tlsCert.empty() != settings.tlsKey.empty()) {
        result.error = "--tls-cert and --tls-key go together";
        return result;
    }
    // Reached only when the checks above have passed; the error returns leave `result.settings`
    // unassigned.
    result.settings = std::move(settings);
    return result;
}

// Returns an empty text on success, otherwise a message ready to print. An empty `dataDir` is not
// replaced here, so the settings should come from ReadBackendSettings.
std::string PrepareDataDir(const BackendSettings& settings) {
    namespace fs = std::filesystem;
    const fs::path dir = settings.dataDir;
    const std::string prefix = "--data: cannot use " + settings.dataDir + " as the data folder: ";
    std::error_code ec;
    // Creates missing parents too, and an existing folder is no error, so repeated starts pass.
    fs::create_directories(dir, ec);
    if (ec) {
        return prefix + ec.message();
    }
    if (!fs::is_directory(dir, ec)) {
        return prefix + "not a folder";
    }
    // Creating files in a folder takes both write and search permission, and a folder that already
    // existed may lack either.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        return prefix + std::error_code(errno, std::generic_category()).message();
    }
    return {};
}

// Reads a number followed by one unit letter: "1.5h" gives 1.5 * 3600 = 5400 seconds. A bare "30"
// is refused because its last character is no unit. Zero is allowed and the product has no upper
// limit, so callers check their own range.
std::optional<double> ParseDuration(const std::string& text) {
    if (text.size() < 2) {
        return std::nullopt;
    }
    double unit = 0;
    switch (text.back()) {
        case 's':
            unit = 1;
            break;
        case 'm':
            unit = 60;
            break;
        case 'h':
            unit = 3600;
            break;
        case 'd':
            unit = 86400;
            break;
        default:
            return std::nullopt;
    }
    double value = 0;
    if (!ParseNumber(text.substr(0, text.size() - 1), value) || !std::isfinite(value) ||
        value < 0) {
        return std::nullopt;
    }
    return value * unit;
}

// Prints the defaults from a freshly built BackendSettings, without reading the environment, so
// the text does not depend on the machine's folders.
std::string BackendUsage() {
    const BackendSettings defaults;
    std::string usage =
        "usage: tessellon-backend [--config FILE] [--SETTING VALUE | --SETTING=VALUE]...\n"
        "       tessellon-backend restore --room CODE --at TIME [--SETTING VALUE]...\n"
        "       tessellon-backend --help | --version\n"
        "       tessellon-backend backup --to FILE [--config FILE] [--database URL]\n"
        "Each setting is also an environment variable and a config-file key (key = value);\n"
        "a flag beats the environment, which beats the file.\n";
    for (const SettingKey& key : Keys) {
        std::string shown = key.show(defaults);
        // These three defaults are worked out in ReadBackendSettings, not stored in the struct, so
        // their wording is supplied here and must follow any change there. The names are compared
        // as std::string because == on two char pointers would compare addresses.
        if (std::string(key.name) == "data") {
            shown = DefaultDataDirText;
        } else if (std::string(key.name) == "database") {
            shown = "sqlite:DATA/backend.sqlite3";
        } else if (std::string(key.name) == "backup-dir") {
            shown = "DATA/backups";
        } else if (shown.empty()) {
            shown = "none";
        }
        usage += "  --" + std::string(key.name) + " VALUE  (" + EnvName(key.name) + ")\n      " +
                 key.help + "; default " + shown + "\n";
    }
    return usage;
}

}  // namespace tessellon
