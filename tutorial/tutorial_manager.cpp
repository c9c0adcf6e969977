/*
 * Runs the tutorial, from its own room to the closing text. A start sequence lays the table,
 * connects, restricts the controls and at its end installs the update action. From then on each
 * frame asks StepDone about the current step; when it is done, Advance crossfades the texts, moves
 * the step on and has EnterStep record the values the next check compares with. Room events only
 * set flags that the sequences poll, so Start must have subscribed before the tutorial is started.
 * While a step is advancing, checks are held off.
 */
#include "tutorial/tutorial_manager.h"

#include <random>

#include "backend/user_id.h"
#include "catalogue/color_int.h"
#include "common/scene_singleton.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_renderer.h"
#include "platform/room/networked_transform.h"
#include "platform/room/room_connection.h"
#include "platform/ui/widgets.h"
#include "platform/xr/xr_rig.h"
#include "session/controller_button_input.h"
#include "session/loading_error.h"
#include "session/screen_fade_provider.h"
#include "session/session_manager.h"
#include "settings/user_settings.h"
#include "shared_state/auto_despawn_physics_bricks.h"
#include "shared_state/brick_id.h"
#include "shared_state/building_brick_sync.h"
#include "snapping/brick_attach.h"
#include "tutorial/light_manager.h"
#include "world/placed_brick_creator.h"

