/*
 * Console commands that work the controllers and report what the hands are doing. Each handler
 * parses its words, finds the input system or the hand's component in the scene, fills one of the
 * event structs and returns it as JSON, or returns an error line. The queries answer at once from
 * the current state. The button command changes input, so it answers later, through a callback
 * that is asked again until the input system shows the change. Handlers for a single hand use the
 * right one when none is named, except haptics, which then covers both.
 */
#include "app/hands_console_commands.h"

#include <charconv>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/console_command.h"
#include "app/console_words.h"
#include "avatars/hand_brick_spawner.h"
#include "catalogue/brick_color_map.h"
#include "catalogue/color_int.h"
#include "platform/engine/game_object.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/input/input.h"
#include "platform/xr/xr_base_interactable.h"
#include "platform/xr/xr_direct_interactor.h"
#include "snapping/brick_attach.h"
#include "snapping/brick_hover.h"
#include "snapping/quick_interactor.h"
#include "snapping/show_snappable_brick_positions.h"
#include "world/interactable_spawner.h"

namespace tessellon {
namespace {

// A press held for a given number of frames waits this long beyond them for its answer.
constexpr double ButtonTimeoutSeconds = 10;
// The longest press the console makes (a long press is 30 frames).
constexpr int MaxPressFrames = 10000;

// Answer of the button command. Fields hands every member to a visitor under its JSON name, the
// pattern all the structs here follow so that ToJson can write them.
struct ButtonEvent {
    std::string event = "button";
    std::string button;
    std::string hand;
    std::string state;  // "down", "up", or "pressed" for a press of a given length
    // The requested length of the press; 0 for a plain down or up.
    std::int64_t frames = 0;
    // The frame count at which the change was seen, not the one at which the command came in.
    std::int64_t frame = 0;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("button", button);
        v("hand", hand);
        v("state", state);
        v("frames", frames);
        v("frame", frame);
    }
};

// Answer of the hover command. Parts that do not apply stay empty but are still passed to the
// visitor, so the set of keys does not vary.
struct HoverEvent {
    std::string event = "hover";
    std::string hand;
    std::string object;   // the highlighted object's name, empty for none
    std::string uuid;     // its brick uuid, if it is a brick
    std::string type;     // its brick type
    std::string holding;  // the uuid (or name) of what the hand holds, empty for nothing
    std::vector<std::string> touching;  // the quick interactables the hand touches
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("hand", hand);
        v("object", object);
        v("uuid", uuid);
        v("type", type);
        v("holding", holding);
        v("touching", touching);
    }
};

// Answer of the ghost command; pos and rot stay empty lists unless visible is true.
struct GhostEvent {
    std::string event = "ghost";
    std::string hand;
    std::string uuid;  // the held brick
    bool visible = false;
    std::vector<float> pos;
    std::vector<float> rot;  // x y z w
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("hand", hand);
        v("uuid", uuid);
        v("visible", visible);
        v("pos", pos);
        v("rot", rot);
    }
};

// One vibration request, with the hand and kind turned into words.
struct HapticLine {
    std::string hand;
    std::string kind;
    float frequency = 0;
    float amplitude = 0;
    float duration = 0;
    std::int64_t frame = 0;
    template <class V>
    void Fields(V& v) {
        v("hand", hand);
        v("kind", kind);
        v("frequency", frequency);
        v("amplitude", amplitude);
        v("duration", duration);
        v("frame", frame);
    }
};
struct HapticsEvent {
    std::string event = "haptics";
    std::vector<HapticLine> requests;
    // The current amplitudes of the two controllers, reported whichever hand the requests are
    // filtered by.
    float leftAmplitude = 0;
    float rightAmplitude = 0;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("requests", requests);
        v("leftAmplitude", leftAmplitude);
        v("rightAmplitude", rightAmplitude);
    }
};

// One face button and the brick saved on it.
struct Favourite {
    std::string button;
    std::string type;
    std::int32_t color = 0;
    template <class V>
    void Fields(V& v) {
        v("button", button);
        v("type", type);
        v("color", color);
    }
};
struct FavouritesEvent {
    std::string event = "favourites";
    std::string hand;
    int stored = 0;
    std::vector<Favourite> buttons;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("hand", hand);
        v("stored", stored);
        v("buttons", buttons);
    }
};

