#include "services/backend/backend_settings.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <map>

namespace tessellon {
namespace {

struct SettingKey {
    const char* name;  // flag without "--", config key
    const char* help;
};

constexpr SettingKey Keys[] = {
    {"listen", "HOST:PORT to listen on (default 127.0.0.1:8420; port 0 picks a free port)"},
    {"data", "directory for the SQLite file and exports (default: the user's data directory)"},
    {"database", "sqlite:PATH (default under --data) or postgresql://..."},
    {"tls-cert", "certificate file (PEM); with --tls-key serves HTTPS"},
    {"tls-key", "private key file (PEM)"},
    {"public-url", "website address used in export links (default: the listener's)"},
    {"supported-versions", "comma-separated MAJOR.MINOR.PATCH minimums (default: this release)"},
    {"ping-token-prefix", "16-character prefix of the analytics ping token"},
    {"ping-token-separator", "6-character separator of the analytics ping token"},
    {"export-cooldown", "seconds between two exports of one room (default 300)"},
    {"threads", "HTTP worker threads (default 256)"},
    {"keep-alive", "seconds an idle keep-alive connection is kept (default 2)"},
    {"max-body", "largest request body in bytes (default 65536)"},
    {"room-ticket-secret",
     "secret shared with the room service for room owner tickets "
     "(16 bytes or more; none by default)"},
};

std::string EnvName(std::string_view key) {
    std::string name = "TESSELLON_BACKEND_";
    for (char c : key) {
        name += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

bool IsKnownKey(std::string_view key) {
    for (const SettingKey& k : Keys) {
        if (key == k.name) {
            return true;
        }
    }
    return false;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

bool ReadConfigFile(const std::string& path, std::map<std::string, std::string>& values,
                    std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot read config file " + path;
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
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            error = path + ":" + std::to_string(number) + ": expected key = value";
            return false;
        }
        const std::string key(Trim(text.substr(0, equals)));
        if (!IsKnownKey(key)) {
            error = path + ":" + std::to_string(number) + ": unknown key " + key;
            return false;
        }
        values[key] = std::string(Trim(text.substr(equals + 1)));
    }
    return true;
}

template <typename T>
bool ParseNumber(const std::string& text, T& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool ParseListen(const std::string& text, BackendSettings& settings) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    int port = 0;
    if (!ParseNumber(text.substr(colon + 1), port) || port < 0 || port > 65535) {
        return false;
    }
    settings.listenHost = text.substr(0, colon);
    settings.listenPort = port;
    return true;
}

std::string DefaultDataDir(const EnvironmentLookup& lookup) {
    if (auto xdg = lookup("XDG_DATA_HOME"); xdg && !xdg->empty()) {
        return *xdg + "/tessellon-backend";
    }
    if (auto home = lookup("HOME"); home && !home->empty()) {
        return *home + "/.local/share/tessellon-backend";
    }
    return "tessellon-backend-data";
}

bool Apply(const std::string& key, const std::string& value, BackendSettings& s,
           std::string& error) {
    auto fail = [&](const char* what) {
        error = "--" + key + ": " + what;
        return false;
    };
    if (key == "listen") {
        return ParseListen(value, s) || fail("expected HOST:PORT");
    } else if (key == "data") {
        s.dataDir = value;
    } else if (key == "database") {
        s.databaseUrl = value;
    } else if (key == "tls-cert") {
        s.tlsCert = value;
    } else if (key == "tls-key") {
        s.tlsKey = value;
    } else if (key == "public-url") {
        s.publicUrl = value;
        while (!s.publicUrl.empty() && s.publicUrl.back() == '/') {
            s.publicUrl.pop_back();
        }
    } else if (key == "supported-versions") {
        s.supportedVersions = value;
    } else if (key == "ping-token-prefix") {
        if (value.size() != 16) {
            return fail("must be 16 characters");
        }
        s.pingTokenPrefix = value;
    } else if (key == "ping-token-separator") {
        if (value.size() != 6) {
            return fail("must be 6 characters");
        }
        s.pingTokenSeparator = value;
    } else if (key == "export-cooldown") {
        if (!ParseNumber(value, s.exportCooldownSeconds) || !(s.exportCooldownSeconds >= 0)) {
            return fail("expected seconds");
        }
    } else if (key == "threads") {
        if (!ParseNumber(value, s.workerThreads) || s.workerThreads < 1 || s.workerThreads > 4096) {
            return fail("expected 1 to 4096");
        }
    } else if (key == "keep-alive") {
        if (!ParseNumber(value, s.keepAliveSeconds) || s.keepAliveSeconds < 0 ||
            s.keepAliveSeconds > 3600) {
            return fail("expected 0 to 3600 seconds");
        }
    } else if (key == "max-body") {
        if (!ParseNumber(value, s.maxBodyBytes) || s.maxBodyBytes < 1024) {
            return fail("expected at least 1024 bytes");
        }
    } else if (key == "room-ticket-secret") {
        if (value.size() < 16) {
            return fail("must be at least 16 bytes");
        }
        s.roomTicketSecret = value;
    }
    return true;
}

}  // namespace

SettingsResult ReadBackendSettings(const std::vector<std::string>& arguments,
                                   const EnvironmentLookup& lookup) {
    SettingsResult result;
    std::map<std::string, std::string> flags;
    std::optional<std::string> configPath = lookup("TESSELLON_BACKEND_CONFIG");
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            result.helpRequested = true;
            return result;
        }
        if (argument.rfind("--", 0) != 0) {
            result.error = "unexpected argument " + argument;
            return result;
        }
        std::string key = argument.substr(2);
        std::string value;
        if (const std::size_t equals = key.find('='); equals != std::string::npos) {
            value = key.substr(equals + 1);
            key.resize(equals);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            result.error = argument + " needs a value";
            return result;
        }
        if (key == "config") {
            configPath = value;
            continue;
        }
        if (!IsKnownKey(key)) {
            result.error = "unknown option --" + key;
            return result;
        }
        flags[key] = value;
    }

    std::map<std::string, std::string> values;
    if (configPath && !configPath->empty() && !ReadConfigFile(*configPath, values, result.error)) {
        return result;
    }
    for (const SettingKey& key : Keys) {
        if (auto env = lookup(EnvName(key.name))) {
            values[key.name] = *env;
        }
    }
    for (auto& [key, value] : flags) {
        values[key] = value;
    }

    BackendSettings settings;
    for (const auto& [key, value] : values) {
        if (!Apply(key, value, settings, result.error)) {
            return result;
        }
    }
    if (settings.dataDir.empty()) {
        settings.dataDir = DefaultDataDir(lookup);
    }
    if (settings.databaseUrl.empty()) {
        settings.databaseUrl = "sqlite:" + settings.dataDir + "/backend.sqlite3";
    }
    if (settings.tlsCert.empty() != settings.tlsKey.empty()) {
        result.error = "--tls-cert and --tls-key go together";
        return result;
    }
    result.settings = std::move(settings);
    return result;
}

std::string BackendUsage() {
    std::string usage = "usage: tessellon-backend [--config FILE] [options]\n";
    for (const SettingKey& key : Keys) {
        usage += "  --" + std::string(key.name) + " VALUE  (" + EnvName(key.name) + ")\n      " +
                 key.help + "\n";
    }
    return usage;
}

}  // namespace tessellon
