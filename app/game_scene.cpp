/*
 * Prepares the resources and systems the game keeps, then builds the scene on top of them.
 * Composition runs as one sequence in which each step returns pointers to what it made and later
 * steps take them as inputs, so the order of the calls is the dependency order. The rig, the room
 * connection and the session are the parts most widely handed on. Values and events that cross
 * between parts, such as the download speed and the player's scale, are wired here once both sides
 * exist.
 */
#include "app/game_scene.h"

#include <memory>

#include "app/compose_avatars.h"
#include "app/compose_brick_world.h"
#include "app/compose_building.h"
#include "app/compose_floor.h"
#include "app/compose_hands.h"
#include "app/compose_history.h"
#include "app/compose_menu_board.h"
#include "app/compose_menus.h"
#include "app/compose_movement.h"
#include "app/compose_picker.h"
#include "app/compose_rendering.h"
#include "app/compose_rig.h"
#include "app/compose_room_service.h"
#include "app/compose_services.h"
#include "app/compose_session.h"
#include "app/compose_settings.h"
#include "app/compose_tutorial.h"
#include "app/placed_brick_world_adapter.h"
#include "backend/download_bricks_on_load.h"
#include "common/project_layers.h"
#include "movement/adjust_player_scale.h"
#include "picker/brick_picker_manager.h"
#include "platform/audio/audio_system.h"
#include "platform/engine/scene.h"
#include "platform/http/http_client.h"
#include "platform/input/input.h"
#include "platform/physics/physics_world.h"
#include "platform/render/render_system.h"
#include "platform/ui/widgets.h"
#include "session/pc_quality_settings.h"
#include "session/session_manager.h"

namespace tessellon {

void PrepareGameResources(Scene& scene, const GameContext& context) {
    ConfigureProjectLayers();
    AddBrickWorldResources(scene.resources());
    AddAvatarResources(scene.resources());
    AddBuildingResources(scene.resources());
    AddPickerResources(scene.resources());
    AddAvatarTemplate(scene);

    // Systems first, so that nothing adds one from inside another's frame hook.
    scene.AddSystem<Input>();
    HttpClientOptions http;
    http.caFile = context.caFile;
    scene.AddSystem<HttpClient>(scene, http);
    // This and the next two calls are made for their effect alone; the returned systems are not
    // used here.
    PhysicsWorld::Of(scene);
    RenderSystem::Of(scene);
    AudioSystem::Of(scene);
}

void ComposeGameScene(Scene& scene, const GameContext& context) {
    ComposeWaiter(scene);
    // The store is dereferenced unchecked, so the context must carry one although its default is
    // null.
    UserSettings* settings = ComposeUserSettings(scene, *context.settingsStore);
    ComposeBackendClient(scene, context.hosts);
    BrickWorldParts brickWorld = ComposeBrickWorld(scene);
    const Rig rig = ComposeRig(scene);
    ComposeFloor(scene);

    RoomServiceOptions roomOptions;
    roomOptions.address = context.rooms;
    roomOptions.hosts = context.hosts;
    roomOptions.world = std::make_shared<PlacedBrickWorldAdapter>();
    // The room service receives the addresses of the rig's transforms, which is why the rig is
    // composed before it.
    roomOptions.rigHead = &rig.head->transform();
    roomOptions.rigLeftHand = &rig.leftController->transform();
    roomOptions.rigRightHand = &rig.rightController->transform();
    const RoomServiceParts room = ComposeRoomService(scene, roomOptions);
    // The rig and the brick world are locals passed by address. Those addresses end with this
    // function, so a composer that needs a part later has to copy the pointer out of the struct,
    // not keep the struct's address.
    const BuildingParts building = ComposeBuilding(scene, {&rig, room.connection, &brickWorld});

    // The session object is dereferenced without a test from here on, so ComposeSession has to
    // return one.
    const SessionParts session = ComposeSession(
        scene, {&rig, room.connection, room.download, settings, context.communityLink});
    ComposeMenuBoard(scene, *session.session, brickWorld.store);
    ComposeSettingsControls(scene, *session.session, *settings);
    const MenuParts menus = ComposeMenus(scene, *session.session, context.hosts);
    // The download was made before the menus that hold the quality settings, so the multiplier is
    // handed over afterwards.
    room.download->SetDownloadSpeedMultiplier(menus.quality->downloadSpeedMultiplier());
    ComposeAvatars(scene, {&rig, session.session, settings});
    ComposeHands(scene, {&building, session.session, room.connection});
    const PickerParts picker = ComposePicker(scene, {&rig, session.session, room.connection});
    WireSettings(*settings, {&brickWorld, session.musicPlayer, session.session});
    ComposeRendering(scene,
                     {&rig.head->transform(), session.session->gameSpawnPoint.Get(), settings,
                      session.session->renderDistanceSlider.Get(), rig.loadingCube, room.download});
    const MovementParts movement =
        ComposeMovement(scene, {&rig, room.connection, session.session, settings});
    // The picker grows with the player.
    if (movement.playerScale && picker.manager) {
        // The scale already in force is applied directly, so the picker is right even if no change
        // follows.
        picker.manager->SetSizeScale(movement.playerScale->appliedScale());
        movement.playerScale->scaleApplied.Subscribe(
            [manager = Handle<BrickPickerManager>(picker.manager)](float scale) {
                if (manager) manager->SetSizeScale(scale);
            });
    }
    ComposeTutorial(scene,
                    {&rig, room.connection, session.session, session.ambientMusic, settings});
    ComposeHistory(scene, *session.session);
    // Done last, when the steps above have finished with the board; a session without a board
    // skips it.
    if (GameObject* board = session.session->menuBoard.Get()) LayOutMenuBoard(*board);
}

}  // namespace tessellon