struct DispenserLine {
    std::string type;
    std::int32_t materialId = 0;
    // Stays 0 when the palette has no colour for materialId, so 0 alone does not prove a colour
    // was found.
    std::int32_t color = 0;  // the colour int of the palette id
    std::vector<float> pos;
    template <class V>
    void Fields(V& v) {
        v("type", type);
        v("materialId", materialId);
        v("color", color);
        v("pos", pos);
    }
};
struct DispensersEvent {
    std::string event = "dispensers";
    std::vector<DispenserLine> dispensers;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("dispensers", dispensers);
    }
};

struct ButtonName {
    const char* name;
    ControllerButton button;
};
// The words the button command accepts. The unknown-button message and the usage text at
// registration repeat this list by hand, so a new entry has to be added there too.
constexpr ButtonName Buttons[] = {{"grip", ControllerButton::Grip},
                                  {"trigger", ControllerButton::IndexTrigger},
                                  {"lower", ControllerButton::LowerButton},
                                  {"upper", ControllerButton::UpperButton},
                                  {"menu", ControllerButton::Menu}};

// Compares whole words exactly, case included; nothing is returned for an unknown word.
std::optional<ControllerButton> ButtonOf(const std::string& word) {
    for (const ButtonName& b : Buttons) {
        if (word == b.name) return b.button;
    }
    return std::nullopt;
}

// The button as the input system takes it: the grip and the trigger also have their analogue
// value, fully in or out.
void SetButton(Input& input, Hand hand, ControllerButton button, bool down) {
    input.SetControllerButton(hand, button, down);
    if (button == ControllerButton::Grip) input.SetGrip(hand, down ? 1.0f : 0.0f);
    if (button == ControllerButton::IndexTrigger) input.SetIndexTrigger(hand, down ? 1.0f : 0.0f);
}

// Returns the first interactor set to this hand, or null when the scene has none, which callers
// must test.
XRDirectInteractor* HandInteractor(Scene& scene, Hand hand) {
    for (XRDirectInteractor* interactor : scene.FindObjectsOfType<XRDirectInteractor>()) {
        if (interactor->hand == hand) return interactor;
    }
    return nullptr;
}

// The spawner stores its side as a flag, so the hand is turned into one first: for the right hand
// the comparison looks for leftHand being false.
HandBrickSpawner* SpawnerOf(Scene& scene, Hand hand) {
    for (HandBrickSpawner* spawner : scene.FindObjectsOfType<HandBrickSpawner>()) {
        if (spawner->leftHand == (hand == Hand::Left)) return spawner;
    }
    return nullptr;
}

// Identifies an object for an answer: the brick uuid when there is a non-empty one, otherwise the
// object's name. Fields filled from here can therefore hold either.
std::string NameOf(const GameObject& object) {
    if (const auto* attach = object.GetComponent<BrickAttach>()) {
        if (!attach->GetUuid().empty()) return attach->GetUuid();
    }
    return object.name();
}

// ---- commands ---------------------------------------------------------------------------------

