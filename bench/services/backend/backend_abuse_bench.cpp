// Attacks on a running backend over loopback, with the figures they leave:
//   backend_abuse_bench PORT SCENARIO [COUNT] [--probe PATH]
// Scenarios:
//   slow COUNT     COUNT connections from 127.0.0.2 send a request one byte a second for 15 s,
//                  while a player at 127.0.0.1 sends a request every 250 ms on a new
//                  connection: its answer times, and how many slow connections the service
//                  still holds at the end.
//   burst COUNT    COUNT connections at once (100 per loopback address, as many players), one
//                  request each: answer-time percentiles and failures.
//   rooms COUNT    COUNT create-room requests from one address, then one from a player
//                  elsewhere: the answers by status, and whether the player got a room.
//   reports COUNT  COUNT exception reports of 38 KB (the largest condition and stack trace the
//                  service takes) from one address: the answers by status.
//   walk COUNT     COUNT room-info requests for consecutive codes from one address.
// --probe names the path of the player's request (default /versionsupported, a POST form);
// against a server without it any answer still counts. Every wait is bounded; the program
// ends by itself.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int g_port = 0;
std::string g_probePath = "/versionsupported";
std::string g_probeBody = "version=0.2.40";

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string Post(const std::string& path, const std::string& body, bool keepAlive = true) {
    return "POST " + path + " HTTP/1.1\r\nHost: bench\r\n" +
           (keepAlive ? "" : "Connection: close\r\n") +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A non-blocking connection from a loopback source address; -1 when none could be made.
int Connect(const std::string& from) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &source.sin_addr);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(g_port));
    inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0 &&
         errno != EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The status of the first complete answer in text, 0 while none is complete.
int CompleteStatus(const std::string& text, std::size_t* end = nullptr) {
    const std::size_t head = text.find("\r\n\r\n");
    if (head == std::string::npos || text.rfind("HTTP/1.1 ", 0) != 0) return 0;
    std::size_t length = 0;
    const std::size_t at = text.find("Content-Length: ");
    if (at != std::string::npos && at < head) {
        length = static_cast<std::size_t>(std::atoll(text.c_str() + at + 16));
    }
    if (text.size() < head + 4 + length) return 0;
    if (end) *end = head + 4 + length;
    return std::atoi(text.c_str() + 9);
}

// One request on a new connection, driven by epoll with others at once.
struct Exchange {
    int fd = -1;
    std::string request;
    std::size_t sent = 0;
    std::string answer;
    Clock::time_point start;
    double ms = -1;
    int status = 0;  // 0: no answer (closed, failed or timed out)
    bool done = false;
};

// Runs every exchange to its answer, a close or the time-out.
void RunExchanges(std::vector<Exchange>& exchanges, std::chrono::seconds timeout) {
    const int poller = epoll_create1(0);
    std::size_t open = 0;
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
        Exchange& e = exchanges[i];
        if (e.fd < 0) {
            e.done = true;
            continue;
        }
        epoll_event event{};
        event.events = EPOLLIN | EPOLLOUT;
        event.data.u64 = i;
        epoll_ctl(poller, EPOLL_CTL_ADD, e.fd, &event);
        ++open;
    }
    const auto deadline = Clock::now() + timeout;
    std::vector<epoll_event> events(1024);
    while (open > 0 && Clock::now() < deadline) {
        const int n = epoll_wait(poller, events.data(), static_cast<int>(events.size()), 100);
        for (int k = 0; k < n; ++k) {
            Exchange& e = exchanges[events[k].data.u64];
            if (e.done) continue;
            bool finished = false;
            if ((events[k].events & EPOLLOUT) && e.sent < e.request.size()) {
                const ssize_t w = ::send(e.fd, e.request.data() + e.sent, e.request.size() - e.sent,
                                         MSG_NOSIGNAL);
                if (w > 0) e.sent += static_cast<std::size_t>(w);
                if (w < 0 && errno != EAGAIN) finished = true;
                if (e.sent == e.request.size()) {
                    epoll_event event{};
                    event.events = EPOLLIN;
                    event.data.u64 = events[k].data.u64;
                    epoll_ctl(poller, EPOLL_CTL_MOD, e.fd, &event);
                }
            }
            if (events[k].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
                char buffer[8192];
                const ssize_t r = ::recv(e.fd, buffer, sizeof buffer, 0);
                if (r > 0) {
                    e.answer.append(buffer, static_cast<std::size_t>(r));
                    if (const int status = CompleteStatus(e.answer)) {
                        e.status = status;
                        e.ms = Ms(Clock::now() - e.start);
                        finished = true;
                    }
                } else if (r == 0 || errno != EAGAIN) {
                    finished = true;
                }
            }
            if (finished) {
                e.done = true;
                ::close(e.fd);
                e.fd = -1;
                --open;
            }
        }
    }
    for (Exchange& e : exchanges) {
        if (e.fd >= 0) ::close(e.fd);
        e.fd = -1;
    }
    ::close(poller);
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void PrintStatuses(const char* label, const std::map<int, int>& statuses) {
    std::printf("%s:", label);
    for (const auto& [status, count] : statuses) {
        std::printf(" %d x %d", count, status);
    }
    std::printf("\n");
}

