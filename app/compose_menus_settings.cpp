/*
 * Builds the controls of the audio, controls and misc settings pages, the music player and a rack
 * of metal parts that clank. A control and its stored setting are tied in two directions: a change
 * made by hand goes through valueUpdated into a UserSettings setter, while a refresher left on the
 * page reads the setting back into the control. The callbacks hold handles and test them before
 * use, so a subscription may outlast the object it serves. ComposeSettingsPages needs the
 * session's settings and page handles to be filled beforehand; ComposeMetalObjects works apart
 * from it.
 */
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/compose_menus_parts.h"
#include "app/scene_building.h"
#include "assets/music_loop.h"
#include "backend/backend_client_settings.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/log.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_shapes.h"
#include "platform/ui/widgets.h"
#include "platform/xr/xr_grab_interactable.h"
#include "session/collision_sound.h"
#include "session/music_player.h"
#include "session/pc_quality_settings.h"
#include "session/session_manager.h"
#include "session/settings_page_refresh.h"
#include "session/slider_control.h"
#include "session/slider_labels.h"
#include "session/ui_button_events.h"
#include "settings/user_settings.h"

namespace tessellon {
namespace {

using U = UserSettings;

// Finds the page's SettingsPageRefresh or adds it on the first call, so the controls of one page
// gather their refreshers in a single component. The page must not be null, as it is dereferenced
// at once.
SettingsPageRefresh* RefreshOf(GameObject* page) {
    auto* refresh = page->GetComponent<SettingsPageRefresh>();
    return refresh ? refresh : page->AddComponent<SettingsPageRefresh>();
}

// An on/off switch: two buttons, each with its look, writing the setting on a change.
OnOffControl* MakeSwitch(Scene& scene, const char* name, GameObject* page,
                         const Handle<UserSettings>& settings, bool (U::*read)() const,
                         void (U::*write)(bool)) {
    GameObject* object = Make(scene, name, page);
    auto* control = object->AddComponent<OnOffControl>();
    // The callbacks below keep this handle, not the raw pointer, since they stay subscribed after
    // this function returns.
    Handle<OnOffControl> handle(control);
    for (bool on : {true, false}) {
        Button* button = MakeButton(scene, on ? "On" : "Off", object);
        auto* look = button->gameObject().AddComponent<UIButtonEvents>();
        look->text = MakeText(scene, "Label", &button->gameObject(), on ? "On" : "Off");
        (on ? control->onButton : control->offButton) = look;
        // The state is captured by value, so each button reports its own fixed state: On calls
        // ToggleChanged(true) even when the switch is on already.
        button->onClick.Subscribe([handle, on] {
            if (handle) handle->ToggleChanged(on);
        });
    }
    // write points to a UserSettings setter and is called on the handle's object; for MusicSwitch
    // this runs SetPlayMusicEnabled(on).
    control->valueUpdated.Subscribe([settings, write](bool on) {
        if (settings) (settings.Get()->*write)(on);
    });
    // The refresher uses SetValueWithoutNotify because a notification would come back by way of
    // valueUpdated and write the setting that has just been read.
    RefreshOf(page)->refreshers.push_back([handle, settings, read] {
        if (handle && settings) handle->SetValueWithoutNotify((settings.Get()->*read)());
    });
    return control;
}

// A stepped slider with minus and plus buttons, a marker per step and the value's text.
SliderControl* MakeStepper(Scene& scene, const char* name, GameObject* page, int min, int max) {
    GameObject* object = Make(scene, name, page);
    auto* control = object->AddComponent<SliderControl>();
    control->min = min;
    control->max = max;
    // The stored value arrives later, through the page's refresher; until then the lowest step is
    // within whatever range the caller picks.
    control->initialValue = min;
    control->text = MakeText(scene, "Value", object);
    GameObject* markers = Make(scene, "Markers", object);
    // One marker for each step between neighbouring values, so max - min of them: a range of 1 to
    // 10 gives nine, named Marker0 to Marker8. If min equals max there are none.
    for (int k = min; k < max; ++k) {
        const std::string markerName = "Marker" + std::to_string(k - min);
        control->markerImages.emplace_back(
            Make(scene, markerName.c_str(), markers)->AddComponent<Image>());
    }
    // Nothing here writes a setting: Minus and Plus just ask the control to move, and the two
    // wrappers below subscribe to valueUpdated to store the outcome.
    Handle<SliderControl> handle(control);
    MakeButton(scene, "Minus", object)->onClick.Subscribe([handle] {
        if (handle) handle->Decrement();
    });
    MakeButton(scene, "Plus", object)->onClick.Subscribe([handle] {
        if (handle) handle->Increment();
    });
    return control;
}

// A stepper over a stored whole-number setting.
SliderControl* MakeIntStepper(Scene& scene, const char* name, GameObject* page, int min, int max,
                              const Handle<UserSettings>& settings, int (U::*read)() const,
                              void (U::*write)(int)) {
    SliderControl* control = MakeStepper(scene, name, page, min, max);
    // The step number is the setting itself here, with no scaling, so the stepper's range must
    // match the values the setting is meant to hold.
    control->valueUpdated.Subscribe([settings, write](std::int32_t value) {
        if (settings) (settings.Get()->*write)(value);
    });
    Handle<SliderControl> handle(control);
    RefreshOf(page)->refreshers.push_back([handle, settings, read] {
        if (handle && settings) handle->SetValueWithoutNotify((settings.Get()->*read)());
    });
    return control;
}

// A stepper of `steps` steps over a stored fraction 0..top: step k stores k * top / steps.
SliderControl* MakeFractionStepper(Scene& scene, const char* name, GameObject* page, int steps,
                                   float top, const Handle<UserSettings>& settings,
                                   float (U::*read)() const, void (U::*write)(float)) {
    SliderControl* control = MakeStepper(scene, name, page, 0, steps);
    // With 10 steps and a top of 0.1, step 5 stores 5 * 0.1 / 10 = 0.05. steps must not be zero.
    control->valueUpdated.Subscribe([settings, write, steps, top](std::int32_t value) {
        if (settings)
            (settings.Get()->*write)(static_cast<float>(value) * top / static_cast<float>(steps));
    });
    Handle<SliderControl> handle(control);
    RefreshOf(page)->refreshers.push_back([handle, settings, read, steps, top] {
        if (!handle || !settings) return;
        // The inverse of the write above: a stored 0.05 gives 0.05 / 0.1 * 10 = 5. lround takes
        // the nearest step, because float division can land just under a whole number and a plain
        // cast would then drop to the step below. top must not be zero.
        const float stored = (settings.Get()->*read)();
        handle->SetValueWithoutNotify(
            static_cast<std::int32_t>(std::lround(stored / top * static_cast<float>(steps))));
    });
    return control;
}

// Puts a MusicPlayer beside the session's audio source, loads its song and subscribes it to the
// two music settings. Without a source it returns null and subscribes nothing. A song that fails
// to load is logged, and the player is still returned, without that song.
MusicPlayer* ComposeMusic(Scene& scene, SessionManager& session, UserSettings& settings) {
    AudioSource* source = session.musicPlayer.Get();
    if (!source) return nullptr;
    auto* player = source->gameObject().AddComponent<MusicPlayer>();
    player->source = source;
    // Runs before the Load below, since the default path comes from MusicLoop and is looked up in
    // these same resources.
    MusicLoop::AddTo(scene.resources());
    const std::string path =
        ProcessEnvironment("TESSELLON_MUSIC").value_or(std::string(MusicLoop::DefaultPath));
    if (auto song = scene.resources().Load<AudioClip>(path)) {
        player->songs.push_back(std::move(song));
    } else {
        Log::Error("No music at \"" + path + "\"");
    }
    Handle<MusicPlayer> handle(player);
    // The current on state and volume are not read here, so the player learns them when these
    // events are next raised.
    settings.PlayMusicEnabledUpdated.Subscribe([handle](bool on) {
        if (handle) handle->OnMusicToggle(on);
    });
    settings.MusicVolumeUpdated.Subscribe([handle](float volume) {
        if (handle) handle->OnMusicVolumeSet(volume);
    });
    return player;
}

// The clank of struck metal, synthesised: the first four bending modes of a free bar (1, 2.76,
// 5.40 and 8.93 times the fundamental), higher ones dying faster, over a click of noise.
std::shared_ptr<const AudioClip> MetalClank(float fundamental, unsigned seed) {
    // At 22050 Hz, tones up to 11025 Hz can be represented. The highest mode used is 523.3 *
    // 8.933, about 4675 Hz, so none folds back to a false pitch; a fundamental above about 1234 Hz
    // would break this.
    constexpr int Frequency = 22050;
    constexpr float Seconds = 0.7f;
    constexpr float Modes[] = {1.0f, 2.756f, 5.404f, 8.933f};
    constexpr float Levels[] = {0.5f, 0.3f, 0.18f, 0.1f};
    // A mode falls to 1/e of its level after 1 / decay seconds: 0.2 s for the lowest, 0.05 s for
    // the highest.
    constexpr float Decays[] = {5.0f, 8.0f, 13.0f, 20.0f};  // per second
    constexpr float TwoPi = 6.2831853f;
    auto clip = std::make_shared<AudioClip>();
    // The seed is part of the name, so clips made with different seeds have distinct names.
    clip->name = "Sounds/MetalClank" + std::to_string(seed);
    clip->frequency = Frequency;
    clip->channels = 1;
    // 0.7 s at 22050 frames a second is about 15435 frames; with one channel a frame is one
    // sample.
    const auto frames = static_cast<std::size_t>(Seconds * Frequency);
    clip->samples.resize(frames);
    // The generator is seeded by the caller, so the same call repeats the same click.
    std::minstd_rand noise(seed);
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    for (std::size_t i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / Frequency;
        // The noise shrinks by a factor of e each 5 ms, so it marks the strike and is gone while
        // the modes ring on.
        float v = spread(noise) * 0.25f * std::exp(-t * 200.0f);
        for (int m = 0; m < 4; ++m)
            v +=
                Levels[m] * std::exp(-t * Decays[m]) * std::sin(TwoPi * fundamental * Modes[m] * t);
        // The last 20 ms fade to silence, so the clip never ends on a jump.
        const float tail = std::min(1.0f, (Seconds - t) / 0.02f);
        // The mode levels add up to 1.08 and the click can add 0.25, so the sum is bounded by 1.33
        // and not by 1; the clamp keeps samples within -1 to 1.
        clip->samples[i] = std::clamp(v * tail, -1.0f, 1.0f);
    }
    return clip;
}

// Three pitches of the same clank, so that repeated knocks need not sound alike. Each call
// synthesises them anew, which is why ComposeMetalObjects calls this once and shares the result
// among its parts.
std::vector<std::shared_ptr<const AudioClip>> MetalClanks() {
    return {MetalClank(392.0f, 1), MetalClank(466.2f, 2), MetalClank(523.3f, 3)};
}

// A metal part: a grey box that clanks against other metal (CollisionSound, heard from where it
// is).
GameObject* MetalPart(Scene& scene, const char* name, GameObject* parent, const glm::vec3& at,
                      const glm::vec3& size,
                      const std::vector<std::shared_ptr<const AudioClip>>& clips) {
    GameObject* part = MakeAt(scene, name, at, parent);
    part->AddComponent<MeshFilter>(std::make_shared<const Mesh>(MakeBoxMesh(size)));
    auto* look = part->AddComponent<MeshRenderer>();
    look->material().SetColor(Color(0.62f, 0.64f, 0.68f, 1.0f));
    // The collider takes the mesh's size, so contacts happen where the metal is seen.
    part->AddComponent<BoxCollider>()->SetSize(size);
    auto* source = part->AddComponent<AudioSource>();
    source->spatial = true;
    auto* sound = part->AddComponent<CollisionSound>();
    sound->material = CollisionSound::Material::Metal;
    sound->metalOnMetalClips = clips;
    sound->source = source;
    return part;
}

}  // namespace

void ComposeMetalObjects(Scene& scene, SessionManager& session) {
    GameObject* area = session.mainEnvironment.Get();
    const auto clips = MetalClanks();
    // Beside the building area: a metal plate with a rack on it (two posts and a bar) and two
    // loose pipes lying on the plate, which a hand can take and knock against the rack, or drop
    // on the plate. A pipe thrown off the plate falls away like a stray brick.
    GameObject* rack = MakeAt(scene, "MetalRack", {2.0f, 0.0f, 1.5f}, area);
    // The plate is centred half its thickness below the rack's origin, so its top lies at y = 0.
    // The posts, 1.0 high and centred at 0.5, stand on that surface.
    MetalPart(scene, "Plate", rack, {0, -0.01f, -0.3f}, {1.4f, 0.02f, 1.0f}, clips);
    MetalPart(scene, "LeftPost", rack, {-0.5f, 0.5f, 0}, {0.05f, 1.0f, 0.05f}, clips);
    MetalPart(scene, "RightPost", rack, {0.5f, 0.5f, 0}, {0.05f, 1.0f, 0.05f}, clips);
    // The length is the 1.0 between the post centres plus one post width of 0.05, so the bar's
    // ends are flush with the posts' outer faces.
    MetalPart(scene, "Bar", rack, {0, 1.0f, 0}, {1.05f, 0.05f, 0.05f}, clips);
    for (int i = 0; i < 2; ++i) {
        // The pipes lie at x = -0.2 and 0.2. Their centre height of 0.02 is half their thickness,
        // so they start resting on the plate, neither sunk into it nor above it.
        GameObject* pipe =
            MetalPart(scene, i == 0 ? "MetalPipe" : "MetalPipe2", rack,
                      {-0.2f + 0.4f * float(i), 0.02f, -0.5f}, {0.04f, 0.04f, 0.5f}, clips);
        // Only the pipes get a body and a grab component; the plate, posts and bar have just
        // colliders and stay put.
        pipe->AddComponent<Rigidbody>();
        pipe->AddComponent<XRGrabInteractable>();
    }
}

// Returns default parts and builds nothing when the session has no settings. Otherwise the three
// pages must exist, because RefreshOf dereferences them.
SettingsControlParts ComposeSettingsPages(Scene& scene, SessionManager& session) {
    SettingsControlParts parts;
    UserSettings* settings = session.userSettings.Get();
    if (!settings) return parts;
    const Handle<UserSettings> s(settings);
    GameObject* audio = session.audioSettingsPage.Get();
    GameObject* controls = session.controlsSettingsPage.Get();
    GameObject* misc = session.miscSettingsPage.Get();

    // The controls returned here are not kept: the subscriptions and the page's refreshers do the
    // work from now on.
    MakeSwitch(scene, "MusicSwitch", audio, s, &U::PlayMusicEnabled, &U::SetPlayMusicEnabled);
    MakeSwitch(scene, "BrickClickSoundsSwitch", audio, s, &U::BrickClickSoundsEnabled,
               &U::SetBrickClickSoundsEnabled);
    MakeSwitch(scene, "MicSwitch", audio, s, &U::MicrophoneEnabled, &U::SetMicrophoneEnabled);
    MakeSwitch(scene, "OtherMicsSwitch", audio, s, &U::OtherPlayersMicsEnabled,
               &U::SetOtherPlayersMicsEnabled);
    MakeSwitch(scene, "PushToTalkSwitch", audio, s, &U::PushToTalkEnabled,
               &U::SetPushToTalkEnabled);
    // The top is 0.1 here, not 1: the full slider stores 0.1 and one step is worth 0.01.
    MakeFractionStepper(scene, "MusicVolumeStepper", audio, 10, 0.1f, s, &U::MusicVolume,
                        &U::SetMusicVolume);

    MakeSwitch(scene, "TeleportSwitch", controls, s, &U::TeleportTriggersEnabled,
               &U::SetTeleportTriggersEnabled);
    MakeSwitch(scene, "SmoothTurnSwitch", controls, s, &U::SmoothRotationEnabled,
               &U::SetSmoothRotationEnabled);
    MakeFractionStepper(scene, "MovementSpeedStepper", controls, 10, 1.0f, s, &U::MovementSpeed,
                        &U::SetMovementSpeed);
    MakeFractionStepper(scene, "RotationSpeedStepper", controls, 10, 1.0f, s, &U::RotationSpeed,
                        &U::SetRotationSpeed);
    MakeFractionStepper(scene, "VignetteStepper", controls, 10, 1.0f, s, &U::VignetteStrength,
                        &U::SetVignetteStrength);
    SliderControl* scale = MakeIntStepper(scene, "PlayerScaleStepper", controls, 1, 10, s,
                                          &U::PlayerScale, &U::SetPlayerScale);
    auto* scaleLabel = scale->gameObject().AddComponent<UpdatePlayerScaleSliderText>();
    scaleLabel->sliderLabel = MakeText(scene, "Percent", &scale->gameObject());
    // A second subscriber to the same event: the one from MakeIntStepper stores the value, this
    // one passes it to the label.
    scale->valueUpdated.Subscribe(
        [label = Handle<UpdatePlayerScaleSliderText>(scaleLabel)](std::int32_t value) {
            if (label) label->SliderValueSet(static_cast<float>(value));
        });
    // The label has a refresher of its own, fed from the setting, so that it does not depend on
    // the stepper raising valueUpdated when the page is refreshed.
    RefreshOf(controls)->refreshers.push_back(
        [label = Handle<UpdatePlayerScaleSliderText>(scaleLabel), s] {
            if (label && s) label->SliderValueSet(static_cast<float>(s->PlayerScale()));
        });

    MakeSwitch(scene, "PerformanceModeSwitch", misc, s, &U::SuperUltraPerformanceMode,
               &U::SetSuperUltraPerformanceMode);
    MakeIntStepper(scene, "RenderDistanceStepper", misc, 1, 21, s, &U::RenderDistance,
                   &U::SetRenderDistance);
    SliderControl* shine = MakeIntStepper(scene, "BrickShininessStepper", misc, 1, 7, s,
                                          &U::BrickShininess, &U::SetBrickShininess);
    auto* shineLabel = shine->gameObject().AddComponent<UpdateBrickShininessSliderText>();
    shineLabel->sliderLabel = MakeText(scene, "Percent", &shine->gameObject());
    shineLabel->settings = s;
    shine->valueUpdated.Subscribe(
        [label = Handle<UpdateBrickShininessSliderText>(shineLabel)](std::int32_t value) {
            if (label) label->SliderValueSet(static_cast<float>(value));
        });

    // The dereference relies on the early return above. parts.music is null when the session has
    // no audio source.
    parts.music = ComposeMusic(scene, session, *settings);
    parts.quality = Make(scene, "QualitySettings")->AddComponent<PCQualitySettings>();
    return parts;
}

}  // namespace tessellon
