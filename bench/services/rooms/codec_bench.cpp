// The room service's per-packet codec work: decoding what clients send and encoding what the
// server relays (one encoding per fan-out), plus a client decoding a full pose batch.
// Run: build/release/bench/services/rooms/rooms_codec_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/room/protocol/pose_batch_writer.h"
#include "platform/room/protocol/room_protocol.h"

namespace tessellon {
namespace {

// Shaped like a held brick: one transform, the brick model (uuid, colour, flags).
ObjectState HeldBrick() {
    ObjectState object;
    object.id = MakeObjectId(3, 17);
    object.templateName = "4x2";
    object.owner = 3;
    object.flags = ObjectFlag::DestroyWhenOwnerLeaves;
    Pose pose;
    pose.position = {1.0f, 2.0f, 3.0f};
    pose.hasVelocity = true;
    object.poses = {pose};
    // Each value's C++ type matches the PropertyType declared beside it. The text is 29
    // characters, past the small-string buffers of the common standard libraries, so copying it
    // allocates.
    object.models = {{{{1, PropertyType::Bool, true}, true},
                      {{2, PropertyType::Text, true}, std::string("2b9f6d1e-0000-4000-8000-00001")},
                      {{3, PropertyType::Int, true}, std::int32_t{-16776961}},
                      {{4, PropertyType::Bool, true}, false},
                      {{5, PropertyType::Vector, false}, glm::vec3(0.1f, 0.2f, 0.3f)}}};
    return object;
}

// Poses differ only in id, so a batch built from this repeats one position and rotation.
PoseMessage HandPose(std::uint64_t id) {
    Pose pose;
    pose.position = {0.3f, 1.4f, 0.2f};
    pose.rotation = glm::quat(0.9f, 0.1f, 0.3f, 0.2f);
    return PoseMessage{id, 1, pose};
}

// M appears in no parameter, so callers must name it. The bytes must be a non-empty encoding of M,
// since the loop times Decode whatever it returns.
template <class M>
void DecodeLoop(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    const WireLimits limits;
    for (auto _ : state) {
        // A new reader starts each pass at the second byte; Decode is told the message type
        // through M, not through the leading byte.
        WireReader r(std::span<const std::uint8_t>(bytes).subspan(1));
        // Constructed anew each pass, so no capacity carries over from the last one and its
        // construction and destruction are timed too.
        M m;
        benchmark::DoNotOptimize(Decode(r, limits, m));
        benchmark::DoNotOptimize(m);
    }
    // Counts whole messages, including the byte the reader skips: 10 iterations over 100 bytes
    // report 1000.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_DecodeCreateObject(benchmark::State& state) {
    // The encoding is an argument, made once before the timed loop, and the temporary lives until
    // DecodeLoop returns.
    DecodeLoop<ObjectMessage>(state, Encode<MessageKind::CreateObject>(ObjectMessage{HeldBrick()}));
}
BENCHMARK(BM_DecodeCreateObject);

void BM_DecodeSetProperties(benchmark::State& state) {
    DecodeLoop<PropertiesMessage>(
        state, Encode<MessageKind::SetProperties>(PropertiesMessage{
                   {ModelScope::Object, MakeObjectId(3, 17), 0},
                   {{2, std::string("2b9f6d1e-0000-4000-8000-00001")}, {3, std::int32_t{7}}}}));
}
BENCHMARK(BM_DecodeSetProperties);

void BM_DecodePoseUpdate(benchmark::State& state) {
    DecodeLoop<PoseMessage>(state, Encode<MessageKind::PoseUpdate>(HandPose(9)));
}
BENCHMARK(BM_DecodePoseUpdate);

void BM_DecodePoseBatch(benchmark::State& state) {
    PoseBatchWriter writer;
    // Filled before timing starts: 24 records with ids 1 to 24, decoded together as one message
    // per iteration.
    for (std::uint64_t id = 1; id <= 24; ++id) writer.Add(PoseBatchWriter::Record(HandPose(id)));
    DecodeLoop<PoseBatchMessage>(state, writer.Take());
}
BENCHMARK(BM_DecodePoseBatch);

void BM_EncodeObjectCreated(benchmark::State& state) {
    const ObjectMessage m{HeldBrick()};
    for (auto _ : state) benchmark::DoNotOptimize(Encode<MessageKind::ObjectCreated>(m));
}
BENCHMARK(BM_EncodeObjectCreated);

void BM_EncodePropertiesChanged(benchmark::State& state) {
    const PropertiesMessage m{{ModelScope::Object, MakeObjectId(3, 17), 0},
                              {{2, std::string("2b9f6d1e-0000-4000-8000-00001")}}};
    for (auto _ : state) benchmark::DoNotOptimize(Encode<MessageKind::PropertiesChanged>(m));
}
BENCHMARK(BM_EncodePropertiesChanged);

void BM_EncodeRoomMessageReceived(benchmark::State& state) {
    // range(0) is the Arg of the current run, so the zero-filled block holds 64 or 1024 bytes.
    const RelayedBlockMessage m{
        4, std::vector<std::uint8_t>(static_cast<std::size_t>(state.range(0)))};
    for (auto _ : state) benchmark::DoNotOptimize(Encode<MessageKind::RoomMessageReceived>(m));
}
BENCHMARK(BM_EncodeRoomMessageReceived)->Arg(64)->Arg(1024);

void BM_EncodePoseRecords(benchmark::State& state) {
    for (auto _ : state) {
        // Unlike in BM_DecodePoseBatch, the writer is inside the loop, so building the poses,
        // making the records and taking the batch all count.
        PoseBatchWriter writer;
        for (std::uint64_t id = 1; id <= 24; ++id) {
            writer.Add(PoseBatchWriter::Record(HandPose(id)));
        }
        benchmark::DoNotOptimize(writer.Take());
    }
}
BENCHMARK(BM_EncodePoseRecords);

}  // namespace
}  // namespace tessellon

BENCHMARK_MAIN();
