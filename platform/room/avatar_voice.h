#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/audio/voice/voice_receiver.h"
#include "platform/audio/voice/voice_sender.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class RoomConnection;

// An avatar's voice, on its head.
//
// On the local player's avatar it sends the microphone (the audio system's capture device):
// every frame it reads what the device captured, and while `mute` is off encodes it into voice
// packets (Opus, 20 ms a packet) on the room's voice channel. The room service is told when
// `mute` changes and drops what a muted client sends. The speaking volume is the microphone's
// level. Without a microphone nothing is sent and one line says so.
//
// On another player's avatar it plays that player's voice: the room connection hands it the
// packets of its owner, a jitter buffer puts them in order and the decoder fills a stream of
// the audio system that plays from the head's position. `mute` stops hearing that player. The
// speaking volume is the level of what it plays.
//
// The speaking volume is 0 to 1 and falls to 0 within half a second of silence. On an object
// that is not part of a room's avatar the component does nothing.
class AvatarVoice final : public Component {
public:
    bool mute = false;

    float voiceVolume() const { return _voiceVolume; }
    // The audio path sets it every frame; tests may set it to try what reads it.
    void SetVoiceVolume(float volume) {
        _voiceVolume = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
    }

    // The player list's mute button. The avatar's voice rules (SyncVoiceWithSettings) say what
    // it means and set `toggleMuted`; without them the mute simply flips.
    std::function<void()> toggleMuted;
    void ToggleMuted() {
        if (toggleMuted) {
            toggleMuted();
        } else {
            mute = !mute;
        }
    }

    bool isLocal() const { return _local; }
    // A packet of the owner's voice, from the room connection.
    void ReceiveFrame(std::span<const std::uint8_t> bytes);
    // What the voice path did so far (either side is empty on the other kind of avatar).
    const VoiceSender::Stats* senderStats() const;
    const VoiceReceiver::Stats* receiverStats() const;
    // Samples between a packet arriving and its sound being heard (remote avatars).
    std::size_t playbackDelaySamples() const;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    double Now() const;
    void UpdateLocal();
    void UpdateRemote();

    bool _started = false;
    bool _local = false;
    float _voiceVolume = 0.0f;
    Handle<RoomConnection> _connection;
    std::unique_ptr<VoiceSender> _sender;
    std::unique_ptr<VoiceReceiver> _receiver;
    bool _toldMute = false;
    bool _startedDevice = false;
};

}  // namespace tessellon
