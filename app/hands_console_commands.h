#pragma once

namespace tessellon {

class ConsoleCommandRegistry;

// button, hover, ghost, haptics, favourites and dispensers: a hand's controls pressed through
// the input system (so that the quick interaction, the favourites and the dispensers run as
// they do on a headset), and what each hand highlights, where the ghost of its brick stands and
// which vibrations it was asked for.
void AddHandsConsoleCommands(ConsoleCommandRegistry& registry);

}  // namespace tessellon