ConsoleReply ButtonCommand(ConsoleCommandContext& c) {
    std::vector<std::string> words = Words(c.rest);
    // The hand word is taken out of the list, so "grip 30 left" leaves the two words that the next
    // test expects.
    const Hand hand = TakeHand(words).value_or(Hand::Right);
    if (words.size() != 2) {
        return ConsoleReply::Now(ConsoleError("button needs a button and down, up or FRAMES"));
    }
    const auto button = ButtonOf(words[0]);
    if (!button) {
        return ConsoleReply::Now(
            ConsoleError("unknown button " + words[0] + " (grip, trigger, lower, upper, menu)"));
    }
    Input* input = c.scene.GetSystem<Input>();
    if (!input) return ConsoleReply::Now(ConsoleError("no input system"));
    const std::string& how = words[1];
    // Stays 0 for down and up, and the code below uses that to tell a plain change from a timed
    // press.
    int frames = 0;
    if (how != "down" && how != "up") {
        const auto [end, ec] = std::from_chars(how.data(), how.data() + how.size(), frames);
        // The end test refuses trailing characters, as in 30x, and the error code covers text that
        // is no number or does not fit an int.
        if (ec != std::errc() || end != how.data() + how.size() || frames < 1 ||
            frames > MaxPressFrames) {
            return ConsoleReply::Now(
                ConsoleError("a press lasts 1 to " + std::to_string(MaxPressFrames) + " frames"));
        }
        // A timed press needs a button that is up: one already held would be counted as pressed at
        // once, and the release at the end would cut the earlier hold short.
        if (input->GetButton(hand, *button)) {
            return ConsoleReply::Now(ConsoleError("the " + words[0] + " is already down"));
        }
    }
    ButtonEvent answer;
    answer.button = words[0];
    answer.hand = HandName(hand);
    answer.state = frames > 0 ? "pressed" : how;
    answer.frames = frames;
    // A frame count also counts as down, since a timed press begins by pressing.
    const bool down = how != "up";
    // Set right away, before the reply is first asked; the callback only watches for the effect
    // and, for a timed press, lets go.
    SetButton(*input, hand, *button, down);

    Scene& scene = c.scene;
    const ControllerButton b = *button;
    // State of a timed press between calls: the frame on which the button was first seen down,
    // with -1 for not yet, and whether the release has been sent.
    struct Progress {
        std::int64_t downAt = -1;
        bool lifted = false;
    };
    // Shared so that copies of the callback all advance the same press.
    auto progress = std::make_shared<Progress>();
    return ConsoleReply::Later(
        [&scene, input, hand, b, down, frames, answer,
         progress]() mutable -> std::optional<std::string> {
            const std::int64_t frame = scene.time().frameCount;
            const bool seen = input->GetButton(hand, b);
            if (frames == 0) {
                // Answered once the frame has seen it.
                if (seen != down) return std::nullopt;
                answer.frame = frame;
                return ToJson(answer);
            }
            if (progress->downAt < 0) {
                // Counting starts when the input system reports the button down, not when it was
                // set, so the delay between the two does not shorten the press.
                if (!seen) return std::nullopt;
                progress->downAt = frame;
            }
            if (!progress->lifted) {
                // Down in `frames` frames, up from the one after.
                if (frame - progress->downAt + 1 < frames) return std::nullopt;
                SetButton(*input, hand, b, false);
                progress->lifted = true;
                // The release has only been requested here; the answer waits for a later call that
                // sees the button up.
                return std::nullopt;
            }
            if (seen) return std::nullopt;
            answer.frame = frame;
            return ToJson(answer);
        },
        ButtonTimeoutSeconds + frames / 30.0);
}

ConsoleReply HoverCommand(ConsoleCommandContext& c) {
    std::vector<std::string> words = Words(c.rest);
    const Hand hand = TakeHand(words).value_or(Hand::Right);
    if (!words.empty()) return ConsoleReply::Now(ConsoleError("hover takes only a hand"));
    XRDirectInteractor* interactor = HandInteractor(c.scene, hand);
    const auto* hover = interactor ? interactor->GetComponent<BrickHover>() : nullptr;
    // Passing this test also proves that interactor is not null, which the code below relies on.
    if (!hover) return ConsoleReply::Now(ConsoleError("the hand has no brick hover"));
    HoverEvent answer;
    answer.hand = HandName(hand);
    if (const GameObject* hovered = hover->HoveredBrick()) {
        answer.object = hovered->name();
        // An object without BrickAttach is still reported by name, with uuid and type left empty.
        if (const auto* attach = hovered->GetComponent<BrickAttach>()) {
            answer.uuid = attach->GetUuid();
            answer.type = attach->normalPrefabName;
        }
    }
    if (const XRBaseInteractable* held = interactor->firstInteractableSelected()) {
        answer.holding = NameOf(held->gameObject());
    }
    // The quick interactor is optional; without it the touching list is empty and the command
    // still succeeds.
    if (const auto* quick = interactor->GetComponent<QuickInteractor>()) {
        for (const QuickInteractable* touched : quick->HoveredObjects()) {
            answer.touching.push_back(NameOf(touched->gameObject()));
        }
    }
    return ConsoleReply::Now(ToJson(answer));
}

ConsoleReply GhostCommand(ConsoleCommandContext& c) {
    std::vector<std::string> words = Words(c.rest);
    const Hand hand = TakeHand(words).value_or(Hand::Right);
    if (!words.empty()) return ConsoleReply::Now(ConsoleError("ghost takes only a hand"));
    XRDirectInteractor* interactor = HandInteractor(c.scene, hand);
    const XRBaseInteractable* held = interactor ? interactor->firstInteractableSelected() : nullptr;
    // Each link of the chain falls through to null, so a missing interactor, an empty hand and a
    // held object without a ghost preview all give the same error.
    const auto* preview = held ? held->GetComponent<ShowSnappableBrickPositions>() : nullptr;
    if (!preview) return ConsoleReply::Now(ConsoleError("the hand holds no brick"));
    GhostEvent answer;
    answer.hand = HandName(hand);
    answer.uuid = NameOf(held->gameObject());
    const GameObject* ghost = preview->currentGhostPrefab.Get();
    // Both are required: the flag may be set while the ghost reference is empty, and the position
    // is read through that pointer below.
    answer.visible = preview->isGhostVisible() && ghost;
    if (answer.visible) {
        answer.pos = Vec(ghost->transform().position());
        answer.rot = Quat(ghost->transform().rotation());
    }
    return ConsoleReply::Now(ToJson(answer));
}

