#include <cmath>
#include <string>

#include "app/compose_menus_parts.h"
#include "app/scene_building.h"
#include "assets/music_loop.h"
#include "backend/backend_client_settings.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/log.h"
#include "platform/ui/widgets.h"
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
    Handle<OnOffControl> handle(control);
    for (bool on : {true, false}) {
        Button* button = MakeButton(scene, on ? "On" : "Off", object);
        auto* look = button->gameObject().AddComponent<UIButtonEvents>();
        look->text = MakeText(scene, "Label", &button->gameObject(), on ? "On" : "Off");
        (on ? control->onButton : control->offButton) = look;
        button->onClick.Subscribe([handle, on] {
            if (handle) handle->ToggleChanged(on);
        });
    }
    control->valueUpdated.Subscribe([settings, write](bool on) {
        if (settings) (settings.Get()->*write)(on);
    });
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
    control->initialValue = min;
    control->text = MakeText(scene, "Value", object);
    GameObject* markers = Make(scene, "Markers", object);
    for (int k = min; k < max; ++k) {
        const std::string markerName = "Marker" + std::to_string(k - min);
        control->markerImages.emplace_back(
            Make(scene, markerName.c_str(), markers)->AddComponent<Image>());
    }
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
    control->valueUpdated.Subscribe([settings, write, steps, top](std::int32_t value) {
        if (settings)
            (settings.Get()->*write)(static_cast<float>(value) * top / static_cast<float>(steps));
    });
    Handle<SliderControl> handle(control);
    RefreshOf(page)->refreshers.push_back([handle, settings, read, steps, top] {
        if (!handle || !settings) return;
        const float stored = (settings.Get()->*read)();
        handle->SetValueWithoutNotify(
            static_cast<std::int32_t>(std::lround(stored / top * static_cast<float>(steps))));
    });
    return control;
}

MusicPlayer* ComposeMusic(Scene& scene, SessionManager& session, UserSettings& settings) {
    AudioSource* source = session.musicPlayer.Get();
    if (!source) return nullptr;
    auto* player = source->gameObject().AddComponent<MusicPlayer>();
    player->source = source;
    MusicLoop::AddTo(scene.resources());
    const std::string path =
        ProcessEnvironment("TESSELLON_MUSIC").value_or(std::string(MusicLoop::DefaultPath));
    if (auto song = scene.resources().Load<AudioClip>(path)) {
        player->songs.push_back(std::move(song));
    } else {
        Log::Error("No music at \"" + path + "\"");
    }
    Handle<MusicPlayer> handle(player);
    settings.PlayMusicEnabledUpdated.Subscribe([handle](bool on) {
        if (handle) handle->OnMusicToggle(on);
    });
    settings.MusicVolumeUpdated.Subscribe([handle](float volume) {
        if (handle) handle->OnMusicVolumeSet(volume);
    });
    return player;
}

}  // namespace

SettingsControlParts ComposeSettingsPages(Scene& scene, SessionManager& session) {
    SettingsControlParts parts;
    UserSettings* settings = session.userSettings.Get();
    if (!settings) return parts;
    const Handle<UserSettings> s(settings);
    GameObject* audio = session.audioSettingsPage.Get();
    GameObject* controls = session.controlsSettingsPage.Get();
    GameObject* misc = session.miscSettingsPage.Get();

    MakeSwitch(scene, "MusicSwitch", audio, s, &U::PlayMusicEnabled, &U::SetPlayMusicEnabled);
    MakeSwitch(scene, "BrickClickSoundsSwitch", audio, s, &U::BrickClickSoundsEnabled,
               &U::SetBrickClickSoundsEnabled);
    MakeSwitch(scene, "MicSwitch", audio, s, &U::MicrophoneEnabled, &U::SetMicrophoneEnabled);
    MakeSwitch(scene, "OtherMicsSwitch", audio, s, &U::OtherPlayersMicsEnabled,
               &U::SetOtherPlayersMicsEnabled);
    MakeSwitch(scene, "PushToTalkSwitch", audio, s, &U::PushToTalkEnabled,
               &U::SetPushToTalkEnabled);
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
    scale->valueUpdated.Subscribe(
        [label = Handle<UpdatePlayerScaleSliderText>(scaleLabel)](std::int32_t value) {
            if (label) label->SliderValueSet(static_cast<float>(value));
        });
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

    parts.music = ComposeMusic(scene, session, *settings);
    parts.quality = Make(scene, "QualitySettings")->AddComponent<PCQualitySettings>();
    return parts;
}

}  // namespace tessellon
