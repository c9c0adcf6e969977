/*
 * Links the player's settings to the controls that change them and to the objects that obey them.
 * A control made here passes its new value to a UserSettings setter; in the other direction,
 * settings events push changes to the mesh cache, the reflectivity and the music. The brick world
 * instead reads its switches through stored functions whenever it asks.
 */
#include "app/compose_settings.h"

#include "app/compose_brick_world.h"
#include "app/scene_building.h"
#include "catalogue/brick_mesh_cache.h"
#include "catalogue/brick_world_settings.h"
#include "platform/audio/audio_source.h"
#include "platform/ui/widgets.h"
#include "rendering/reflectivity_manager.h"
#include "session/session_manager.h"
#include "settings/user_settings.h"

namespace tessellon {
namespace {

// A control that writes its setting through `write` when the player changes it.
template <class Control, class Value>
Control* MakeControl(Scene& scene, const char* name, GameObject* page,
                     const Handle<UserSettings>& settings, void (UserSettings::*write)(Value)) {
    auto* control = Make(scene, name, page)->AddComponent<Control>();
    // The generic parameter lets one lambda serve the bool of a toggle and the float of a slider;
    // the cast brings either to the type the setter takes.
    control->onValueChanged.Subscribe([settings, write](auto value) {
        // The handle is resolved at each change, so a control that outlives the settings component
        // does nothing.
        if (UserSettings* s = settings.Get()) (s->*write)(static_cast<Value>(value));
    });
    return control;
}

}  // namespace

void ComposeSettingsControls(Scene& scene, SessionManager& session, UserSettings& settings) {
    const Handle<UserSettings> s(&settings);
    // The three pages must be set on the session before this runs, because they become the parents
    // of the controls.
    GameObject* misc = session.miscSettingsPage.Get();
    GameObject* audio = session.audioSettingsPage.Get();
    GameObject* controls = session.controlsSettingsPage.Get();
    // This helper captures by reference and must not outlive the function. The subscription made
    // inside MakeControl holds its own copies of the handle and the setter, so it can.
    auto toggle = [&](const char* name, GameObject* page, void (UserSettings::*write)(bool)) {
        return MakeControl<Toggle>(scene, name, page, s, write);
    };
    // The ranges are the settings' own: the music volume runs to 0.1, the speeds and the
    // vignette are fractions, the three stepped settings are whole slider positions.
    auto slider = [&](const char* name, GameObject* page, float lo, float hi, bool whole,
                      void (UserSettings::*write)(float)) {
        auto* control = MakeControl<Slider>(scene, name, page, s, write);
        control->minValue = lo;
        control->maxValue = hi;
        control->wholeNumbers = whole;
        return control;
    };
    using U = UserSettings;
    session.teleportToggle = toggle("TeleportToggle", controls, &U::SetTeleportTriggersEnabled);
    session.micEnabledToggle = toggle("MicEnabledToggle", audio, &U::SetMicrophoneEnabled);
    session.otherMicsEnabledToogle =
        toggle("OtherMicsEnabledToggle", audio, &U::SetOtherPlayersMicsEnabled);
    session.performanceMode =
        toggle("PerformanceModeToggle", misc, &U::SetSuperUltraPerformanceMode);
    session.musicPlayingToggle = toggle("MusicPlayingToggle", audio, &U::SetPlayMusicEnabled);
    session.smoothTurnToggle = toggle("SmoothTurnToggle", controls, &U::SetSmoothRotationEnabled);
    session.brickClickSoundsToggle =
        toggle("BrickClickSoundsToggle", audio, &U::SetBrickClickSoundsEnabled);
    session.pushToTalkEnabledToggle = toggle("PushToTalkToggle", audio, &U::SetPushToTalkEnabled);
    session.musicVolumeSlider =
        slider("MusicVolumeSlider", audio, 0, 0.1f, false, &U::SetMusicVolume);
    session.movementSpeedSlider =
        slider("MovementSpeedSlider", controls, 0, 1, false, &U::SetMovementSpeed);
    session.rotationSpeedSlider =
        slider("RotationSpeedSlider", controls, 0, 1, false, &U::SetRotationSpeed);
    session.vignetteSlider =
        slider("VignetteSlider", controls, 0, 1, false, &U::SetVignetteStrength);
    // With whole numbers the range 1 to 21 gives 21 positions. The setter has to take a float, as
    // the slider helper accepts no other kind; the same goes for the player scale, with 10
    // positions, and the shininess, with 7.
    session.renderDistanceSlider =
        slider("RenderDistanceSlider", misc, 1, 21, true, &U::SetRenderDistanceF);
    session.playerScaleSlider =
        slider("PlayerScaleSlider", controls, 1, 10, true, &U::SetPlayerScaleF);
    session.brickShininessSlider =
        slider("BrickShininessSlider", misc, 1, 7, true, &U::SetBrickShininessF);
}

// Run once for each settings object: a second call would add a second set of subscriptions, and
// one shininess step would then call SetReflectivity twice. The brick world and the music player
// are wired independently, so either may be null.
void WireSettings(UserSettings& settings, const SettingsReceivers& receivers) {
    const Handle<UserSettings> s(&settings);
    if (BrickWorldParts* world = receivers.brickWorld) {
        // Functions rather than copied values, so each read gives the current setting. A brick
        // world passed in must have a non-null `settings`.
        world->settings->superUltraPerformanceMode = [s] {
            return s && s->SuperUltraPerformanceMode();
        };
        world->settings->brickClickSoundsEnabled = [s] {
            // The fallback is the reverse of the one above: with the settings gone, click sounds
            // count as on, while performance mode counts as off.
            return !s || s->BrickClickSoundsEnabled();
        };
        // Reads as not loading when no session was given or it no longer exists.
        world->settings->loadingRoom = [session = Handle<SessionManager>(receivers.session)] {
            return session && session->Loading();
        };
        settings.PerformanceModeEnabledUpdated.Subscribe(
            [meshCache = Handle<BrickMeshCache>(world->meshCache)](bool on) {
                // The new mode is passed along because the cached meshes have to be rebuilt to
                // suit it.
                if (meshCache) meshCache->ClearCacheAndRecalculateMeshes(on);
            });
        settings.BrickShininessUpdated.Subscribe(
            [reflectivity = Handle<ReflectivityManager>(world->reflectivity)](int step) {
                if (reflectivity) reflectivity->SetReflectivity(step);
            });
    }
    if (receivers.musicPlayer) {
        const Handle<AudioSource> music(receivers.musicPlayer);
        settings.MusicVolumeUpdated.Subscribe([music](float volume) {
            if (music) music->SetVolume(volume);
        });
        settings.PlayMusicEnabledUpdated.Subscribe([music](bool on) {
            // One test covers both branches, so an event after the source is gone has no effect.
            if (!music) return;
            if (on) {
                music->UnPause();
            } else {
                music->Pause();
            }
        });
    }
}

}  // namespace tessellon
