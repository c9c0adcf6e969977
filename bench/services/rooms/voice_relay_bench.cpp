// Voice relay: R rooms of S speakers against a tessellon-rooms process, every speaker sending
// a 20 ms voice packet (Opus speech, as the game sends it) 50 times a second and servicing its
// connection at 100 Hz. Prints the server's CPU use, the share of the packets that reached the
// other speakers, how long they took, and each speaker's traffic on the wire.
// Usage: voice_relay_bench [speakers per room=16] [rooms=1] [seconds=10] [tessellon-rooms options]

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/voice/voice_codec.h"
#include "platform/audio/voice/voice_packet.h"
#include "platform/engine/log.h"
#include "platform/room/client/room_client.h"
#include "tests/platform/audio/speech_signal.h"
#include "tests/support/loopback_services.h"
#include "tests/support/process_figures.h"

using namespace tessellon;
using Clock = std::chrono::steady_clock;

namespace {

// Main also waits for exactly this many closing snapshots, so each worker takes one even when it
// has no speakers.
constexpr int Threads = 8;
constexpr int ServiceHz = 100;
constexpr double FrameSeconds = 0.02;
constexpr double DatagramHeaderBytes = 28.0;  // UDP and IPv4
constexpr double BucketSeconds = 1e-4;
// With 0.1 ms buckets this covers 500 ms. The histograms hold one entry more, where everything at
// or above that lands.
constexpr std::size_t Buckets = 5000;

// Senders and receivers live in this one process and measure from this same instant, so a receiver
// can subtract a sender's time stamp directly.
const Clock::time_point Start = Clock::now();
double SinceStart() {
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

// Two seconds of talk without pauses, as the game encodes it, frame by frame (the most a
// speaker sends); a speaker loops over it.
std::vector<std::vector<std::uint8_t>> SpeechFrames() {
    const auto speech = testing::SpeechLikeSignal(2.0, 0.0, 3, 48000, true);
    // One encoder runs through the whole signal, since Opus carries state from one frame to the
    // next.
    VoiceEncoder encoder;
    std::vector<std::vector<std::uint8_t>> frames;
    std::array<std::uint8_t, MaxVoicePayloadBytes> buffer{};
    // A tail shorter than a full frame is left out.
    for (std::size_t at = 0; at + VoiceFrameSamples <= speech.size(); at += VoiceFrameSamples) {
        const auto n = encoder.Encode(std::span(speech.data() + at, VoiceFrameSamples), buffer);
        // The buffer is reused for the next frame, so only the n bytes just written are copied
        // out.
        frames.emplace_back(buffer.begin(), buffer.begin() + std::ptrdiff_t(n));
    }
    return frames;
}

// The sequence number moves on for a refused packet too, and wraps after 65536 packets, about 22
// minutes at 50 a second. nextFrame is in seconds on the SinceStart scale.
struct Speaker {
    std::unique_ptr<RoomClient> client;
    std::uint16_t sequence = 0;
    double nextFrame = 0.0;
};

// One thread owns each worker while it runs, and main reads it only after joining that thread. The
// counters are therefore plain integers, which requires the voice callback to run on the worker's
// own thread. They count from the start of the run, and the window's share is the end snapshot
// minus the start snapshot.
struct Worker {
    std::vector<Speaker> speakers;
    std::uint64_t sent = 0, received = 0, payloadBytes = 0;
    std::vector<std::uint64_t> latency = std::vector<std::uint64_t>(Buckets + 1, 0);
    RoomTransportStats atStart, atEnd;
    std::uint64_t sentAtStart = 0, receivedAtStart = 0, payloadAtStart = 0;
    std::uint64_t sentAtEnd = 0, receivedAtEnd = 0, payloadAtEnd = 0;
    // Both are empty until their snapshot is taken, so they may be indexed only when measured is
    // true.
    std::vector<std::uint64_t> latencyAtStart, latencyAtEnd;
    bool measured = false;
    int connected = 0;

    RoomTransportStats Transport() const {
        RoomTransportStats t;
        for (const auto& s : speakers) {
            const auto& x = s.client->TransportStats();
            t.datagramsSent += x.datagramsSent;
            t.bytesSent += x.bytesSent;
            t.datagramsReceived += x.datagramsReceived;
            t.bytesReceived += x.bytesReceived;
        }
        return t;
    }
};

}  // namespace

int main(int argc, char** argv) {
    Log::SetConsoleEnabled(false);
    // Two is the least that gives a packet someone to be relayed to. Text that is not a number
    // reads as 0 and is raised to the minimum.
    const int perRoom = argc > 1 ? std::max(2, std::min(32, std::atoi(argv[1]))) : 16;
    const int rooms = argc > 2 ? std::max(1, std::min(400, std::atoi(argv[2]))) : 1;
    const double seconds = argc > 3 ? std::max(1.0, std::min(60.0, std::atof(argv[3]))) : 10.0;
    // Encoded once before the threads start. They only read it, so they share it without a lock.
    const auto frames = SpeechFrames();

    // One machine plays every speaker: its address may hold them all.
    std::vector<std::string> arguments{"--max-connections-per-address", "4000",
                                       "--new-rooms-per-minute", "100000"};
    // These go after the caps above so that a repeated option given by the user is the later one,
    // which the service takes.
    for (int i = 4; i < argc; ++i) arguments.push_back(argv[i]);
    // The service's log would only slow it down here.
    const testing::StartedService server =
        testing::StartService(TESSELLON_ROOMS_EXE, arguments, "/dev/null");
    if (server.port == 0) {
        std::fprintf(stderr, "tessellon-rooms did not start\n");
        return 1;
    }
    const unsigned port = server.port;

    const int total = rooms * perRoom;
    // Sized once here and never resized, because the threads and the voice callbacks hold
    // references to its elements.
    std::vector<Worker> workers(Threads);
    std::atomic<int> connectedTotal{0};
    std::atomic<bool> measuring{false};
    std::atomic<int> measuredWorkers{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            Worker& w = workers[static_cast<std::size_t>(t)];
            // Speakers are dealt out in turn, so a room's members are spread over the threads.
            // With 16 per room, speaker 17 belongs to worker 1 and room 17 / 16 = 1.
            for (int i = t; i < total; i += Threads) {
                RoomClientSettings settings;
                settings.address.port = static_cast<std::uint16_t>(port);
                settings.peerTimeoutMilliseconds = 20000;
                Speaker speaker;
                speaker.client = std::make_unique<RoomClient>(settings);
                speaker.client->Connect("voice-" + std::to_string(i / perRoom));
                // Registered before the client's first Update. It captures the worker, not the
                // local speaker, which is moved away just below.
                speaker.client->voiceFrameReceived.Add([&w](std::int32_t,
                                                            std::span<const std::uint8_t> bytes) {
                    ++w.received;
                    // The sender wrote when it sent the packet after the codec's bytes.
                    double sentAt = 0.0;
                    if (bytes.size() >= sizeof sentAt) {
                        // Copied bytewise because the stamp may sit at an unaligned address behind
                        // an Opus frame of varying length.
                        std::memcpy(&sentAt, bytes.data() + bytes.size() - sizeof sentAt,
                                    sizeof sentAt);
                    }
                    const double age = std::max(0.0, SinceStart() - sentAt);
                    // An age of 12.34 ms goes to bucket 123; one of 700 ms would be 7000 and is
                    // held to the last bucket, 5000.
                    w.latency[std::min(Buckets, static_cast<std::size_t>(age / BucketSeconds))]++;
                });
                w.speakers.push_back(std::move(speaker));
            }
            const auto joinDeadline = Clock::now() + std::chrono::seconds(60);
            while (Clock::now() < joinDeadline) {
                int connected = 0;
                for (auto& s : w.speakers) {
                    s.client->Update(0);
                    connected += s.client->Connected() ? 1 : 0;
                }
                if (connected == static_cast<int>(w.speakers.size())) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Counted once, after joining has ended; a speaker lost later still counts in the
            // per-speaker averages.
            for (auto& s : w.speakers) w.connected += s.client->Connected() ? 1 : 0;
            connectedTotal += w.connected;
            // Speakers start their frames spread over one frame time, as players would.
            for (std::size_t k = 0; k < w.speakers.size(); ++k) {
                // The offsets run 0, 2, 4 up to 18 ms and then repeat, so speakers 3 and 13 both
                // start 6 ms in.
                w.speakers[k].nextFrame = SinceStart() + FrameSeconds * double(k % 10) / 10.0;
            }
            auto next = Clock::now();
            bool wasMeasuring = false;
            // One index serves all of this worker's speakers: each packet takes the next frame of
            // the recording, whoever sends it.
            std::size_t frame = static_cast<std::size_t>(t);
            while (!stop.load()) {
                // The deadline advances by a fixed 10 ms rather than from the current time, so a
                // late pass is made up by shorter sleeps and the rate does not drift.
                next += std::chrono::microseconds(1000000 / ServiceHz);
                const double now = SinceStart();
                for (auto& s : w.speakers) {
                    if (!s.client->Connected()) continue;
                    // Usually sends one packet every second pass, and catches up after a stall.
                    // With nextFrame at 1.000 and now at 1.050 it sends three, due at 1.000, 1.020
                    // and 1.040, and leaves nextFrame at 1.060.
                    while (s.nextFrame <= now) {
                        const auto& opus = frames[frame++ % frames.size()];
                        auto packet = EncodeVoicePacket(s.sequence++, false, opus);
                        // Taken at the actual send, not when the frame was due, so a late pass of
                        // this loop does not count as relay latency.
                        const double sentAt = SinceStart();
                        const auto* raw = reinterpret_cast<const std::uint8_t*>(&sentAt);
                        // A bench-only tail: the service relays what it is given.
                        packet.insert(packet.end(), raw, raw + sizeof sentAt);
                        if (s.client->SendVoiceFrame(packet)) {
                            ++w.sent;
                            w.payloadBytes += packet.size() - sizeof sentAt;
                        }
                        s.nextFrame += FrameSeconds;
                    }
                }
                // A packet that arrives just after this waits for the next pass, so polling can
                // add up to about 10 ms to the measured latency.
                for (auto& s : w.speakers) s.client->Update(0);
                // Read once per pass so that both edge checks and wasMeasuring agree. Each worker
                // takes its snapshots on its own thread at the first pass that sees the flag
                // change, about one pass late at either end, which leaves the window's length
                // nearly unchanged.
                const bool m = measuring.load();
                if (m && !wasMeasuring) {
                    w.atStart = w.Transport();
                    w.sentAtStart = w.sent;
                    w.receivedAtStart = w.received;
                    w.payloadAtStart = w.payloadBytes;
                    w.latencyAtStart = w.latency;
                }
                if (!m && wasMeasuring) {
                    w.atEnd = w.Transport();
                    w.sentAtEnd = w.sent;
                    w.receivedAtEnd = w.received;
                    w.payloadAtEnd = w.payloadBytes;
                    w.latencyAtEnd = w.latency;
                    w.measured = true;
                    ++measuredWorkers;
                }
                wasMeasuring = m;
                std::this_thread::sleep_until(next);
            }
        });
    }
    const auto warmDeadline = Clock::now() + std::chrono::seconds(60);
    while (connectedTotal.load() < total && Clock::now() < warmDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpuBefore = testing::ProcessCpuSeconds(server.process->pid());
    const auto start = Clock::now();
    measuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    measuring = false;
    // The rates divide by the time that really passed, since the sleep may overrun the requested
    // seconds.
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = testing::ProcessCpuSeconds(server.process->pid()) - cpuBefore;
    // Stop must wait for the closing snapshots: a worker tests it at the top of its loop and could
    // otherwise leave before the pass that takes its snapshot.
    const auto measuredDeadline = Clock::now() + std::chrono::seconds(5);
    while (measuredWorkers.load() < Threads && Clock::now() < measuredDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop = true;
    for (auto& thread : threads) thread.join();
    server.process->Stop(std::chrono::seconds(10));

    double sent = 0, received = 0, payload = 0, datagramsOut = 0, bytesOut = 0, datagramsIn = 0,
           bytesIn = 0;
    std::vector<std::uint64_t> latency(Buckets + 1, 0);
    for (const auto& w : workers) {
        // A worker without a closing snapshot has nothing to subtract from, so it is left out.
        if (!w.measured) continue;
        sent += double(w.sentAtEnd - w.sentAtStart);
        received += double(w.receivedAtEnd - w.receivedAtStart);
        payload += double(w.payloadAtEnd - w.payloadAtStart);
        datagramsOut += double(w.atEnd.datagramsSent - w.atStart.datagramsSent);
        bytesOut += double(w.atEnd.bytesSent - w.atStart.bytesSent);
        datagramsIn += double(w.atEnd.datagramsReceived - w.atStart.datagramsReceived);
        bytesIn += double(w.atEnd.bytesReceived - w.atStart.bytesReceived);
        for (std::size_t i = 0; i < latency.size(); ++i)
            latency[i] += w.latencyAtEnd[i] - w.latencyAtStart[i];
    }
    const int speakers = connectedTotal.load();
    // Turns a window total into a rate per speaker: 8000 packets from 16 speakers in 10 s give 50
    // a second.
    const double per = 1.0 / wall / speakers;
    // Each packet should reach everyone in a full room but its sender: 8000 sent among 16 make
    // 120000 expected.
    const double expected = sent * (perRoom - 1);
    // The bench's 8-byte time stamp rides in every packet; the game's packets do not carry it.
    const double stampBytes = 8.0;
    std::printf("voice relay: %d rooms x %d speakers (%d connected), %.1f s\n", rooms, perRoom,
                speakers, wall);
    std::printf("  server CPU %.3f cores (%.1f%% of one core)\n", cpu / wall, 100.0 * cpu / wall);
    std::printf("  per speaker: sends %.1f packets/s, hears %.1f of the %.1f sent to it (%.2f%%)\n",
                sent * per, received * per, expected * per,
                expected > 0 ? 100.0 * received / expected : 0.0);
    std::printf("  voice packet %.1f bytes on average (Opus frame and 3-byte header)\n",
                sent > 0 ? payload / sent : 0.0);
    // At 50 packets a second the stamps come to 400 bytes, or 3.2 kbit/s, which is taken out here.
    const double upTransport = (bytesOut - sent * stampBytes) * per;
    // Headers are charged per datagram, not per voice packet: 50 datagrams a second add 1400
    // bytes, or 11.2 kbit/s.
    const double upWire = upTransport + datagramsOut * per * DatagramHeaderBytes;
    std::printf(
        "  per speaker up: %.1f datagrams/s, %.1f kbit/s through the transport, %.1f kbit/s with "
        "UDP/IP headers\n",
        datagramsOut * per, upTransport * 8 / 1000, upWire * 8 / 1000);
    std::printf(
        "  per speaker down: %.1f datagrams/s, %.1f kbit/s with UDP/IP headers\n",
        datagramsIn * per,
        ((bytesIn - received * stampBytes) * per + datagramsIn * per * DatagramHeaderBytes) * 8 /
            1000);
    std::printf(
        "  relay latency send to receipt (clients poll at %d Hz): p50 %.1f ms, p99 %.1f ms\n",
        ServiceHz, 1000.0 * testing::Percentile(latency, 0.5, BucketSeconds),
        1000.0 * testing::Percentile(latency, 0.99, BucketSeconds));
    return 0;
}
