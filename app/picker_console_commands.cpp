/*
 * Lets console commands work the brick picker through the calls and buttons that stand for a
 * player's hands. PickerCommand finds the picker, reads the verb and passes the words to one
 * function per action; without a verb it reports the state. Opening and closing can take several
 * frames, so they run as a polled callback that presses and releases the trigger through Input,
 * while the other actions finish within the call. A successful answer is built from State, read
 * after the action. A tab or colour needs the menu open; a take needs it fully open and a room
 * connection.
 */
#include "app/picker_console_commands.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/console_command.h"
#include "app/console_words.h"
#include "catalogue/color_int.h"
#include "picker/animate_brick_category_images.h"
#include "picker/brick_picker_brick.h"
#include "picker/brick_picker_manager.h"
#include "picker/color_picker_save_spot.h"
#include "picker/fade_brick_menu.h"
#include "picker/selected_category_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/room/room_connection.h"
#include "platform/ui/color_picker.h"
#include "platform/xr/xr_direct_interactor.h"
#include "platform/xr/xr_grab_interactable.h"
#include "platform/xr/xr_interaction_manager.h"
#include "session/session_manager.h"
#include "snapping/brick_attach.h"
#include "snapping/quick_interactable.h"

namespace tessellon {
namespace {

// Limits the whole of an open or close: the wait for an earlier fade as well as the press and the
// new fade.
constexpr double PickerTimeoutSeconds = 10;

// Every picker answer: the picker's state, and for a take the brick it made.
struct PickerAnswer {
    std::string event = "picker";
    bool open = false;
    bool fullyOpen = false;
    std::string hand;  // the hand the menu was last opened with: "left", "right" or ""
    std::string tab;
    std::int32_t color = 0;
    std::vector<float> hsv;
    // -1 means that no save spot is active.
    int activeSpot = -1;
    int tiles = 0;
    int openMenuIndex = 0;
    // Both stay empty except after a take; uuid stays empty then too if the brick has no
    // BrickAttach.
    std::string uuid;
    std::string type;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("open", open);
        v("fullyOpen", fullyOpen);
        v("hand", hand);
        v("tab", tab);
        v("color", color);
        v("hsv", hsv);
        v("activeSpot", activeSpot);
        v("tiles", tiles);
        v("openMenuIndex", openMenuIndex);
        v("uuid", uuid);
        v("type", type);
    }
};

BrickPickerManager* Picker(Scene& scene) {
    return scene.FindObjectOfType<BrickPickerManager>();
}

bool InRoom(const BrickPickerManager& picker) {
    const RoomConnection* connection = picker.RoomService();
    return connection && connection->connected();
}

int SpotIndex(const BrickPickerManager& picker) {
    const ColorPickerSaveSpot* active = picker.activeColorPickerSaveSpot();
    for (std::size_t i = 0; i < picker.colorPickerSaveSpots.size(); ++i) {
        // The test of active matters when no spot is active: a null entry in the list would
        // otherwise equal the null active pointer and be reported as chosen.
        if (picker.colorPickerSaveSpots[i].Get() == active && active) return static_cast<int>(i);
    }
    return -1;
}

PickerAnswer State(const BrickPickerManager& picker) {
    PickerAnswer answer;
    answer.open = picker.IsMenuOpen();
    answer.fullyOpen = picker.IsMenuFullyOpen();
    // While openMenuIndex is 0 the hand stays empty, since holdingMenuWithLeftHand can only tell
    // left from right.
    if (picker.openMenuIndex > 0) answer.hand = picker.holdingMenuWithLeftHand() ? "left" : "right";
    answer.tab = picker.currentTab();
    const Color color = picker.currentColor();
    answer.color = ColorInt::ColorToInt(color);
    // The colour picker's own HSV is preferred because RGB can't keep it all: with saturation 0
    // every hue gives the same grey, so converting back would lose the hue.
    const Hsv hsv = picker.colorPicker ? picker.colorPicker->hsv() : Color::RGBToHSV(color);
    answer.hsv = {hsv.h, hsv.s, hsv.v};
    answer.activeSpot = SpotIndex(picker);
    answer.tiles = static_cast<int>(picker.brickPickerBricks().size());
    answer.openMenuIndex = picker.openMenuIndex;
    return answer;
}

std::string StateJson(const BrickPickerManager& picker) {
    return ToJson(State(picker));
}

// Waits for a running fade to end (as a player sees the menu settle), then, unless the menu is
// already as asked, presses the hand's index trigger until the picker has toggled, lets it go,
// and answers once the menu has finished growing or shrinking.
ConsoleReply OpenOrClose(ConsoleCommandContext& c, bool open, std::vector<std::string>& words) {
    // The hand is optional and defaults to the left. The test below relies on TakeHand removing
    // the word it uses, so whatever is left over is an error.
    const Hand hand = TakeHand(words).value_or(Hand::Left);
    if (!words.empty()) return ConsoleReply::Now(ConsoleError("picker open/close takes a hand"));
    BrickPickerManager* picker = Picker(c.scene);
    if (!picker || !c.scene.GetSystem<Input>()) {
        return ConsoleReply::Now(ConsoleError("the scene has no picker"));
    }
    if (!InRoom(*picker)) return ConsoleReply::Now(ConsoleError("not in a room"));

    // The callback moves through these in order, at most one step per poll: Settling until no fade
    // runs, Pressed until the picker reacts, Released until the menu has settled.
    enum class Phase { Settling, Pressed, Released };
    struct Progress {
        Phase phase = Phase::Settling;
        int toggles = 0;
    };
    // The lambda's captures are const, so the phase lives behind a shared pointer, where one poll
    // can change it for the next.
    auto progress = std::make_shared<Progress>();
    // A Handle rather than the bare pointer, because the picker may be destroyed between polls;
    // the callback tests it each time before use.
    const Handle<BrickPickerManager> kept(picker);
    Scene* scene = &c.scene;
    auto fading = [](const BrickPickerManager& p) { return p.fade && p.fade->enabled(); };
    return ConsoleReply::Later(
        [kept, progress, scene, hand, open, fading]() -> std::optional<std::string> {
            Input* input = scene->GetSystem<Input>();
            if (!kept || !input) return ConsoleError("the picker is gone");
            switch (progress->phase) {
                case Phase::Settling:
                    if (fading(*kept)) return std::nullopt;
                    if (kept->IsMenuOpen() == open) return StateJson(*kept);
                    // Checked again, because the connection may have dropped while the fade was
                    // running.
                    if (!InRoom(*kept)) return ConsoleError("not in a room");
                    if (kept->sessionManager && kept->sessionManager->InGameMenuUp()) {
                        return ConsoleError("the in-game menu is up");
                    }
                    // Remembered before the press so that the toggle can be recognised: if it is 4
                    // now, the Pressed phase waits until it is something other than 4.
                    progress->toggles = kept->openMenuIndex;
                    input->SetControllerButton(hand, ControllerButton::IndexTrigger, true);
                    progress->phase = Phase::Pressed;
                    return std::nullopt;
                case Phase::Pressed:
                    if (kept->openMenuIndex == progress->toggles) return std::nullopt;
                    // Letting go waits for the toggle; a release straight after the press could
                    // come before the picker had seen the trigger down.
                    input->SetControllerButton(hand, ControllerButton::IndexTrigger, false);
                    progress->phase = Phase::Released;
                    return std::nullopt;
                case Phase::Released:
                    if (fading(*kept) || kept->holdingMenu()) return std::nullopt;
                    return StateJson(*kept);
            }
            return std::nullopt;
        },
        PickerTimeoutSeconds);
}

ConsoleReply ChooseTab(BrickPickerManager& picker, const std::vector<std::string>& words) {
    if (words.size() != 2) return ConsoleReply::Now(ConsoleError("picker tab needs a category"));
    if (!picker.IsMenuOpen()) return ConsoleReply::Now(ConsoleError("the picker is closed"));
    SelectedCategoryManager* slider = picker.scene().FindObjectOfType<SelectedCategoryManager>();
    if (!slider) return ConsoleReply::Now(ConsoleError("the picker has no category slider"));
    for (AnimateBrickCategoryImages* image :
         picker.scene().FindObjectsOfType<AnimateBrickCategoryImages>()) {
        if (image->categoryName != words[1]) continue;
        // As a hand drags the handle onto the image and lets go.
        const bool left = !picker.holdingMenuWithLeftHand();
        // Grab, move and release have to come in this order to act as one drag. The hand passed is
        // the one not holding the menu.
        slider->PlayerGrabbed();
        slider->SetPosition(image->transform().position(), left);
        slider->PlayerReleased();
        return ConsoleReply::Now(StateJson(picker));
    }
    return ConsoleReply::Now(ConsoleError("no category " + words[1]));
}

ConsoleReply SetHsv(BrickPickerManager& picker, const std::vector<std::string>& words) {
    if (words.size() != 4) {
        return ConsoleReply::Now(ConsoleError("picker color needs hue, saturation and value"));
    }
    // All three words are parsed before a slider moves, so "color 0.5 1 x" fails without changing
    // the colour.
    float values[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const auto parsed = Number(words[static_cast<std::size_t>(i) + 1]);
        if (!parsed) {
            return ConsoleReply::Now(ConsoleError("not a number: " + words[i + 1]));
        }
        values[i] = *parsed;
    }
    if (!picker.IsMenuOpen()) return ConsoleReply::Now(ConsoleError("the picker is closed"));
    if (!picker.colorPicker) return ConsoleReply::Now(ConsoleError("the picker has no sliders"));
    // As the three knobs are dragged: each slider's change reaches the picker's colour.
    if (picker.hueSlider) picker.hueSlider->SetValue(values[0]);
    if (picker.saturationSlider) picker.saturationSlider->SetValue(values[1]);
    if (picker.valueSlider) picker.valueSlider->SetValue(values[2]);
    return ConsoleReply::Now(StateJson(picker));
}

ConsoleReply TouchSpot(BrickPickerManager& picker, const std::vector<std::string>& words) {
    // -1 stands for a bad or missing number. For "2x" the parse gives 2 but stops before the x, so
    // the index goes back to -1 and fails the range test below.
    int index = -1;
    if (words.size() == 2) {
        const auto [end, ec] =
            std::from_chars(words[1].data(), words[1].data() + words[1].size(), index);
        if (ec != std::errc() || end != words[1].data() + words[1].size()) index = -1;
    }
    if (index < 0 || index >= static_cast<int>(picker.colorPickerSaveSpots.size())) {
        return ConsoleReply::Now(
            ConsoleError("picker spot needs a spot from 0 to " +
                         std::to_string(static_cast<int>(picker.colorPickerSaveSpots.size()) - 1)));
    }
    ColorPickerSaveSpot* spot = picker.colorPickerSaveSpots[static_cast<std::size_t>(index)].Get();
    if (!spot || !spot->Touch()) {
        return ConsoleReply::Now(ConsoleError("the picker is not fully open"));
    }
    return ConsoleReply::Now(StateJson(picker));
}

ConsoleReply TakeTile(ConsoleCommandContext& c, BrickPickerManager& picker,
                      std::vector<std::string>& words) {
    // Taken out first, so that the verb and the type leave exactly two words. With no hand named,
    // a menu on the left hand or an openMenuIndex of 0 gives the right hand.
    const std::optional<Hand> named = TakeHand(words);
    if (words.size() != 2) return ConsoleReply::Now(ConsoleError("picker take needs a brick type"));
    // The hand that does not carry the menu takes the brick.
    const Hand hand = named.value_or(
        picker.holdingMenuWithLeftHand() || picker.openMenuIndex == 0 ? Hand::Right : Hand::Left);
    BrickPickerBrick* tile = picker.FindTile(words[1]);
    if (!tile) return ConsoleReply::Now(ConsoleError("the picker has no tile " + words[1]));
    // Tiles of other tabs can be found too but are inactive; the error names the tab to choose
    // first.
    if (!tile->gameObject().activeInHierarchy()) {
        return ConsoleReply::Now(ConsoleError("the tile " + words[1] + " is on the tab \"" +
                                              tile->brickData().Category + "\""));
    }
    if (!InRoom(picker)) return ConsoleReply::Now(ConsoleError("not in a room"));
    if (!picker.IsMenuFullyOpen()) {
        return ConsoleReply::Now(ConsoleError("the picker is not fully open"));
    }
    XRDirectInteractor* grab = nullptr;
    for (XRDirectInteractor* interactor : c.scene.FindObjectsOfType<XRDirectInteractor>()) {
        if (interactor->hand == hand) grab = interactor;
    }
    QuickInteractorBase* quick = grab ? grab->GetComponent<QuickInteractorBase>() : nullptr;
    XRInteractionManager* manager = XRInteractionManager::Find(c.scene);
    if (!quick || !manager) return ConsoleReply::Now(ConsoleError("the rig has no hands"));
    // This and the checks above come before SpawnBrick, so a request refused here leaves no new
    // brick in the scene.
    if (grab->hasSelection()) return ConsoleReply::Now(ConsoleError("the hand is full"));

    GameObject* brick = tile->SpawnBrick(*quick);
    if (!brick) return ConsoleReply::Now(ConsoleError("the tile made no brick"));
    // The grip that pressed the tile is still held: the hand takes the new brick.
    auto* interactable = brick->GetComponent<XRGrabInteractable>();
    if (!interactable || !manager->SelectEnter(*grab, *interactable)) {
        return ConsoleReply::Now(ConsoleError("the hand could not take the " + words[1]));
    }
    PickerAnswer answer = State(picker);
    answer.type = tile->PrefabName();
    if (const auto* attach = brick->GetComponent<BrickAttach>()) answer.uuid = attach->GetUuid();
    return ConsoleReply::Now(ToJson(answer));
}

ConsoleReply PickerCommand(ConsoleCommandContext& c) {
    std::vector<std::string> words = Words(c.rest);
    BrickPickerManager* picker = Picker(c.scene);
    if (!picker) return ConsoleReply::Now(ConsoleError("the scene has no picker"));
    if (words.empty()) return ConsoleReply::Now(StateJson(*picker));
    // A copy, not a reference: the erase below shifts the words, and verb is compared once more
    // after it.
    const std::string verb = words[0];
    if (verb == "open" || verb == "close") {
        // OpenOrClose gets the words without the verb; the functions below get them with it, which
        // is why a tab counts two words and a color four.
        words.erase(words.begin());
        return OpenOrClose(c, verb == "open", words);
    }
    if (verb == "tab") return ChooseTab(*picker, words);
    if (verb == "color") return SetHsv(*picker, words);
    if (verb == "spot") return TouchSpot(*picker, words);
    if (verb == "take") return TakeTile(c, *picker, words);
    return ConsoleReply::Now(ConsoleError("unknown picker command \"" + verb + "\""));
}

}  // namespace

void AddPickerConsoleCommands(ConsoleCommandRegistry& registry) {
    // Registered as a single command; its sub-commands are told apart in PickerCommand, so a new
    // one needs a branch there and a mention in this usage text.
    registry.Add(
        {"picker",
         "[open|close [left|right] | tab KEY | color H S V | spot N | take TYPE [left|right]]",
         "the brick picker: its state, open or close it on a hand, choose a category, "
         "set the colour, touch a save spot, take a tile's brick into the other hand",
         PickerCommand});
}

}  // namespace tessellon
