/*
 * Builds the tutorial into a scene: a floor, spawn points and a text board under the environment
 * object, a chime synthesised in memory, and the tutorial and light managers. The tutorial manager
 * then receives references and small functions through which it reads counters and switches
 * components elsewhere in the scene. Those components are looked up once, while composing, so for
 * one created afterwards the function keeps giving its fallback. Control enters through the
 * session's startTutorial hook, and the analytics connection test is wrapped so that it reports
 * false while the tutorial runs.
 */
#include "app/compose_tutorial.h"

#include "avatars/hand_brick_spawner.h"
#include "movement/joystick_locomotion.h"
#include "movement/movement_vignette.h"
#include "movement/smooth_turn.h"
#include "picker/brick_picker_manager.h"
#include "picker/pallette_brick_collider.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "app/compose_rig.h"
#include "app/scene_building.h"
#include "assets/brick_dimensions.h"
#include "backend/analytics_controller.h"
#include "common/brick.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/box_collider.h"
#include "platform/render/light.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_shapes.h"
#include "platform/room/room_connection.h"
#include "platform/ui/canvas.h"
#include "platform/ui/widgets.h"
#include "platform/xr/snap_turn_provider.h"
#include "platform/xr/xr_rig.h"
#include "session/pc_quality_settings.h"
#include "session/session_manager.h"
#include "settings/user_settings.h"
#include "tutorial/light_manager.h"
#include "tutorial/tutorial_manager.h"

