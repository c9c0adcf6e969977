/*
 * Runs the voice of one avatar, as a sender on the local player's and as a receiver on the others.
 * Start picks the side by creating one of the two objects, and Update then pumps that side each
 * frame and publishes its volume. Packets leave through the room's client and come in through
 * ReceiveFrame.
 */
#include "platform/room/avatar_voice.h"

#include <atomic>

#include "platform/audio/audio_system.h"
#include "platform/audio/voice/voice_format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/room/avatar.h"
#include "platform/room/networked_object.h"
#include "platform/room/room_connection.h"

namespace tessellon {
namespace {

// Once per program: the player has no microphone, and it stays that way until one is given.
std::atomic<bool> toldNoMicrophone{false};

}  // namespace

double AvatarVoice::Now() const {
    return time().realtimeSinceStartup;
}

void AvatarVoice::Start() {
    const auto* avatar = gameObject().GetComponentInParent<Avatar>();
    const auto* networked = gameObject().GetComponentInParent<NetworkedObject>();
    // A voice that belongs to no avatar of a room has no one to send for or to play.
    if (avatar == nullptr || networked == nullptr) return;
    _local = avatar->isLocal();
    _connection = networked ? networked->connection() : nullptr;
    if (_local) {
        _sender = std::make_unique<VoiceSender>();
    } else {
        _receiver =
            std::make_unique<VoiceReceiver>(AudioSystem::Of(scene()).CreateStream(VoiceSampleRate));
        // Placed at once, so the stream has the head's position before the first Update.
        _receiver->stream().SetPosition(transform().position());
    }
    _started = true;
}

void AvatarVoice::OnDestroy() {
    // The microphone listens only while this player is in a room.
    if (_startedDevice) {
        if (auto* audio = scene().GetSystem<AudioSystem>()) {
            if (CaptureDevice* device = audio->captureDevice()) device->Stop();
        }
    }
}

void AvatarVoice::Update() {
    // Start leaves the flag off when it finds no avatar or networked object, and then neither side
    // exists to be pumped.
    if (!_started) return;
    if (_local) {
        UpdateLocal();
    } else {
        UpdateRemote();
    }
}

void AvatarVoice::UpdateLocal() {
    RoomConnection* connection = _connection.Get();
    RoomClient* client = connection ? connection->client() : nullptr;
    // The first pass tells the client in any case, later ones only on a difference.
    if (client && (!_toldMute || client->VoiceMuted() != mute)) {
        client->SetVoiceMuted(mute);
        _toldMute = true;
    }
    AudioSystem& audio = AudioSystem::Of(scene());
    CaptureDevice* device = audio.captureDevice();
    if (device == nullptr) {
        // The exchange lets exactly one caller see false, so the warning comes once however many
        // voices there are.
        if (!toldNoMicrophone.exchange(true)) {
            Log::Warning("No microphone: your voice is not sent (you still hear the others)");
        }
    } else if (!device->started()) {
        // Remembered so that OnDestroy stops only a device started here; one that was already
        // running is left on.
        _startedDevice = device->Start();
        if (!_startedDevice) {
            Log::Warning("The microphone \"" + device->Name() + "\" did not start: voice is off");
        }
    }
    const bool transmit = !mute && client != nullptr && client->Connected();
    // Pumped also while muted, unconnected or without a device; the transmit flag carries the
    // first two cases.
    _sender->Pump(
        device, transmit,
        [client](std::span<const std::uint8_t> packet) {
            if (client) client->SendVoiceFrame(packet);
        },
        time().deltaTime);
    SetVoiceVolume(_sender->volume());
}

void AvatarVoice::UpdateRemote() {
    _receiver->SetMuted(mute);
    _receiver->stream().SetPosition(transform().position());
    _receiver->Pump(Now());
    SetVoiceVolume(_receiver->volume());
}

void AvatarVoice::ReceiveFrame(std::span<const std::uint8_t> bytes) {
    // Without a receiver, before Start or on the local avatar, the packet is dropped.
    if (_receiver) _receiver->Receive(bytes, Now());
}

// Null until Start has made a sender. The sender belongs to this component, so the pointer should
// not be kept beyond it.
const VoiceSender::Stats* AvatarVoice::senderStats() const {
    return _sender ? &_sender->stats() : nullptr;
}

const VoiceReceiver::Stats* AvatarVoice::receiverStats() const {
    return _receiver ? &_receiver->stats() : nullptr;
}

std::size_t AvatarVoice::playbackDelaySamples() const {
    return _receiver ? _receiver->DelaySamples() : 0;
}

}  // namespace tessellon
