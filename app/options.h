#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessellon {

// What the command line asks of the program.
struct Options {
    bool headless = false;
    bool version = false;
    bool help = false;
    int frames = -1;  // run this many frames and exit; -1: until asked to quit
};

struct ParsedOptions {
    std::optional<Options> options;
    std::string error;  // set when options is empty
};

ParsedOptions ParseOptions(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace tessellon