// One request of the player at 127.0.0.1 on a new connection: its time, or -1.
double ProbeOnce() {
    std::vector<Exchange> one(1);
    one[0].fd = Connect("127.0.0.1");
    one[0].request = Post(g_probePath, g_probeBody, false);
    one[0].start = Clock::now();
    RunExchanges(one, std::chrono::seconds(10));
    return one[0].status != 0 ? one[0].ms : -1;
}

int Slow(int count) {
    std::vector<int> slow;
    for (int i = 0; i < count; ++i) {
        const int fd = Connect("127.0.0.2");
        if (fd >= 0) slow.push_back(fd);
    }
    const std::string request = Post(g_probePath, g_probeBody);
    std::vector<double> probes;
    int failed = 0;
    const auto start = Clock::now();
    std::size_t byte = 0;
    auto nextByte = start;
    while (Clock::now() - start < std::chrono::seconds(15)) {
        if (Clock::now() >= nextByte && byte < request.size()) {
            for (int& fd : slow) {
                if (fd >= 0 && ::send(fd, request.data() + byte, 1, MSG_NOSIGNAL) < 0 &&
                    errno != EAGAIN) {
                    ::close(fd);
                    fd = -1;
                }
            }
            ++byte;
            nextByte += std::chrono::seconds(1);
        }
        const double ms = ProbeOnce();
        if (ms < 0) {
            ++failed;
        } else {
            probes.push_back(ms);
        }
        const auto wait = std::chrono::milliseconds(250) -
                          std::chrono::milliseconds(static_cast<int>(std::max(0.0, ms)));
        if (wait.count() > 0) usleep(static_cast<useconds_t>(wait.count() * 1000));
    }
    // A connection the service still holds shows no end of file yet.
    int held = 0;
    for (int fd : slow) {
        if (fd < 0) continue;
        char c;
        const ssize_t r = ::recv(fd, &c, 1, MSG_DONTWAIT);
        if (r < 0 && errno == EAGAIN) ++held;
        ::close(fd);
    }
    std::printf(
        "slow: %d connections opened from 127.0.0.2 (%zu connected), %d still held "
        "by the service after 15 s\n",
        count, slow.size(), held);
    std::printf(
        "slow: player requests during the attack: %zu answered, %d not; p50 %.2f ms, "
        "max %.2f ms\n",
        probes.size(), failed, Percentile(probes, 0.5), Percentile(probes, 1.0));
    return 0;
}

int Burst(int count) {
    std::vector<Exchange> exchanges(static_cast<std::size_t>(count));
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        Exchange& e = exchanges[static_cast<std::size_t>(i)];
        e.fd = Connect("127.0.1." + std::to_string(1 + i / 100));
        e.request = Post(g_probePath, g_probeBody, false);
        e.start = start;
    }
    RunExchanges(exchanges, std::chrono::seconds(20));
    std::vector<double> times;
    std::map<int, int> statuses;
    int failed = 0;
    for (const Exchange& e : exchanges) {
        if (e.status == 0) {
            ++failed;
        } else {
            times.push_back(e.ms);
            ++statuses[e.status];
        }
    }
    std::printf("burst: %d connections at once: %zu answered, %d not (closed or past 20 s)\n",
                count, times.size(), failed);
    PrintStatuses("burst: answers", statuses);
    std::printf("burst: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", Percentile(times, 0.5),
                Percentile(times, 0.99), Percentile(times, 1.0));
    return 0;
}

