// Avatar model traffic: one player's avatar (its appearance model and the two hands' gesture
// models, as the avatar template has them) in a room of an in-process room service, with a
// second player watching. The owner writes both hands' gestures 30 times a second, every value
// moving, as a hand that never rests would; the figures are the owner's traffic above that of
// an idle avatar, per second. Poses are not sent: the gestures' own cost is what is measured.
// Usage: avatar_gesture_traffic_bench [seconds=5]

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "avatars/avatar_nickname_model.h"
#include "platform/engine/log.h"
#include "platform/room/client/room_client.h"
#include "services/rooms/room_server_thread.h"

using namespace tessellon;
using Clock = std::chrono::steady_clock;

namespace {

// Has to be a whole multiple of GestureHz: the write interval is the integer quotient, here 90 /
// 30 = 3 frames. With 40 gestures a second it would be 2 frames, so 45 writes a second.
constexpr int ServiceHz = 90;
constexpr int GestureHz = 30;
constexpr double DatagramHeaderBytes = 28.0;  // UDP and IPv4

// Running totals at one moment, not rates. A figure comes from subtracting an earlier Window from
// a later one.
struct Window {
    RoomTransportStats owner;
    RoomTransportStats watcher;
    std::uint64_t writes = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Log::SetConsoleEnabled(false);
    // Text that is not a number reads as 0 and is raised to 1 second, so the rates never divide by
    // zero.
    const double seconds = argc > 1 ? std::max(1.0, std::min(60.0, std::atof(argv[1]))) : 5.0;
    RoomServerSettings settings;
    // Port 0 lets the system pick a free port; the clients take the real one from server.Port()
    // below.
    settings.port = 0;
    RoomServerThread server(settings);
    if (!server.Started()) return 1;
    RoomClientSettings clientSettings;
    clientSettings.address.port = server.Port();
    RoomClient owner(clientSettings), watcher(clientSettings);
    owner.Connect("gestures");
    watcher.Connect("gestures");
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Both clients live on this thread, so each must be updated in turn for either to finish
    // connecting.
    while ((!owner.Connected() || !watcher.Connected()) && Clock::now() < deadline) {
        owner.Update(1);
        watcher.Update(1);
    }
    if (!owner.Connected() || !watcher.Connected()) return 1;
    // The order of the schemas fixes the model indices: 0 is the nickname model, 1 and 2 are the
    // hands that run() writes to.
    auto avatar = owner.CreateAvatar(
        "Avatar", {Pose{}, Pose{}, Pose{}},
        {AvatarNicknameModel::Schema(), HandGestureModel::Schema(), HandGestureModel::Schema()});

    std::uint64_t writes = 0;
    auto run = [&](double duration, bool moving) {
        const auto until = Clock::now() + std::chrono::duration<double>(duration);
        auto next = Clock::now();
        std::uint64_t frame = 0;
        while (Clock::now() < until) {
            // The deadline moves on from the previous deadline, not from the present time, so a
            // late frame is caught up and the average rate holds.
            next += std::chrono::microseconds(1000000 / ServiceHz);
            if (moving && frame % (ServiceHz / GestureHz) == 0) {
                const double t = static_cast<double>(frame) / ServiceHz;
                for (std::size_t hand = 1; hand <= 2; ++hand) {
                    RoomModel& m = *avatar->Model(hand);
                    // The hands are one radian apart, so they do not send the same values.
                    const float phase = static_cast<float>(t * 3.0 + static_cast<double>(hand));
                    m.Set(HandGestureModel::handPoseId, std::int32_t{0});
                    // Half a sine around 0.5 keeps the value between 0 and 1.
                    m.Set(HandGestureModel::flex, 0.5f + 0.5f * std::sin(phase));
                    m.Set(HandGestureModel::point, 0.5f + 0.5f * std::sin(phase * 1.3f));
                    m.Set(HandGestureModel::thumbsUp, 0.5f + 0.5f * std::cos(phase));
                    // The pose id stays 0 and is not counted. Two hands with three values 30 times
                    // a second should give about 180 changes a second.
                    writes += 3;
                }
            }
            ++frame;
            owner.Update(0);
            watcher.Update(0);
            std::this_thread::sleep_until(next);
        }
    };
    auto snapshot = [&] {
        return Window{owner.TransportStats(), watcher.TransportStats(), writes};
    };
    // Divides by the requested duration. Both wire and down include the 28 header bytes of each
    // datagram; bytes does not.
    auto rate = [&](const Window& a, const Window& b, double s) {
        const double datagrams = static_cast<double>(b.owner.datagramsSent - a.owner.datagramsSent);
        const double bytes = static_cast<double>(b.owner.bytesSent - a.owner.bytesSent);
        const double down = static_cast<double>(b.watcher.bytesReceived - a.watcher.bytesReceived) +
                            DatagramHeaderBytes * static_cast<double>(b.watcher.datagramsReceived -
                                                                      a.watcher.datagramsReceived);
        struct {
            double datagrams, bytes, wire, down;
        } r{datagrams / s, bytes / s, (bytes + DatagramHeaderBytes * datagrams) / s, down / s};
        return r;
    };
    // The unmeasured second keeps the traffic of joining and creating the avatar out of the idle
    // figures; the one before the moving window does the same for the start of the gestures.
    run(1.0, false);
    const Window idleStart = snapshot();
    run(seconds, false);
    const Window idleEnd = snapshot();
    run(1.0, true);
    const Window movingStart = snapshot();
    run(seconds, true);
    const Window movingEnd = snapshot();
    const auto idle = rate(idleStart, idleEnd, seconds);
    const auto moving = rate(movingStart, movingEnd, seconds);
    std::printf("avatar gestures at %d Hz, both hands, every value moving (%.1f s)\n", GestureHz,
                seconds);
    std::printf("  property changes written: %.0f/s\n",
                static_cast<double>(movingEnd.writes - movingStart.writes) / seconds);
    std::printf(
        "  owner up: %.1f datagrams/s, %.0f B/s through the transport, %.0f B/s with "
        "UDP/IP headers (idle avatar: %.0f B/s)\n",
        moving.datagrams, moving.bytes, moving.wire, idle.wire);
    // Subtracting the idle rates leaves the gestures' share: 1000 B/s more than idle prints as 8.0
    // kbit/s.
    std::printf(
        "  the gestures alone: %.0f B/s (%.1f kbit/s) per avatar; each watcher receives "
        "%.0f B/s\n",
        moving.wire - idle.wire, (moving.wire - idle.wire) * 8 / 1000, moving.down - idle.down);
    return 0;
}
