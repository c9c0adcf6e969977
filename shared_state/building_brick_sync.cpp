/*
 * Turns values of the shared model into effects on the local brick object. The setters only write
 * properties; OnModelReplaced subscribes a step method to four of them, and the step reads the
 * model back and applies what it finds. The two colour steps exclude each other through
 * usingNewColors, which has no subscription of its own. The uuid step also edits the brick
 * registry, which other components look bricks up in.
 */
#include "shared_state/building_brick_sync.h"

#include "catalogue/brick_color_map.h"
#include "catalogue/color_int.h"
#include "common/game_events.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/physics/rigidbody.h"
#include "platform/room/networked_object.h"
#include "platform/room/room_connection.h"
#include "shared_state/building_brick_model.h"
#include "snapping/brick_attach.h"
#include "snapping/brick_uuid.h"
#include "snapping/brick_world_services.h"

namespace tessellon {

using Model = BuildingBrickModel;

ModelSchema BuildingBrickSync::Schema() const {
    return Model::Schema();
}

// Write this before the colour: ColorStep ignores a colour that arrives while the flag is off, and
// turning the flag on later does not by itself apply a colour already stored.
void BuildingBrickSync::EnableNewColors() {
    if (!model()) {
        Log::Error("WHY IS MODEL NULL");
        return;
    }
    model()->Set(Model::usingNewColors, true);
}

void BuildingBrickSync::SetColor(std::int32_t color) {
    if (!model()) {
        Log::Error("WHY IS MODEL NULL");
        return;
    }
    model()->Set(Model::color, color);
}

void BuildingBrickSync::SetAttached(bool attached) {
    if (!model()) {
        Log::Error("WHY IS MODEL NULL THAT SHOULDN'T HAPPEN");
        return;
    }
    model()->Set(Model::attached, attached);
}

void BuildingBrickSync::SetUuid(const std::string& uuid) {
    if (!model()) {
        Log::Error("SetUuid " + uuid + " on a held brick without its shared model");
        return;
    }
    model()->Set(Model::uuid, uuid);
}

// Moves the subscriptions from the old model to the new one. Either may be null: without a
// previous model there is nothing to release, and without a current one the method stops after the
// release.
void BuildingBrickSync::OnModelReplaced(RoomModel* previous, RoomModel* current) {
    if (previous) {
        for (int& token : _tokens) {
            // Zero marks an empty slot, so clearing the token keeps a later rebinding from
            // releasing it a second time.
            if (token) previous->Unsubscribe(token);
            token = 0;
        }
    }
    if (!current) return;
    // Starting values are written only on a fresh model; doing it on one received from another
    // client would overwrite the state that came with it. They precede the subscriptions, so these
    // writes do not run the steps registered below.
    if (current->IsFresh()) {
        current->Set(Model::attached, false);
        current->Set(Model::bricksAbove, std::string());
        current->Set(Model::bricksBelow, std::string());
    }
    // A received model may already hold a uuid and a colour that will not change again, so these
    // steps run once by hand instead of waiting for a notification.
    UuidStep(*current);
    MatIdStep(*current);
    ColorStep(*current);
    _tokens[0] =
        current->Subscribe(Model::attached, [this](RoomModel& m, auto&) { AttachedStep(m); });
    _tokens[1] = current->Subscribe(Model::uuid, [this](RoomModel& m, auto&) { UuidStep(m); });
    _tokens[2] = current->Subscribe(Model::matId, [this](RoomModel& m, auto&) { MatIdStep(m); });
    _tokens[3] = current->Subscribe(Model::color, [this](RoomModel& m, auto&) { ColorStep(m); });
}

void BuildingBrickSync::AttachedStep(RoomModel& model) {
    if (auto* body = GetComponent<Rigidbody>())
        body->SetIsKinematic(model.GetBool(Model::attached));
}

void BuildingBrickSync::MatIdStep(RoomModel& model) {
    if (model.GetBool(Model::usingNewColors)) return;
    auto* attach = GetComponent<BrickAttach>();
    if (!attach) return;
    const std::int32_t id = model.GetInt(Model::matId);
    // The lookup yields no colour for an id outside the palette; the brick then keeps the colour
    // it has and the id is logged.
    if (auto color = BrickColorMap::ColorFromID(id)) {
        attach->SetColor(*color);
    } else {
        Log::Error("Held brick has material id " + std::to_string(id) + ", not in the palette");
    }
}

void BuildingBrickSync::ColorStep(RoomModel& model) {
    if (!model.GetBool(Model::usingNewColors)) return;
    if (auto* attach = GetComponent<BrickAttach>()) {
        attach->SetColor(ColorInt::IntToColor32(model.GetInt(Model::color)));
    }
}

// Hands the registry entry for the uuid over to this object. Without a registry the replacement is
// skipped, but the BrickUuid component still receives the new value. An empty uuid means none has
// been assigned yet and changes nothing.
void BuildingBrickSync::UuidStep(RoomModel& model) {
    const std::string uuid = model.GetText(Model::uuid);
    if (uuid.empty()) return;
    BrickRegistry* store = BrickRegistry::Find();
    GameObject* self = &gameObject();
    if (store) {
        // The placed brick this held brick stands for goes; never this brick itself (a second
        // binding of the same model finds it registered already).
        if (GameObject* placed = store->Get(uuid); placed && placed != self) {
            if (auto* placedAttach = placed->GetComponent<BrickAttach>()) {
                placedAttach->DelayedDestroy();
                // A held brick made elsewhere: another player took the brick.
                const auto* networked = GetComponent<NetworkedObject>();
                // A placed object that is itself networked is not reported as removed, and neither
                // is a replacement made through a model that is fresh here. The notice names the
                // client that created the held brick, or NoClient if it has no networked object.
                if (!model.IsFresh() && !placed->GetComponent<NetworkedObject>()) {
                    GameEvents::Emit(
                        "brick-removed",
                        BrickNotice{uuid, placedAttach->normalPrefabName,
                                    networked ? ObjectIdCreator(networked->Id()) : NoClient});
                }
            }
        }
        // Must follow the lookup above: registering first would make Get return this brick, and
        // the placed one would never be found.
        store->Put(uuid, self);
    }
    auto* id = GetComponent<BrickUuid>();
    if (!id) return;
    // On a change from uuid A to B, the entry for A goes too, but only if it still points at this
    // object. The comparison needs the old value, so id->uuid is overwritten last.
    if (!id->uuid.empty() && id->uuid != uuid && store && store->Get(id->uuid) == self) {
        store->Delete(id->uuid);
    }
    id->uuid = uuid;
}

}  // namespace tessellon
