#pragma once

#include <cstdint>
#include <memory>

#include "platform/engine/component.h"
#include "platform/room/client/room_model.h"

namespace tessellon {

// Base of every component bound to one shared model (the `...Sync` components). The room
// connection binds it: for a networked object when the object is made or arrives, for a scene
// object (sceneModelId >= 0) when the connection has joined a room. Every binding calls
// OnModelReplaced(previous, current), where the component unsubscribes from the previous model,
// writes its defaults into a fresh model, applies the current values and subscribes to the new
// one. A binding to null happens when the model goes away (disconnect, destroy).
class ModelComponent : public Component {
public:
    // The fixed id of this scene object's model, given by the scene's composition; -1 for a
    // component that belongs to a networked object.
    std::int64_t sceneModelId = -1;

    // The properties of this component's model: ids, types and reliability.
    virtual ModelSchema Schema() const = 0;

    RoomModel* model() const { return _model.get(); }
    // Replaces the bound model (null unbinds) and runs OnModelReplaced; an exception there is
    // logged and the binding still stands.
    void SetModel(std::shared_ptr<RoomModel> model);

protected:
    virtual void OnModelReplaced(RoomModel* previous, RoomModel* current) = 0;
    void OnDestroy() override;

private:
    std::shared_ptr<RoomModel> _model;
};

}  // namespace tessellon