namespace tessellon {
namespace {

// Far enough from the building area that nothing of a room is near.
constexpr glm::vec3 AreaCentre{60.0f, 0.0f, 0.0f};
constexpr glm::vec3 FloorSize{12.0f, 0.2f, 12.0f};
// Turns canvas units into world units: the board's 1100 by 400 become 2.2 by 0.8.
constexpr float BoardScale = 0.002f;

// The instruction texts, in the order they are shown.
constexpr const char* Texts[TutorialManager::TextCount] = {
    ("Welcome to Tessellon!\nGrab the purple brick with the grip button and snap it onto the "
     "grey plate."),
    "Well done! Now place the orange brick on top of the others.",
    "Move around with the left thumbstick.",
    "Fly up and down with the right thumbstick (up and down).",
    "Turn with the right thumbstick (left and right).",
    "Open the brick menu with the left index trigger.",
    "Take three bricks from the menu with your right hand.",
    "Pick a colour: touch the colour palette of the menu with a brick you hold.",
    "Point at a brick with an empty hand and hold a face button down to set it on that button.",
    "Press the face button three times to spawn your bricks.",
    "You are ready to build! Open the menu with the menu button to leave the tutorial."};

// Each note lasts 48000 / 5 = 9600 frames, or 0.2 s, so the clip holds 19200 samples and plays for
// 0.4 s.
std::shared_ptr<AudioClip> SuccessChime() {
    // Two rising notes with a soft decay; made here rather than loaded.
    auto clip = std::make_shared<AudioClip>();
    clip->name = "TutorialSuccess";
    constexpr int Rate = 48000;
    constexpr float Notes[2] = {659.25f, 987.77f};
    constexpr int NoteFrames = Rate / 5;
    clip->frequency = Rate;
    clip->samples.resize(2 * NoteFrames);
    for (int n = 0; n < 2; ++n) {
        for (int i = 0; i < NoteFrames; ++i) {
            // Time restarts at zero for each note, so the second one begins with its own attack
            // and with its sine at zero.
            const float t = static_cast<float>(i) / Rate;
            // The decay brings a note down to about 30% by its end (exp(-1.2)). The second factor
            // is a linear attack over the first 240 frames, 5 ms, which avoids a click at the
            // start.
            const float envelope =
                std::exp(-6.0f * t) * std::min(1.0f, static_cast<float>(i) / 240);
            // The second note's samples follow the first's directly, from index 9600 on. The
            // factor 0.3 keeps the peak well below full scale.
            clip->samples[static_cast<std::size_t>(n * NoteFrames + i)] =
                0.3f * envelope * std::sin(2.0f * std::numbers::pi_v<float> * Notes[n] * t);
        }
    }
    return clip;
}

// Mesh and collider get the same size, so what the player sees and what physics meets agree.
GameObject* MakeBox(Scene& scene, const char* name, GameObject* parent, const glm::vec3& at,
                    const glm::vec3& size, const Color& color) {
    GameObject* box = MakeAt(scene, name, at, parent);
    box->AddComponent<MeshFilter>()->sharedMesh = std::make_shared<Mesh>(MakeBoxMesh(size));
    box->AddComponent<MeshRenderer>()->material().SetColor(color);
    box->AddComponent<BoxCollider>()->SetSize(size);
    return box;
}

// The index becomes the last digit of the uuid, so it must be a single digit from 0 to 9 and
// different for each plate. The fixed part has 35 characters, and one digit completes the usual
// 36.
Brick TablePlate(int index, const glm::vec3& at) {
    Brick plate;
    plate.uuid = "00000000-0000-4000-8000-00000000000" + std::to_string(index);
    plate.type = "2x8Plate";
    plate.pos = at;
    plate.rot = glm::quat(1, 0, 0, 0);
    // The colour's top bit is set, so the literal doesn't fit a signed 32-bit integer as a
    // positive number; the cast keeps the bits and the stored value is negative.
    plate.color = static_cast<std::int32_t>(0xFF9DA3AAu);
    plate.usingNewColor = true;
    plate.headClientId = -1;
    return plate;
}

// Looks at direct children only, not deeper, and gives the first match. A null parent gives null,
// so callers can pass a handle's pointer unchecked.
GameObject* ChildNamed(GameObject* parent, const std::string& name) {
    if (!parent) return nullptr;
    for (Transform* child : parent->transform().children()) {
        if (child->gameObject().name() == name) return &child->gameObject();
    }
    return nullptr;
}

// The picker builds its tiles with every tab shown for two frames; the tutorial waits for that.
Sequence WarmPickerMenu(Handle<BrickPickerManager> picker) {
    // The wait of three frames, one more than the tiles need, also happens when there is no
    // picker, so the caller's timing stays the same.
    if (picker) picker->WarmMenu();
    for (int frame = 0; frame < 3; ++frame) co_await NextFrame{};
}

}  // namespace

// The session and the rig are used without a null check, so both must be set in the inputs. Values
// such as the session's button input and the rig's hands are read here once, so they must be in
// place before this runs.
TutorialParts ComposeTutorial(Scene& scene, const TutorialInputs& inputs) {
    TutorialParts parts;
    SessionManager& session = *inputs.session;
    GameObject* area = session.tutorialEnvironment.Get();
    // An environment the session already has is reused; otherwise a new object is made and stored
    // back, so session and tutorial refer to the same one. Either way it is moved to the area's
    // centre.
    if (!area) {
        area = Make(scene, "TutorialEnvironment");
        session.tutorialEnvironment = area;
    }
    area->transform().SetPosition(AreaCentre);

    // Half the floor's thickness down, at -0.1, the top face of a box centred on its origin lies
    // at the area's height 0, where the table plates are placed.
    MakeBox(scene, "TutorialFloor", area, {0, -FloorSize.y / 2, 0}, FloorSize,
            Color(0.55f, 0.6f, 0.66f, 1));
    GameObject* tutorialSpawnPoint = MakeAt(scene, "TutorialSpawnPoint", {0, 1.6f, -0.8f}, area);
    GameObject* firstSpawn = MakeAt(scene, "FirstBrickSpawnPoint", {0.3f, 0.1f, -0.1f}, area);
    GameObject* secondSpawn = MakeAt(scene, "SecondBrickSpawnPoint", {-0.3f, 0.1f, -0.1f}, area);

    // The board stands behind the table, facing the player.
    GameObject* board = MakeAt(scene, "TutorialBoard", {0, 1.7f, 1.6f}, area);
    board->AddComponent<Canvas>();
    board->transform().SetLocalScale(glm::vec3(BoardScale));
    board->AddComponent<UiRect>()->width = 1100;
    board->GetComponent<UiRect>()->height = 400;
    board->AddComponent<Image>()->color = Color(0.1f, 0.12f, 0.16f, 0.92f);
    Text* texts[TutorialManager::TextCount] = {};
    for (int i = 0; i < TutorialManager::TextCount; ++i) {
        const std::string name = "TutorialText" + std::to_string(i + 1);
        texts[i] = MakeText(scene, name.c_str(), board, Texts[i]);
        auto* rect = texts[i]->gameObject().AddComponent<UiRect>();
        rect->width = 1000;
        rect->height = 320;
        texts[i]->fontSize = 48;
        texts[i]->horizontalAlignment = Text::HorizontalAlignment::Center;
        texts[i]->verticalAlignment = Text::VerticalAlignment::Middle;
        // Only the first text starts out visible. The others share the same place on the board, so
        // leaving them on would draw them over each other.
        if (i > 0) texts[i]->gameObject().SetActive(false);
    }

    GameObject* managerObject = Make(scene, "TutorialManager");
    managerObject->SetTag(std::string(TutorialManager::Tag));
    auto* tutorial = parts.tutorial = managerObject->AddComponent<TutorialManager>();
    tutorial->roomService = inputs.roomService;
    tutorial->userSettings = inputs.settings;
    tutorial->tutorialEnvironment = area;
    tutorial->ambientMusic = inputs.ambientMusic;
    tutorial->loadingObjectRenderer = inputs.rig->loadingCube;
    tutorial->menuLeftHand = inputs.rig->menuLeftHand;
    tutorial->menuRightHand = inputs.rig->menuRightHand;
    tutorial->teleporterLeftHand = inputs.rig->teleporterLeftHand;
    tutorial->teleporterRightHand = inputs.rig->teleporterRightHand;
    tutorial->buttonInput = session.buttonInput;
    auto* success = Make(scene, "TutorialSuccessSound", board)->AddComponent<AudioSource>();
    success->clip = SuccessChime();
    tutorial->canvasAudioSource = success;
    tutorial->vrRig = scene.FindObjectOfType<XRRig>(true);
    // The button stays unset when the session has no in-game main menu or that menu has no direct
    // child of this name.
    if (GameObject* button = ChildNamed(session.inGameMain.Get(), "RoomMenuButton")) {
        tutorial->roomMenuButton = button->GetComponent<Button>();
    }
    tutorial->tutorialSpawnPoint = &tutorialSpawnPoint->transform();
    tutorial->firstBrickSpawnPoint = &firstSpawn->transform();
    tutorial->secondBrickSpawnPoint = &secondSpawn->transform();
    // The order must match Texts, because the loop below pairs them by index. The extra step
    // shifts the later names: index 7, the colour text, goes to seventhAndAHalfthTextBox and index
    // 8, the face button text, to eighthTextBox.
    Handle<Text>* boxes[TutorialManager::TextCount] = {
        &tutorial->firstTextBox,   &tutorial->secondTextBox,
        &tutorial->thirdTextBox,   &tutorial->fourthTextBox,
        &tutorial->fifthTextBox,   &tutorial->sixthTextBox,
        &tutorial->seventhTextBox, &tutorial->seventhAndAHalfthTextBox,
        &tutorial->eighthTextBox,  &tutorial->ninthTextBox,
        &tutorial->lastTextBox};
    for (int i = 0; i < TutorialManager::TextCount; ++i) *boxes[i] = texts[i];
    // Three 2x8 plates side by side on the floor in front of the player: 48 studs to build on.
    for (int i = 0; i < 3; ++i) {
        // The offsets are minus two, zero and two stud pitches. A plate is two studs wide, so
        // neighbours touch without overlapping.
        const float x = 2 * brick::StudPitch * static_cast<float>(i - 1);
        // Bricks carry world positions and aren't children of the area, so the area's centre is
        // added by hand.
        tutorial->tableBricks.push_back(TablePlate(i, AreaCentre + glm::vec3(x, 0, 0.2f)));
    }

    // What the tutorial reads and switches on the other parts.
    TutorialControls& controls = tutorial->controls;
    // Each function holds a handle by value and tests it on every call, so a missing or destroyed
    // component gives a fallback instead of a dangling access.
    Handle<SnapTurnProvider> snapTurn = scene.FindObjectOfType<SnapTurnProvider>(true);
    controls.turnCount = [snapTurn] { return snapTurn ? snapTurn->turnCount() : 0; };
    controls.enableSnapTurn = [snapTurn](bool on) {
        if (snapTurn) snapTurn->SetEnabled(on);
    };
    Handle<PCQualitySettings> quality = scene.FindObjectOfType<PCQualitySettings>(true);
    controls.qualityLevel = [quality] { return quality ? quality->qualityLevel() : 3; };
    Handle<JoystickLocomotion> locomotion = scene.FindObjectOfType<JoystickLocomotion>(true);
    // Reads the component's index at the time of the call, so the tutorial can compare an earlier
    // value with a later one.
    controls.lateralMovementIndex = [locomotion] {
        return locomotion ? locomotion->lateralMovementIndex : 0;
    };
    controls.verticalMovementIndex = [locomotion] {
        return locomotion ? locomotion->verticalMovementIndex : 0;
    };
    controls.enableJoystickLocomotion = [locomotion](bool on) {
        if (locomotion) locomotion->SetEnabled(on);
    };
    Handle<SmoothTurn> smoothTurn = scene.FindObjectOfType<SmoothTurn>(true);
    controls.enableSmoothTurn = [smoothTurn](bool on) {
        if (smoothTurn) smoothTurn->SetEnabled(on);
    };
    Handle<MovementVignette> vignette = scene.FindObjectOfType<MovementVignette>(true);
    // Without a vignette the movement is still carried out, just directly; skipping it would leave
    // the player where they were.
    controls.withVignetteDisabled = [vignette](const std::function<void()>& move) {
        if (vignette) {
            vignette->WithVignetteDisabled(move);
        } else {
            move();
        }
    };
    Handle<BrickPickerManager> picker = scene.FindObjectOfType<BrickPickerManager>(true);
    controls.openMenuIndex = [picker] { return picker ? picker->openMenuIndex : 0; };
    controls.warmMenu = [picker] { return WarmPickerMenu(picker); };
    Handle<PalletteBrickCollider> palette = scene.FindObjectOfType<PalletteBrickCollider>(true);
    controls.collisionIndex = [palette] { return palette ? palette->collisionIndex : 0; };
    // Slot 0 is the left hand and slot 1 the right. If several spawners serve one hand, the last
    // one found is kept; a hand without any leaves its handle empty and reads as 0.
    Handle<HandBrickSpawner> spawners[2];
    for (HandBrickSpawner* spawner : scene.FindObjectsOfType<HandBrickSpawner>(true)) {
        spawners[spawner->leftHand ? 0 : 1] = spawner;
    }
    // The handle is copied into the function because the array is local and gone once composing
    // ends.
    controls.leftSpawnerSetIndex = [spawner = spawners[0]] {
        return spawner ? spawner->spawnerSetIndex : 0;
    };
    controls.rightSpawnerSetIndex = [spawner = spawners[1]] {
        return spawner ? spawner->spawnerSetIndex : 0;
    };

    GameObject* lightsObject = Make(scene, "LightManager");
    lightsObject->SetTag(std::string(LightManager::Tag));
    auto* lights = parts.lights = lightsObject->AddComponent<LightManager>();
    // Index 0 is the main light and index 1 the tutorial light. A light that isn't found leaves
    // its entry as it was.
    if (GameObject* main = scene.Find("MainLight")) lights->lights[0] = main->GetComponent<Light>();
    if (GameObject* other = scene.Find("TutorialLight")) {
        lights->lights[1] = other->GetComponent<Light>();
    }

    // The session's hook and the analytics test can outlive the tutorial manager, so they hold a
    // handle rather than the raw pointer.
    Handle<TutorialManager> handle(tutorial);
    session.startTutorial = [handle] {
        if (handle) handle->StartTutorial();
    };
    // The tutorial's room is private and known to no backend: no pings about it.
    if (auto* analytics = scene.FindObjectOfType<AnalyticsController>(true)) {
        // The old test is copied into the new function before the assignment replaces it, so the
        // wrapper calls the earlier test and not itself. An empty earlier test counts as not
        // connected.
        analytics->connected = [connected = analytics->connected, handle] {
            return connected && connected() && !(handle && handle->IsTutorialRunning());
        };
    }
    return parts;
}

}  // namespace tessellon
