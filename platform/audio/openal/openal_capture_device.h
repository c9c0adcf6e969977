#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/capture_device.h"

namespace tessellon {

// The system's default microphone through OpenAL Soft's capture extension, at 48 kHz mono with
// half a second of device buffer (a reader that falls further behind loses the oldest sound).
class OpenALCaptureDevice final : public CaptureDevice {
public:
    // Null, with the reason in `error`, when there is no capture device.
    static std::unique_ptr<OpenALCaptureDevice> Open(std::string* error = nullptr);
    ~OpenALCaptureDevice() override;

    std::string Name() const override { return _name; }
    bool Start() override;
    void Stop() override;
    bool started() const override { return _started; }
    void Read(std::vector<float>& out) override;

private:
    struct Handle;
    OpenALCaptureDevice(std::unique_ptr<Handle> handle, std::string name);

    std::unique_ptr<Handle> _handle;
    std::string _name;
    bool _started = false;
    std::vector<short> _buffer;
};

}  // namespace tessellon
