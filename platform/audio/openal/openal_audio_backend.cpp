/*
 * Plays clips, scene sources and live streams through OpenAL. Clips are uploaded once and cached,
 * one-shots borrow from a limited pool of AL sources, and each scene source has an AL source of
 * its own, matched by id every frame. A stream owns its source and recycles its buffers. All of
 * them share one Device, whose context must be current before any AL call, which is why the entry
 * points begin with Use().
 */
#include "platform/audio/openal/openal_audio_backend.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/math.h"

namespace tessellon {

// The device and its one context, shared by the back end and its streams so that either may be
// destroyed first.
struct OpenALAudioBackend::Device {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    bool floatSamples = false;
    // Set only for a loopback device, where RenderSamples calls it to pull the mix.
    LPALCRENDERSAMPLESSOFT render = nullptr;

    ~Device() {
        // The order matters: a context has to be released as current before it is destroyed, and
        // destroyed before its device is closed.
        if (context) {
            if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device) alcCloseDevice(device);
    }
    // Several back ends may exist (tests): each call makes sure its context is the current one.
    void Use() const {
        if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
    }
};

namespace {

// The engine is left-handed with z forward; OpenAL is right-handed with -z forward.
glm::vec3 ToAl(const glm::vec3& v) {
    // Flipping one axis changes the handedness: (1, 2, 3) becomes (1, 2, -3). Positions and
    // directions convert alike.
    return {v.x, v.y, -v.z};
}

void CheckError(const char* what) {
    // Reading the error also clears it. It may come from any AL call since the previous check, so
    // the text names the stretch of work, not the exact call.
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR) return;
    // Errors of one kind repeat every frame once they happen; the first is enough to see.
    static std::map<std::string, bool> reported;
    bool& seen = reported[what];
    if (seen) return;
    seen = true;
    const char* text = alGetString(error);
    Log::Warning(std::string("OpenAL error while ") + what + ": " + (text ? text : "unknown"));
}

// Uploads mono or stereo samples into a buffer, as floats when the device takes them.
void Upload(ALuint buffer, std::span<const float> samples, int channels, int frequency,
            bool floatSamples) {
    if (floatSamples) {
        alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32,
                     samples.data(), static_cast<ALsizei>(samples.size() * sizeof(float)),
                     frequency);
        return;
    }
    std::vector<std::int16_t> shorts(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Limits the range before the conversion, as a larger value would not fit 16 bits. NaN and
        // infinity become silence; 0.5 becomes 16384 and -1 becomes -32767.
        const float s = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
        shorts[i] = static_cast<std::int16_t>(std::lround(s * 32767.0f));
    }
    alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, shorts.data(),
                 static_cast<ALsizei>(shorts.size() * sizeof(std::int16_t)), frequency);
}

void Place(ALuint source, bool spatial, const glm::vec3& position) {
    // A source that is not spatial is pinned to the listener: relative to it at offset zero, so
    // the distance is 0 and nothing fades as the listener moves.
    alSourcei(source, AL_SOURCE_RELATIVE, spatial ? AL_FALSE : AL_TRUE);
    const glm::vec3 p = spatial ? ToAl(position) : glm::vec3(0.0f);
    alSource3f(source, AL_POSITION, p.x, p.y, p.z);
}

class OpenALStream final : public AudioStream {
public:
    OpenALStream(std::shared_ptr<OpenALAudioBackend::Device> device, int frequency)
        : _device(std::move(device)), _frequency(frequency) {
        _device->Use();
        alGenSources(1, &_source);
        // With the inverse distance model set by the back end, this gives full gain up to 1 unit
        // and 1/distance beyond, the same curve as DistanceGain.
        alSourcef(_source, AL_REFERENCE_DISTANCE, 1.0f);
        CheckError("making a stream");
    }
    ~OpenALStream() override {
        _device->Use();
        alSourceStop(_source);
        // Detaching empties the source's queue. AL refuses to delete a buffer that a source still
        // holds, so the buffers go last, both the queued and the spare ones.
        alSourcei(_source, AL_BUFFER, 0);
        alDeleteSources(1, &_source);
        for (const auto& [buffer, length] : _queued) alDeleteBuffers(1, &buffer);
        if (!_free.empty()) alDeleteBuffers(static_cast<ALsizei>(_free.size()), _free.data());
        CheckError("removing a stream");
    }

