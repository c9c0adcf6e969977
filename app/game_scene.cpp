#include "app/game_scene.h"

#include <memory>

#include "app/compose_rendering.h"
#include "app/placed_brick_world_adapter.h"
#include "assets/brick_mesh_registry.h"
#include "backend/brick_server_interface.h"
#include "backend/download_bricks_on_load.h"
#include "catalogue/brick_mesh_cache.h"
#include "catalogue/brick_prefab_cache.h"
#include "catalogue/brick_world_settings.h"
#include "common/wait.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/click_sound.h"
#include "platform/engine/scene.h"
#include "platform/http/http_client.h"
#include "platform/input/input.h"
#include "platform/physics/physics_world.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_system.h"
#include "platform/room/avatar.h"
#include "platform/room/networked_transform.h"
#include "platform/room/room_connection.h"
#include "platform/ui/widgets.h"
#include "rendering/reflectivity_manager.h"
#include "session/controller_button_input.h"
#include "session/loading_screen.h"
#include "session/menu_companions.h"
#include "session/session_manager.h"
#include "settings/user_settings.h"
#include "snapping/brick_mesh_recalculator.h"
#include "world/brick_destroyer.h"
#include "world/brick_sounds.h"
#include "world/brick_store.h"
#include "world/brick_templates.h"
#include "world/project_layers.h"

