#pragma once

namespace tessellon {

class ConsoleCommandRegistry;

// picker (state, open, close, tab, color, spot, take): the brick picker through the same
// trigger presses, handle positions, slider values, touches and grip presses a player's hands
// give it.
void AddPickerConsoleCommands(ConsoleCommandRegistry& registry);

}  // namespace tessellon