// COUNT requests made by `make(i)` from one address over 8 connections at once, each new
// request on a new connection; the answers by status and the time taken.
std::map<int, int> Flood(int count, const std::string& from,
                         const std::function<std::string(int)>& make, double* seconds) {
    std::map<int, int> statuses;
    const auto start = Clock::now();
    for (int first = 0; first < count; first += 8) {
        std::vector<Exchange> batch;
        for (int i = first; i < std::min(count, first + 8); ++i) {
            Exchange e;
            e.fd = Connect(from);
            e.request = make(i);
            e.start = Clock::now();
            batch.push_back(std::move(e));
        }
        RunExchanges(batch, std::chrono::seconds(10));
        for (const Exchange& e : batch) ++statuses[e.status];
    }
    *seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return statuses;
}

std::string UserId(int i) {
    char id[40];
    std::snprintf(id, sizeof id, "flood%011d", i);
    return id;
}

int Rooms(int count) {
    double seconds = 0;
    const auto statuses = Flood(
        count, "127.0.0.2",
        [](int i) {
            return Post("/create-room", "name=Flood&userid=" + UserId(i) + "&minorversion=0.2",
                        false);
        },
        &seconds);
    PrintStatuses("rooms: create-room answers from one address", statuses);
    std::printf("rooms: %d requests in %.2f s\n", count, seconds);
    std::vector<Exchange> player(1);
    player[0].fd = Connect("127.0.0.1");
    player[0].request =
        Post("/create-room", "name=Mine&userid=player0000000001&minorversion=0.2", false);
    player[0].start = Clock::now();
    RunExchanges(player, std::chrono::seconds(10));
    std::printf("rooms: a player elsewhere creating a room during the flood: %d in %.1f ms\n",
                player[0].status, player[0].ms);
    return 0;
}

int Reports(int count) {
    // Just under the caps of 32 KB for the stack trace and 8 KB for the condition, as the
    // characters arrive once decoded.
    std::string trace;
    while (trace.size() < 30 * 1024) trace += "at+Tessellon.Bricks.Snap+Assembly+CSharp%0A";
    const std::string condition(7 * 1024, 'c');
    double seconds = 0;
    const auto statuses = Flood(
        count, "127.0.0.2",
        [&](int i) {
            return Post("/report-exception",
                        "room=null&userid=" + UserId(i % 50) + "&version=0.2.40&condition=" +
                            condition + "&stacktrace=" + trace + "&type=Error",
                        false);
        },
        &seconds);
    PrintStatuses("reports: report-exception answers from one address", statuses);
    const auto stored = statuses.count(200) ? statuses.at(200) : 0;
    std::printf(
        "reports: %d requests of %zu bytes in %.2f s; %.1f MB accepted (the budget "
        "drops the oldest beyond it)\n",
        count, trace.size() + condition.size(), seconds,
        stored * static_cast<double>(trace.size() + condition.size()) / 1e6);
    return 0;
}

int Walk(int count) {
    double seconds = 0;
    const auto statuses = Flood(
        count, "127.0.0.2",
        [](int i) {
            char room[32];
            std::snprintf(room, sizeof room, "v0.2-%06d", 100000 + i);
            return Post("/room-info", std::string("room=") + room, false);
        },
        &seconds);
    PrintStatuses("walk: room-info answers from one address", statuses);
    std::printf("walk: %d requests in %.2f s\n", count, seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s PORT slow|burst|rooms|reports|walk [COUNT] [--probe PATH]\n",
                     argv[0]);
        return 2;
    }
    g_port = std::atoi(argv[1]);
    const std::string scenario = argv[2];
    int count = 0;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--probe") == 0 && i + 1 < argc) {
            g_probePath = argv[++i];
        } else {
            count = std::atoi(argv[i]);
        }
    }
    if (scenario == "slow") return Slow(count > 0 ? count : 10000);
    if (scenario == "burst") return Burst(count > 0 ? count : 2000);
    if (scenario == "rooms") return Rooms(count > 0 ? count : 4000);
    if (scenario == "reports") return Reports(count > 0 ? count : 4000);
    if (scenario == "walk") return Walk(count > 0 ? count : 4000);
    std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
    return 2;
}
