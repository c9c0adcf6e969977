/*
 * Loads the user's stored avatar choices into the editor controls once at start, and ties the
 * visibility of the menu's avatar manager to whether this component is enabled.
 */
#include "avatars/avatar_editor_menu.h"

#include "avatars/avatar_look.h"
#include "avatars/menu_avatar_manager.h"
#include "picker/color_carousel.h"
#include "session/slider_control.h"
#include "settings/user_settings.h"

namespace tessellon {

void AvatarEditorMenu::Start() {
    const UserSettings* settings = avatar_look::SettingsOf(scene());
    // Without settings the controls are left as they are. Each control is optional too, so a menu
    // without a hat selector still fills in the others.
    if (settings == nullptr) return;
    if (primaryColorCarousel) primaryColorCarousel->SelectColor(settings->PrimaryAvatarColor());
    if (secondaryColorCarousel)
        secondaryColorCarousel->SelectColor(settings->SecondaryAvatarColor());
    if (hatColorSelector) hatColorSelector->SelectColor(settings->AvatarHatColor());
    if (eyesSelector) eyesSelector->SetValue(settings->AvatarEyes());
    if (mouthSelector) mouthSelector->SetValue(settings->AvatarMouth());
    if (hatSelector) hatSelector->SetValue(settings->AvatarHat());
}

void AvatarEditorMenu::OnEnable() {
    if (menuAvatarManager) menuAvatarManager->SetVisible(true);
}

void AvatarEditorMenu::OnDisable() {
    if (menuAvatarManager) menuAvatarManager->SetVisible(false);
}

}  // namespace tessellon
