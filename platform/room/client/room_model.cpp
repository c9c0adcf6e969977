/*
 * Stores the property values of one shared model and decides which writes win. Local writes go
 * through Set, which stores, queues the change with the room client and fires the event; received
 * values go through ApplyRemote, which yields to local writes still waiting for Acknowledge.
 * Lookups are a binary search, so the state given to the constructor must be in ascending id
 * order, as DefaultState produces it.
 */
#include "platform/room/client/room_model.h"

#include <algorithm>

#include "platform/room/client/room_client.h"

namespace tessellon {

// Schema, values, events and unacknowledged counts share one index per property and keep the order
// of the given state.
RoomModel::RoomModel(ModelRef ref, const ModelState& state, bool fresh) : _ref(ref), _fresh(fresh) {
    _schema.reserve(state.size());
    _values.reserve(state.size());
    for (const auto& property : state) {
        _schema.push_back(property.spec);
        _values.push_back(property.value);
        _events.emplace_back("model property " + std::to_string(property.spec.id) + " change");
    }
    _unacknowledged.assign(state.size(), 0);
}

// Returns the schema size when the id is missing. With ids 1, 4 and 7, id 4 gives 1, while id 5
// lands on 7, does not match and gives 3.
std::size_t RoomModel::IndexOf(std::uint16_t id) const {
    const auto it =
        std::lower_bound(_schema.begin(), _schema.end(), id,
                         [](const PropertySpec& s, std::uint16_t v) { return s.id < v; });
    if (it == _schema.end() || it->id != id) return _schema.size();
    return static_cast<std::size_t>(it - _schema.begin());
}

const PropertySpec* RoomModel::Spec(std::uint16_t id) const {
    const std::size_t index = IndexOf(id);
    return index < _schema.size() ? &_schema[index] : nullptr;
}

const PropertyValue& RoomModel::Get(std::uint16_t id) const {
    const std::size_t index = IndexOf(id);
    if (index < _values.size()) return _values[index];
    Log::Error("Room model has no property " + std::to_string(id));
    // Static, so the returned reference stays valid. It holds a bool, so GetInt on a missing id
    // goes on to the type mismatch branch and returns the default integer.
    static const PropertyValue none = false;
    return none;
}

namespace {

template <class T>
T GetTyped(const RoomModel& model, std::uint16_t id, PropertyType type) {
    const auto& value = model.Get(id);
    if (const auto* typed = std::get_if<T>(&value)) return *typed;
    Log::Error("Room model property " + std::to_string(id) + " is not a " + PropertyTypeName(type));
    return std::get<T>(DefaultValue(type));
}

}  // namespace

bool RoomModel::GetBool(std::uint16_t id) const {
    return GetTyped<bool>(*this, id, PropertyType::Bool);
}
std::int32_t RoomModel::GetInt(std::uint16_t id) const {
    return GetTyped<std::int32_t>(*this, id, PropertyType::Int);
}
float RoomModel::GetFloat(std::uint16_t id) const {
    return GetTyped<float>(*this, id, PropertyType::Float);
}
// Returns a reference into the stored value, so it cannot go through GetTyped, which returns a
// copy.
const std::string& RoomModel::GetText(std::uint16_t id) const {
    const auto& value = Get(id);
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    Log::Error("Room model property " + std::to_string(id) + " is not a text");
    static const std::string empty;
    return empty;
}
glm::vec3 RoomModel::GetVector(std::uint16_t id) const {
    return GetTyped<glm::vec3>(*this, id, PropertyType::Vector);
}
glm::quat RoomModel::GetQuaternion(std::uint16_t id) const {
    return GetTyped<glm::quat>(*this, id, PropertyType::Quaternion);
}

bool RoomModel::Set(std::uint16_t id, PropertyValue value) {
    const std::size_t index = IndexOf(id);
    if (index == _schema.size()) {
        Log::Error("Room model has no property " + std::to_string(id) + "; set ignored");
        return false;
    }
    if (TypeOf(value) != _schema[index].type) {
        Log::Error("Room model property " + std::to_string(id) + " is a " +
                   PropertyTypeName(_schema[index].type) + ", not a " +
                   PropertyTypeName(TypeOf(value)) + "; set ignored");
        return false;
    }
    if (!IsFiniteValue(value)) {
        Log::Error("Room model property " + std::to_string(id) +
                   " cannot hold a value that is not finite; set ignored");
        return false;
    }
    // An equal value neither fires nor sends, so handlers that write back the same value do not
    // loop.
    if (SameValue(_values[index], value)) return false;
    _values[index] = std::move(value);
    if (_client != nullptr) {
        // Unreliable writes are not counted, so they never hold off remote values.
        if (_schema[index].reliable) ++_unacknowledged[index];
        _client->QueueChange(*this, _schema[index], _values[index]);
    }
    // Fired after queueing, so a change made by a handler is queued behind this one.
    Fire(index);
    return true;
}

void RoomModel::ApplyRemote(std::uint16_t id, const PropertyValue& value) {
    const std::size_t index = IndexOf(id);
    // The type check keeps every stored value in line with its schema entry.
    if (index == _schema.size() || TypeOf(value) != _schema[index].type) {
        Log::Warning("Room sent property " + std::to_string(id) + " that does not fit its model");
        return;
    }
    // Two reliable writes raise the count to 2, and remote values are skipped until both are
    // acknowledged.
    if (_unacknowledged[index] > 0) return;  // our own later write wins at the server
    if (SameValue(_values[index], value)) return;
    _values[index] = value;
    Fire(index);
}

void RoomModel::Acknowledge(std::uint16_t id) {
    const std::size_t index = IndexOf(id);
    // The count must not drop below zero: at -1, the next local write would bring it only to 0,
    // and remote values would overwrite that write.
    if (index < _unacknowledged.size() && _unacknowledged[index] > 0) --_unacknowledged[index];
}

void RoomModel::Fire(std::size_t index) {
    // Copy: a handler may set this property again, which replaces the stored value.
    const PropertyValue value = _values[index];
    _events[index].Fire(*this, value);
}

int RoomModel::Subscribe(std::uint16_t id, ChangeHandler handler) {
    const std::size_t index = IndexOf(id);
    if (index == _schema.size()) {
        Log::Error("Room model has no property " + std::to_string(id) + " to subscribe to");
        return 0;
    }
    const int eventToken = _events[index].Add(std::move(handler));
    // Each event numbers its own handlers from 1, so two properties can hand out the same event
    // token. The model's token is unique across properties, and 0 is left to mean failure.
    const int token = _nextToken++;
    _tokens[token] = {index, eventToken};
    return token;
}

void RoomModel::Unsubscribe(int token) {
    const auto it = _tokens.find(token);
    // Token 0 and tokens already removed end here.
    if (it == _tokens.end()) return;
    _events[it->second.first].Remove(it->second.second);
    _tokens.erase(it);
}

void RoomModel::UnsubscribeAll() {
    for (auto& event : _events) event.Clear();
    // The counter is not reset, so an old token cannot match a later subscription.
    _tokens.clear();
}

ModelState RoomModel::State() const {
    ModelState state;
    state.reserve(_schema.size());
    for (std::size_t i = 0; i < _schema.size(); ++i) state.push_back({_schema[i], _values[i]});
    return state;
}

ModelState DefaultState(const ModelSchema& schema) {
    ModelSchema sorted = schema;
    // Puts the ids in the order IndexOf needs and brings duplicates together, so comparing with
    // the last entry is enough: 3, 1, 3 becomes 1, 3.
    std::sort(sorted.begin(), sorted.end(),
              [](const PropertySpec& a, const PropertySpec& b) { return a.id < b.id; });
    ModelState state;
    for (const auto& spec : sorted) {
        if (!state.empty() && state.back().spec.id == spec.id) continue;
        state.push_back({spec, DefaultValue(spec.type)});
    }
    return state;
}

}  // namespace tessellon
