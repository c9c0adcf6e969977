#pragma once

namespace tessellon {

class ConsoleCommandRegistry;

// history, restore: the room's brick history from the backend, and the owner's restore of the
// room to an earlier moment, announced to everyone in it.
void AddHistoryConsoleCommands(ConsoleCommandRegistry& registry);

}  // namespace tessellon
