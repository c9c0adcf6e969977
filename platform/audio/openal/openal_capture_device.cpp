/*
 * Captures 16-bit mono sound from the default device and hands it out as floats whenever Read is
 * called. Open gives the device to a Handle, which closes it when the object goes away. A started
 * flag gates Start, Stop and Read, so repeated or out-of-order calls have no effect.
 */
#include "platform/audio/openal/openal_capture_device.h"

#include <AL/al.h>
#include <AL/alc.h>

namespace tessellon {

struct OpenALCaptureDevice::Handle {
    ALCdevice* device = nullptr;
    ~Handle() {
        if (device) alcCaptureCloseDevice(device);
    }
};

std::unique_ptr<OpenALCaptureDevice> OpenALCaptureDevice::Open(std::string* error) {
    auto handle = std::make_unique<Handle>();
    handle->device = alcCaptureOpenDevice(nullptr, Frequency, AL_FORMAT_MONO16, Frequency / 2);
    if (handle->device == nullptr) {
        if (error) *error = "no microphone (capture device) could be opened";
        return nullptr;
    }
    const ALCchar* name = alcGetString(handle->device, ALC_CAPTURE_DEVICE_SPECIFIER);
    // The constructor is private, so make_unique could not reach it.
    return std::unique_ptr<OpenALCaptureDevice>(
        new OpenALCaptureDevice(std::move(handle), name ? name : "microphone"));
}

OpenALCaptureDevice::OpenALCaptureDevice(std::unique_ptr<Handle> handle, std::string name)
    : _handle(std::move(handle)), _name(std::move(name)) {}

// Runs before the members are destroyed, so capture stops before Handle closes the device.
OpenALCaptureDevice::~OpenALCaptureDevice() {
    if (_started) alcCaptureStop(_handle->device);
}

bool OpenALCaptureDevice::Start() {
    if (!_started) {
        alcCaptureStart(_handle->device);
        // After a failed start the flag stays false, and a later Start tries again.
        _started = alcGetError(_handle->device) == ALC_NO_ERROR;
    }
    return _started;
}

void OpenALCaptureDevice::Stop() {
    if (!_started) return;
    alcCaptureStop(_handle->device);
    _started = false;
}

void OpenALCaptureDevice::Read(std::vector<float>& out) {
    if (!_started) return;
    ALCint available = 0;
    alcGetIntegerv(_handle->device, ALC_CAPTURE_SAMPLES, 1, &available);
    if (available <= 0) return;
    _buffer.resize(static_cast<std::size_t>(available));
    alcCaptureSamples(_handle->device, _buffer.data(), available);
    out.reserve(out.size() + _buffer.size());
    // Maps -32768 to exactly -1 and 32767 to just under 1.
    for (short s : _buffer) out.push_back(static_cast<float>(s) / 32768.0f);
}

}  // namespace tessellon
