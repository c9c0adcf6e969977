// The floor under the fan-out: what rooms_fanout_bench measures, done with the least possible
// work. Plain UDP on loopback, no transport protocol, no acknowledgements: N receivers, each in
// its own process blocking in recv, and 200 datagrams of the size the room service sends, 5 ms
// apart, timed from send to receipt on the same clock as rooms_fanout_bench.
//   relay   the sender sends each datagram to a relay thread, which hands it to all N
//           receivers in one sendmmsg: the room service's path (sender, service, receivers)
//           with nothing but the system calls left.
//   split   as relay, the receivers split over the relay and 3 helper threads woken for each
//           datagram, as the room service splits a large round.
//   direct  the sender itself hands each datagram to all N receivers in one sendmmsg: the
//           kernel's delivery and the receivers' waking alone.
// The relay modes also print the first hop alone (sender to relay). With --spin the receivers
// poll their sockets without sleeping instead of blocking (only for N well below the cores):
// what delivery costs when no receiver has to be woken.
// Usage: rooms_fanout_floor_bench [--spin] [relay|split|direct ...] [N ...]
//        (default all modes; 10 50 100).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/services/rooms/fanout_figures.h"

using Clock = std::chrono::steady_clock;

namespace {

using tessellon::bench::At;
using tessellon::bench::NowNs;
using tessellon::bench::ReadAll;
using tessellon::bench::ReadLatencies;
using tessellon::bench::WriteLatencies;

constexpr int Messages = 200;
constexpr auto Gap = std::chrono::milliseconds(5);
// A room message of rooms_fanout_bench's 64-byte payload as the service sends it: the room
// message's own header and the transport's command and datagram headers.
constexpr std::size_t DatagramBytes = 88;
// Every wait ends: a receiver that hears nothing for this long reports what it has.
constexpr int QuietSeconds = 2;

// A UDP socket on loopback with a port of its own; -1 when there is none to be had.
int LoopbackSocket(sockaddr_in& address) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    timeval quiet{QuietSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &quiet, sizeof quiet);
    return fd;
}

// Whether receivers poll without sleeping.
bool Spin = false;

// A receiver process: tells its port, blocks in recv for every datagram (or spins), reports
// latencies.
[[noreturn]] void Receiver(int resultFd) {
    sockaddr_in address{};
    const int fd = LoopbackSocket(address);
    const std::uint16_t port = fd < 0 ? 0 : address.sin_port;
    if (write(resultFd, &port, sizeof port) != sizeof port || fd < 0) _exit(1);
    std::vector<double> latencies;
    latencies.reserve(Messages);
    char buffer[2048];
    const auto quietLimit = std::chrono::seconds(QuietSeconds);
    auto lastHeard = Clock::now();
    while (static_cast<int>(latencies.size()) < Messages) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, Spin ? MSG_DONTWAIT : 0);
        const std::int64_t now = NowNs();
        if (n < 0 && Spin && errno == EAGAIN && Clock::now() - lastHeard < quietLimit) continue;
        if (n < 0) break;  // quiet for too long (or a failure): report what arrived
        lastHeard = Clock::now();
        std::int64_t sent = 0;
        if (static_cast<std::size_t>(n) >= sizeof sent) std::memcpy(&sent, buffer, sizeof sent);
        latencies.push_back(static_cast<double>(now - sent) / 1e6);
    }
    if (!WriteLatencies(resultFd, latencies)) _exit(1);
    _exit(0);
}

// Sends one datagram to every address in one call (a few when the kernel takes fewer).
void SendToAll(int fd, const std::vector<sockaddr_in>& to, const char* data, std::size_t size) {
    std::vector<mmsghdr> messages(to.size());
    iovec piece{const_cast<char*>(data), size};
    for (std::size_t i = 0; i < to.size(); ++i) {
        messages[i] = {};
        messages[i].msg_hdr.msg_name = const_cast<sockaddr_in*>(&to[i]);
        messages[i].msg_hdr.msg_namelen = sizeof to[i];
        messages[i].msg_hdr.msg_iov = &piece;
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    std::size_t sent = 0;
    while (sent < messages.size()) {
        const int n =
            sendmmsg(fd, messages.data() + sent, static_cast<unsigned>(messages.size() - sent), 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            ++sent;  // refused: lost, as the service's would be
            continue;
        }
        sent += static_cast<std::size_t>(n);
    }
}

// Shares each round of SendToAll over the calling thread and a few helpers, each helper
// woken for its share.
class SplitSender {
public:
    SplitSender(int fd, const std::vector<sockaddr_in>& to, int helpers) : _fd(fd) {
        const std::size_t shares = static_cast<std::size_t>(helpers) + 1;
        _shares.resize(shares);
        for (std::size_t i = 0; i < to.size(); ++i) _shares[i % shares].push_back(to[i]);
        for (std::size_t i = 1; i < shares; ++i) _helpers.emplace_back([this, i] { Help(i); });
    }
    ~SplitSender() {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _work.notify_all();
        for (auto& helper : _helpers) helper.join();
    }
    void Send(const char* data, std::size_t size) {
        {
            std::lock_guard lock(_mutex);
            _data = data;
            _size = size;
            _busy = _helpers.size();
            ++_round;
        }
        _work.notify_all();
        SendToAll(_fd, _shares[0], data, size);
        std::unique_lock lock(_mutex);
        _done.wait(lock, [&] { return _busy == 0; });
    }

private:
    void Help(std::size_t index) {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(_mutex);
                _work.wait(lock, [&] { return _stopping || _round != seen; });
                if (_stopping) return;
                seen = _round;
            }
            SendToAll(_fd, _shares[index], _data, _size);
            {
                std::lock_guard lock(_mutex);
                --_busy;
            }
            _done.notify_one();
        }
    }

    int _fd;
    std::vector<std::vector<sockaddr_in>> _shares;
    std::vector<std::thread> _helpers;
    std::mutex _mutex;
    std::condition_variable _work, _done;
    const char* _data = nullptr;
    std::size_t _size = 0;
    std::size_t _busy = 0;
    std::uint64_t _round = 0;
    bool _stopping = false;
};

