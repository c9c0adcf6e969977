// Any sequence of client messages into one room, from up to four clients that join and leave
// as the input says: the room never breaks, everything it sends is a server message that
// decodes, and the bytes it holds are what its objects and models hold.
//
// Input: a sequence of steps, each [client byte][length byte][that many bytes]; the client
// byte's low two bits pick the client, its high bits a join or a leave (when they are 1 or
// 2), otherwise the bytes are one client message (kind byte and body) handled as the service
// handles it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <tuple>
#include <vector>

#include "platform/room/protocol/room_protocol.h"
#include "services/rooms/room.h"

namespace {

using namespace tessellon;

[[noreturn]] void Fault() {
    __builtin_trap();
}

template <class Row>
bool DecodesAs(std::span<const std::uint8_t> packet) {
    if (packet[0] != static_cast<std::uint8_t>(Row::Kind)) return false;
    WireReader reader(packet.subspan(1));
    typename Row::Body body{};
    if (!Decode(reader, WireLimits{}, body)) Fault();  // the room sent what does not decode
    return true;
}

// Every message the room sends must be a server message whose body decodes.
class CheckingOutbox : public RoomOutbox {
public:
    void Send(std::span<const ConnectionId> to, RoomChannel,
              const std::vector<std::uint8_t>& bytes) override {
        if (bytes.empty() || to.empty()) Fault();
        const bool known = std::apply(
            [&](const auto&... rows) {
                return (DecodesAs<std::decay_t<decltype(rows)>>(bytes) || ...);
            },
            ServerMessages);
        if (!known) Fault();
    }
};

template <MessageKind K>
bool Read(std::span<const std::uint8_t> packet, BodyOf<K>& body) {
    WireReader reader(packet.subspan(1));
    return Decode(reader, WireLimits{}, body);
}

void Handle(Room& room, std::int32_t sender, std::span<const std::uint8_t> packet,
            RoomChannel channel) {
    using enum MessageKind;
    switch (static_cast<MessageKind>(packet[0])) {
        case SetProperties: {
            PropertiesMessage m;
            if (Read<SetProperties>(packet, m)) room.SetProperties(sender, m, channel);
            break;
        }
        case CreateSceneModel: {
            SceneModelMessage m;
            if (Read<CreateSceneModel>(packet, m)) room.CreateSceneModel(sender, m);
            break;
        }
        case CreateObject: {
            ObjectMessage m;
            if (Read<CreateObject>(packet, m)) room.CreateObject(sender, m.object);
            break;
        }
        case DestroyObject: {
            ObjectIdMessage m;
            if (Read<DestroyObject>(packet, m)) room.DestroyObject(sender, m.objectId);
            break;
        }
        case RequestOwnership: {
            ObjectIdMessage m;
            if (Read<RequestOwnership>(packet, m)) room.RequestOwnership(sender, m.objectId);
            break;
        }
        case ClearOwnership: {
            ObjectIdMessage m;
            if (Read<ClearOwnership>(packet, m)) room.ClearOwnership(sender, m.objectId);
            break;
        }
        case PoseUpdate: {
            PoseMessage m;
            if (Read<PoseUpdate>(packet, m)) room.UpdatePose(sender, m, channel);
            break;
        }
        case SendRoomMessage: {
            BlockMessage m;
            if (Read<SendRoomMessage>(packet, m)) {
                room.RelayRoomMessage(sender, std::move(m.bytes), channel);
            }
            break;
        }
        case SendVoiceFrame: {
            BlockMessage m;
            if (Read<SendVoiceFrame>(packet, m)) room.RelayVoiceFrame(sender, std::move(m.bytes));
            break;
        }
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckingOutbox outbox;
    MemoryBudget budget;
    budget.limit = 256 * 1024;
    RoomLimits limits;
    limits.maxClients = 4;
    limits.maxObjects = 64;
    limits.maxSceneModels = 16;
    limits.maxBytes = 128 * 1024;
    {
        Room room("fuzz", limits, outbox, budget);
        std::map<int, std::int32_t> joined;  // client slot -> client id
        double now = 0;
        std::size_t at = 0;
        while (at + 2 <= size) {
            const std::uint8_t control = data[at];
            const std::size_t length = data[at + 1];
            at += 2;
            const std::span<const std::uint8_t> packet(data + at, std::min(length, size - at));
            at += packet.size();
            const int slot = control & 3;
            const int action = control >> 6;
            now += 1;
            const auto it = joined.find(slot);
            if (action == 1 && it == joined.end() && !room.IsFull()) {
                joined[slot] = room.Join(static_cast<ConnectionId>(slot + 1), now);
            } else if (action == 2 && it != joined.end()) {
                room.Leave(it->second, now);
                joined.erase(it);
            } else if (it != joined.end() && !packet.empty()) {
                Handle(room, it->second, packet,
                       (control & 4) != 0 ? RoomChannel::Unreliable : RoomChannel::Reliable);
                if ((control & 8) != 0) room.FlushPoses();
            }
            if (room.Bytes() > limits.maxBytes || budget.used != room.Bytes()) Fault();
        }
        for (const auto& [slot, id] : joined) room.Leave(id, now);
    }
    if (budget.used != 0) Fault();  // the room gave back what it held
    return 0;
}
