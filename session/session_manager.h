#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/sequence.h"

namespace tessellon {

class AdjustPlayerScale;
class AudioSource;
class Avatar;
class BrickMenuWarmer;
class ControllerButtonInput;
class DownloadBricksOnLoad;
class JoystickLocomotion;
class MeshRenderer;
class MovementVignette;
class RoomConnection;
class Slider;
class Text;
class Toggle;
class UserSettings;

// Drives the player's way through the game: the start-up into the tutorial or the main menu, the
// join sequence that turns a room code into a connected room full of downloaded bricks, the
// in-game menu, and the way back by reloading the scene when the player leaves or the
// connection drops. One per scene.
class SessionManager : public Component {
public:
    // The texts of failed joins and creations.
    static constexpr const char* NetworkText =
        "Error: Could not connect to the Tessellon server, are you connected to the internet?";
    // The upstream text; the sentence that sends players to the community is there only when
    // a community link is set.
    static std::string UpstreamText(const std::string& communityLink);
    static constexpr const char* OutOfDateText =
        "Error: Your game is out of date! Please update on Steam or the Oculus store.";
    static constexpr const char* NotFoundText =
        "Error: Room not found. Enter a valid room code or create a new room.";
    // Recorded when the room service never connected: it reported the failure, or it neither
    // connected within the wait nor reported anything.
    static constexpr const char* ConnectTimeoutText = "Could not connect to the room";
    // Recorded when a connected room service drops the connection.
    static constexpr const char* DisconnectedText = "Disconnected from room";
    static constexpr double ConnectTimeoutSeconds = 15;

    // --- scene settings and references ----------------------------------------------------
    bool debugMode = false;
    bool oldMenuEnabled = true;
    // Where the upstream text sends players for help; empty leaves that sentence out.
    std::string communityLink;

    Handle<RoomConnection> roomService;
    Handle<DownloadBricksOnLoad> downloadBricksOnLoad;
    Handle<UserSettings> userSettings;
    Handle<ControllerButtonInput> buttonInput;
    Handle<JoystickLocomotion> joystickLocomotion;
    Handle<MovementVignette> movementVignette;
    Handle<AdjustPlayerScale> adjustPlayerScale;
    Handle<AudioSource> ambientMusic;
    Handle<AudioSource> musicPlayer;
    Handle<MeshRenderer> loadingObjectRenderer;
    // Warmed once the room is joined (the brick picker).
    Handle<BrickMenuWarmer> brickPickerManager;

    Handle<Transform> playerControllers;
    Handle<Transform> vrRig;
    Handle<Transform> head;
    Handle<Transform> menuPlayerSpawnPoint;
    Handle<Transform> gameSpawnPoint;
    Handle<GameObject> menuLeftHand;
    Handle<GameObject> menuRightHand;
    Handle<GameObject> teleporterLeftHand;
    Handle<GameObject> teleporterRightHand;
    Handle<GameObject> menuBoard;
    Handle<GameObject> menuEnvironment;
    Handle<GameObject> mainEnvironment;
    Handle<GameObject> tutorialEnvironment;
    // Starts the tutorial (the tutorial manager's StartTutorial). Empty: the scene has no
    // tutorial, and the first start-up opens the main menu with the flag left as it is.
    std::function<void()> startTutorial;

    Handle<Text> menuRoomCode;
    Handle<Text> menuRoomCodeDisplay;
    Handle<Text> roomNameLabel;
    Handle<Text> joiningStatusText;
    Handle<GameObject> joiningBackButton;

    // The pages DisableAllMenus hides, in this order.
    Handle<GameObject> mainPage, joinByCodePage, settingsPage, inGameMain, audioSettingsPage,
        controlsSettingsPage, miscSettingsPage, loadingPage, roomMenuPage, enterNamePage,
        joinMenuPage, joinRecentPage, playersMenu, findFriendsMenu, avatarEditorMenu,
        exportRoomMenu;
    Handle<GameObject> errorMenu;
    // On the error page, under its fixed sentence: why the player came back to the menu.
    Handle<Text> errorReasonText;

