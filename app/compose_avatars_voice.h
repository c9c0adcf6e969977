#pragma once

namespace tessellon {

class Scene;

// The sound output and the microphone, which outlive scene reloads (they belong to the audio
// system). With OpenAL: the system's default output and microphone; an output that cannot be
// opened falls back to a silent one (logged), a missing microphone leaves voice off (the local
// avatar says so once, in a room). Without OpenAL (headless runs, the console): a sound output
// that plays by the real clock into nothing unless the console listens, and no microphone until
// the console feeds one a WAV file.
void InstallAudioDevices(Scene& scene, bool openAL);

}  // namespace tessellon