ConsoleReply HapticsCommand(ConsoleCommandContext& c) {
    std::vector<std::string> words = Words(c.rest);
    // Left unset when no hand is named, which means both hands. This differs from the other
    // commands, where no word means the right hand.
    std::optional<Hand> only;
    if (!words.empty()) only = TakeHand(words).value_or(Hand::Right);
    // A word that is not a hand is still in the list here and is refused, so the fallback to the
    // right hand above never reaches an answer.
    if (!words.empty()) return ConsoleReply::Now(ConsoleError("haptics takes only a hand"));
    const Input* input = c.scene.GetSystem<Input>();
    if (!input) return ConsoleReply::Now(ConsoleError("no input system"));
    HapticsEvent answer;
    // The requests keep the order in which the input system stores them; only the hand filter
    // drops any.
    for (const HapticRequest& r : input->hapticRequests()) {
        if (only && r.hand != *only) continue;
        answer.requests.push_back({HandName(r.hand), HapticKindName(r.kind), r.frequency,
                                   r.amplitude, r.duration, r.frame});
    }
    answer.leftAmplitude = input->GetVibration(Hand::Left).amplitude;
    answer.rightAmplitude = input->GetVibration(Hand::Right).amplitude;
    return ConsoleReply::Now(ToJson(answer));
}

ConsoleReply FavouritesCommand(ConsoleCommandContext& c) {
    std::vector<std::string> words = Words(c.rest);
    const Hand hand = TakeHand(words).value_or(Hand::Right);
    if (!words.empty()) return ConsoleReply::Now(ConsoleError("favourites takes only a hand"));
    const HandBrickSpawner* spawner = SpawnerOf(c.scene, hand);
    if (!spawner) return ConsoleReply::Now(ConsoleError("the hand has no favourites"));
    FavouritesEvent answer;
    answer.hand = HandName(hand);
    // The index of the spawner's current set, passed on as it is.
    answer.stored = spawner->spawnerSetIndex;
    for (ControllerButton button : spawner->buttons()) {
        const auto& info = spawner->Info(button);
        // The label has two values, so any button the spawner lists other than the lower one is
        // reported as upper.
        answer.buttons.push_back({button == ControllerButton::LowerButton ? "lower" : "upper",
                                  info.SavedPrefabName, info.SavedColor});
    }
    return ConsoleReply::Now(ToJson(answer));
}

ConsoleReply DispensersCommand(ConsoleCommandContext& c) {
    if (!c.rest.empty()) return ConsoleReply::Now(ConsoleError("dispensers takes nothing"));
    DispensersEvent answer;
    for (const InteractableSpawner* d : c.scene.FindObjectsOfType<InteractableSpawner>()) {
        // The lookup may find nothing for an id, so the result is tested before it is converted to
        // an int.
        const auto color = BrickColorMap::ColorFromID(d->materialId);
        answer.dispensers.push_back({d->brickPrefabName, d->materialId,
                                     color ? ColorInt::Color32ToInt(*color) : 0,
                                     Vec(d->transform().position())});
    }
    return ConsoleReply::Now(ToJson(answer));
}

}  // namespace

// Adds the six commands, each as its name, argument pattern, help text and handler. The patterns
// are plain text for the reader; the handlers do their own parsing, so a change to one has to be
// made in the other as well.
void AddHandsConsoleCommands(ConsoleCommandRegistry& registry) {
    registry.Add(
        {"button", "grip|trigger|lower|upper|menu down|up|FRAMES [left|right]",
         "holds a controller button down, lets it up, or presses it for FRAMES frames "
         "(31 or more stores a favourite, 1 to 29 makes it); answers once the game has seen it",
         ButtonCommand});
    registry.Add(
        {"hover", "[left|right]", "what the hand highlights, holds and touches", HoverCommand});
    registry.Add({"ghost", "[left|right]",
                  "where the ghost of the brick in the hand stands (visible false: none)",
                  GhostCommand});
    registry.Add({"haptics", "[left|right]",
                  "the vibrations the game asked for (latest first kept) and the current ones",
                  HapticsCommand});
    registry.Add({"favourites", "[left|right]", "the bricks stored on the hand's face buttons",
                  FavouritesCommand});
    registry.Add({"dispensers", "", "the brick dispensers of the scene", DispensersCommand});
}

}  // namespace tessellon
