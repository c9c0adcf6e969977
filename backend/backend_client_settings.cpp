/*
 * Builds the client's settings from flags, environment and config file. ReadBackendClientSettings
 * first sorts the arguments into recognised flags and the rest, then reads the config file that a
 * flag or the environment names, and last picks one value for each entry of Keys, runs it through
 * Check and stores it through Target. Flag, variable and file names all derive from Keys. The
 * first error ends the read with settings left empty.
 */
#include "backend/backend_client_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>

#include "backend/user_id.h"
#include "common/user_id_rule.h"

namespace tessellon {

namespace {

// A name added to Keys needs a branch here too: ReadBackendClientSettings writes through the
// result without testing it for null.
std::string* Target(BackendClientSettings& settings, std::string_view key) {
    if (key == "functions_host") return &settings.hosts.functionsHost;
    if (key == "region_host") return &settings.hosts.regionHost;
    if (key == "website_host") return &settings.hosts.websiteHost;
    if (key == "user_id") return &settings.userId;
    if (key == "ca_file") return &settings.caFile;
    if (key == "community_link") return &settings.communityLink;
    return nullptr;
}

constexpr const char* Keys[] = {"functions_host", "region_host", "website_host",
                                "user_id",        "ca_file",     "community_link"};

std::string FlagFor(std::string_view key) {
    std::string flag = "--";
    for (char c : key) flag.push_back(c == '_' ? '-' : c);
    return flag;
}

std::string EnvironmentFor(std::string_view key) {
    std::string name = "TESSELLON_";
    // std::toupper is defined only for unsigned char values and EOF, hence the cast.
    for (char c : key)
        name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return name;
}

std::string Trim(std::string_view text) {
    // The set includes \r because std::getline takes off only the \n, so lines ending in \r\n read
    // the same.
    const auto begin = text.find_first_not_of(" \t\r\n");
    // Blank text has to end here: substr would throw with begin at npos.
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

bool HasControlOrSpace(std::string_view text) {
    // Unsigned, because as signed chars the bytes above 0x7f would be negative and count as below
    // the space.
    for (unsigned char c : text)
        if (c <= ' ' || c == 0x7f) return true;
    return false;
}

// "" when fine, else the reason, naming the value by where it came from (`source`).
std::string Check(std::string_view key, const std::string& source, std::string& value) {
    if (key.ends_with("_host")) {
        while (!value.empty() && value.back() == '/') value.pop_back();
        const bool scheme = value.starts_with("http://") || value.starts_with("https://");
        const size_t rest = value.find("://") + 3;
        if (!scheme || value.size() <= rest || HasControlOrSpace(value))
            return source + " must be an http:// or https:// address";
        return {};
    }
    if (key == "community_link" && !value.empty()) {
        const bool scheme = value.starts_with("http://") || value.starts_with("https://");
        if (!scheme || value.size() <= value.find("://") + 3 || HasControlOrSpace(value))
            return source + " must be an http:// or https:// address";
        return {};
    }
    if (key == "ca_file" && !value.empty()) {
        // Checked here, so that a wrong path is told at start-up and not as every request
        // failing later.
        if (!std::ifstream(value)) return source + " \"" + value + "\" cannot be read";
        return {};
    }
    if (key == "user_id" && !value.empty() && !UserId::IsValid(value))
        return source + " must be " + UserIdRule::Text + " (upper case reads as lower case)";
    return {};
}

// Reads "key = value" lines; '#' starts a comment line.
std::string ReadConfigFile(const std::string& path, std::map<std::string, std::string>& values) {
    std::ifstream file(path);
    if (!file) return "cannot read the config file \"" + path + "\"";
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        // Counted before blank and comment lines are skipped, so an error names the line's real
        // place in the file.
        ++number;
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        // Only the first '=' splits the line, so a value such as an address with a query may
        // contain more of them.
        const size_t equals = trimmed.find('=');
        const std::string key =
            equals == std::string::npos ? trimmed : Trim(trimmed.substr(0, equals));
        if (equals == std::string::npos) {
            return path + ":" + std::to_string(number) + ": expected \"key = value\"";
        }
        if (std::find(std::begin(Keys), std::end(Keys), key) == std::end(Keys))
            continue;  // another program's key
        // A key given twice keeps the value of its later line.
        values[key] = Trim(trimmed.substr(equals + 1));
    }
    return {};
}

}  // namespace

std::string BackendHosts::Url(std::string_view host, std::string_view path) {
    while (!host.empty() && host.back() == '/') host.remove_suffix(1);
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    std::string url(host);
    url.push_back('/');
    url += path;
    return url;
}

std::optional<std::string> ProcessEnvironment(const std::string& name) {
    // A variable that is set but empty is still a value: it comes back as "" and takes precedence
    // over the config file.
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

BackendClientSettingsResult ReadBackendClientSettings(const std::vector<std::string>& arguments,
                                                      const SettingLookup& environment) {
    BackendClientSettingsResult result;
    std::map<std::string, std::string> flags;
    std::optional<std::string> configPath;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string name = argument;
        std::optional<std::string> inlineValue;
        if (const size_t equals = argument.find('=');
            argument.starts_with("--") && equals != std::string::npos) {
            name = argument.substr(0, equals);
            inlineValue = argument.substr(equals + 1);
        }
        std::string key;
        for (const char* candidate : Keys)
            if (name == FlagFor(candidate)) key = candidate;
        if (key.empty() && name != "--client-config") {
            result.remaining.push_back(argument);
            continue;
        }
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            result.error = name + " needs a value";
            return result;
        }
        if (key.empty()) {
            configPath = value;
        } else {
            flags[key] = value;
        }
    }
    // Asked only when --client-config was not given. An empty path from either place means no
    // config file, so "--client-config=" also overrides the variable.
    if (!configPath && environment) configPath = environment("TESSELLON_CLIENT_CONFIG");

    std::map<std::string, std::string> fromFile;
    if (configPath && !configPath->empty()) {
        if (std::string error = ReadConfigFile(*configPath, fromFile); !error.empty()) {
            result.error = error;
            return result;
        }
    }

    BackendClientSettings settings;
    for (const char* key : Keys) {
        std::optional<std::string> value;
        std::string source;
        // Only the value that wins is checked: a bad host in the config file does no harm while a
        // flag replaces it. The source is kept so that the error can say where the value came
        // from.
        if (auto flag = flags.find(key); flag != flags.end()) {
            value = flag->second;
            source = FlagFor(key);
        } else if (auto env = environment ? environment(EnvironmentFor(key)) : std::nullopt) {
            value = *env;
            source = EnvironmentFor(key);
        } else if (auto file = fromFile.find(key); file != fromFile.end()) {
            value = file->second;
            source = std::string(key) + " in " + *configPath;
        }
        if (!value) continue;
        // A copy that Check may shorten; the checked text is what gets stored.
        std::string text = *value;
        if (std::string error = Check(key, source, text); !error.empty()) {
            result.error = error;
            return result;
        }
        *Target(settings, key) = text;
    }
    // Reached only when every value passed, so a caller never gets half-filled settings.
    result.settings = settings;
    return result;
}

}  // namespace tessellon
