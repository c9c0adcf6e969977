/*
 * Creates the session manager with its spawn points, environments, music sources, button input and
 * loading canvas, then fills in its references to the rig and the services. ComposeRig must have
 * run before this; the settings controls are added to the same session manager by
 * ComposeSettingsControls.
 */
#include "app/compose_session.h"

#include "app/compose_rig.h"
#include "app/scene_building.h"
#include "backend/download_bricks_on_load.h"
#include "platform/audio/audio_source.h"
#include "platform/render/mesh_renderer.h"
#include "platform/room/room_connection.h"
#include "session/controller_button_input.h"
#include "session/menu_companions.h"
#include "session/session_manager.h"
#include "settings/user_settings.h"

namespace tessellon {

SessionParts ComposeSession(Scene& scene, const SessionInputs& inputs) {
    // The rig is dereferenced without a test, as are its root, VR rig and head further down, so it
    // must be complete. The room service, download and settings pointers are only stored here.
    const Rig& rig = *inputs.rig;
    SessionParts parts;
    GameObject* sessionObject = Make(scene, "SessionManager");
    sessionObject->SetTag("SessionManager");
    SessionManager* session = parts.session = sessionObject->AddComponent<SessionManager>();

    // The places the player is moved between.
    session->menuPlayerSpawnPoint = &MakeAt(scene, "MenuPlayerSpawnPoint", {0, 0, -3})->transform();
    session->gameSpawnPoint = &MakeAt(scene, "GameSpawnPoint", {0, 0, 0})->transform();
    session->menuEnvironment = Make(scene, "MenuEnvironment");
    session->mainEnvironment = Make(scene, "MainEnvironment");
    session->tutorialEnvironment = Make(scene, "TutorialEnvironment");

    // Both sources go to the session and back to the caller, so that WireSettings can be given the
    // same music player the session holds.
    parts.ambientMusic = Make(scene, "AmbientMusic")->AddComponent<AudioSource>();
    parts.ambientMusic->loop = true;
    parts.musicPlayer = Make(scene, "MusicPlayer")->AddComponent<AudioSource>();
    parts.musicPlayer->loop = true;
    session->ambientMusic = parts.ambientMusic;
    session->musicPlayer = parts.musicPlayer;

    auto* buttonInput = Make(scene, "ControllerButtonInput")->AddComponent<ControllerButtonInput>();
    buttonInput->roomService = inputs.roomService;
    buttonInput->leftMenuHand = rig.menuLeftHand;
    buttonInput->rightMenuHand = rig.menuRightHand;
    // The component sits on the outer object and the canvas it refers to is a child, so the child
    // can be switched off while the component stays active. Being under the head, both follow the
    // player's view.
    auto* loadingCanvas =
        Make(scene, "LoadingCanvas", rig.head)->AddComponent<DisableLoadingScreenWhenConnected>();
    loadingCanvas->roomService = inputs.roomService;
    loadingCanvas->canvas = Make(scene, "Canvas", &loadingCanvas->gameObject());

    session->roomService = inputs.roomService;
    session->downloadBricksOnLoad = inputs.download;
    session->userSettings = inputs.settings;
    session->communityLink = inputs.communityLink;
    session->buttonInput = buttonInput;
    session->loadingObjectRenderer = rig.loadingCube;
    session->playerControllers = &rig.playerControllers->transform();
    session->vrRig = &rig.vrRig->transform();
    session->head = &rig.head->transform();
    session->menuLeftHand = rig.menuLeftHand;
    session->menuRightHand = rig.menuRightHand;
    session->teleporterLeftHand = rig.teleporterLeftHand;
    session->teleporterRightHand = rig.teleporterRightHand;
    return parts;
}

}  // namespace tessellon
