/*
 * Tells the console where the tutorial stands, waits for one of its steps, starts it again and
 * presses keyboard keys. The plain, await and play forms share one answer, built by Describe from
 * the live TutorialManager. Await and play hand back checks that look the tutorial up anew on each
 * call, as a reload replaces it. A reload ends an await with an error, while play needs one before
 * it may answer. Key commands go to the scene's Input and are answered at once.
 */
#include "app/tutorial_console_commands.h"

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <glm/common.hpp>

#include "app/console_command.h"
#include "picker/pallette_brick_collider.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/input/input_script.h"
#include "platform/room/room_connection.h"
#include "platform/ui/widgets.h"
#include "session/session_manager.h"
#include "snapping/brick_attach.h"
#include "tutorial/tutorial_manager.h"

namespace tessellon {
namespace {

// Time limit for both await and play, so a step that is never reached does not hold up the console
// for good.
constexpr double AwaitTimeoutSeconds = 60;

struct TutorialBrick {
    std::string which;  // "first" or "second"
    // Empty for a brick without BrickAttach.
    std::string uuid;
    // x, y, z in world space.
    std::vector<float> pos;
    template <class V>
    void Fields(V& v) {
        v("which", which);
        v("uuid", uuid);
        v("pos", pos);
    }
};
struct TutorialEvent {
    std::string event = "tutorial";
    bool running = false;
    std::string step;
    std::string text;
    // While this is true, await does not yet accept the step as reached.
    bool advancing = false;
    bool finished = false;
    // Filled only while the tutorial's room service is connected, otherwise empty.
    std::string room;
    std::vector<TutorialBrick> bricks;
    // Where the picker's palette is (a step asks for a held brick to touch it), while it is in
    // the scene and active.
    std::vector<float> palette;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("running", running);
        v("step", step);
        v("text", text);
        v("advancing", advancing);
        v("finished", finished);
        v("room", room);
        v("bricks", bricks);
        v("palette", palette);
    }
};
struct KeyEvent {
    std::string event = "key";
    std::string key;
    bool down = false;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("key", key);
        v("down", down);
    }
};

TutorialManager* FindTutorial(Scene& scene) {
    return scene.FindObjectOfType<TutorialManager>(true);
}

void AddBrick(TutorialEvent& answer, const char* which, const Handle<GameObject>& brick) {
    // A brick that does not exist adds no entry, so readers must go by which and not by the place
    // in the list: with only the second brick present, it is entry 0.
    if (!brick) return;
    auto* attach = brick->GetComponent<BrickAttach>();
    const glm::vec3 p = brick->transform().position();
    answer.bricks.push_back({which, attach ? attach->GetUuid() : std::string(), {p.x, p.y, p.z}});
}

TutorialEvent Describe(TutorialManager& tutorial) {
    TutorialEvent answer;
    answer.running = tutorial.IsTutorialRunning();
    answer.step = std::string(TutorialManager::StepName(tutorial.step()));
    // A step may have no text box; its text is then reported as empty.
    const Handle<Text> text = tutorial.TextBox(tutorial.step());
    answer.text = text ? text->PlainText() : std::string();
    answer.advancing = tutorial.advancing();
    answer.finished = tutorial.finished();
    if (tutorial.roomService && tutorial.roomService->connected()) {
        answer.room = tutorial.roomService->roomName();
    }
    AddBrick(answer, "first", tutorial.firstBrick);
    AddBrick(answer, "second", tutorial.secondBrick);
    const auto* palette = tutorial.scene().FindObjectOfType<PalletteBrickCollider>();
    if (palette && palette->gameObject().activeInHierarchy()) {
        const glm::vec3 p = palette->transform().position();
        answer.palette = {p.x, p.y, p.z};
    }
    return answer;
}