    void Queue(std::span<const float> samples) override {
        if (samples.empty()) return;
        _device->Use();
        // Played buffers come out first, for two reasons: they can be reused below, and a stopped
        // source that is played again starts at the head of its queue, so old buffers left there
        // would be heard twice.
        Reclaim();
        ALuint buffer = 0;
        if (_free.empty()) {
            alGenBuffers(1, &buffer);
        } else {
            buffer = _free.back();
            _free.pop_back();
        }
        Upload(buffer, samples, 1, _frequency, _device->floatSamples);
        alSourceQueueBuffers(_source, 1, &buffer);
        _queued.emplace_back(buffer, samples.size());
        ALint state = AL_STOPPED;
        alGetSourcei(_source, AL_SOURCE_STATE, &state);
        // A stream that ran dry has stopped; it plays on from what now arrives.
        if (state != AL_PLAYING) alSourcePlay(_source);
        CheckError("queueing a stream");
    }

    std::size_t QueuedSamples() const override {
        _device->Use();
        // The cast lets a const query do housekeeping: it only moves finished buffers to the spare
        // list and changes nothing that is heard.
        const_cast<OpenALStream*>(this)->Reclaim();
        std::size_t total = 0;
        for (const auto& [buffer, length] : _queued) total += length;
        ALint offset = 0;
        alGetSourcei(_source, AL_SAMPLE_OFFSET, &offset);
        // The offset counts from the head of the queue. Two buffers of 960 samples with 200 played
        // leave 1720. Capping it at the total keeps the unsigned subtraction from wrapping round.
        return total - std::min(total, static_cast<std::size_t>(std::max(offset, 0)));
    }

    void Clear() override {
        _device->Use();
        // Stopping marks every queued buffer as processed, so Reclaim then takes them all. The
        // next Queue finds the source stopped and starts it again.
        alSourceStop(_source);
        Reclaim();
    }

    void SetPosition(const glm::vec3& position) override {
        _device->Use();
        const glm::vec3 p = ToAl(position);
        alSource3f(_source, AL_POSITION, p.x, p.y, p.z);
    }
    void SetVolume(float volume) override {
        _device->Use();
        alSourcef(_source, AL_GAIN, std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f));
    }

private:
    // Takes back the buffers the source has played.
    void Reclaim() {
        ALint processed = 0;
        alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0 && !_queued.empty()) {
            ALuint buffer = 0;
            // AL hands buffers back in the order they were queued, so the one returned is the
            // front of _queued. Both queues must be changed together or the sample counts go
            // wrong.
            alSourceUnqueueBuffers(_source, 1, &buffer);
            _queued.pop_front();
            _free.push_back(buffer);
        }
    }

    std::shared_ptr<OpenALAudioBackend::Device> _device;
    int _frequency;
    ALuint _source = 0;
    std::deque<std::pair<ALuint, std::size_t>> _queued;
    std::vector<ALuint> _free;
};

}  // namespace

struct OpenALAudioBackend::State {
    // Holds the clip as well as its buffer: the map is keyed by the clip's address, and keeping
    // the clip alive stops another clip from turning up at the same address and getting the wrong
    // sound.
    struct Loaded {
        std::shared_ptr<const AudioClip> clip;
        ALuint buffer = 0;
    };
    // What the AL source was last told, so that UpdateSources can spot a change. `started`
    // separates a source still waiting to play from one that has run out, and `seen` marks those
    // present in the current frame.
    struct PlayedSource {
        ALuint source = 0;
        std::uint32_t playCount = 0;
        std::shared_ptr<const AudioClip> clip;
        bool started = false;
        bool seen = false;
    };
    std::map<const AudioClip*, Loaded> clips;
    std::vector<ALuint> oneShots;
    std::map<std::uint64_t, PlayedSource> sources;
    bool warnedOneShots = false;

    // Uploads a clip on first use and returns the same buffer from then on. Buffers stay cached
    // until the back end is destroyed, so later changes to a clip's samples would not be heard.
    ALuint BufferFor(const std::shared_ptr<const AudioClip>& clip, bool floatSamples) {
        auto it = clips.find(clip.get());
        if (it != clips.end()) return it->second.buffer;
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        const int channels = std::clamp(clip->channels, 1, 2);
        Upload(buffer, clip->samples, channels, std::max(clip->frequency, 1), floatSamples);
        clips.emplace(clip.get(), Loaded{clip, buffer});
        return buffer;
    }
};

