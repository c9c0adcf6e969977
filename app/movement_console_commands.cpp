/*
 * Gives the console two commands: one holds a thumbstick at a position for a stretch of game time,
 * the other reports the rig, head and vignette as JSON. Both check their words first and answer at
 * once with an error if these are wrong. The stick command sets the input, then hands back a
 * callback that waits for the scene's clock to reach the end, centres the stick and builds its
 * answer with the same DescribeRig as the rig command.
 */
#include "app/movement_console_commands.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/console_command.h"
#include "app/console_words.h"
#include "platform/engine/game_object.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/render/camera.h"
#include "platform/xr/xr_rig.h"

namespace tessellon {
namespace {

constexpr double MaxStickSeconds = 60;
// Beyond the hold itself: frames are short, but a loaded machine may be slow to step them.
constexpr double StickTimeoutMarginSeconds = 30;

// The answer's JSON layout: Fields gives each member its key, so a new member also needs a line
// there to show up.
struct RigState {
    std::string event = "rig";
    std::vector<float> pos;
    std::vector<float> rot;
    float scale = 1;
    std::vector<float> headPos;
    std::vector<float> headRot;
    float vignette = 0;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("pos", pos);
        v("rot", rot);
        v("scale", scale);
        v("headPos", headPos);
        v("headRot", headRot);
        v("vignette", vignette);
    }
};

// The rig's origin (what locomotion, turns and the player scale move), the head and the view's
// vignette; an error when there is no rig with a head.
std::string DescribeRig(Scene& scene) {
    const XRRig* rig = scene.FindObjectOfType<XRRig>();
    if (!rig || !rig->cameraGameObject) return ConsoleError("the rig has no head");
    const Transform& origin = rig->origin();
    const Transform& head = rig->cameraGameObject->transform();
    RigState state;
    state.pos = Vec(origin.position());
    state.rot = Vec(origin.eulerAngles());
    // One number stands for the whole scale, taken from the y axis.
    state.scale = origin.lossyScale().y;
    state.headPos = Vec(head.position());
    state.headRot = Vec(head.eulerAngles());
    // A head without a Camera still gets an answer, with vignette left at 0.
    if (const Camera* camera = rig->cameraGameObject->GetComponent<Camera>()) {
        state.vignette = camera->vignetteStrength;
    }
    return ToJson(state);
}

ConsoleReply RigCommand(ConsoleCommandContext& c) {
    if (!Words(c.rest).empty()) return ConsoleReply::Now(ConsoleError("rig takes no arguments"));
    return ConsoleReply::Now(DescribeRig(c.scene));
}

// Holds a thumbstick at the axes for the seconds of game time, then lets it back to the centre
// and answers with where the rig is.
ConsoleReply StickCommand(ConsoleCommandContext& c) {
    const std::vector<std::string> words = Words(c.rest);
    if (words.size() != 4 || (words[0] != "left" && words[0] != "right")) {
        return ConsoleReply::Now(ConsoleError("stick needs left|right X Y SECONDS"));
    }
    float values[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        auto parsed = Number(words[i + 1]);
        if (!parsed) return ConsoleReply::Now(ConsoleError("not a number: " + words[i + 1]));
        values[i] = *parsed;
    }
    if (std::fabs(values[0]) > 1 || std::fabs(values[1]) > 1) {
        return ConsoleReply::Now(ConsoleError("stick axes are -1 to 1"));
    }
    const double seconds = values[2];
    // Negating the comparison also turns away NaN, for which seconds > 0 is false.
    if (!(seconds > 0) || seconds > MaxStickSeconds) {
        return ConsoleReply::Now(ConsoleError("stick seconds are more than 0, at most 60"));
    }
    Input* input = c.scene.GetSystem<Input>();
    if (!input) return ConsoleReply::Now(ConsoleError("no input"));
    const Hand hand = words[0] == "left" ? Hand::Left : Hand::Right;
    input->SetThumbstick(hand, {values[0], values[1]});
    // The callback below keeps this reference, so the scene has to outlive the pending reply.
    Scene& scene = c.scene;
    // With the clock at 12 and 2.5 seconds asked, the hold ends at 14.5 and the reply's time limit
    // is 32.5 seconds.
    const double until = scene.time().time + seconds;
    return ConsoleReply::Later(
        [&scene, hand, until]() -> std::optional<std::string> {
            if (scene.time().time < until) return std::nullopt;
            // The Input system is looked up again because frames have passed since the stick was
            // set; without one the rig is still reported.
            if (Input* in = scene.GetSystem<Input>()) in->SetThumbstick(hand, {0.0f, 0.0f});
            return DescribeRig(scene);
        },
        seconds + StickTimeoutMarginSeconds);
}

}  // namespace

void AddMovementConsoleCommands(ConsoleCommandRegistry& registry) {
    registry.Add({"stick", "left|right X Y SECONDS",
                  "holds a thumbstick at the axes (-1 to 1) for the seconds, then lets go; "
                  "answers with the rig",
                  StickCommand});
    registry.Add({"rig", "",
                  "the rig's position, rotation (Euler degrees) and scale, the head's pose and "
                  "the comfort vignette's strength",
                  RigCommand});
}

}  // namespace tessellon
