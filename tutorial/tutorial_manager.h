#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/brick.h"
#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/sequence.h"
#include "tutorial/tutorial_controls.h"
#include "world/tutorial_state.h"

namespace tessellon {

class AudioSource;
class Button;
class ControllerButtonInput;
class MeshRenderer;
class RoomConnection;
class Text;
class UserSettings;
class XRRig;
enum class Key;

// Takes a first-time player through the controls in a private room of the room service: moves
// the player to the tutorial area, joins "tutorial-" + user id + a random number, makes the
// first brick and then walks through a fixed chain of steps. Each step shows one text on the
// board and waits for one action (place a brick, move, fly, turn, open the picker, take bricks,
// touch the palette, set a spawner, spawn bricks); then the success sound plays, the text is
// struck through and cross-fades to the next. Reaching the last text marks the tutorial played.
// While it runs (IsTutorialRunning), a placed brick is neither sent to the room nor stored.
// One per scene, on the object tagged "TutorialManager".
class TutorialManager final : public Component, public TutorialState {
public:
    static constexpr int TextCount = 11;
    static constexpr double ConnectTimeoutSeconds = 10;
    static constexpr const char* RoomPrefix = "tutorial-";
    static constexpr int MaxRoomNumber = 99999;
    static constexpr float FadeSpeed = 1.8f;
    static constexpr double StrikeSeconds = 0.8;
    // The step that counts bricks taken or spawned waits for this many more brick objects.
    static constexpr int BricksToTake = 3;
    static constexpr const char* FirstBrickType = "4x2";
    static constexpr const char* SecondBrickType = "2x2";
    static constexpr Color32 FirstBrickColor{118, 85, 227, 255};
    static constexpr Color32 SecondBrickColor{227, 118, 85, 255};

    // --- scene settings and references ----------------------------------------------------
    Handle<RoomConnection> roomService;
    Handle<UserSettings> userSettings;
    Handle<GameObject> tutorialEnvironment;
    Handle<AudioSource> ambientMusic;
    Handle<MeshRenderer> loadingObjectRenderer;
    Handle<GameObject> menuLeftHand, menuRightHand;
    Handle<GameObject> teleporterLeftHand, teleporterRightHand;
    Handle<ControllerButtonInput> buttonInput;
    Handle<AudioSource> canvasAudioSource;
    Handle<XRRig> vrRig;
    Handle<Button> roomMenuButton;
    Handle<Transform> tutorialSpawnPoint, firstBrickSpawnPoint, secondBrickSpawnPoint;
    // The instruction texts, in the order they are shown; all but the first start hidden.
    Handle<Text> firstTextBox, secondTextBox, thirdTextBox, fourthTextBox, fifthTextBox,
        sixthTextBox, seventhTextBox, seventhAndAHalfthTextBox, eighthTextBox, ninthTextBox,
        lastTextBox;
    // The placed bricks of the tutorial's table, made on this device only when it starts, so
    // that the first bricks have something to snap onto.
    std::vector<Brick> tableBricks;
    TutorialControls controls;

    Handle<GameObject> firstBrick, secondBrick;

    static TutorialManager* GetInstance();

    void StartTutorial();
    bool IsTutorialRunning() const override { return _startedTutorial; }
    void PlaySuccessTrack();
    GameObject* CreateNewBrick(const std::string& prefabName, const Transform& t,
                               const Color32& color);
    static void EnablePhysicsOnBrick(GameObject& brick);
    Sequence AnimateBetweenTextObjectsWithCross(Handle<Text> oldText, Handle<Text> newText);
    void MovePlayerToTutorial();

    // The text of a step (0 = firstTextBox ... 10 = lastTextBox); empty outside.
    Handle<Text> TextBox(int step) const;
    // Where the player is: the step whose text is shown (0 to 10), -1 before the first step
    // is up. Stays 10 once finished.
    int step() const { return _step; }
    bool advancing() const { return _advancing; }
    bool finished() const { return _finished; }
    bool connectedToRoomService() const { return _connectedToRoomService; }
    bool starting() const { return _startTutorialCoroutine.IsRunning(); }
    // The step's name as players count them ("1" ... "9", "7.5", "end").
    static std::string_view StepName(int step);
    // The tutorial room's name for a user id and a number.
    static std::string RoomName(const std::string& userId, int number);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    Sequence StartTutorialSequence();
    Sequence ConnectToTutorialRoom();
    Sequence Advance(int from);
    bool StepDone(int step);
    void EnterStep(int step);
    int BrickObjectCount() const;
    int SpawnerSetSum() const;
    bool KeyHeld(Key key) const;
    void MarkPlayed();
    void MakeTable();

    bool _startedTutorial = false;
    bool _advancing = false;
    bool _connectedToRoomService = false;
    bool _didConnectToRoom = false;
    bool _didDisconnectFromRoom = false;
    bool _finished = false;
    std::int32_t _initialLateralMovementIndex = 0;
    std::int32_t _initialVerticalMovementIndex = 0;
    std::int32_t _initialSnapTurnIndex = 0;
    std::int32_t _initialBrickMenuIndex = 0;
    std::int32_t _initialHandBrickSpawnerIndex = 0;
    std::int32_t _initialPalletteBrickColliderIndex = 0;
    std::int32_t _numberOfBricks = 0;
    float _ambientMusicMaxVolume = 1.0f;
    int _step = -1;
    SequenceHandle _startTutorialCoroutine;
    std::function<void()> _updateAction;
    int _connectedToken = 0;
    int _disconnectedToken = 0;
};

}  // namespace tessellon
