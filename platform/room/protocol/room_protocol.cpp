#include "platform/room/protocol/room_protocol.h"

#include <cmath>

namespace tessellon {
namespace {

WireWriter Start(MessageKind kind) {
    WireWriter w;
    w.U8(static_cast<std::uint8_t>(kind));
    return w;
}

bool Finish(WireReader& r) {
    if (r.Ok() && !r.AtEnd()) r.Fail("unexpected bytes after the message");
    return r.Ok();
}

void WriteRef(WireWriter& w, const ModelRef& ref) {
    w.U8(static_cast<std::uint8_t>(ref.scope));
    w.U64(ref.key);
    w.U8(ref.slot);
}

ModelRef ReadRef(WireReader& r) {
    ModelRef ref;
    const std::uint8_t scope = r.U8();
    if (scope != static_cast<std::uint8_t>(ModelScope::Scene) &&
        scope != static_cast<std::uint8_t>(ModelScope::Object)) {
        r.Fail("unknown model scope");
    }
    ref.scope = static_cast<ModelScope>(scope);
    ref.key = r.U64();
    ref.slot = r.U8();
    if (ref.scope == ModelScope::Scene && ref.slot != 0) r.Fail("scene model with a slot");
    if (ref.scope == ModelScope::Scene && ref.key > 0xFFFFFFFFu) r.Fail("scene model id too large");
    return ref;
}

PropertyType ReadType(WireReader& r) {
    const std::uint8_t raw = r.U8();
    if (!IsValidPropertyType(raw)) {
        r.Fail("unknown property type");
        return PropertyType::Bool;
    }
    return static_cast<PropertyType>(raw);
}

void WriteModel(WireWriter& w, const ModelState& state) {
    w.U8(static_cast<std::uint8_t>(state.size()));
    for (const auto& property : state) {
        w.U16(property.spec.id);
        w.U8(static_cast<std::uint8_t>(property.spec.type));
        w.U8(property.spec.reliable ? 1 : 0);
        WriteValue(w, property.value);
    }
}

ModelState ReadModel(WireReader& r, const WireLimits& limits) {
    ModelState state;
    const std::size_t count = r.U8();
    if (count > limits.maxProperties) {
        r.Fail("model has too many properties");
        return state;
    }
    state.reserve(count);
    for (std::size_t i = 0; i < count && r.Ok(); ++i) {
        ModelProperty property;
        property.spec.id = r.U16();
        property.spec.type = ReadType(r);
        const std::uint8_t reliable = r.U8();
        if (reliable > 1) r.Fail("reliability flag is neither 0 nor 1");
        property.spec.reliable = reliable == 1;
        if (!r.Ok()) break;
        property.value = ReadValue(r, property.spec.type, limits.maxTextBytes);
        if (!state.empty() && state.back().spec.id >= property.spec.id) {
            r.Fail("property ids are not in ascending order");
        }
        state.push_back(std::move(property));
    }
    return state;
}

void WritePose(WireWriter& w, const Pose& pose) {
    w.Vec3(pose.position);
    w.Quat(pose.rotation);
    w.U8(pose.hasVelocity ? 1 : 0);
    if (pose.hasVelocity) {
        w.Vec3(pose.velocity);
        w.Vec3(pose.angularVelocity);
    }
}

Pose ReadPose(WireReader& r) {
    Pose pose;
    pose.position = r.Vec3();
    pose.rotation = r.Quat();
    const float lengthSquared =
        pose.rotation.x * pose.rotation.x + pose.rotation.y * pose.rotation.y +
        pose.rotation.z * pose.rotation.z + pose.rotation.w * pose.rotation.w;
    if (r.Ok() && !(lengthSquared > 1e-6f && lengthSquared < 1e6f)) {
        r.Fail("rotation is not a usable quaternion");
    }
    const std::uint8_t flags = r.U8();
    if (flags > 1) r.Fail("unknown pose flags");
    pose.hasVelocity = flags == 1;
    if (pose.hasVelocity) {
        pose.velocity = r.Vec3();
        pose.angularVelocity = r.Vec3();
    }
    return pose;
}

}  // namespace

const char* MessageKindName(std::uint8_t kind) {
    switch (static_cast<MessageKind>(kind)) {
        case MessageKind::Join:
            return "Join";
        case MessageKind::ClockPing:
            return "ClockPing";
        case MessageKind::SetProperties:
            return "SetProperties";
        case MessageKind::CreateSceneModel:
            return "CreateSceneModel";
        case MessageKind::CreateObject:
            return "CreateObject";
        case MessageKind::DestroyObject:
            return "DestroyObject";
        case MessageKind::RequestOwnership:
            return "RequestOwnership";
        case MessageKind::ClearOwnership:
            return "ClearOwnership";
        case MessageKind::PoseUpdate:
            return "PoseUpdate";
        case MessageKind::SendRoomMessage:
            return "SendRoomMessage";
        case MessageKind::SendVoiceFrame:
            return "SendVoiceFrame";
        case MessageKind::Welcome:
            return "Welcome";
        case MessageKind::JoinComplete:
            return "JoinComplete";
        case MessageKind::ClockPong:
            return "ClockPong";
        case MessageKind::ClientJoined:
            return "ClientJoined";
        case MessageKind::ClientLeft:
            return "ClientLeft";
        case MessageKind::PropertiesChanged:
            return "PropertiesChanged";
        case MessageKind::PropertiesAck:
            return "PropertiesAck";
        case MessageKind::SceneModelState:
            return "SceneModelState";
        case MessageKind::ObjectCreated:
            return "ObjectCreated";
        case MessageKind::ObjectDestroyed:
            return "ObjectDestroyed";
        case MessageKind::OwnerChanged:
            return "OwnerChanged";
        case MessageKind::PoseChanged:
            return "PoseChanged";
        case MessageKind::RoomMessageReceived:
            return "RoomMessageReceived";
        case MessageKind::VoiceFrameReceived:
            return "VoiceFrameReceived";
        case MessageKind::Refused:
            return "Refused";
        case MessageKind::ServerShutdown:
            return "ServerShutdown";
        case MessageKind::PoseBatch:
            return "PoseBatch";
    }
    return "unknown";
}

bool IsValidRoomName(std::string_view name, std::size_t maxNameBytes) {
    if (name.empty() || name.size() > maxNameBytes) return false;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    if (!IsValidUtf8(bytes)) return false;
    for (const std::uint8_t c : bytes) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// ---- encoders ----

std::vector<std::uint8_t> EncodeEmpty(MessageKind kind) {
    return Start(kind).Take();
}

std::vector<std::uint8_t> Encode(MessageKind kind, const JoinMessage& m) {
    auto w = Start(kind);
    w.U16(m.version);
    w.Text(m.roomName);
    return w.Take();
}

std::vector<std::uint8_t> Encode(MessageKind kind, const ClockPingMessage& m) {
    auto w = Start(kind);
    w.F64(m.clientTime);
    return w.Take();
}

std::vector<std::uint8_t> Encode(MessageKind kind, const ClockPongMessage& m) {
    auto w = Start(kind);
    w.F64(m.clientTime);
    w.F64(m.serverTime);
    return w.Take();
}

std::vector<std::uint8_t> Encode(MessageKind kind, const WelcomeMessage& m) {
    auto w = Start(kind);
    w.I32(m.clientId);
    w.F64(m.serverTime);
    w.Text(m.roomName);
    return w.Take();
}

std::vector<std::uint8_t> Encode(MessageKind kind, const ClientIdMessage& m) {
    auto w = Start(kind);
    w.I32(m.clientId);
    return w.Take();
}

std::vector<std::uint8_t> Encode(MessageKind kind, const PropertiesMessage& m) {
    auto w = Start(kind);
    WriteRef(w, m.ref);
    w.U8(static_cast<std::uint8_t>(m.entries.size()));
    for (const auto& entry : m.entries) {
        w.U16(entry.id);
        w.U8(static_cast<std::uint8_t>(TypeOf(entry.value)));
        WriteValue(w, entry.value);
    }
    return w.Take();
}

std::vector<std::uint8_t> Encode(MessageKind kind, const PropertiesAckMessage& m) {
    auto w = Start(kind);
    WriteRef(w, m.ref);
    w.U8(static_cast<std::uint8_t>(m.ids.size()));
    for (const auto id : m.ids) w.U16(id);
    return w.Take();
}

std::vector<std::uint8_t> Encode(MessageKind kind, const SceneModelMessage& m) {
    auto w = Start(kind);
    w.U32(m.modelId);
    WriteModel(w, m.state);
    return w.Take();
}

std::vector<std::uint8_t> Encode(MessageKind kind, const ObjectMessage& m) {
    auto w = Start(kind);
    const auto& o = m.object;
    w.U64(o.id);
    w.Text(o.templateName);
    w.I32(o.owner);
    w.U8(o.flags);
    w.U8(static_cast<std::uint8_t>(o.poses.size()));
    for (const auto& pose : o.poses) WritePose(w, pose);
    w.U8(static_cast<std::uint8_t>(o.models.size()));
    for (const auto& model : o.models) WriteModel(w, model);
    return w.Take();
}

std::vector<std::uint8_t> Encode(MessageKind kind, const ObjectIdMessage& m) {
    auto w = Start(kind);
    w.U64(m.objectId);
    return w.Take();
}

std::vector<std::uint8_t> Encode(MessageKind kind, const OwnerChangedMessage& m) {
    auto w = Start(kind);
    w.U64(m.objectId);
    w.I32(m.owner);
    return w.Take();
}

std::vector<std::uint8_t> Encode(MessageKind kind, const PoseMessage& m) {
    auto w = Start(kind);
    w.U64(m.objectId);
    w.U8(m.slot);
    WritePose(w, m.pose);
    return w.Take();
}

std::vector<std::uint8_t> PoseBatchWriter::Record(const PoseMessage& m) {
    WireWriter w;
    w.U64(m.objectId);
    w.U8(m.slot);
    WritePose(w, m.pose);
    return w.Take();
}

bool PoseBatchWriter::Add(std::span<const std::uint8_t> record) {
    if (_count == 0) {
        _bytes = {static_cast<std::uint8_t>(MessageKind::PoseBatch), 0};
    } else if (_count >= MaxPoseBatchCount || _bytes.size() + record.size() > MaxPoseBatchBytes) {
        return false;
    }
    _bytes.insert(_bytes.end(), record.begin(), record.end());
    _bytes[1] = static_cast<std::uint8_t>(++_count);
    return true;
}

std::vector<std::uint8_t> PoseBatchWriter::Take() {
    _count = 0;
    return std::move(_bytes);
}

std::vector<std::uint8_t> Encode(MessageKind kind, const BlockMessage& m) {
    auto w = Start(kind);
    if (kind == MessageKind::RoomMessageReceived || kind == MessageKind::VoiceFrameReceived) {
        w.I32(m.senderId);
    }
    w.Bytes(m.bytes);
    return w.Take();
}

std::vector<std::uint8_t> Encode(MessageKind kind, const RefusedMessage& m) {
    auto w = Start(kind);
    w.U8(static_cast<std::uint8_t>(m.reason));
    w.Text(m.text);
    return w.Take();
}

// ---- decoders ----

bool DecodeEmpty(WireReader& r) {
    return Finish(r);
}

bool Decode(WireReader& r, const WireLimits& limits, JoinMessage& m) {
    m.version = r.U16();
    m.roomName = r.Text(limits.maxNameBytes);
    if (r.Ok() && !IsValidRoomName(m.roomName, limits.maxNameBytes)) r.Fail("bad room name");
    return Finish(r);
}

bool Decode(WireReader& r, const WireLimits&, ClockPingMessage& m) {
    m.clientTime = r.F64();
    return Finish(r);
}

bool Decode(WireReader& r, const WireLimits&, ClockPongMessage& m) {
    m.clientTime = r.F64();
    m.serverTime = r.F64();
    return Finish(r);
}

bool Decode(WireReader& r, const WireLimits& limits, WelcomeMessage& m) {
    m.clientId = r.I32();
    m.serverTime = r.F64();
    m.roomName = r.Text(limits.maxNameBytes);
    if (r.Ok() && m.clientId < 0) r.Fail("negative client id");
    return Finish(r);
}

bool Decode(WireReader& r, const WireLimits&, ClientIdMessage& m) {
    m.clientId = r.I32();
    return Finish(r);
}

bool Decode(WireReader& r, const WireLimits& limits, PropertiesMessage& m) {
    m.ref = ReadRef(r);
    const std::size_t count = r.U8();
    if (count == 0) r.Fail("property change without properties");
    if (count > limits.maxProperties) r.Fail("too many properties in one change");
    m.entries.clear();
    for (std::size_t i = 0; i < count && r.Ok(); ++i) {
        PropertyEntry entry;
        entry.id = r.U16();
        const PropertyType type = ReadType(r);
        if (!r.Ok()) break;
        entry.value = ReadValue(r, type, limits.maxTextBytes);
        m.entries.push_back(std::move(entry));
    }
    return Finish(r);
}

bool Decode(WireReader& r, const WireLimits& limits, PropertiesAckMessage& m) {
    m.ref = ReadRef(r);
    const std::size_t count = r.U8();
    if (count > limits.maxProperties) r.Fail("too many properties in one acknowledgement");
    m.ids.clear();
    for (std::size_t i = 0; i < count && r.Ok(); ++i) m.ids.push_back(r.U16());
    return Finish(r);
}

bool Decode(WireReader& r, const WireLimits& limits, SceneModelMessage& m) {
    m.modelId = r.U32();
    m.state = ReadModel(r, limits);
    return Finish(r);
}

bool Decode(WireReader& r, const WireLimits& limits, ObjectMessage& m) {
    auto& o = m.object;
    o.id = r.U64();
    o.templateName = r.Text(limits.maxNameBytes);
    if (r.Ok() && o.templateName.empty()) r.Fail("empty template name");
    o.owner = r.I32();
    if (r.Ok() && o.owner < NoClient) r.Fail("bad owner id");
    o.flags = r.U8();
    if (r.Ok() && (o.flags & ~ObjectFlag::Known) != 0) r.Fail("unknown object options");
    const std::size_t poseCount = r.U8();
    if (poseCount > limits.maxPoses) r.Fail("object has too many transforms");
    o.poses.clear();
    for (std::size_t i = 0; i < poseCount && r.Ok(); ++i) o.poses.push_back(ReadPose(r));
    const std::size_t modelCount = r.U8();
    if (modelCount > limits.maxModels) r.Fail("object has too many models");
    o.models.clear();
    for (std::size_t i = 0; i < modelCount && r.Ok(); ++i) o.models.push_back(ReadModel(r, limits));
    return Finish(r);
}

bool Decode(WireReader& r, const WireLimits&, ObjectIdMessage& m) {
    m.objectId = r.U64();
    return Finish(r);
}

bool Decode(WireReader& r, const WireLimits&, OwnerChangedMessage& m) {
    m.objectId = r.U64();
    m.owner = r.I32();
    if (r.Ok() && m.owner < NoClient) r.Fail("bad owner id");
    return Finish(r);
}

bool Decode(WireReader& r, const WireLimits&, PoseMessage& m) {
    m.objectId = r.U64();
    m.slot = r.U8();
    m.pose = ReadPose(r);
    return Finish(r);
}

bool Decode(WireReader& r, const WireLimits&, PoseBatchMessage& m) {
    const std::uint8_t count = r.U8();
    if (r.Ok() && count == 0) r.Fail("empty pose batch");
    m.poses.clear();
    for (std::uint8_t i = 0; i < count && r.Ok(); ++i) {
        PoseMessage& pose = m.poses.emplace_back();
        pose.objectId = r.U64();
        pose.slot = r.U8();
        pose.pose = ReadPose(r);
    }
    return Finish(r);
}

bool Decode(WireReader& r, const WireLimits& limits, BlockMessage& m, bool withSender) {
    m.senderId = withSender ? r.I32() : NoClient;
    m.bytes = r.Bytes(limits.maxBlockBytes);
    return Finish(r);
}

bool Decode(WireReader& r, const WireLimits& limits, RefusedMessage& m) {
    const std::uint8_t reason = r.U8();
    if (r.Ok() && (reason < 1 || reason > 5)) r.Fail("unknown refusal reason");
    m.reason = static_cast<RefusalReason>(reason);
    m.text = r.Text(limits.maxTextBytes);
    return Finish(r);
}

}  // namespace tessellon
