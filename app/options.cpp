#include "app/options.h"

#include <charconv>

namespace tessellon {

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--console") {
            options.console = true;
        } else if (arg == "--data" || arg == "--backend" || arg == "--rooms") {
            if (i + 1 >= args.size()) return {std::nullopt, arg + " needs a value"};
            const std::string& value = args[++i];
            if (arg == "--data") {
                options.dataDir = value;
            } else if (arg == "--backend") {
                if (value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0) {
                    return {std::nullopt, "--backend needs an http:// or https:// URL"};
                }
                options.backend = value;
            } else {
                const size_t colon = value.rfind(':');
                int port = 0;
                const char* begin = value.data() + (colon == std::string::npos ? 0 : colon + 1);
                auto [end, ec] = std::from_chars(begin, value.data() + value.size(), port);
                if (colon == std::string::npos || colon == 0 || ec != std::errc() ||
                    end != value.data() + value.size() || port <= 0 || port > 65535) {
                    return {std::nullopt, "--rooms needs HOST:PORT, not \"" + value + "\""};
                }
                options.roomsHost = value.substr(0, colon);
                options.roomsPort = port;
            }
        } else if (arg == "--audio") {
            if (i + 1 >= args.size() || (args[i + 1] != "openal" && args[i + 1] != "none")) {
                return {std::nullopt, "--audio needs openal or none"};
            }
            options.audio = args[++i];
        } else if (arg == "--frames") {
            if (i + 1 >= args.size()) return {std::nullopt, "--frames needs a number"};
            const std::string& value = args[++i];
            int frames = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), frames);
            if (ec != std::errc() || end != value.data() + value.size() || frames < 0) {
                return {std::nullopt,
                        "--frames needs a whole number of 0 or more, not \"" + value + "\""};
            }
            options.frames = frames;
        } else {
            return {std::nullopt, "unknown option \"" + arg + "\""};
        }
    }
    return {options, {}};
}

std::string UsageText() {
    return "usage: tessellon [--headless] [--console] [--frames N] [--data DIR] [--backend URL]\n"
           "                 [--rooms HOST:PORT] [--user-id ID] [--ca-file FILE] [--audio "
           "openal|none]\n"
           "                 [--version]\n"
           "  --headless        run without a window or audio device\n"
           "  --console         read commands on standard input, answer in JSON lines\n"
           "  --frames N        run N frames, then exit\n"
           "  --data DIR        keep the settings store in DIR\n"
           "  --backend URL     the backend service (all three hosts)\n"
           "  --rooms HOST:PORT the room service\n"
           "  --user-id ID      play as this user instead of the device's identifier\n"
           "                    (8 to 64 of a-z, 0-9, - and _)\n"
           "  --ca-file FILE    trust the certificate authorities of this PEM file\n"
           "  --audio openal|none  the system's sound output and microphone (the default with a\n"
           "                    window), or none: silent, no microphone (the default headless)\n"
           "  --version         print the version and exit\n"
           "Backend hosts one by one: --functions-host, --region-host, --website-host;\n"
           "--community-link URL (where the upstream error sends players for help; none by\n"
           "default), --client-config FILE; each also TESSELLON_* in the environment.\n";
}

}  // namespace tessellon
