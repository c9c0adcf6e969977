/*
 * Main owns the server as a local on its own thread and alternates between polling it and running
 * tasks queued by Call. A promise hands the port back to the constructor, and 0 stands for a
 * failed start.
 */
#include "services/rooms/room_server_thread.h"

namespace tessellon {

RoomServerThread::RoomServerThread(RoomServerSettings settings) {
    std::promise<std::uint16_t> ready;
    auto port = ready.get_future();
    _thread = std::thread(&RoomServerThread::Main, this, std::move(settings), std::move(ready));
    _port = port.get();
}

RoomServerThread::~RoomServerThread() {
    Stop();
    if (_thread.joinable()) _thread.join();
}

// Only raises the flag; Main sees it after its current poll and tasks, then shuts the server down.
void RoomServerThread::Stop() {
    _stop.store(true);
}

// Must not be called from the server's own thread, which would then wait for itself. The task may
// capture locals by reference because this call waits until it has run.
void RoomServerThread::Call(const std::function<void(RoomServer&)>& function) {
    if (_stop.load() || !Started()) return;
    std::promise<void> done;
    auto finished = done.get_future();
    {
        std::lock_guard lock(_mutex);
        _tasks.push_back([&] {
            function(*_server);
            done.set_value();
        });
    }
    finished.wait();
}

void RoomServerThread::Main(RoomServerSettings settings, std::promise<std::uint16_t> ready) {
    RoomServer server(std::move(settings));
    if (!server.Start()) {
        ready.set_value(0);
        return;
    }
    _server = &server;
    ready.set_value(server.Port());
    while (!_stop.load()) {
        server.Poll(1);
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(_mutex);
            // Taken out under the lock but run without it, so callers can queue more meanwhile.
            tasks.swap(_tasks);
        }
        for (auto& task : tasks) task();
    }
    server.Shutdown();
    // Anyone still waiting in Call is released.
    std::lock_guard lock(_mutex);
    for (auto& task : _tasks) task();
    _tasks.clear();
    _server = nullptr;
}

}  // namespace tessellon
