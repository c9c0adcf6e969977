/*
 * Runs a restore from the command line in one pass: it picks out its own two flags, checks their
 * values, reads the remaining arguments as backend settings, and then opens the storage. The
 * arguments are checked before the database is opened, so a mistyped command changes nothing. The
 * restore itself is a single change applied under the id of the room's owner, which is why the
 * room is looked up first. Messages go to err and the JSON result to out, so a script can read out
 * by itself.
 */
#include "services/backend/restore_command.h"

#include <array>
#include <charconv>
#include <optional>
#include <ostream>

#include "services/backend/http/input_checks.h"
#include "services/backend/storage/open_storage.h"
#include "services/backend/storage/storage_error.h"

namespace tessellon {
namespace {

// to_chars writes the shortest text that reads back as the same double and ignores the locale, so
// the decimal sign stays a point as JSON requires.
std::string NumberText(double value) {
    std::array<char, 32> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return ec == std::errc{} ? std::string(buffer.data(), end) : "0";
}

}  // namespace

int RunRestoreCommand(const std::vector<std::string>& arguments, const EnvironmentLookup& lookup,
                      double now, std::ostream& out, std::ostream& err) {
    std::optional<std::string> room;
    std::optional<std::string> at;
    std::vector<std::string> settingArguments;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::optional<std::string>* own = nullptr;
        std::string value;
        // Both spellings are accepted, "--at 5" and "--at=5". Taking the value moves i on, but
        // argument still refers to the flag itself, so the second turn of this loop does not test
        // the value as a flag.
        for (auto [name, target] : {std::pair{"--room", &room}, std::pair{"--at", &at}}) {
            const std::string flag = name;
            if (argument == flag) {
                // A following word that starts with "--" counts as a missing value, so "--room
                // --at 5" is reported instead of taking "--at" as the room.
                if (i + 1 >= arguments.size() || arguments[i + 1].starts_with("--")) {
                    err << "tessellon-backend restore: " << flag << " needs a value\n";
                    return 2;
                }
                own = target;
                value = arguments[++i];
            } else if (argument.starts_with(flag + "=")) {
                own = target;
                value = argument.substr(flag.size() + 1);
            }
        }
        // When a flag is repeated, the last value wins.
        if (own != nullptr) {
            *own = value;
        } else {
            settingArguments.push_back(argument);
        }
    }
    if (!room || !at) {
        err << "usage: tessellon-backend restore --room CODE --at TIME [SETTING...]\n"
               "(TIME: the room clock in seconds since the Unix epoch, as the history shows)\n";
        return 2;
    }
    if (!IsRoomCode(*room)) {
        err << "tessellon-backend restore: --room must be a room code of 6 or 8 digits\n";
        return 2;
    }
    const std::optional<double> time = ParseFiniteDouble(*at);
    if (!time) {
        err << "tessellon-backend restore: --at must be a time in seconds since the Unix epoch\n";
        return 2;
    }
    // The arguments are well formed here but the request is refused, hence status 1 and not 2.
    if (*time > now) {
        err << "tessellon-backend restore: --at is after now: a room can only be restored to a "
               "moment that has passed\n";
        return 1;
    }
    const SettingsResult read = ReadBackendSettings(settingArguments, lookup);
    if (!read.settings) {
        err << "tessellon-backend restore: " << read.error << "\n";
        return 2;
    }
    try {
        std::unique_ptr<BackendStorage> storage = OpenStorage(read.settings->databaseUrl);
        const std::optional<RoomRecord> found = storage->FindRoom(*room);
        if (!found) {
            err << "tessellon-backend restore: no such room " << *room << "\n";
            return 1;
        }
        // On the owner's behalf: whoever runs this holds the database itself.
        const std::vector<StorageChange> changes{
            RestoreRoomChange{*room, found->ownerUserId, *time, now}};
        // One change went in, so its result is at index 0.
        const ChangeResult result = storage->Apply(changes).at(0);
        if (result.outcome != ChangeOutcome::Done) {
            err << "tessellon-backend restore: the database refused the restore (see the log)\n";
            return 1;
        }
        // The code is written without escaping, which relies on the IsRoomCode check above.
        out << "{\"result\":\"done\",\"room\":\"" << *room
            << "\",\"time\":" << NumberText(result.restoredAt)
            << ",\"placed\":" << result.restoredPlaced << ",\"removed\":" << result.restoredRemoved
            << "}\n";
        return 0;
    } catch (const StorageError& e) {
        err << "tessellon-backend restore: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace tessellon
