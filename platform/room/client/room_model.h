#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/room/client/room_event.h"
#include "platform/room/protocol/room_protocol.h"

namespace tessellon {

class RoomClient;

// A shared model: numbered properties, each of a fixed type and reliable or unreliable, that
// the room service keeps equal on every client of the room.
//
// Set stores the value and, only when it differs from the stored one, fires the property's
// change event at once and sends the change. A change from another client fires the event when
// it arrives. A handler's exception is caught and logged; the setter returns normally.
//
// Consistency: for reliable properties the server orders all writes; while a write of this
// client is unacknowledged, remote values for that property are not applied (the server will
// end on this client's value or send a correction), so every client ends on the server's value.
//
// A model made on this client (not received) is fresh. Models are held by their room client
// and by whoever binds them; after the client disconnects or the object is destroyed the model
// still answers reads and local sets, but sends nothing.
class RoomModel {
public:
    using ChangeHandler = std::function<void(RoomModel&, const PropertyValue&)>;

    RoomModel(ModelRef ref, const ModelState& state, bool fresh);

    const ModelRef& Ref() const { return _ref; }
    bool IsFresh() const { return _fresh; }
    bool IsAttached() const { return _client != nullptr; }
    const std::vector<PropertySpec>& Schema() const { return _schema; }
    const PropertySpec* Spec(std::uint16_t id) const;

    // The stored value; the type's default for an id the model does not have (logged).
    const PropertyValue& Get(std::uint16_t id) const;
    bool GetBool(std::uint16_t id) const;
    std::int32_t GetInt(std::uint16_t id) const;
    float GetFloat(std::uint16_t id) const;
    const std::string& GetText(std::uint16_t id) const;
    glm::vec3 GetVector(std::uint16_t id) const;
    glm::quat GetQuaternion(std::uint16_t id) const;

    // Returns true when the value changed. An unknown id, a value of the wrong type or a value
    // that is not finite is refused with an error line and changes nothing.
    bool Set(std::uint16_t id, PropertyValue value);

    // The handler receives the model and the new value.
    int Subscribe(std::uint16_t id, ChangeHandler handler);
    void Unsubscribe(int token);
    // Removes every handler of this model (for a model component that goes away).
    void UnsubscribeAll();

    // The full state, in id order.
    ModelState State() const;

private:
    friend class RoomClient;

    std::size_t IndexOf(std::uint16_t id) const;
    void Fire(std::size_t index);
    // A value that came from the room (another client or a server correction).
    void ApplyRemote(std::uint16_t id, const PropertyValue& value);
    void Acknowledge(std::uint16_t id);

    ModelRef _ref;
    bool _fresh;
    std::vector<PropertySpec> _schema;
    std::vector<PropertyValue> _values;
    std::vector<int> _unacknowledged;  // per property: reliable writes not yet acknowledged
    std::vector<RoomEvent<RoomModel&, const PropertyValue&>> _events;
    std::unordered_map<int, std::pair<std::size_t, int>> _tokens;  // -> (property, event token)
    int _nextToken = 1;
    RoomClient* _client = nullptr;
};

// A short way to write a schema: {{1, PropertyType::Bool, true}, ...}.
using ModelSchema = std::vector<PropertySpec>;

// A state with every property at its type's default value.
ModelState DefaultState(const ModelSchema& schema);

}  // namespace tessellon
