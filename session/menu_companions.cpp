/*
 * Two small helpers that set up what is visible at the start. One shows a canvas until
 * avatarCreated reports the local avatar; the other picks the first menu page.
 */
#include "session/menu_companions.h"

#include "platform/room/avatar.h"
#include "platform/room/room_connection.h"

namespace tessellon {

void DisableLoadingScreenWhenConnected::Start() {
    if (canvas) canvas->SetActive(true);
    if (!roomService) return;
    _token = roomService->avatarRegistry().avatarCreated.Subscribe([this](Avatar& avatar) {
        // Other players' avatars arrive through the same event and must leave the canvas up.
        if (avatar.isLocal() && canvas) canvas->SetActive(false);
    });
}

void DisableLoadingScreenWhenConnected::OnDestroy() {
    // The handler captures this, so the subscription must end with the component.
    if (roomService && _token) roomService->avatarRegistry().avatarCreated.Unsubscribe(_token);
}

void InitializeNewMenu::Start() {
    if (mainMenu) mainMenu->SetActive(true);
    if (optionsMenu) optionsMenu->SetActive(false);
}

}  // namespace tessellon
