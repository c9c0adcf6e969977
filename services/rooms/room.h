#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/room/protocol/room_protocol.h"
#include "services/rooms/room_outbox.h"

namespace tessellon {

struct RoomLimits {
    std::size_t maxClients = 32;
    std::size_t maxObjects = 10000;
    std::size_t maxSceneModels = 1024;
    // Guard the room rules (room_rules_model.h) for the room's owners (known by their owner
    // tickets): set when the service can check tickets.
    bool guardRules = false;
    std::size_t maxBytes = std::size_t{16} << 20;  // objects and models of the room
};

// The bytes that the objects and models of all rooms hold together, against the service's
// budget. Each room adds what it keeps and takes it back when it lets go of it.
struct MemoryBudget {
    std::size_t used = 0;
    std::size_t limit = std::size_t{512} << 20;
};

// What an object or a model costs the room that keeps it: its values and the bookkeeping
// around them.
std::size_t FootprintOf(const ModelState& model);
std::size_t FootprintOf(const ObjectState& object);

// How a request went. Malformed requests break the protocol (a model's unknown property, a type
// that does not match, an object id the sender may not make) and count against the sender;
// refused and stale ones are ordinary in a busy room (someone else owns the object, it was
// destroyed a moment ago) and are dropped quietly.
enum class Verdict { Done, Malformed, Refused, Stale };

struct Outcome {
    Verdict verdict = Verdict::Done;
    std::string why;
};

// One room: its clients, scene models, networked objects (avatars among them) and the rules of
// who may change what. The server is the authority: every request is checked against the
// room's state before anything changes, and a request either applies whole or not at all.
// Not thread-safe; the server drives all rooms from one thread.
class Room {
public:
    Room(std::string name, RoomLimits limits, RoomOutbox& outbox, MemoryBudget& budget);
    // Gives the room's bytes back to the service's budget.
    ~Room();
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    const std::string& Name() const { return _name; }
    std::size_t ClientCount() const { return _clients.size(); }
    bool IsFull() const { return _clients.size() >= _limits.maxClients; }
    std::size_t ObjectCount() const { return _objects.size(); }
    // What the room's objects and models hold (FootprintOf), within its limits' maxBytes.
    std::size_t Bytes() const { return _bytes; }
    // Steady-clock seconds at which the last client left; meaningful only while empty.
    double EmptySince() const { return _emptySince; }

    // Adds a client, gives it the whole room state and tells the others. serverTime is the
    // room clock (Unix seconds).
    std::int32_t Join(ConnectionId connection, double serverTime);
    // Carries out the leave rules for the client's objects and tells the others. now: steady
    // seconds, remembered when the room becomes empty.
    void Leave(std::int32_t clientId, double now);

    Outcome SetProperties(std::int32_t sender, const PropertiesMessage& m, RoomChannel channel);
    Outcome CreateSceneModel(std::int32_t sender, const SceneModelMessage& m);
    Outcome CreateObject(std::int32_t sender, const ObjectState& object);
    Outcome DestroyObject(std::int32_t sender, std::uint64_t objectId);
    Outcome RequestOwnership(std::int32_t sender, std::uint64_t objectId);
    Outcome ClearOwnership(std::int32_t sender, std::uint64_t objectId);
    Outcome UpdatePose(std::int32_t sender, const PoseMessage& m, RoomChannel channel);
    // Sends the bytes to every other client of the room, with the sender's id.
    Outcome RelayRoomMessage(std::int32_t sender, std::vector<std::uint8_t> bytes,
                             RoomChannel channel);
    Outcome RelayVoiceFrame(std::int32_t sender, std::vector<std::uint8_t> bytes);

    // A client whose owner ticket for this room checked out. With guarded rules only owners
    // unlock the room or change its other rules, and a locked room relays only their room
    // messages; anyone may lock it.
    void AddOwner(std::int32_t clientId);
    bool IsOwner(std::int32_t clientId) const { return _owners.contains(clientId); }
    // The rules model says the room is locked.
    bool Locked() const;

    // Sends the unreliable poses that arrived since the last call, in PoseBatch messages, to
    // every client but each pose's sender. Between two calls a newer pose of a transform
    // replaces the waiting one, so a client hears the newest pose of each transform once per
    // call however often its owner sent. The server calls this on its pose tick.
    void FlushPoses();
    std::size_t PendingPoseCount() const { return _pendingPoses.size(); }

    const ObjectState* FindObject(std::uint64_t id) const;

private:
    struct ClientRecord {
        ConnectionId connection;
        bool hasAvatar = false;
    };
    struct ObjectRecord {
        std::uint64_t sequence;  // creation order, kept for newcomers
        ObjectState state;
    };

    void SendTo(std::int32_t clientId, RoomChannel channel, const std::vector<std::uint8_t>& bytes);
    void SendToAll(RoomChannel channel, const std::vector<std::uint8_t>& bytes);
    void SendToOthers(std::int32_t except, RoomChannel channel,
                      const std::vector<std::uint8_t>& bytes);
    ModelState* FindModel(const ModelRef& ref, std::int32_t* owner);
    void RemoveObject(std::uint64_t id, std::int32_t except);
    void SendOwner(std::int32_t to, const ObjectState& object);
    // A waiting pose is dropped when its object goes or changes hands: it is no longer the
    // owner's newest.
    void DropPendingPoses(std::uint64_t objectId);
    // Takes `bytes` more from the room's and the service's budgets; false (and nothing taken)
    // when either would be exceeded. Give returns them.
    bool Take(std::size_t bytes);
    bool Fits(std::size_t bytes) const;
    void Add(std::size_t bytes);
    void Give(std::size_t bytes);
    // Tells the sender why its request was not carried out.
    Outcome RefuseForMemory(std::int32_t sender, const std::string& what);

    std::string _name;
    RoomLimits _limits;
    RoomOutbox& _outbox;
    // Whether a non-owner's change of the rules model is one the rules allow (a lock).
    bool RuleChangeAllowed(std::int32_t sender, const PropertiesMessage& m) const;

    MemoryBudget& _budget;
    std::size_t _bytes = 0;
    std::map<std::int32_t, ClientRecord> _clients;
    std::set<std::int32_t> _owners;
    std::int32_t _nextClientId = 1;
    std::map<std::uint32_t, ModelState> _sceneModels;
    std::unordered_map<std::uint64_t, ObjectRecord> _objects;
    std::uint64_t _nextSequence = 1;
    double _emptySince = 0.0;
    struct PendingPose {
        std::int32_t sender;
        Pose pose;
    };
    // By object id and transform slot.
    std::map<std::pair<std::uint64_t, std::uint8_t>, PendingPose> _pendingPoses;
    std::vector<ConnectionId> _recipients;                // scratch, reused
    std::vector<std::vector<std::uint8_t>> _poseRecords;  // scratch, reused
};

}  // namespace tessellon