std::unique_ptr<OpenALAudioBackend> OpenALAudioBackend::Open(std::string* error) {
    // Device's destructor releases whatever has been opened so far, so the early returns below
    // need no cleanup.
    auto device = std::make_shared<Device>();
    device->device = alcOpenDevice(nullptr);
    if (device->device == nullptr) {
        if (error) *error = "no sound output device could be opened";
        return nullptr;
    }
    device->context = alcCreateContext(device->device, nullptr);
    if (device->context == nullptr) {
        if (error) *error = "the sound output device refused a context";
        return nullptr;
    }
    // Extension queries and all other AL calls work on the current context, so this has to come
    // first.
    device->Use();
    device->floatSamples = alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE;
    return std::unique_ptr<OpenALAudioBackend>(new OpenALAudioBackend(std::move(device)));
}

std::unique_ptr<OpenALAudioBackend> OpenALAudioBackend::OpenLoopback(int frequency,
                                                                     std::string* error) {
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
        if (error) *error = "OpenAL has no loopback devices";
        return nullptr;
    }
    // Loopback functions belong to an extension, so they are looked up at run time, and either
    // pointer may be null.
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto device = std::make_shared<Device>();
    device->render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    device->device = open ? open(nullptr) : nullptr;
    if (device->device == nullptr || device->render == nullptr) {
        if (error) *error = "no loopback device could be opened";
        return nullptr;
    }
    device->loopback = true;
    // Key and value pairs closed by a 0. Float stereo must match the span that RenderSamples
    // fills, and HRTF is turned off so that no head filtering colours the result.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 frequency,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 0};
    device->context = alcCreateContext(device->device, attributes);
    if (device->context == nullptr) {
        if (error) *error = "the loopback device refused float stereo at this rate";
        return nullptr;
    }
    device->Use();
    device->floatSamples = alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE;
    return std::unique_ptr<OpenALAudioBackend>(new OpenALAudioBackend(std::move(device)));
}

OpenALAudioBackend::OpenALAudioBackend(std::shared_ptr<Device> device)
    : _device(std::move(device)), _state(std::make_unique<State>()) {
    _device->Use();
    // Applies to the whole context, streams included. The clamped form keeps sounds nearer than
    // the reference distance from growing louder.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    CheckError("setting up the device");
}

// Sources go before the clip buffers, because a buffer still attached to a source cannot be
// deleted. The shared Device outlives this object while a stream still holds it.
OpenALAudioBackend::~OpenALAudioBackend() {
    _device->Use();
    for (ALuint source : _state->oneShots) {
        alSourceStop(source);
        alDeleteSources(1, &source);
    }
    for (auto& [id, played] : _state->sources) {
        alSourceStop(played.source);
        alDeleteSources(1, &played.source);
    }
    for (auto& [clip, loaded] : _state->clips) alDeleteBuffers(1, &loaded.buffer);
    CheckError("closing");
}

std::string OpenALAudioBackend::DeviceName() const {
    const ALCchar* name = alcGetString(_device->device, ALC_DEVICE_SPECIFIER);
    return name ? name : "";
}

void OpenALAudioBackend::PlayOneShot(const OneShot& sound) {
    if (!sound.clip || sound.clip->samples.empty()) return;
    _device->Use();
    ALuint source = 0;
    for (ALuint candidate : _state->oneShots) {
        // Starts as playing so that a failed query counts as busy and the source is not taken.
        ALint state = AL_PLAYING;
        alGetSourcei(candidate, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) {
            source = candidate;
            break;
        }
    }
    // AL never names a source 0, so 0 means that no pooled source was free. The pool then grows by
    // one, up to MaxOneShots.
    if (source == 0) {
        if (_state->oneShots.size() >= MaxOneShots) {
            if (!_state->warnedOneShots) {
                Log::Warning("More than " + std::to_string(MaxOneShots) +
                             " sounds at once: the newest are dropped");
                _state->warnedOneShots = true;
            }
            return;
        }
        alGenSources(1, &source);
        alSourcef(source, AL_REFERENCE_DISTANCE, 1.0f);
        _state->oneShots.push_back(source);
    }
    // A source's buffer may be swapped only while it is not playing or paused.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER,
              static_cast<ALint>(_state->BufferFor(sound.clip, _device->floatSamples)));
    alSourcei(source, AL_LOOPING, AL_FALSE);
    alSourcef(source, AL_GAIN, std::clamp(sound.volume, 0.0f, 1.0f));
    Place(source, true, sound.position);
    alSourcePlay(source);
    CheckError("playing a sound");
}

