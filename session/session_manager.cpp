/*
 * Carries one scene's session through coroutines that hide, show and move scene objects, with
 * flags that tell how far it has come. StartUp ends in the tutorial or the menu; JoinRoom then
 * checks the code, version and room, downloads the bricks, fades out, connects and uncovers the
 * room. The room service's events set the flag JoinRoom waits for, or start the way back. Leaving
 * fades out and reloads the scene, so the flags start afresh with the next session, and only
 * LoadingError and the user settings carry anything over. JoinRefusal and the guard handles keep
 * these sequences from overlapping.
 */
#include "session/session_manager.h"

#include <glm/geometric.hpp>

#include "backend/brick_server_interface.h"
#include "backend/download_bricks_on_load.h"
#include "catalogue/brick_color_map.h"
#include "catalogue/brick_data.h"
#include "common/coroutine_with_data.h"
#include "common/game_events.h"
#include "common/release_version.h"
#include "movement/adjust_player_scale.h"
#include "movement/joystick_locomotion.h"
#include "movement/movement_vignette.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/render/mesh_renderer.h"
#include "platform/room/avatar.h"
#include "platform/room/room_connection.h"
#include "platform/ui/widgets.h"
#include "session/brick_menu_warmer.h"
#include "session/controller_button_input.h"
#include "session/loading_error.h"
#include "session/room_codes.h"
#include "session/screen_fade_provider.h"
#include "session/session_world.h"
#include "session/version_check.h"
#include "settings/user_settings.h"
#include "shared_state/brick_id.h"

