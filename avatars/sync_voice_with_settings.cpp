/*
 * Decides from the user's settings whether an avatar's voice is muted. Start finds out whether the
 * avatar is the local player's and subscribes to the settings that fit: microphone and
 * push-to-talk for the own avatar, the switch for other players' microphones for the rest. While
 * push-to-talk is on, Update decides for the own avatar each frame; for others, a mute set on that
 * player is combined with the switch.
 */
#include "avatars/sync_voice_with_settings.h"

#include "avatars/avatar_look.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/room/avatar_voice.h"
#include "settings/user_settings.h"

namespace tessellon {

void SyncVoiceWithSettings::Start() {
    _settings = avatar_look::SettingsOf(scene());
    _self = avatar_look::IsOwnedLocally(gameObject());
    if (AvatarVoice* v = voice.Get()) {
        // The callback holds a handle and tests it, so a call after this component is gone does
        // nothing. The subscriptions below do the same.
        const Handle<SyncVoiceWithSettings> rules(this);
        v->toggleMuted = [rules] {
            if (rules) rules->ToggleMuted();
        };
    }
    UserSettings* settings = _settings.Get();
    if (settings == nullptr) return;
    const Handle<SyncVoiceWithSettings> self(this);
    if (_self) {
        // The event reports only later changes, so the present value is applied here first.
        SetMicEnabled(settings->MicrophoneEnabled());
        _micToken = settings->MicrophoneEnabledUpdated.Subscribe([self](bool on) {
            if (self) self->SetMicEnabled(on);
        });
        _pushToTalkToken = settings->PushToTalkEnabledUpdated.Subscribe([self](bool on) {
            if (self) self->PushToTalkToggled(on);
        });
        _pushToTalkEnabled = settings->PushToTalkEnabled();
    } else {
        SetMicEnabled(settings->OtherPlayersMicsEnabled());
        _othersToken = settings->OtherPlayersMicrophonesEnabledUpdated.Subscribe([self](bool on) {
            if (self) self->SetMicEnabled(on);
        });
    }
}

void SyncVoiceWithSettings::OnDestroy() {
    UserSettings* settings = _settings.Get();
    if (settings == nullptr) return;
    // Start fills only the tokens of the branch it took; the others stay unset and are skipped.
    if (_micToken) settings->MicrophoneEnabledUpdated.Unsubscribe(_micToken);
    if (_pushToTalkToken) settings->PushToTalkEnabledUpdated.Unsubscribe(_pushToTalkToken);
    if (_othersToken) settings->OtherPlayersMicrophonesEnabledUpdated.Unsubscribe(_othersToken);
}

void SyncVoiceWithSettings::SetVoiceMute(bool mute) {
    if (voice) voice->mute = mute;
}

void SyncVoiceWithSettings::SetMicEnabled(bool enabled) {
    // Remembered even when the return below leaves the voice alone: Update needs it under
    // push-to-talk, and SetMuted needs it when another player is unmuted.
    _micEnabled = enabled;
    const UserSettings* settings = _settings.Get();
    const bool pushToTalk = settings && settings->PushToTalkEnabled();
    if ((_self && pushToTalk) || (!_self && _muted)) return;
    SetVoiceMute(!enabled);
}

void SyncVoiceWithSettings::PushToTalkToggled(bool on) {
    if (!_self) return;
    _pushToTalkEnabled = on;
    const UserSettings* settings = _settings.Get();
    // Turning push-to-talk on mutes at once, until a talk button is held; turning it off goes back
    // to the microphone setting.
    SetVoiceMute(on || !(settings && settings->MicrophoneEnabled()));
}

void SyncVoiceWithSettings::Update() {
    if (!_self || !_pushToTalkEnabled) return;
    const Input* input = scene().GetSystem<Input>();
    const bool held = input && (input->GetButton(Hand::Left, ControllerButton::ThumbstickClick) ||
                                input->GetButton(Hand::Right, ControllerButton::ThumbstickClick) ||
                                input->GetKey(Key::T));
    // Holding a button doesn't override a microphone switched off in the settings, and without an
    // input system the voice stays muted.
    SetVoiceMute(!(_micEnabled && held));
}

void SyncVoiceWithSettings::SetMuted(bool muted) {
    if (_self) return;
    _muted = muted;
    // Unmuting a player opens the voice only if the setting for other players' microphones allows
    // it too.
    SetVoiceMute(muted || !_micEnabled);
}

void SyncVoiceWithSettings::ToggleMuted() {
    SetMuted(!_muted);
}

}  // namespace tessellon
