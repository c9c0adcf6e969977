// Fan-out: one sender and N receivers in one room, each receiver in its own process; 200
// reliable room messages 5 ms apart; p50 and p99 from send to receipt, and whether every
// message reached every receiver. The receivers wait in the transport's poll until traffic
// comes, as a receiver blocking on its socket would (and as the floor bench's receivers do);
// --receiver-wait-ms 1 has them poll in a 1 ms loop instead, as this bench used to: a thousand
// wake-ups a second per receiver, on the cores the deliveries need.
// Each receiver also notes when every message left its socket, before its transport
// acknowledges it and hands it over: "at the socket" is the service's and the kernel's part,
// the main figures include the receiving client's transport as a game would see it.
// Usage: rooms_fanout_bench [--receiver-wait-ms MS] [N ...] (default 50 ms; 10 50 100).

#include <enet/enet.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/services/rooms/fanout_figures.h"
#include "platform/engine/log.h"
#include "platform/room/client/room_client.h"
#include "services/rooms/room_server_thread.h"

using namespace tessellon;
using Clock = std::chrono::steady_clock;

namespace {

using tessellon::bench::At;
using tessellon::bench::NowNs;
using tessellon::bench::ReadAll;
using tessellon::bench::ReadLatencies;
using tessellon::bench::WriteLatencies;

constexpr int Messages = 200;
constexpr auto Gap = std::chrono::milliseconds(5);
// How long one transport poll of a receiver may wait for traffic.
std::uint32_t ReceiverWaitMilliseconds = 50;

// A message of this bench: the time it was sent, then this tag, which finds it in a datagram.
constexpr char Tag[8] = {'f', 'a', 'n', '-', 'o', 'u', 't', '!'};
// A receiver process's arrivals at its socket, ms after the send; none elsewhere.
std::vector<double>* SocketLatencies = nullptr;

void NoteArrival(const ENetBuffer* buffers, std::size_t count, std::size_t length) {
    if (SocketLatencies == nullptr || count != 1) return;
    const auto* data = static_cast<const char*>(buffers[0].data);
    for (std::size_t at = sizeof(std::int64_t); at + sizeof Tag <= length; ++at) {
        if (std::memcmp(data + at, Tag, sizeof Tag) != 0) continue;
        std::int64_t sent = 0;
        std::memcpy(&sent, data + at - sizeof sent, sizeof sent);
        SocketLatencies->push_back(static_cast<double>(NowNs() - sent) / 1e6);
        return;
    }
}

// A receiver process: joins, says ready, records the latency of every message, reports.
[[noreturn]] void Receiver(int portFd, int resultFd) {
    std::uint16_t port = 0;
    if (!ReadAll(portFd, &port, sizeof port)) _exit(1);
    RoomClientSettings settings;
    settings.address.port = port;
    RoomClient client(settings);
    std::vector<double> latencies, arrivals;
    latencies.reserve(Messages);
    arrivals.reserve(Messages * 2);  // a resent message arrives again
    SocketLatencies = &arrivals;
    client.messageReceived.Add([&](std::int32_t, std::span<const std::uint8_t> bytes, bool) {
        std::int64_t sent = 0;
        if (bytes.size() >= sizeof sent) std::memcpy(&sent, bytes.data(), sizeof sent);
        latencies.push_back(static_cast<double>(NowNs() - sent) / 1e6);
    });
    client.Connect("fanout");
    const auto joinDeadline = Clock::now() + std::chrono::seconds(20);
    while (!client.Connected() && Clock::now() < joinDeadline) client.Update(1);
    const char ready = client.Connected() ? 1 : 0;
    if (write(resultFd, &ready, 1) != 1) _exit(1);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (static_cast<int>(latencies.size()) < Messages && Clock::now() < deadline &&
           client.Connected()) {
        client.Update(ReceiverWaitMilliseconds);
    }
    if (!WriteLatencies(resultFd, latencies)) _exit(1);
    if (!WriteLatencies(resultFd, arrivals)) _exit(1);
    _exit(0);
}

void Run(int receivers) {
    std::vector<int> portWrite, resultRead;
    std::vector<pid_t> children;
    for (int i = 0; i < receivers; ++i) {
        int portPipe[2], resultPipe[2];
        if (pipe(portPipe) != 0 || pipe(resultPipe) != 0) return;
        const pid_t pid = fork();
        if (pid == 0) {
            close(portPipe[1]);
            close(resultPipe[0]);
            Receiver(portPipe[0], resultPipe[1]);
        }
        close(portPipe[0]);
        close(resultPipe[1]);
        portWrite.push_back(portPipe[1]);
        resultRead.push_back(resultPipe[0]);
        children.push_back(pid);
    }
    RoomServerSettings settings;
    settings.port = 0;
    settings.maxClientsPerRoom = static_cast<std::size_t>(receivers) + 1;
    // Every receiver comes from this machine's one address.
    settings.maxConnectionsPerAddress = static_cast<std::size_t>(receivers) + 1;
    RoomServerThread server(settings);
    for (int fd : portWrite) {
        const std::uint16_t port = server.Port();
        if (write(fd, &port, sizeof port) != sizeof port) return;
        close(fd);
    }
    int ready = 0;
    for (int fd : resultRead) {
        char flag = 0;
        if (ReadAll(fd, &flag, 1) && flag == 1) ++ready;
    }
    RoomClientSettings clientSettings;
    clientSettings.address.port = server.Port();
    RoomClient sender(clientSettings);
    sender.Connect("fanout");
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline &&
           (!sender.Connected() || static_cast<int>(sender.Clients().size()) < ready + 1)) {
        sender.Update(1);
    }
    std::vector<std::uint8_t> payload(64, 0);
    std::memcpy(payload.data() + sizeof(std::int64_t), Tag, sizeof Tag);
    for (int i = 0; i < Messages; ++i) {
        const auto next = Clock::now() + Gap;
        const std::int64_t now = NowNs();
        std::memcpy(payload.data(), &now, sizeof now);
        sender.SendRoomMessage(payload);
        sender.Flush();
        sender.Update(0);
        // Waits for the next send in the transport's poll, not in a loop of short polls; the
        // last part of a millisecond asleep.
        for (auto at = Clock::now(); at < next; at = Clock::now()) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - at);
            if (wait.count() == 0) {
                std::this_thread::sleep_until(next);
                break;
            }
            sender.Update(static_cast<std::uint32_t>(wait.count()));
        }
    }
    std::vector<double> all, atSocket;
    std::size_t delivered = 0;
    for (int fd : resultRead) {
        const std::size_t before = all.size();
        if (ReadLatencies(fd, all)) ReadLatencies(fd, atSocket);
        delivered += all.size() - before;
        close(fd);
    }
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
    std::sort(all.begin(), all.end());
    std::sort(atSocket.begin(), atSocket.end());
    std::printf(
        "fan-out N=%3d  wait %2u ms  joined %3d/%3d  delivered %zu/%d  p50 %.3f ms  p99 %.3f ms  "
        "max %.3f ms  (at the socket p50 %.3f ms  p99 %.3f ms)\n",
        receivers, ReceiverWaitMilliseconds, ready, receivers, delivered, receivers * Messages,
        At(all, 0.50), At(all, 0.99), all.empty() ? 0.0 : all.back(), At(atSocket, 0.50),
        At(atSocket, 0.99));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Log::SetConsoleEnabled(false);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--receiver-wait-ms") == 0 && i + 1 < argc) {
            ReceiverWaitMilliseconds =
                static_cast<std::uint32_t>(std::clamp(std::atoi(argv[++i]), 0, 1000));
            continue;
        }
        sizes.push_back(std::max(1, std::min(200, std::atoi(argv[i]))));
    }
    if (sizes.empty()) sizes = {10, 50, 100};
    for (int n : sizes) Run(n);
    return 0;
}

// The transport takes every datagram from its socket through this function; defined here, it
// takes the place of ENet's own (as the room service's send does) and does what ENet's does,
// noting a receiver's arrivals on the way.
extern "C" int enet_socket_receive(ENetSocket socket, ENetAddress* address, ENetBuffer* buffers,
                                   size_t bufferCount) {
    sockaddr_in from{};
    msghdr message{};
    if (address != nullptr) {
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
    }
    message.msg_iov = reinterpret_cast<iovec*>(buffers);
    message.msg_iovlen = bufferCount;
    const ssize_t length = recvmsg(socket, &message, MSG_NOSIGNAL);
    if (length < 0) return errno == EWOULDBLOCK ? 0 : -1;
    if ((message.msg_flags & MSG_TRUNC) != 0) return -1;
    if (address != nullptr) {
        address->host = from.sin_addr.s_addr;
        address->port = ENET_NET_TO_HOST_16(from.sin_port);
    }
    NoteArrival(buffers, bufferCount, static_cast<std::size_t>(length));
    return static_cast<int>(length);
}