namespace tessellon {
namespace {

constexpr const char* AvatarTemplate = "Avatar";

GameObject* Make(Scene& scene, const char* name, GameObject* parent = nullptr) {
    return scene.CreateGameObject(name, parent ? &parent->transform() : nullptr);
}

GameObject* MakeAt(Scene& scene, const char* name, const glm::vec3& position,
                   GameObject* parent = nullptr) {
    GameObject* go = Make(scene, name, parent);
    go->transform().SetLocalPosition(position);
    return go;
}

Text* MakeText(Scene& scene, const char* name, GameObject* parent, const std::string& text = {}) {
    auto* t = Make(scene, name, parent)->AddComponent<Text>();
    t->SetText(text);
    return t;
}

Button* MakeButton(Scene& scene, const char* name, GameObject* parent) {
    return Make(scene, name, parent)->AddComponent<Button>();
}

// A page of the menu board: hidden until the session shows it.
GameObject* MakePage(Scene& scene, const char* name, GameObject* board) {
    GameObject* page = Make(scene, name, board);
    page->SetActive(false);
    return page;
}

void AddAvatarTemplate(Resources& resources) {
    resources.AddTemplate(AvatarTemplate, [](GameObject& root) { BuildAvatarParts(root); });
}

}  // namespace

void PrepareGameResources(Scene& scene, const GameContext& /*context*/) {
    ConfigureProjectLayers();
    Resources& resources = scene.resources();
    RegisterBrickMeshes(resources);
    BrickClickClips::AddTo(resources);
    RegisterBrickTemplates(resources);
    AddAvatarTemplate(resources);

    // Systems first, so that nothing adds one from inside another's frame hook.
    scene.AddSystem<Input>();
    HttpClient::For(scene);
    PhysicsWorld::Of(scene);
    RenderSystem::Of(scene);
    AudioSystem::Of(scene);
}

void ComposeGameScene(Scene& scene, const GameContext& context) {
    Make(scene, "Waiter")->AddComponent<Wait>();

    // Scene-wide services.
    GameObject* settingsObject = Make(scene, "UserSettings");
    settingsObject->SetTag("UserSettings");
    UserSettings* settings = settingsObject->AddComponent<UserSettings>(*context.settingsStore);

    BackendHosts hosts;
    hosts.functionsHost = context.functionsHost;
    hosts.regionHost = context.regionHost;
    hosts.websiteHost = context.websiteHost;
    GameObject* serverObject = Make(scene, "BrickServerInterface");
    serverObject->SetTag("SendBrickToServer");
    auto* server = serverObject->AddComponent<BrickServerInterface>();
    server->hosts = hosts;

    // The world of placed bricks: its caches, store, removal, geometry and sounds.
    auto* brickSettings = Make(scene, "BrickWorldSettings")->AddComponent<BrickWorldSettings>();
    scene.Instantiate("ModularBrickObjects");
    GameObject* brickServices = Make(scene, "BrickServices");
    auto* meshCache = brickServices->AddComponent<BrickMeshCache>();
    brickServices->AddComponent<BrickPrefabCache>();
    auto* store = brickServices->AddComponent<BrickStore>();
    brickServices->AddComponent<BrickDestroyer>();
    brickServices->AddComponent<BrickMeshRecalculator>();
    GameObject* soundsObject = Make(scene, "BrickSounds");
    soundsObject->SetTag(BrickSounds::Tag);
    auto* sounds = soundsObject->AddComponent<BrickSounds>();
    for (auto path : BrickClickClips::SnapPaths) {
        sounds->brickSnapClips.push_back(scene.resources().Load<AudioClip>(path));
    }
    for (auto path : BrickClickClips::CarpetPaths) {
        sounds->brickCarpetClips.push_back(scene.resources().Load<AudioClip>(path));
    }
    auto* reflectivity = Make(scene, "ReflectivityManager")->AddComponent<ReflectivityManager>();

    // The player's rig: the root moved on teleports, the headset and the two controllers.
    GameObject* playerControllers = Make(scene, "PlayerControllers");
    GameObject* vrRig = Make(scene, "VRRig", playerControllers);
    GameObject* head = MakeAt(scene, "Head", {0, 1.6f, 0}, vrRig);
    GameObject* leftController = MakeAt(scene, "LeftController", {-0.2f, 1.2f, 0.3f}, vrRig);
    GameObject* rightController = MakeAt(scene, "RightController", {0.2f, 1.2f, 0.3f}, vrRig);
    GameObject* menuLeftHand = Make(scene, "MenuLeftHand", leftController);
    GameObject* menuRightHand = Make(scene, "MenuRightHand", rightController);
    GameObject* teleporterLeftHand = Make(scene, "TeleporterLeftHand", leftController);
    GameObject* teleporterRightHand = Make(scene, "TeleporterRightHand", rightController);

    GameObject* loadingCube = Make(scene, "LoadingCube", head);
    loadingCube->SetTag("LoadingCube");
    auto* loadingRenderer = loadingCube->AddComponent<MeshRenderer>();
    loadingRenderer->material().SetColor(Color{0.08f, 0.09f, 0.12f, 1.0f});

    // The room service and the room download sit on one object.
    GameObject* roomServiceObject = Make(scene, "RoomService");
    roomServiceObject->SetTag("RoomService");
    auto* roomService = roomServiceObject->AddComponent<RoomConnection>();
    roomService->serviceAddress.host = context.roomsHost;
    roomService->serviceAddress.port = static_cast<uint16_t>(context.roomsPort);
    roomService->avatarTemplate = AvatarTemplate;
    roomService->rigHead = &head->transform();
    roomService->rigLeftHand = &leftController->transform();
    roomService->rigRightHand = &rightController->transform();
    auto* download = roomServiceObject->AddComponent<DownloadBricksOnLoad>();
    download->hosts = hosts;
    download->world = std::make_shared<PlacedBrickWorldAdapter>();

    // Places.
    GameObject* menuSpawn = MakeAt(scene, "MenuPlayerSpawnPoint", {0, 0, -3});
    GameObject* gameSpawn = MakeAt(scene, "GameSpawnPoint", {0, 0, 0});
    GameObject* menuEnvironment = Make(scene, "MenuEnvironment");
    GameObject* mainEnvironment = Make(scene, "MainEnvironment");
    GameObject* tutorialEnvironment = Make(scene, "TutorialEnvironment");

    // Sound.
    auto* ambientMusic = Make(scene, "AmbientMusic")->AddComponent<AudioSource>();
    ambientMusic->loop = true;
    auto* musicPlayer = Make(scene, "MusicPlayer")->AddComponent<AudioSource>();
    musicPlayer->loop = true;

    // The menu board and its pages.
    GameObject* board = MakeAt(scene, "MenuBoard", {0, 1.6f, 0});
    auto* session = Make(scene, "SessionManager")->AddComponent<SessionManager>();
    session->gameObject().SetTag("SessionManager");
    auto page = [&](const char* name) { return MakePage(scene, name, board); };
    GameObject* mainPage = page("MainPage");
    GameObject* joinByCodePage = page("JoinByCodePage");
    GameObject* settingsPage = page("SettingsPage");
    GameObject* inGameMain = page("InGameMain");
    GameObject* audioSettingsPage = page("AudioSettingsPage");
    GameObject* controlsSettingsPage = page("ControlsSettingsPage");
    GameObject* miscSettingsPage = page("MiscSettingsPage");
    GameObject* loadingPage = page("LoadingPage");
    GameObject* roomMenuPage = page("RoomMenuPage");
    GameObject* enterNamePage = page("EnterNamePage");
    GameObject* joinMenuPage = page("JoinMenuPage");
    GameObject* joinRecentPage = page("JoinRecentPage");
    GameObject* playersMenu = page("PlayersMenu");
    GameObject* findFriendsMenu = page("FindFriendsMenu");
    GameObject* avatarEditorMenu = page("AvatarEditorMenu");
    GameObject* exportRoomMenu = page("ExportRoomMenu");
    GameObject* errorMenu = page("ErrorMenu");
    GameObject* createRoomPage = page("CreateRoomPage");
    GameObject* roomCodePage = page("RoomCodePage");

    // Main page: join by code, create, settings.
    Text* menuRoomCode = MakeText(scene, "RoomCodeText", joinByCodePage, "Enter a room code");
    Text* joiningStatusText = MakeText(scene, "StatusText", loadingPage);
    Button* joiningBackButton = MakeButton(scene, "BackButton", loadingPage);
    joiningBackButton->gameObject().SetActive(false);
    joiningBackButton->onClick.Subscribe([session] {
        session->DisableAllMenus();
        if (session->mainPage) session->mainPage->SetActive(true);
    });
    Text* menuRoomCodeDisplay = MakeText(scene, "RoomCodeDisplay", roomMenuPage);
    store->brickCountText = MakeText(scene, "BrickCountText", roomMenuPage, "0");
    Text* roomNameLabel = MakeText(scene, "RoomNameLabel", roomMenuPage);
    MakeText(scene, "ErrorText", errorMenu,
             "Something went wrong and you were brought back to the menu.");
    Button* errorClose = MakeButton(scene, "CloseButton", errorMenu);
    errorClose->onClick.Subscribe([session, errorMenu = Handle<GameObject>(errorMenu)] {
        if (errorMenu) errorMenu->SetActive(false);
        if (session->mainPage) session->mainPage->SetActive(true);
    });
    Button* settingsButton = MakeButton(scene, "SettingsButton", mainPage);
    settingsButton->onClick.Subscribe([session] {
        session->UpdateSettingsUI();
        session->DisableAllMenus();
        if (session->settingsPage) session->settingsPage->SetActive(true);
    });
    Button* leaveButton = MakeButton(scene, "LeaveButton", roomMenuPage);
    leaveButton->onClick.Subscribe([session] { session->BackToMenuWrapper(); });

    // Creating a room.
    auto* loadingScreen = createRoomPage->AddComponent<LoadingScreen>();
    auto* roomCodeScreen = roomCodePage->AddComponent<RoomCodeScreen>();
    loadingScreen->sessionManager = session;
    loadingScreen->loadingText = MakeText(scene, "CreateStatusText", createRoomPage);
    Button* createBack = MakeButton(scene, "BackButton", createRoomPage);
    createBack->gameObject().SetActive(false);
    loadingScreen->backButton = &createBack->gameObject();
    loadingScreen->roomCodeScreen = roomCodeScreen;
    roomCodeScreen->text = MakeText(scene, "RoomCodeScreenText", roomCodePage);
    roomCodeScreen->sessionManager = session;
    roomCodeScreen->loadingScreen = loadingPage;
    MakeButton(scene, "JoinButton", roomCodePage)->onClick.Subscribe([roomCodeScreen] {
        roomCodeScreen->JoinRoom();
    });

    // Settings controls, set from the settings without events and written back on change.
    auto toggle = [&](const char* name) {
        return Make(scene, name, miscSettingsPage)->AddComponent<Toggle>();
    };
    auto slider = [&](const char* name, float lo, float hi, bool whole) {
        auto* s = Make(scene, name, audioSettingsPage)->AddComponent<Slider>();
        s->minValue = lo;
        s->maxValue = hi;
        s->wholeNumbers = whole;
        return s;
    };
    session->teleportToggle = toggle("TeleportToggle");
    session->micEnabledToggle = toggle("MicEnabledToggle");
    session->otherMicsEnabledToogle = toggle("OtherMicsEnabledToggle");
    session->performanceMode = toggle("PerformanceModeToggle");
    session->musicPlayingToggle = toggle("MusicPlayingToggle");
    session->smoothTurnToggle = toggle("SmoothTurnToggle");
    session->brickClickSoundsToggle = toggle("BrickClickSoundsToggle");
    session->pushToTalkEnabledToggle = toggle("PushToTalkToggle");
    session->musicVolumeSlider = slider("MusicVolumeSlider", 0, 1, false);
    session->movementSpeedSlider = slider("MovementSpeedSlider", 0, 3, false);
    session->rotationSpeedSlider = slider("RotationSpeedSlider", 0, 180, false);
    session->vignetteSlider = slider("VignetteSlider", 0, 1, false);
    session->renderDistanceSlider = slider("RenderDistanceSlider", 1, 21, true);
    session->playerScaleSlider = slider("PlayerScaleSlider", 0, 9, true);
    session->brickShininessSlider = slider("BrickShininessSlider", 1, 7, true);
    session->musicVolumeSlider->onValueChanged.Subscribe(
        [settings](float v) { settings->SetMusicVolume(v); });
    session->brickShininessSlider->onValueChanged.Subscribe(
        [settings](float v) { settings->SetBrickShininessF(v); });
    session->brickClickSoundsToggle->onValueChanged.Subscribe(
        [settings](bool on) { settings->SetBrickClickSoundsEnabled(on); });

    // The settings' change events reach the components that apply them.
    brickSettings->superUltraPerformanceMode = [settings = Handle<UserSettings>(settings)] {
        return settings && settings->SuperUltraPerformanceMode();
    };
    brickSettings->brickClickSoundsEnabled = [settings = Handle<UserSettings>(settings)] {
        return !settings || settings->BrickClickSoundsEnabled();
    };
    brickSettings->loadingRoom = [session = Handle<SessionManager>(session)] {
        return session && session->Loading();
    };
    settings->PerformanceModeEnabledUpdated.Subscribe(
        [meshCache = Handle<BrickMeshCache>(meshCache)](bool on) {
            if (meshCache) meshCache->ClearCacheAndRecalculateMeshes(on);
        });
    settings->MusicVolumeUpdated.Subscribe([ambientMusic](float v) { ambientMusic->SetVolume(v); });
    settings->PlayMusicEnabledUpdated.Subscribe([musicPlayer](bool on) {
        if (on) {
            musicPlayer->UnPause();
        } else {
            musicPlayer->Pause();
        }
    });
    settings->BrickShininessUpdated.Subscribe(
        [reflectivity](int step) { reflectivity->SetReflectivity(step); });

    // The menu pointer and the loading canvas.
    auto* buttonInput = Make(scene, "ControllerButtonInput")->AddComponent<ControllerButtonInput>();
    buttonInput->roomService = roomService;
    buttonInput->leftMenuHand = menuLeftHand;
    buttonInput->rightMenuHand = menuRightHand;
    auto* loadingCanvas =
        Make(scene, "LoadingCanvas", head)->AddComponent<DisableLoadingScreenWhenConnected>();
    loadingCanvas->roomService = roomService;
    loadingCanvas->canvas = Make(scene, "Canvas", &loadingCanvas->gameObject());

    // The main page's own two panels: its buttons, and the options behind them.
    auto* menuReset = mainPage->AddComponent<InitializeNewMenu>();
    menuReset->mainMenu = Make(scene, "MainMenu", mainPage);
    menuReset->optionsMenu = Make(scene, "OptionsMenu", mainPage);

    // The session manager's references.
    session->roomService = roomService;
    session->downloadBricksOnLoad = download;
    session->userSettings = settings;
    session->buttonInput = buttonInput;
    session->ambientMusic = ambientMusic;
    session->musicPlayer = musicPlayer;
    session->loadingObjectRenderer = loadingRenderer;
    session->playerControllers = &playerControllers->transform();
    session->vrRig = &vrRig->transform();
    session->head = &head->transform();
    session->menuPlayerSpawnPoint = &menuSpawn->transform();
    session->gameSpawnPoint = &gameSpawn->transform();
    session->menuLeftHand = menuLeftHand;
    session->menuRightHand = menuRightHand;
    session->teleporterLeftHand = teleporterLeftHand;
    session->teleporterRightHand = teleporterRightHand;
    session->menuBoard = board;
    session->menuEnvironment = menuEnvironment;
    session->mainEnvironment = mainEnvironment;
    session->tutorialEnvironment = tutorialEnvironment;
    session->menuRoomCode = menuRoomCode;
    session->menuRoomCodeDisplay = menuRoomCodeDisplay;
    session->roomNameLabel = roomNameLabel;
    session->joiningStatusText = joiningStatusText;
    session->joiningBackButton = &joiningBackButton->gameObject();
    session->mainPage = mainPage;
    session->joinByCodePage = joinByCodePage;
    session->settingsPage = settingsPage;
    session->inGameMain = inGameMain;
    session->audioSettingsPage = audioSettingsPage;
    session->controlsSettingsPage = controlsSettingsPage;
    session->miscSettingsPage = miscSettingsPage;
    session->loadingPage = loadingPage;
    session->roomMenuPage = roomMenuPage;
    session->enterNamePage = enterNamePage;
    session->joinMenuPage = joinMenuPage;
    session->joinRecentPage = joinRecentPage;
    session->playersMenu = playersMenu;
    session->findFriendsMenu = findFriendsMenu;
    session->avatarEditorMenu = avatarEditorMenu;
    session->exportRoomMenu = exportRoomMenu;
    session->errorMenu = errorMenu;

    ComposeRendering(scene, {&head->transform(), &gameSpawn->transform(), settings,
                             session->renderDistanceSlider.Get(), loadingRenderer, download});
}

}  // namespace tessellon
