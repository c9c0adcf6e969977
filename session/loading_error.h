#pragma once

#include <optional>
#include <string>

namespace tessellon {

// Why the player last came back to the menu. Static: it survives scene reloads, which is the
// point — the reloaded start-up reads it to show the error page.
class LoadingError {
public:
    static void SetError(std::string text) { Error() = std::move(text); }
    static const std::optional<std::string>& GetError() { return Error(); }
    static void ClearError() { Error().reset(); }

    // Set by the leave button so that a deliberate departure shows no error page.
    static inline bool IntentionalDisconnect = false;

private:
    static std::optional<std::string>& Error() {
        static std::optional<std::string> error;
        return error;
    }
};

}  // namespace tessellon
