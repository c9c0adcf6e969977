/*
 * Registers the game's console commands by passing one registry through nine group functions, one
 * per area of the game. The commands themselves live with their groups, so a new group becomes
 * part of this set through an include and a call here.
 */
#include "app/avatar_console_commands.h"
#include "app/building_console_commands.h"
#include "app/console_command.h"
#include "app/hands_console_commands.h"
#include "app/history_console_commands.h"
#include "app/menu_console_commands.h"
#include "app/movement_console_commands.h"
#include "app/picker_console_commands.h"
#include "app/session_console_commands.h"
#include "app/tutorial_console_commands.h"

namespace tessellon {

void AddGameConsoleCommands(ConsoleCommandRegistry& registry) {
    AddSessionConsoleCommands(registry);
    AddMenuConsoleCommands(registry);
    AddAvatarConsoleCommands(registry);
    AddBuildingConsoleCommands(registry);
    AddPickerConsoleCommands(registry);
    AddMovementConsoleCommands(registry);
    AddHandsConsoleCommands(registry);
    AddTutorialConsoleCommands(registry);
    AddHistoryConsoleCommands(registry);
}

}  // namespace tessellon