// As the menu's button to play the tutorial again: from the main menu only, since it reloads
// the scene. Answers once the tutorial has started again.
ConsoleReply Replay(ConsoleCommandContext& c) {
    auto* session = c.scene.FindObjectOfType<SessionManager>(true);
    // The stage alone is not enough, since the session also stays on Menu while the tutorial is
    // being played.
    if (!session || !session->menuReady() || session->stage() != SessionManager::Stage::Menu) {
        return ConsoleReply::Now(ConsoleError("the tutorial starts again from the main menu only"));
    }
    session->PlayTutorial();
    Scene& scene = c.scene;
    const int reloads = scene.reloadCount();
    return ConsoleReply::Later(
        [&scene, reloads]() -> std::optional<std::string> {
            // Until the reload has happened, the tutorial found is still the old one, and its
            // running flag would give an answer too early.
            if (scene.reloadCount() == reloads) return std::nullopt;
            TutorialManager* current = FindTutorial(scene);
            if (!current) return ConsoleError("the scene has no tutorial");
            // The scene has been reloaded but the tutorial has not started yet, so keep waiting.
            if (!current->IsTutorialRunning()) return std::nullopt;
            return ToJson(Describe(*current));
        },
        AwaitTimeoutSeconds);
}

ConsoleReply Tutorial(ConsoleCommandContext& c) {
    std::istringstream in(c.rest);
    // extra is there to catch a surplus word: "await start now" puts "now" in it and is refused
    // below.
    std::string verb, step, extra;
    in >> verb >> step >> extra;
    TutorialManager* tutorial = FindTutorial(c.scene);
    if (!tutorial) return ConsoleReply::Now(ConsoleError("the scene has no tutorial"));
    if (verb.empty()) return ConsoleReply::Now(ToJson(Describe(*tutorial)));
    // Words are read in order, so an empty step also means that nothing else followed.
    if (verb == "play" && step.empty()) return Replay(c);
    if (verb != "await" || step.empty() || !extra.empty()) {
        return ConsoleReply::Now(ConsoleError("tutorial takes nothing, play or await STEP"));
    }
    // "start" is accepted by itself, besides the names the loop finds for indices 0 to TextCount -
    // 1. A misspelt step is refused here, as waiting for it could only end at the time limit.
    bool known = step == "start";
    for (int i = 0; i < TutorialManager::TextCount; ++i) {
        known = known || TutorialManager::StepName(i) == step;
    }
    if (!known) return ConsoleReply::Now(ConsoleError("no tutorial step " + step));
    Scene& scene = c.scene;
    const int reloads = scene.reloadCount();
    return ConsoleReply::Later(
        [&scene, reloads, step]() -> std::optional<std::string> {
            TutorialManager* current = FindTutorial(scene);
            // The awaited step belonged to the tutorial before the reload, so the wait ends
            // instead of carrying over to the new one.
            if (scene.reloadCount() != reloads || !current) {
                return ConsoleError("the scene was reloaded");
            }
            // Only the step that is up right now counts. Awaiting one already passed keeps waiting
            // until it comes up again or the time runs out.
            if (current->advancing() || TutorialManager::StepName(current->step()) != step) {
                return std::nullopt;
            }
            return ToJson(Describe(*current));
        },
        AwaitTimeoutSeconds);
}

ConsoleReply KeyCommand(ConsoleCommandContext& c) {
    std::istringstream in(c.rest);
    std::string name, state, extra;
    in >> name >> state >> extra;
    const std::optional<Key> key = KeyFromName(name);
    // Missing words stay empty and fail here as well, so from this point state is either "down" or
    // "up".
    if (!key || (state != "down" && state != "up") || !extra.empty()) {
        return ConsoleReply::Now(ConsoleError("key needs a key name and down or up"));
    }
    Input* input = c.scene.GetSystem<Input>();
    if (!input) return ConsoleReply::Now(ConsoleError("the scene has no input"));
    input->SetKey(*key, state == "down");
    // Reports the name KeyName gives for the key, not the word that was typed.
    return ConsoleReply::Now(ToJson(KeyEvent{"key", std::string(KeyName(*key)), state == "down"}));
}

}  // namespace

void AddTutorialConsoleCommands(ConsoleCommandRegistry& registry) {
    registry.Add({"tutorial", "[play | await STEP]",
                  "tells the tutorial's step and text (await: once that step is up; play: starts "
                  "it again from the main menu)",
                  Tutorial});
    // The keys that stand in for walking, flying, turning and setting a spawner (the sticks are
    // the movement's `stick`, the buttons the hands' `button`).
    registry.Add({"key", "KEY down|up", "holds or lets go of a keyboard key", KeyCommand});
}

}  // namespace tessellon
