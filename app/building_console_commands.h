#pragma once

namespace tessellon {

class ConsoleCommandRegistry;

// hold, hand, release, take, rules and await: building with the hands through the same grab
// and release events a player's hands raise, so that snapping runs as it does in the headset.
void AddBuildingConsoleCommands(ConsoleCommandRegistry& registry);

}  // namespace tessellon
