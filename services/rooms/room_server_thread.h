#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "services/rooms/room_server.h"

namespace tessellon {

// Runs a RoomServer on a thread of its own (made, started, polled and shut down there), for
// tests, benchmarks and tools that want a service in-process.
class RoomServerThread {
public:
    // Blocks until the server listens; Started() tells whether it could.
    explicit RoomServerThread(RoomServerSettings settings);
    // Stops the server (clients are told) and joins the thread.
    ~RoomServerThread();
    RoomServerThread(const RoomServerThread&) = delete;
    RoomServerThread& operator=(const RoomServerThread&) = delete;

    bool Started() const { return _port != 0; }
    std::uint16_t Port() const { return _port; }

    // Runs the function on the server's thread between two polls and waits for it.
    void Call(const std::function<void(RoomServer&)>& function);
    // Shuts the server down now (the destructor then only joins).
    void Stop();

private:
    void Main(RoomServerSettings settings, std::promise<std::uint16_t> ready);

    std::thread _thread;
    std::uint16_t _port = 0;
    std::atomic<bool> _stop{false};
    std::mutex _mutex;
    std::vector<std::function<void()>> _tasks;
    RoomServer* _server = nullptr;  // only touched on the server's thread
};

}  // namespace tessellon