void OpenALAudioBackend::SetListener(const glm::vec3& position, const glm::quat& rotation) {
    _device->Use();
    const glm::vec3 p = ToAl(position);
    // The axes are turned in engine space and converted afterwards. No rotation gives forward (0,
    // 0, -1) and up (0, 1, 0), which is OpenAL's own default.
    const glm::vec3 forward = ToAl(math::Rotate(rotation, {0, 0, 1}));
    const glm::vec3 up = ToAl(math::Rotate(rotation, {0, 1, 0}));
    // OpenAL expects the forward vector first, then up.
    const ALfloat orientation[6] = {forward.x, forward.y, forward.z, up.x, up.y, up.z};
    alListener3f(AL_POSITION, p.x, p.y, p.z);
    alListenerfv(AL_ORIENTATION, orientation);
    CheckError("placing the listener");
}

std::unique_ptr<AudioStream> OpenALAudioBackend::CreateStream(int frequency) {
    return std::make_unique<OpenALStream>(_device, std::max(frequency, 1));
}

// Brings the AL sources in line with the frame's states and answers with time and end. The frame's
// duration is not used, since the device itself keeps the time. Ids missing from this frame are
// removed at the end.
void OpenALAudioBackend::UpdateSources(std::span<SourceState> states, float) {
    _device->Use();
    for (auto& [id, played] : _state->sources) played.seen = false;
    for (SourceState& s : states) {
        auto [it, added] = _state->sources.try_emplace(s.id);
        State::PlayedSource& played = it->second;
        played.seen = true;
        if (added) {
            alGenSources(1, &played.source);
            alSourcef(played.source, AL_REFERENCE_DISTANCE, 1.0f);
        }
        const ALuint source = played.source;
        alSourcef(source, AL_GAIN, std::clamp(s.volume, 0.0f, 1.0f));
        alSourcei(source, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
        Place(source, s.spatial, s.position);
        if (!s.clip || s.clip->samples.empty()) {
            alSourceStop(source);
            // Forgetting the clip makes the same one count as new when it returns, so its buffer
            // is attached again.
            played.clip.reset();
            s.ended = s.playing;
            continue;
        }
        // A new clip or a new Play() starts from the beginning.
        if (played.clip != s.clip || played.playCount != s.playCount) {
            // Stopping comes first because AL rejects a new buffer on a playing or paused source.
            // It also rewinds a repeated Play() of the same clip.
            alSourceStop(source);
            alSourcei(source, AL_BUFFER,
                      static_cast<ALint>(_state->BufferFor(s.clip, _device->floatSamples)));
            played.clip = s.clip;
            played.playCount = s.playCount;
            played.started = false;
        }
        ALint state = AL_INITIAL;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (s.playing) {
            // Checked before the AL state: a source just given a new clip may also read as
            // stopped, and would otherwise be reported as ended without having played.
            if (!played.started) {
                alSourcePlay(source);
                played.started = true;
            } else if (state == AL_PAUSED) {
                // Playing a paused source resumes from where it was.
                alSourcePlay(source);
            } else if (state == AL_STOPPED) {
                // It was started and has stopped by itself, so the clip ran out. A looping source
                // does not get here that way.
                s.ended = true;
            }
        } else if (s.paused) {
            // Pausing applies only to a source that is sounding; one paused before it ever started
            // waits, and starts when it is unpaused.
            if (state == AL_PLAYING) alSourcePause(source);
        } else if (state == AL_PLAYING || state == AL_PAUSED) {
            alSourceStop(source);
            // Neither playing nor paused means stopped by the scene, so the next start has to go
            // through alSourcePlay again.
            played.started = false;
        }
        ALfloat seconds = 0.0f;
        alGetSourcef(source, AL_SEC_OFFSET, &seconds);
        // A stopped source reports offset 0, so an ended one is given the clip's full length
        // instead.
        s.time = s.ended ? s.clip->length() : seconds;
    }
    // Removes sources that were disabled or destroyed since the last frame. One that is enabled
    // again while still playing gets a new AL source and begins its clip from the start.
    for (auto it = _state->sources.begin(); it != _state->sources.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        alSourceStop(it->second.source);
        alDeleteSources(1, &it->second.source);
        it = _state->sources.erase(it);
    }
    CheckError("playing the sources");
}

// Nothing waits for the end of the frame: one-shots and sources were already started in the calls
// above.
void OpenALAudioBackend::EndFrame() {}

void OpenALAudioBackend::RenderSamples(std::span<float> stereo) {
    if (!_device->loopback || stereo.size() < 2) return;
    _device->Use();
    // The count is in frames of two floats: 512 floats ask for 256 frames, and an odd last float
    // is left untouched. A loopback device moves forward only by what is rendered here.
    _device->render(_device->device, stereo.data(), static_cast<ALCsizei>(stereo.size() / 2));
}

}  // namespace tessellon