    // The settings controls of UpdateSettingsUI.
    Handle<Toggle> teleportToggle, micEnabledToggle, otherMicsEnabledToogle, performanceMode,
        musicPlayingToggle, smoothTurnToggle, brickClickSoundsToggle, pushToTalkEnabledToggle;
    Handle<Slider> musicVolumeSlider, movementSpeedSlider, rotationSpeedSlider, vignetteSlider,
        renderDistanceSlider, playerScaleSlider, brickShininessSlider;

    // --- what other components call --------------------------------------------------------
    bool Connected() const;
    bool Loading() const { return _loading; }
    bool InGameMenuUp() const { return _inGameMenuUp; }
    const std::string& GetRoomName() const { return _roomName; }
    const std::string& roomPrefix() const { return _roomPrefix; }
    std::string RoomServiceNameForCode(const std::string& code) const { return _roomPrefix + code; }
    bool joinGuardHeld() const { return static_cast<bool>(_joinGuard); }
    // True once the start-up has opened the main menu (and not the tutorial).
    bool menuReady() const { return _menuReady; }
    // True once the start-up has handed over to the tutorial: from then until the scene reloads
    // the player is in the tutorial's private room (or on the way into it).
    bool tutorialStarted() const { return _tutorialStarted; }
    // The room the player is in as notices and the console name it: the room code, or in the
    // tutorial the name of its private room (empty until the tutorial asks for one).
    std::string CurrentRoom() const;

    // Where the player is on the way into and out of a room.
    //   Menu        on the menus, no join has run since the scene was loaded (or the last
    //               one was refused before it started)
    //   Joining     a join sequence runs
    //   JoinFailed  the last join ended in an error; its text is the loading page's status
    //   InRoom      the join has placed the player in the connected room
    //   Leaving     the leave fade runs; the scene reloads next
    enum class Stage { Menu, Joining, JoinFailed, InRoom, Leaving };
    Stage stage() const;
    // Why a join, or a room creation (which ends in one), cannot start now: a join runs, the
    // player is in a room (leave it first) or leaving, or the session has not started up (its
    // main menu is not up yet). Empty when it can.
    std::string JoinRefusal() const;

    // Sets the code and starts the join sequence. Refused (false, logged, nothing changed)
    // while JoinRefusal() has a reason. A code that no room can have (not 6 or 8 digits) fails
    // at once with the not-found text and is not kept as the room code.
    bool JoinRoomWrapper(const std::string& roomCode);
    // --- what menu buttons call -------------------------------------------------------------
    void JoinRoomWrapper();
    void PressJoinGameNumberButton(const std::string& key);
    void ResetRoomName();
    void ClearRoomName();
    void UpdateNumberOnMenuUI();
    void CreateAndJoin();
    std::string RandomRoomName() const;
    void BackToMenuWrapper();
    void PlayTutorial();
    void UpdateSettingsUI();
    void DisableAllMenus();
    void MoveMenuToFrontOfUser();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    Sequence StartUp();
    Sequence JoinRoom();
    Sequence BackToMenu();
    Sequence TutorialSequence();
    void JoinFailure(const std::string& text);
    void OnMenu();
    void ToggleInGameMenu();
    void DidConnectToRoom();
    void DidDisconnectFromRoom();
    void OnAvatar(Avatar& avatar, bool created);
    SequenceHandle StartJoin();
    void WarmResourceLoadCaches();
    void WarmOtherCaches();
    // The player's rig root to a pose, with the comfort vignette held off for the jump.
    void Teleport(Transform& to);
    void WithVignetteHeldOff(const std::function<void()>& move);
    void EnableJoystickLocomotion(bool enabled);
    void SetStatus(const std::string& text);
    static void Show(const Handle<GameObject>& object, bool shown);

    std::string _roomPrefix;
    std::string _roomName;
    bool _loading = false;
    bool _inGameMenuUp = false;
    bool _didConnectToRoom = false;
    bool _menuReady = false;
    bool _tutorialStarted = false;
    bool _joinFailed = false;
    bool _inRoom = false;
    bool _leaving = false;
    float _ambientMusicMaxVolume = 1.0f;
    SequenceHandle _joinGuard;
    // The running join sequence, guarded or not: one at a time.
    SequenceHandle _joinSequence;
    SequenceHandle _tutorialGuard;
    int _connectedToken = 0;
    int _disconnectedToken = 0;
    int _avatarCreatedToken = 0;
    int _avatarDestroyedToken = 0;
};

}  // namespace tessellon
