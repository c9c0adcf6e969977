#pragma once

namespace tessellon {

class ConsoleCommandRegistry;

// nickname, look, avatars, hand, voice, talk, mute, mic, listen: the avatars' and the voice's
// commands, through the settings, the controllers and the devices a player would use.
void AddAvatarConsoleCommands(ConsoleCommandRegistry& registry);

}  // namespace tessellon
