#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class Avatar;
class AvatarVoice;
class UserSettings;

// The voice rules of one avatar. On the local player's avatar the voice's mute stops the
// microphone being sent: it follows the microphone setting, and with push-to-talk on the
// microphone is sent only while a thumbstick is held down (or T on a keyboard). On another
// player's avatar the mute stops hearing that player: it follows the setting for hearing other
// players and the player list's mute button (`Muted`, not stored), which holds through changes
// of the setting.
class SyncVoiceWithSettings final : public Component {
public:
    Handle<Avatar> avatar;
    Handle<AvatarVoice> voice;

    void SetMicEnabled(bool enabled);
    void PushToTalkToggled(bool on);
    // Other avatars only; the local avatar ignores it.
    void SetMuted(bool muted);
    void ToggleMuted();

    bool Muted() const { return _muted; }
    bool isSelf() const { return _self; }
    bool micEnabled() const { return _micEnabled; }
    bool pushToTalkEnabled() const { return _pushToTalkEnabled; }

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void SetVoiceMute(bool mute);

    Handle<UserSettings> _settings;
    bool _self = false;
    bool _micEnabled = false;
    bool _pushToTalkEnabled = false;
    bool _muted = false;
    int _micToken = 0;
    int _pushToTalkToken = 0;
    int _othersToken = 0;
};

}  // namespace tessellon
