/*
 * Gives the scene's audio system a sound output and, when OpenAL is asked for, a microphone.
 * OpenAL gets the first try, and the PCM sink is used only if no backend is set by then.
 */
#include "app/compose_avatars_voice.h"

#include <memory>
#include <string>

#include "platform/audio/audio_clock.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/openal/openal_audio_backend.h"
#include "platform/audio/openal/openal_capture_device.h"
#include "platform/audio/pcm_sink_audio_backend.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace tessellon {

void InstallAudioDevices(Scene& scene, bool openAL) {
    AudioSystem& audio = AudioSystem::Of(scene);
    if (openAL) {
        std::string error;
        if (auto output = OpenALAudioBackend::Open(&error)) {
            // The name is read before the move below, which gives the device away.
            Log::Info("Sound plays on \"" + output->DeviceName() + "\"");
            audio.SetBackend(std::move(output));
        } else {
            Log::Warning("No sound output (" + error + "): the game is silent");
        }
        if (auto microphone = OpenALCaptureDevice::Open(&error)) {
            audio.SetCaptureDevice(std::move(microphone));
        }
    }
    // Asking the audio system instead of testing openAL covers a failed open too, and keeps a
    // backend that was already set.
    if (audio.backend() == nullptr) {
        audio.SetBackend(std::make_unique<PcmSinkAudioBackend>(SteadySeconds));
    }
}

}  // namespace tessellon
