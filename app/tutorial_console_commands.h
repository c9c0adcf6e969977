#pragma once

namespace tessellon {

class ConsoleCommandRegistry;

// tutorial [play | await STEP]: where the tutorial is and what its board says, and playing it
// again. key, button, stick: the
// keyboard keys, controller buttons and thumbsticks a player presses and holds, through the
// input system as a device would (the grip takes a brick the hand touches, the right stick turns,
// L, V, R and S pass the steps of the parts they stand in for).
void AddTutorialConsoleCommands(ConsoleCommandRegistry& registry);

}  // namespace tessellon
