#pragma once

namespace tessellon {

class ConsoleCommandRegistry;

// pages, press, export: the menu board as a pointer sees it, so that every flow of the board
// can be scripted.
void AddMenuConsoleCommands(ConsoleCommandRegistry& registry);

}  // namespace tessellon
