#pragma once

#include <optional>
#include <string>

#include "platform/engine/json.h"

namespace tessellon::testing {

// A console answer line read as T. `error` says why not: no line (a time-out) or a line that
// does not read as T.
template <class T>
struct ConsoleAnswer {
    T value{};
    std::string error;
    bool ok() const { return error.empty(); }
};

template <class T>
ConsoleAnswer<T> ReadConsoleAnswer(const std::optional<std::string>& line) {
    ConsoleAnswer<T> answer;
    if (!line) {
        answer.error = "no answer";
        return answer;
    }
    auto parsed = FromJson<T>(*line);
    if (parsed.Ok()) {
        answer.value = parsed.Value();
    } else {
        answer.error = parsed.Error() + " in " + *line;
    }
    return answer;
}

}  // namespace tessellon::testing
