/*
 * Rebinds a component to another shared model and unbinds it on destruction.
 */
#include "platform/room/model_component.h"

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

namespace tessellon {

void ModelComponent::SetModel(std::shared_ptr<RoomModel> model) {
    // The old model is kept alive until OnModelReplaced has run, so the component can still
    // unsubscribe from it.
    auto previous = std::move(_model);
    _model = std::move(model);
    if (previous == _model) return;
    Scene::Guard("model binding", TypeName() + " on " + gameObject().name(),
                 [&] { OnModelReplaced(previous.get(), _model.get()); });
}

void ModelComponent::OnDestroy() {
    // Subscriptions of a destroyed component must not outlive it.
    if (_model) SetModel(nullptr);
}

}  // namespace tessellon