namespace tessellon {
namespace {

// The closing text. It has no check of its own, so reaching it ends the tutorial.
constexpr int LastStep = TutorialManager::TextCount - 1;

void Show(const Handle<GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}

// The opacity replaces the alpha, and the other channels come from the remembered colour, so
// repeated calls do not build on one another.
void SetOpacity(Text& text, const Color& remembered, float opacity) {
    Color color = remembered;
    color.a = opacity;
    text.color = color;
}

}  // namespace

TutorialManager* TutorialManager::GetInstance() {
    return SceneSingleton<TutorialManager>::ByTag(Tag);
}

// The number follows the user id without a separator: user "abc" with 42 gives the prefix and then
// "abc42".
std::string TutorialManager::RoomName(const std::string& userId, int number) {
    return RoomPrefix + userId + std::to_string(number);
}

// Steps count from 0 and names from 1, with an extra 7.5 in between: step 6 is "7", step 7 is
// "7.5", and from step 8 name and index agree.
std::string_view TutorialManager::StepName(int step) {
    static constexpr std::array<std::string_view, TextCount> Names = {
        "1", "2", "3", "4", "5", "6", "7", "7.5", "8", "9", "end"};
    if (step < 0 || step >= TextCount) return "start";
    return Names[static_cast<std::size_t>(step)];
}

Handle<Text> TutorialManager::TextBox(int step) const {
    const std::array<const Handle<Text>*, TextCount> texts = {
        &firstTextBox,  &secondTextBox, &thirdTextBox,   &fourthTextBox,
        &fifthTextBox,  &sixthTextBox,  &seventhTextBox, &seventhAndAHalfthTextBox,
        &eighthTextBox, &ninthTextBox,  &lastTextBox};
    // An index out of range gives an empty handle, which the text animation accepts on either
    // side.
    if (step < 0 || step >= TextCount) return {};
    return *texts[static_cast<std::size_t>(step)];
}

void TutorialManager::Awake() {
    SceneSingleton<TutorialManager>::Register(this);
}

void TutorialManager::Start() {
    if (!roomService) return;
    _connectedToken = roomService->connectedToRoom.Subscribe(
        [this](RoomConnection&) { _didConnectToRoom = true; });
    _disconnectedToken = roomService->disconnectedFromRoom.Subscribe([this](RoomConnection&) {
        _didDisconnectFromRoom = true;
        // A tutorial whose room never came about is not offered again at the next start.
        if (!_connectedToRoomService) MarkPlayed();
    });
}

void TutorialManager::OnDestroy() {
    if (!roomService) return;
    // Both callbacks capture this manager, so they must not stay subscribed once it is gone.
    if (_connectedToken) roomService->connectedToRoom.Unsubscribe(_connectedToken);
    if (_disconnectedToken) roomService->disconnectedFromRoom.Unsubscribe(_disconnectedToken);
}

void TutorialManager::Update() {
    // Empty until the start sequence has finished and again after the last step, so nothing is
    // checked outside the steps.
    if (_updateAction) _updateAction();
}

void TutorialManager::MarkPlayed() {
    if (userSettings) userSettings->SetTutorialPlayed(true);
}

// ---- start ---------------------------------------------------------------------------------

void TutorialManager::StartTutorial() {
    const int level = controls.Read(controls.qualityLevel);
    Log::Info("Quality level: " + std::to_string(level));
    // A second call during the start is ignored; it would lay the table and connect once more.
    if (_startTutorialCoroutine.IsRunning()) return;
    _startTutorialCoroutine = StartSequence(StartTutorialSequence());
}

void TutorialManager::MovePlayerToTutorial() {
    if (!vrRig || !tutorialSpawnPoint) return;
    auto move = [this] {
        // Checked again because the vignette switch decides when the move runs, and either object
        // may be gone by then.
        if (!vrRig || !tutorialSpawnPoint) return;
        vrRig->MoveCameraToWorldLocation(tutorialSpawnPoint->position());
        // The turn is made around the camera after the move, so it keeps the position just set.
        vrRig->RotateAroundCameraUsingOriginUp(tutorialSpawnPoint->eulerAngles().y);
    };
    if (controls.withVignetteDisabled) {
        controls.withVignetteDisabled(move);
    } else {
        move();
    }
}

void TutorialManager::MakeTable() {
    Transform* parent = tutorialEnvironment ? &tutorialEnvironment->transform() : nullptr;
    for (const Brick& record : tableBricks) {
        GameObject* placed = PlacedBrickCreator::CreateFromBrickObject(record, true);
        // A refused record comes back as null and is skipped; the rest of the table is still laid.
        if (placed && parent) placed->transform().SetParent(parent, true);
    }
}

Sequence TutorialManager::StartTutorialSequence() {
    _startedTutorial = true;
    // Read before the music is silenced, since the fade-in below raises it to this level again.
    _ambientMusicMaxVolume = userSettings ? userSettings->MusicVolume() : 1.0f;
    if (ambientMusic) ambientMusic->SetVolume(0);
    Show(tutorialEnvironment, true);
    MakeTable();
    MovePlayerToTutorial();

    co_await ConnectToTutorialRoom();
    // Without a connection the sequence ends here and the update action stays empty, so no step is
    // checked.
    if (!_didConnectToRoom) co_return;

    _connectedToRoomService = true;
    // The turning step counts snap turns, and the two movement steps read the joystick's counters,
    // so these have to be on for the steps to be completed by hand.
    if (controls.enableSnapTurn) controls.enableSnapTurn(true);
    if (controls.enableSmoothTurn) controls.enableSmoothTurn(false);
    if (controls.enableJoystickLocomotion) controls.enableJoystickLocomotion(true);
    Show(menuLeftHand, false);
    Show(menuRightHand, false);
    Show(teleporterLeftHand, false);
    Show(teleporterRightHand, false);
    if (buttonInput) buttonInput->DisableMenuControls();
    if (roomMenuButton) roomMenuButton->interactable = false;
    // Made before checks begin, because step 0 counts as done whenever this handle is empty.
    // Without a spawn point it therefore passes at once.
    if (firstBrickSpawnPoint) {
        firstBrick = CreateNewBrick(FirstBrickType, *firstBrickSpawnPoint, FirstBrickColor);
    }
    if (controls.warmMenu) co_await controls.warmMenu();

    if (LightManager* lights = LightManager::GetInstance()) {
        lights->EnableLight(LightManager::Area::Tutorial);
    }
    // Lets a frame pass with the new lighting while the view is still dark.
    co_await NextFrame{};

    co_await ScreenFadeProvider::Unfade(ambientMusic.Get(), _ambientMusicMaxVolume, true);

    if (loadingObjectRenderer) loadingObjectRenderer->SetEnabled(false);
    _startTutorialCoroutine = {};
    _step = 0;
    _updateAction = [this] {
        // A finished step stays finished while its text fades, so without the flag each frame of
        // the fade would start another Advance.
        if (_advancing || !StepDone(_step)) return;
        _advancing = true;
        StartSequence(Advance(_step));
    };
}

Sequence TutorialManager::ConnectToTutorialRoom() {
    if (!roomService) {
        Log::Error("Connecting to the room service failed: no room service in the scene");
        co_return;
    }
    // Seeded once per process and kept between calls. The distribution includes both of its ends,
    // 0 and MaxRoomNumber.
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> number(0, MaxRoomNumber);
    roomService->Connect(RoomName(UserId::Get(), number(random)));
    const double start = time().time;
    // The flag is set by the handler subscribed in Start; this loop only looks at it once a frame
    // until the time is up.
    while (!_didConnectToRoom && time().time - start < ConnectTimeoutSeconds) {
        co_await NextFrame{};
    }
    if (_didConnectToRoom) co_return;
    // The way a failed join goes: back to the main menu, which tells why; the menu can start
    // the tutorial again.
    Log::Error("Connecting to the room service failed: no connection to the tutorial room within " +
               std::to_string(static_cast<int>(ConnectTimeoutSeconds)) + " s");
    MarkPlayed();
    // Stored before the disconnect and the reload, as this manager does not outlive its scene and
    // the main menu needs the reason.
    LoadingError::SetError(SessionManager::ConnectTimeoutText);
    LoadingError::IntentionalDisconnect = false;
    // Tested again because many frames have passed since the check at the top.
    if (roomService) roomService->Disconnect();
    scene().Reload();
}

// ---- bricks --------------------------------------------------------------------------------

GameObject* TutorialManager::CreateNewBrick(const std::string& prefabName, const Transform& t,
                                            const Color32& color) {
    if (!roomService) return nullptr;
    NetworkedObjectOptions options;
    options.ownedByThisClient = true;
    options.preventOwnershipTakeover = true;
    options.destroyWhenOwnerLeaves = true;
    GameObject* brick = roomService->Instantiate(prefabName, t.position(), t.rotation(), options);
    if (!brick) {
        Log::Error("Could not make the tutorial's " + prefabName + " brick");
        return nullptr;
    }
    if (auto* sync = brick->GetComponent<BuildingBrickSync>()) {
        sync->EnableNewColors();
        sync->SetColor(ColorInt::Color32ToInt(color));
        sync->SetUuid(BrickId::FetchNewBrickID());
    }
    EnablePhysicsOnBrick(*brick);
    return brick;
}

void TutorialManager::EnablePhysicsOnBrick(GameObject& brick) {
    // The tutorial's brick waits on the table for the player however long it lies still.
    if (auto* despawn = brick.GetComponent<AutoDespawnPhysicsBricks>()) {
        brick.scene().Destroy(despawn);
    }
    if (auto* body = brick.GetComponent<Rigidbody>()) body->SetIsKinematic(false);
    if (auto* pose = brick.GetComponent<NetworkedTransform>()) pose->RequestOwnership();
}

// Counts every brick in the scene, those on the table included, so the result is useful only as a
// difference from an earlier count.
int TutorialManager::BrickObjectCount() const {
    return static_cast<int>(scene().FindObjectsOfType<BrickAttach>().size());
}

// Both hands are added together, so a brick set on either one advances the step.
int TutorialManager::SpawnerSetSum() const {
    return controls.Read(controls.leftSpawnerSetIndex) +
           controls.Read(controls.rightSpawnerSetIndex);
}

bool TutorialManager::KeyHeld(Key key) const {
    const Input* input = scene().GetSystem<Input>();
    // Without an input system every key reads as not held.
    return input && input->GetKey(key);
}

// ---- steps ---------------------------------------------------------------------------------

bool TutorialManager::StepDone(int step) {
    switch (step) {
        case 0:
            return !firstBrick;
        case 1:
            return !secondBrick;
        case 2:
            return controls.Read(controls.lateralMovementIndex) != _initialLateralMovementIndex ||
                   KeyHeld(Key::L);
        case 3:
            return controls.Read(controls.verticalMovementIndex) != _initialVerticalMovementIndex ||
                   KeyHeld(Key::V);
        case 4:
            return controls.Read(controls.turnCount) != _initialSnapTurnIndex || KeyHeld(Key::R);
        case 5:
            return controls.Read(controls.openMenuIndex) != _initialBrickMenuIndex;
        case 6:
        case 9:
            // Bricks that disappear during the step lower the count, so as many more have to be
            // taken to reach the target.
            return BrickObjectCount() >= _numberOfBricks + BricksToTake;
        case 7:
            return controls.Read(controls.collisionIndex) > _initialPalletteBrickColliderIndex;
        case 8:
            return SpawnerSetSum() > _initialHandBrickSpawnerIndex || KeyHeld(Key::S);
        default:
            return false;
    }
}

// What the step about to be shown needs recorded or made before its check runs.
void TutorialManager::EnterStep(int step) {
    switch (step) {
        case 1:
            if (secondBrickSpawnPoint) {
                // The check for this step passes on an empty handle, so the brick must exist
                // before checks resume.
                secondBrick =
                    CreateNewBrick(SecondBrickType, *secondBrickSpawnPoint, SecondBrickColor);
            }
            break;
        case 2:
            _initialLateralMovementIndex = controls.Read(controls.lateralMovementIndex);
            break;
        case 3:
            _initialVerticalMovementIndex = controls.Read(controls.verticalMovementIndex);
            break;
        case 4:
            _initialSnapTurnIndex = controls.Read(controls.turnCount);
            break;
        case 5:
            _initialBrickMenuIndex = controls.Read(controls.openMenuIndex);
            break;
        case 6:
        case 9:
            _numberOfBricks = BrickObjectCount();
            break;
        case 7:
            _initialPalletteBrickColliderIndex = controls.Read(controls.collisionIndex);
            break;
        case 8:
            _initialHandBrickSpawnerIndex = SpawnerSetSum();
            break;
        default:
            break;
    }
}

Sequence TutorialManager::Advance(int from) {
    PlaySuccessTrack();
    co_await AnimateBetweenTextObjectsWithCross(TextBox(from), TextBox(from + 1));
    // Moved on only after the animation, so until then the current step is still the one whose
    // text is fading out.
    _step = from + 1;
    if (_step == LastStep) {
        MarkPlayed();
        // The way on is the room menu's leave button, kept out of reach while the steps ran.
        if (roomMenuButton) roomMenuButton->interactable = true;
        _finished = true;
        _advancing = false;
        _updateAction = nullptr;
        co_return;
    }
    EnterStep(_step);
    // Cleared after EnterStep; the other way round, a check could compare with values from before
    // this step.
    _advancing = false;
}

void TutorialManager::PlaySuccessTrack() {
    if (canvasAudioSource) canvasAudioSource->Play();
}

Sequence TutorialManager::AnimateBetweenTextObjectsWithCross(Handle<Text> oldText,
                                                             Handle<Text> newText) {
    // Text that is already struck through is not wrapped in a second pair of tags.
    if (oldText && !oldText->text().starts_with("<s>")) {
        oldText->SetText("<s>" + oldText->text() + "</s>");
    }
    const float fadeSpeed = FadeSpeed;
    // The struck text stays in full view for this long before the crossfade begins.
    co_await WaitSeconds{StrikeSeconds};

    float alpha = 0;
    // Taken once before the loop, which overwrites the texts' own colours on each pass.
    const Color oldColor = oldText ? oldText->color : Color{};
    const Color newColor = newText ? newText->color : Color{};
    // Nothing is awaited between this and the first opacity of 0, so the new text does not flash
    // up at its old opacity.
    if (newText) newText->gameObject().SetActive(true);
    while (alpha < 1.0f) {
        if (oldText) SetOpacity(*oldText, oldColor, 1.0f - alpha);
        if (newText) SetOpacity(*newText, newColor, alpha);
        // The step is per frame, not per second: a fadeSpeed of 2 would add 0.02 a frame and take
        // about fifty frames.
        alpha += fadeSpeed * 0.01f;
        co_await NextFrame{};
    }
    if (oldText) oldText->gameObject().SetActive(false);
}

}  // namespace tessellon