enum class Mode { Relay, Split, Direct };

const char* ModeName(Mode mode) {
    return mode == Mode::Relay ? "relay" : mode == Mode::Split ? "split" : "direct";
}

bool Run(Mode mode, int receivers) {
    const bool relay = mode != Mode::Direct;
    std::vector<int> results;
    std::vector<pid_t> children;
    for (int i = 0; i < receivers; ++i) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return false;
        const pid_t pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            close(pipeFds[0]);
            Receiver(pipeFds[1]);
        }
        close(pipeFds[1]);
        results.push_back(pipeFds[0]);
        children.push_back(pid);
    }
    std::vector<sockaddr_in> to;
    for (int fd : results) {
        std::uint16_t port = 0;
        if (!ReadAll(fd, &port, sizeof port) || port == 0) continue;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = port;
        to.push_back(address);
    }

    // Every receiver is waiting in recv before the first datagram goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sockaddr_in senderAddress{}, relayAddress{};
    const int sender = LoopbackSocket(senderAddress);
    const int relaySocket = relay ? LoopbackSocket(relayAddress) : -1;
    std::atomic<bool> stop{false};
    std::thread relayThread;
    std::vector<double> hops;  // sender to relay, ms; the relay thread's until it is joined
    if (relay) {
        hops.reserve(Messages);
        relayThread = std::thread([&] {
            std::optional<SplitSender> split;
            if (mode == Mode::Split) split.emplace(relaySocket, to, 3);
            char buffer[2048];
            while (!stop.load()) {
                const ssize_t n = recv(relaySocket, buffer, sizeof buffer, 0);
                const std::int64_t now = NowNs();
                if (n <= 0) continue;  // quiet: look at the stop flag
                std::int64_t sent = 0;
                if (static_cast<std::size_t>(n) >= sizeof sent)
                    std::memcpy(&sent, buffer, sizeof sent);
                hops.push_back(static_cast<double>(now - sent) / 1e6);
                if (split) {
                    split->Send(buffer, static_cast<std::size_t>(n));
                } else {
                    SendToAll(relaySocket, to, buffer, static_cast<std::size_t>(n));
                }
            }
        });
    }

    std::vector<char> payload(DatagramBytes, 0);
    auto next = Clock::now();
    for (int i = 0; i < Messages; ++i) {
        next += Gap;
        const std::int64_t now = NowNs();
        std::memcpy(payload.data(), &now, sizeof now);
        if (relay) {
            sendto(sender, payload.data(), payload.size(), 0,
                   reinterpret_cast<const sockaddr*>(&relayAddress), sizeof relayAddress);
        } else {
            SendToAll(sender, to, payload.data(), payload.size());
        }
        std::this_thread::sleep_until(next);
    }

    std::vector<double> all;
    std::size_t delivered = 0;
    for (int fd : results) {
        const std::size_t before = all.size();
        if (ReadLatencies(fd, all)) delivered += all.size() - before;
        close(fd);
    }
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
    stop = true;
    if (relayThread.joinable()) relayThread.join();
    close(sender);
    if (relaySocket >= 0) close(relaySocket);

    std::sort(all.begin(), all.end());
    std::sort(hops.begin(), hops.end());
    char hop[64] = "";
    if (relay) std::snprintf(hop, sizeof hop, "  (first hop p50 %.3f ms)", At(hops, 0.5));
    std::printf(
        "floor %-6s%s N=%3d  receivers %3zu/%3d  delivered %zu/%d  p50 %.3f ms  p99 %.3f ms  max "
        "%.3f ms%s\n",
        ModeName(mode), Spin ? " spin" : "", receivers, to.size(), receivers, delivered,
        receivers * Messages, At(all, 0.50), At(all, 0.99), all.empty() ? 0.0 : all.back(), hop);
    std::fflush(stdout);
    return delivered == static_cast<std::size_t>(receivers) * Messages;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Mode> modes;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--spin") {
            Spin = true;
        } else if (arg == "relay") {
            modes.push_back(Mode::Relay);
        } else if (arg == "split") {
            modes.push_back(Mode::Split);
        } else if (arg == "direct") {
            modes.push_back(Mode::Direct);
        } else {
            sizes.push_back(std::max(1, std::min(200, std::atoi(argv[i]))));
        }
    }
    if (modes.empty()) modes = {Mode::Relay, Mode::Split, Mode::Direct};
    if (sizes.empty()) sizes = {10, 50, 100};
    bool complete = true;
    for (int n : sizes) {
        for (Mode mode : modes) complete = Run(mode, n) && complete;
    }
    return complete ? 0 : 1;
}