namespace tessellon {

std::string SessionManager::UpstreamText(const std::string& communityLink) {
    std::string text = "Error: Received an error status from the Tessellon datastore.";
    if (!communityLink.empty()) {
        text += "\n\nPlease join the Discord at " + communityLink + " or wait a few minutes.";
    }
    return text;
}

// An unset handle is skipped, so a scene may leave out pages, hands or environments it does not
// have.
void SessionManager::Show(const Handle<GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}

// The prefix depends on the release version. Room look-up, download and connection all put it
// before the code, so the three must keep using the same prefix to mean the same room.
void SessionManager::Awake() {
    _roomPrefix = RoomCodes::RoomPrefix(ReleaseVersion::VersionString());
}

void SessionManager::Start() {
    StartSequence(StartUp());
}

// The subscribed callbacks capture this, so they must be gone before the object is. A token of 0
// means that StartUp has not subscribed that event.
void SessionManager::OnDestroy() {
    if (!roomService) return;
    if (_connectedToken) roomService->connectedToRoom.Unsubscribe(_connectedToken);
    if (_disconnectedToken) roomService->disconnectedFromRoom.Unsubscribe(_disconnectedToken);
    AvatarRegistry& avatars = roomService->avatarRegistry();
    if (_avatarCreatedToken) avatars.avatarCreated.Unsubscribe(_avatarCreatedToken);
    if (_avatarDestroyedToken) avatars.avatarDestroyed.Unsubscribe(_avatarDestroyedToken);
}

bool SessionManager::Connected() const {
    return roomService && roomService->connected();
}

std::string SessionManager::CurrentRoom() const {
    // The tutorial joins its room itself; the session never holds a code for it.
    if (_tutorialStarted) return roomService ? roomService->roomName() : std::string();
    return _roomName;
}

void SessionManager::SetStatus(const std::string& text) {
    if (joiningStatusText) joiningStatusText->SetText(text);
}

void SessionManager::Teleport(Transform& to) {
    WithVignetteHeldOff([this, &to] {
        if (playerControllers) {
            playerControllers->SetPositionAndRotation(to.position(), to.rotation());
        }
    });
}

void SessionManager::WithVignetteHeldOff(const std::function<void()>& move) {
    if (MovementVignette* vignette = movementVignette.Get()) {
        vignette->WithVignetteDisabled(move);
    } else {
        // With no vignette in the scene the move itself must still happen.
        move();
    }
}

void SessionManager::EnableJoystickLocomotion(bool enabled) {
    if (JoystickLocomotion* locomotion = joystickLocomotion.Get()) locomotion->SetEnabled(enabled);
}

// ---- start-up ------------------------------------------------------------------------------

Sequence SessionManager::StartUp() {
    _roomName.clear();
    if (roomService) {
        // Subscribed ahead of the tutorial branch below, which returns early: the tutorial's room
        // needs these handlers too.
        _connectedToken =
            roomService->connectedToRoom.Subscribe([this](RoomConnection&) { DidConnectToRoom(); });
        _disconnectedToken = roomService->disconnectedFromRoom.Subscribe(
            [this](RoomConnection&) { DidDisconnectFromRoom(); });
        AvatarRegistry& avatars = roomService->avatarRegistry();
        _avatarCreatedToken =
            avatars.avatarCreated.Subscribe([this](Avatar& avatar) { OnAvatar(avatar, true); });
        _avatarDestroyedToken =
            avatars.avatarDestroyed.Subscribe([this](Avatar& avatar) { OnAvatar(avatar, false); });
    }
    Show(tutorialEnvironment, false);
    WarmResourceLoadCaches();
    BrickId::FetchNewBrickID();

    UserSettings* settings = userSettings.Get();
    if (settings && !settings->TutorialPlayed() && startTutorial) {
        // The tutorial moves the player, joins its own room and fades in by itself; the flag
        // stays as it is until the tutorial has been played to its end (or left).
        _tutorialStarted = true;
        // The flag is set before this call, so a notice sent from within it already takes its room
        // name from the room service through CurrentRoom(). _menuReady stays false on this path.
        startTutorial();
        co_return;
    }

    if (menuPlayerSpawnPoint) Teleport(*menuPlayerSpawnPoint);
    Show(mainEnvironment, false);
    // Comes before the nickname check because OnMenu shows the main page, which a player without a
    // nickname must see replaced by the name page.
    OnMenu();
    if (settings && settings->Nickname().empty()) {
        Show(mainPage, false);
        Show(enterNamePage, true);
    }
    EnableJoystickLocomotion(false);
    // Read before the music is silenced: this is the level that Unfade brings it up to.
    _ambientMusicMaxVolume = settings ? settings->MusicVolume() : 1.0f;
    if (ambientMusic) ambientMusic->SetVolume(0);
    // The error was recorded by the session before the reload. A player who chose to leave gets
    // the plain menu, even if the disconnection recorded a reason as well.
    if (LoadingError::GetError() && !LoadingError::IntentionalDisconnect) {
        DisableAllMenus();
        Show(errorMenu, true);
        if (errorReasonText) errorReasonText->SetText(*LoadingError::GetError());
        GameEvents::Emit("error", MessageNotice{*LoadingError::GetError()});
    }
    // Both are reset once they have been used, or the next reload would act on this session's
    // reason again.
    LoadingError::IntentionalDisconnect = false;
    LoadingError::ClearError();
    // Joins are allowed from here on, after OnMenu has cleared the room code and before the fade
    // has finished.
    _menuReady = true;
    co_await ScreenFadeProvider::Unfade(ambientMusic.Get(), _ambientMusicMaxVolume, true);
    if (debugMode) CreateAndJoin();
}

void SessionManager::WarmResourceLoadCaches() {
    // Templates are factories here, so a look-up is all the warming there is; it still proves
    // that every type has both templates before a join needs them.
    const Resources& resources = scene().resources();
    for (const auto& brick : BrickData::AllBricks()) {
        const std::string name(brick.PrefabName);
        // A brick type needs two templates, its own name and that name with " - Placed". A missing
        // one is logged and start-up goes on.
        if (!resources.HasTemplate(name) || !resources.HasTemplate(name + " - Placed")) {
            Log::Warning("No templates for brick type " + name);
        }
    }
}

void SessionManager::OnMenu() {
    if (loadingObjectRenderer) loadingObjectRenderer->SetEnabled(true);
    Show(menuBoard, oldMenuEnabled);
    if (vrRig && menuPlayerSpawnPoint) {
        WithVignetteHeldOff([this] { vrRig->SetPosition(menuPlayerSpawnPoint->position()); });
    }
    // Hides the main page along with the others, so the main page has to be shown after it.
    DisableAllMenus();
    Show(mainPage, true);
    Show(menuEnvironment, true);
    ClearRoomName();
    Show(teleporterLeftHand, false);
    Show(teleporterRightHand, false);
}

void SessionManager::DisableAllMenus() {
    // errorMenu is not in this list, so StartUp can show it after the call, and a caller that
    // wants it hidden must do that itself.
    for (const auto* page :
         {&mainPage, &joinByCodePage, &settingsPage, &inGameMain, &audioSettingsPage,
          &controlsSettingsPage, &miscSettingsPage, &loadingPage, &roomMenuPage, &enterNamePage,
          &joinMenuPage, &joinRecentPage, &playersMenu, &findFriendsMenu, &avatarEditorMenu,
          &exportRoomMenu}) {
        Show(*page, false);
    }
}

// ---- room code entry -----------------------------------------------------------------------

void SessionManager::PressJoinGameNumberButton(const std::string& key) {
    // The key edits _roomName in place, and the label is redrawn only when PressNumberKey reports
    // true.
    if (RoomCodes::PressNumberKey(_roomName, key)) UpdateNumberOnMenuUI();
}

void SessionManager::ResetRoomName() {
    ClearRoomName();
}

void SessionManager::ClearRoomName() {
    _roomName.clear();
    UpdateNumberOnMenuUI();
}

void SessionManager::UpdateNumberOnMenuUI() {
    if (!menuRoomCode) return;
    // The prompt stands in for an empty code, so clearing the code brings it back.
    menuRoomCode->SetText(_roomName.empty() ? "Enter a room code"
                                            : RoomCodes::FormatRoomName(_roomName));
}

std::string SessionManager::RandomRoomName() const {
    return RoomCodes::RandomRoomName();
}

// ---- joining -------------------------------------------------------------------------------

SessionManager::Stage SessionManager::stage() const {
    // The order matters because several of these can hold at once. While the leave fade runs the
    // room may still be connected, and a running join counts as Joining until its last step,
    // although the connection is up well before that.
    if (_leaving) return Stage::Leaving;
    if (_joinSequence.IsRunning()) return Stage::Joining;
    if (_inRoom && Connected()) return Stage::InRoom;
    if (_joinFailed) return Stage::JoinFailed;
    return Stage::Menu;
}

std::string SessionManager::JoinRefusal() const {
    if (_leaving) return "the player is leaving the room";
    if (_joinSequence.IsRunning()) return "a join is already running";
    // A fresh session's start-up opens the main menu and forgets any room code: a join begun
    // before it would go on with an empty code.
    if (!_menuReady && !_tutorialStarted) return "the main menu is not up yet";
    // _inRoom is not reset within a session, so after a dropped connection a join is still refused
    // until the scene has reloaded. The connection is asked as well because the tutorial connects
    // without setting _inRoom.
    if (_inRoom || Connected() || (roomService && roomService->connecting())) {
        if (_tutorialStarted) return "the player is in the tutorial: leave it first";
        return "already in room " + RoomCodes::FormatRoomNameAnyLenNoMono(_roomName) +
               ": leave it first";
    }
    return {};
}

SequenceHandle SessionManager::StartJoin() {
    // Cleared before the sequence starts, so a failure that JoinRoom records right away is not
    // wiped out afterwards.
    _joinFailed = false;
    _joinSequence = StartSequence(JoinRoom());
    return _joinSequence;
}

bool SessionManager::JoinRoomWrapper(const std::string& roomCode) {
    if (const std::string refusal = JoinRefusal(); !refusal.empty()) {
        // The code can be any text here, so the log takes its first 16 characters at most.
        Log::Warning("Not joining room " + roomCode.substr(0, 16) + ": " + refusal);
        return false;
    }
    if (!RoomCodes::IsJoinable(roomCode)) {
        // No room has such a code, and a code typed on the pad is never one: keep the code as
        // it was rather than some text that is not a code.
        JoinFailure(NotFoundText);
        // True means the request was accepted and not refused. The failure itself shows in stage()
        // as JoinFailed and in the status text.
        return true;
    }
    _roomName = roomCode;
    StartJoin();
    return true;
}

void SessionManager::JoinRoomWrapper() {
    if (const std::string refusal = JoinRefusal(); !refusal.empty()) {
        Log::Warning("Not joining: " + refusal);
        return;
    }
    // Uses the code typed on the pad as it stands, even empty or too short; JoinRoom checks it and
    // reports the failure.
    StartJoin();
}

void SessionManager::CreateAndJoin() {
    if (joinGuardHeld() || !JoinRefusal().empty()) return;
    _roomName = RoomCodes::RandomRoomName();
    SequenceHandle join = StartJoin();
    // A join that has already ended has released the guard in JoinFailure, and storing its handle
    // now would undo that. Joins by code do not take the guard, so BackToMenu can interrupt them
    // but not a created room's join.
    if (join.IsRunning()) _joinGuard = join;
}

// Ends a join that has not connected: the session stays in this scene, the back button returns,
// and releasing the guard lets the player leave or try again. The caller must return right after
// it, as it does not stop the sequence.
void SessionManager::JoinFailure(const std::string& text) {
    SetStatus(text);
    Show(joiningBackButton, true);
    _joinGuard = {};
    _joinFailed = true;
    GameEvents::Emit("error", MessageNotice{text});
}

Sequence SessionManager::JoinRoom() {
    // Hidden while the join runs; JoinFailure brings it back.
    Show(joiningBackButton, false);
    SetStatus("Establishing connection...");
    // The menu's overload starts the sequence without checking the code. Checking here, before the
    // world is cleared, means a bad code costs nothing.
    if (!RoomCodes::IsJoinable(_roomName)) {
        JoinFailure(NotFoundText);
        co_return;
    }
    _loading = true;
    SessionWorld::ClearAndRemoveFromWorld();
    if (menuRoomCodeDisplay) {
        menuRoomCodeDisplay->SetText(RoomCodes::FormatRoomNameAnyLenNoMono(_roomName));
    }

    BrickServerInterface* server = BrickServerInterface::GetInstance();
    if (!server) Log::Error("No backend client in the scene");
    std::string versionFailure;
    // The check reports through the string, and an empty one means go on. The string lives in this
    // coroutine's frame, so the reference holds across the wait.
    co_await CheckVersion(server, versionFailure);
    if (!versionFailure.empty()) {
        JoinFailure(versionFailure);
        co_return;
    }

    SetStatus("Fetching room metadata...");
    {
        CoroutineWithData info(*server, server->RoomInfo(_roomPrefix + _roomName));
        co_await info.coroutine;
        const auto* answer = info.ResultAs<RoomInfoResponse>();
        const std::string name = answer && answer->name ? *answer->name : std::string();
        if (roomNameLabel) roomNameLabel->SetText(RoomDisplayName::DisplayNameForRoomName(name));
        // A request that brought no usable answer ends like a room that does not exist, with the
        // not-found text.
        if (!answer || !answer->Exists()) {
            Log::Error("Room doesn't exist!");
            JoinFailure(NotFoundText);
            co_return;
        }
    }

    Log::Info("Downloading...");
    DownloadBricksOnLoad* download = downloadBricksOnLoad.Get();
    if (!download) {
        Log::Error("No room download in the scene");
        JoinFailure(NetworkText);
        co_return;
    }
    // The same component serves a retry after a failed join, so it is reset before the wait below
    // reads its done flag.
    download->Reset();
    download->StartLoading(_roomPrefix + _roomName, joiningStatusText.Get());
    // The lambda keeps its own handle and also ends the wait when the component has gone. The
    // check after it then counts that as a failed download.
    co_await WaitUntil{
        [download = downloadBricksOnLoad] { return !download || download->isDoneDownloading; }};
    if (!downloadBricksOnLoad || downloadBricksOnLoad->Errored()) {
        Log::Error("Errored while downloading!");
        // Tells a datastore error from a network one, as the player is given different advice for
        // each.
        const bool upstream = downloadBricksOnLoad && downloadBricksOnLoad->upstreamError;
        JoinFailure(upstream ? UpstreamText(communityLink) : std::string(NetworkText));
        co_return;
    }

    Log::Info("Downloading succeeded, moving on");
    Show(menuLeftHand, false);
    Show(menuRightHand, false);
    SetStatus("Status: Joining room...");
    // Must be read before Fade takes the volume to 0, because the Unfade at the end of the join
    // returns to this value.
    if (ambientMusic) _ambientMusicMaxVolume = ambientMusic->volume();
    co_await ScreenFadeProvider::Fade(ambientMusic.Get());

    if (musicPlayer) musicPlayer->Pause();
    // The microphone permission is an Android request; a desktop has nothing to ask.
    if (!roomService) {
        Log::Error("No room service in the scene");
        JoinFailure(NetworkText);
        co_return;
    }
    roomService->Connect(_roomPrefix + _roomName);
    const double connectStart = time().time;
    // DidConnectToRoom sets the flag, so this only polls it once a frame. A connection begun at
    // 100 s is given up on the first frame at or after 115 s.
    while (!_didConnectToRoom && time().time - connectStart < ConnectTimeoutSeconds) {
        co_await NextFrame{};
    }
    if (!_didConnectToRoom) {
        // Left like this the player would sit behind the loading cube for good: record why and
        // go back to the main menu, where the error page tells it.
        Log::Error("Connecting to the room failed: no connection within 15 s");
        LoadingError::SetError(ConnectTimeoutText);
        // With this true, StartUp would skip the error page. Should Disconnect raise the
        // disconnected event, its handler records the same text, because _didConnectToRoom is
        // still false.
        LoadingError::IntentionalDisconnect = false;
        if (roomService) roomService->Disconnect();
        _joinGuard = {};
        scene().Reload();
        co_return;
    }

    if (downloadBricksOnLoad) downloadBricksOnLoad->LoadBricksParentedToHeads();
    // Added only after the connection is up, so codes that failed earlier in the join do not enter
    // the recent list.
    if (userSettings) userSettings->AddRecentRoom(_roomName);
    WarmOtherCaches();
    if (brickPickerManager) brickPickerManager->WarmMenu();

    BrickColorMap::WarmColorDictionary();
    if (buttonInput) buttonInput->DisableMenuControls();
    // The environments are swapped and the player moved between the two fades, while the loading
    // cube covers the view.
    Show(menuEnvironment, false);
    Show(mainEnvironment, true);
    if (gameSpawnPoint) Teleport(*gameSpawnPoint);
    Show(menuBoard, false);
    co_await WaitSeconds{0.25};

    _loading = false;
    // The player was paused after the fade-out; with music switched off in the settings it stays
    // paused.
    if (musicPlayer && (!userSettings || userSettings->PlayMusicEnabled())) musicPlayer->UnPause();
    EnableJoystickLocomotion(true);
    co_await ScreenFadeProvider::Unfade(ambientMusic.Get(), _ambientMusicMaxVolume, true);
    if (loadingObjectRenderer) loadingObjectRenderer->SetEnabled(false);
    // Set last, so stage() goes from Joining straight to InRoom once the view is clear. Releasing
    // the guard makes BackToMenu possible again after a created room's join.
    _inRoom = true;
    _joinGuard = {};
}

void SessionManager::WarmOtherCaches() {
    // Exercises the grab and placement paths on throw-away bricks far below the building, as far
    // as those paths exist.
    SessionWorld::WarmBrickPaths(scene(), roomService.Get(), playerControllers.Get());
}

// ---- in the room ---------------------------------------------------------------------------

void SessionManager::Update() {
    // Connected() also holds in the tutorial's room, so the menu opens there too. It reacts to the
    // release, so holding the button down toggles once.
    if (!Connected()) return;
    const Input* input = scene().GetSystem<Input>();
    if (!input) return;
    if (input->GetButtonUp(Hand::Left, ControllerButton::Menu) ||
        input->GetButtonUp(Hand::Right, ControllerButton::Menu) || input->GetKeyUp(Key::M)) {
        ToggleInGameMenu();
    }
}

void SessionManager::ToggleInGameMenu() {
    Avatar* local = roomService ? roomService->avatarRegistry().localAvatar() : nullptr;
    auto showHands = [local](bool shown) {
        if (!local) return;
        if (local->leftHand) local->leftHand->gameObject().SetActive(shown);
        if (local->rightHand) local->rightHand->gameObject().SetActive(shown);
    };
    if (_inGameMenuUp) {
        _inGameMenuUp = false;
        // The player scale is applied when the menu closes, not while it is open.
        if (AdjustPlayerScale* scale = adjustPlayerScale.Get()) scale->ChangePlayerScale();
        EnableJoystickLocomotion(true);
        if (buttonInput) buttonInput->DisableMenuControls();
        Show(menuBoard, false);
        Show(menuLeftHand, false);
        Show(menuRightHand, false);
        showHands(true);
    } else {
        _inGameMenuUp = true;
        // Hides inGameMain too, so that page is shown after it.
        DisableAllMenus();
        Show(inGameMain, true);
        EnableJoystickLocomotion(false);
        if (buttonInput) buttonInput->EnableMenuControls();
        Show(menuBoard, true);
        // The board is placed once per opening and does not follow the head afterwards.
        MoveMenuToFrontOfUser();
        Show(menuLeftHand, false);
        Show(menuRightHand, true);
        Show(teleporterLeftHand, false);
        Show(teleporterRightHand, false);
        // The avatar's own hands give way to the menu hand while the menu is up, and come back
        // when it closes.
        showHands(false);
    }
}

void SessionManager::MoveMenuToFrontOfUser() {
    if (!menuBoard || !head) return;
    const bool connected = Connected();
    glm::vec3 d = head->forward();
    // Dropping the vertical part keeps the board level with the head however far the player looks
    // up or down.
    d.y = 0;
    // Looking straight up or down leaves almost no length, and normalizing that would divide by
    // zero, so the board then goes along +Z.
    d = glm::length(d) > 1e-6f ? glm::normalize(d) : glm::vec3(0, 0, 1);
    const glm::vec3 headPosition = head->position();
    // With the head at (0, 1.6, 0) facing +Z, a connected player gets the board at (0, 1.8, 2.8)
    // and one on the menus at (0, 3, 10), once the lift below is added.
    glm::vec3 position = headPosition + d * (connected ? 2.8f : 10.0f);
    // Taken before the board is raised, so the direction is level and the board stands upright
    // instead of tilting.
    const glm::quat rotation = math::LookRotation(position - headPosition);
    position += glm::vec3(0, connected ? 0.2f : 1.4f, 0);
    menuBoard->transform().SetPositionAndRotation(position, rotation);
}

void SessionManager::DidConnectToRoom() {
    // JoinRoom's wait ends on this flag, and DidDisconnectFromRoom uses it to choose the reason.
    _didConnectToRoom = true;
    GameEvents::Emit("connected",
                     ClientNotice{CurrentRoom(), roomService ? roomService->clientID() : -1});
    Avatar* local = roomService ? roomService->avatarRegistry().localAvatar() : nullptr;
    if (!local || !local->head) return;
    for (MeshRenderer* renderer :
         local->head->gameObject().GetComponentsInChildren<MeshRenderer>(true)) {
        // The player's view sits inside their own avatar's head, so its meshes are switched off
        // here.
        renderer->SetEnabled(false);
    }
}

void SessionManager::DidDisconnectFromRoom() {
    // The room service tells a connection that never came about the same way as one that
    // dropped; the player is told which of the two it was.
    const char* reason = _didConnectToRoom ? DisconnectedText : ConnectTimeoutText;
    // Recorded for a deliberate leave as well; StartUp ignores it then because
    // IntentionalDisconnect is set.
    LoadingError::SetError(reason);
    // Sent only if a connection existed, so listeners do not get a "disconnected" without an
    // earlier "connected".
    if (_didConnectToRoom) GameEvents::Emit("disconnected", ReasonNotice{reason});
    StartSequence(BackToMenu());
}

void SessionManager::OnAvatar(Avatar& avatar, bool created) {
    // The local player is announced by the "connected" notice instead.
    if (avatar.isLocal()) return;
    GameEvents::Emit(created ? "player-joined" : "player-left",
                     ClientNotice{CurrentRoom(), avatar.ownerId()});
}

// ---- leaving -------------------------------------------------------------------------------

void SessionManager::BackToMenuWrapper() {
    // Set before BackToMenu, which reads it for the notice, and left set across the reload so that
    // StartUp shows no error page.
    LoadingError::IntentionalDisconnect = true;
    // Leaving the tutorial counts as having played it; otherwise the next start-up would go
    // straight back into it.
    if (userSettings) userSettings->SetTutorialPlayed(true);
    StartSequence(BackToMenu());
}

Sequence SessionManager::BackToMenu() {
    // The guard is held by a created room's join or by a leave fade already running, so a second
    // request to leave, or a disconnection during the fade, does not start another fade and
    // reload.
    if (joinGuardHeld()) co_return;
    if (LoadingError::IntentionalDisconnect && Connected()) {
        GameEvents::Emit("disconnected", ReasonNotice{"left the room"});
    }
    // From here JoinRefusal turns joins away, so none can begin during the fade.
    _leaving = true;
    SequenceHandle fade = StartSequence(ScreenFadeProvider::Fade(ambientMusic.Get()));
    // The fade runs as its own sequence so that its handle can serve as the guard. It is not
    // released here, as the reload ends this session.
    _joinGuard = fade;
    co_await fade;
    scene().Reload();
}

void SessionManager::PlayTutorial() {
    // The guard is not cleared again in this session: the sequence ends in a reload, and repeated
    // presses during the fade do nothing.
    if (_tutorialGuard) return;
    _tutorialGuard = StartSequence(TutorialSequence());
}

Sequence SessionManager::TutorialSequence() {
    // This is what leads to the tutorial: after the reload StartUp finds the flag false and takes
    // the tutorial branch, provided startTutorial is set.
    if (userSettings) userSettings->SetTutorialPlayed(false);
    co_await ScreenFadeProvider::Fade(ambientMusic.Get());
    scene().Reload();
}

// ---- settings controls ---------------------------------------------------------------------

void SessionManager::UpdateSettingsUI() {
    UserSettings* s = userSettings.Get();
    if (!s) return;
    auto toggle = [](const Handle<Toggle>& t, bool on) {
        // Set without notifying, so that filling in the page does not fire the controls' change
        // handlers as if the player had moved them.
        if (t) t->SetIsOnWithoutNotify(on);
    };
    auto slider = [](const Handle<Slider>& sl, float value) {
        if (sl) sl->SetValueWithoutNotify(value);
    };
    toggle(teleportToggle, s->TeleportTriggersEnabled());
    toggle(micEnabledToggle, s->MicrophoneEnabled());
    toggle(otherMicsEnabledToogle, s->OtherPlayersMicsEnabled());
    toggle(performanceMode, s->SuperUltraPerformanceMode());
    toggle(musicPlayingToggle, s->PlayMusicEnabled());
    toggle(smoothTurnToggle, s->SmoothRotationEnabled());
    toggle(brickClickSoundsToggle, s->BrickClickSoundsEnabled());
    slider(musicVolumeSlider, s->MusicVolume());
    slider(movementSpeedSlider, s->MovementSpeed());
    slider(rotationSpeedSlider, s->RotationSpeed());
    slider(vignetteSlider, s->VignetteStrength());
    slider(renderDistanceSlider, static_cast<float>(s->RenderDistance()));
    slider(playerScaleSlider, static_cast<float>(s->PlayerScale()));
    toggle(pushToTalkEnabledToggle, s->PushToTalkEnabled());
    slider(brickShininessSlider, static_cast<float>(s->BrickShininess()));
}

}  // namespace tessellon
