#pragma once

namespace tessellon {

class ConsoleCommandRegistry;

// stick and rig: holding either thumbstick for a while, as a player does to fly and turn, and
// reading where the rig, its scale, the head and the comfort vignette are.
void AddMovementConsoleCommands(ConsoleCommandRegistry& registry);

}  // namespace tessellon
