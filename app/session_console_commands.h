#pragma once

namespace tessellon {

class ConsoleCommandRegistry;

// create, join, leave, bricks, status: the session's commands, through the same pages and
// sequences a player's presses run.
void AddSessionConsoleCommands(ConsoleCommandRegistry& registry);

}  // namespace tessellon
