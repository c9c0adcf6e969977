#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/sequence.h"

namespace tessellon {

class AudioSource;
class Avatar;
class ControllerButtonInput;
class DownloadBricksOnLoad;
class MeshRenderer;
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
    static const std::string UpstreamText;
    static constexpr const char* OutOfDateText =
        "Error: Your game is out of date! Please update on Steam or the Oculus store.";
    static constexpr const char* NotFoundText =
        "Error: Room not found. Enter a valid room code or create a new room.";
    // Recorded when the room service neither connects within the wait nor reports a failure.
    static constexpr const char* ConnectTimeoutText = "Could not connect to the room";
    static constexpr double ConnectTimeoutSeconds = 15;

    // --- scene settings and references ----------------------------------------------------
    bool debugMode = false;
    bool oldMenuEnabled = true;

    Handle<RoomConnection> roomService;
    Handle<DownloadBricksOnLoad> downloadBricksOnLoad;
    Handle<UserSettings> userSettings;
    Handle<ControllerButtonInput> buttonInput;
    Handle<AudioSource> ambientMusic;
    Handle<AudioSource> musicPlayer;
    Handle<MeshRenderer> loadingObjectRenderer;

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

    void JoinRoomWrapper(const std::string& roomCode);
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
    void WarmResourceLoadCaches();
    void WarmOtherCaches();
    void Teleport(Transform& to);
    void SetStatus(const std::string& text);
    static void Show(const Handle<GameObject>& object, bool shown);

    std::string _roomPrefix;
    std::string _roomName;
    bool _loading = false;
    bool _inGameMenuUp = false;
    bool _didConnectToRoom = false;
    bool _menuReady = false;
    float _ambientMusicMaxVolume = 1.0f;
    SequenceHandle _joinGuard;
    SequenceHandle _tutorialGuard;
    int _connectedToken = 0;
    int _disconnectedToken = 0;
};

}  // namespace tessellon
