/*
 * Decides which interactor hovers over and selects which interactable, and is where both sides'
 * state changes together. Each LateUpdate gives the registered interactors a turn: selections that
 * no longer hold end, stale hovers end, a held button may start a selection, and new hovers begin.
 * Game code can start, end or transfer selections directly, and goes through the same enter and
 * end steps. Handlers run in the middle of these steps and may destroy or disable objects, so the
 * code works on copies of the lists and checks handles after firing events.
 */
#include "platform/xr/xr_interaction_manager.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/collider.h"
#include "platform/xr/xr_base_interactable.h"
#include "platform/xr/xr_base_interactor.h"

namespace tessellon {
namespace {

template <class T>
std::vector<T*> Live(const std::vector<Handle<T>>& list) {
    std::vector<T*> live;
    live.reserve(list.size());
    for (const auto& h : list) {
        if (T* t = h.Get()) live.push_back(t);
    }
    return live;
}

}  // namespace

XRInteractionManager* XRInteractionManager::Find(Scene& scene) {
    return scene.FindObjectOfType<XRInteractionManager>(true);
}

// The first interactor or interactable to be enabled thus brings the manager into being, and later
// ones share it.
XRInteractionManager* XRInteractionManager::GetOrCreate(Scene& scene) {
    if (XRInteractionManager* found = Find(scene)) return found;
    return scene.CreateGameObject("XR Interaction Manager")->AddComponent<XRInteractionManager>();
}

void XRInteractionManager::OnDestroy() {
    // The scene is going: nothing to end, the objects go with it.
    _interactors.clear();
    _interactables.clear();
    _colliders.clear();
}

bool XRInteractionManager::Registered(const XRBaseInteractor& interactor) const {
    return std::any_of(_interactors.begin(), _interactors.end(),
                       [&](const auto& h) { return h == &interactor; });
}

bool XRInteractionManager::Registered(const XRBaseInteractable& interactable) const {
    return std::any_of(_interactables.begin(), _interactables.end(),
                       [&](const auto& h) { return h == &interactable; });
}

void XRInteractionManager::RegisterInteractor(XRBaseInteractor& interactor) {
    std::erase_if(_interactors, [](const auto& h) { return !h; });
    // Registering twice has no effect, so an interactor gets one turn per pass.
    if (!Registered(interactor)) _interactors.emplace_back(&interactor);
}

void XRInteractionManager::UnregisterInteractor(XRBaseInteractor& interactor) {
    // The getter returns a fresh vector, so ending a selection can edit the interactor's own list
    // during the loop. The exits are marked canceled, which keeps a grabbed object from being
    // thrown.
    for (XRBaseInteractable* held : interactor.interactablesSelected()) {
        EndSelection(interactor, *held, true);
    }
    for (XRBaseInteractable* hovered : interactor.interactablesHovered()) {
        EndHover(interactor, *hovered, true);
    }
    std::erase_if(_interactors, [&](const auto& h) { return !h || h == &interactor; });
}

void XRInteractionManager::RegisterInteractable(XRBaseInteractable& interactable) {
    std::erase_if(_interactables, [](const auto& h) { return !h; });
    if (!Registered(interactable)) _interactables.emplace_back(&interactable);
    // The map is filled from the list as it stands now: a collider added to the interactable later
    // isn't found until it registers again. A collider listed by two interactables belongs to the
    // one registered last.
    for (const Handle<Collider>& collider : interactable.colliders) {
        if (const Collider* c = collider.Get()) _colliders[c] = &interactable;
    }
}

void XRInteractionManager::UnregisterInteractable(XRBaseInteractable& interactable) {
    for (XRBaseInteractor* interactor : interactable.interactorsSelecting()) {
        EndSelection(*interactor, interactable, true);
    }
    for (XRBaseInteractor* interactor : interactable.interactorsHovering()) {
        EndHover(*interactor, interactable, true);
    }
    // Done after the exits, so their handlers still find this interactable registered.
    std::erase_if(_interactables, [&](const auto& h) { return !h || h == &interactable; });
    std::erase_if(_colliders, [&](const auto& entry) {
        return !entry.second || entry.second == &interactable;
    });
}

XRBaseInteractable* XRInteractionManager::InteractableForCollider(const Collider& collider) const {
    // The key is a bare address that is compared but not dereferenced, so an entry may outlive its
    // collider; the check of the handles below sorts such entries out.
    const auto it = _colliders.find(&collider);
    if (it == _colliders.end()) return nullptr;
    XRBaseInteractable* interactable = it->second.Get();
    if (!interactable) return nullptr;
    // A collider made where a destroyed one was must not pass for it.
    const bool listed =
        std::any_of(interactable->colliders.begin(), interactable->colliders.end(),
                    [&](const Handle<Collider>& h) { return h.Get() == &collider; });
    return listed ? interactable : nullptr;
}

std::vector<XRBaseInteractable*> XRInteractionManager::interactables() const {
    return Live(_interactables);
}

std::vector<XRBaseInteractor*> XRInteractionManager::interactors() const {
    return Live(_interactors);
}

bool XRInteractionManager::SelectEnter(XRBaseInteractor& interactor,
                                       XRBaseInteractable& interactable) {
    if (!Registered(interactor) || !Registered(interactable)) return false;
    // A pair that is already selected counts as success and fires no events again.
    if (interactor.IsSelecting(interactable)) return true;
    if (!interactable.IsSelectableBy(interactor)) return false;
    // The handles notice when a handler destroys either object, which the references can't tell.
    Handle<XRBaseInteractor> keepInteractor(&interactor);
    Handle<XRBaseInteractable> keepInteractable(&interactable);
    // An interactor holds one thing at a time, so whatever it held is released first, as an
    // ordinary exit and not a canceled one.
    for (XRBaseInteractable* held : interactor.interactablesSelected()) {
        EndSelection(interactor, *held, false);
    }
    // Checked before the next loop, which asks the interactable itself for its holders.
    if (!keepInteractable) return false;
    for (XRBaseInteractor* other : interactable.interactorsSelecting()) {
        EndSelection(*other, interactable, false);
    }
    // An exit handler may have disabled or destroyed either side.
    if (!keepInteractor || !keepInteractable || !Registered(interactor) ||
        !Registered(interactable)) {
        return false;
    }
    const InteractionEventArgs args{&interactor, &interactable, false};
    // Both sides update their state before either fires selectEntered, so a handler on one side
    // finds the other already in step. The interactor goes first so that it can move its attach
    // point before a grab snaps to it.
    interactor.OnSelectEntering(args);
    interactable.OnSelectEntering(args);
    if (keepInteractor) interactor.OnSelectEntered(args);
    // The arguments point at the interactor, so this event is dropped if the interactor's own
    // handler destroyed it.
    if (keepInteractable && keepInteractor) interactable.OnSelectEntered(args);
    // True means that the selection began; a handler may already have ended it again.
    return true;
}

void XRInteractionManager::SelectExit(XRBaseInteractor& interactor,
                                      XRBaseInteractable& interactable) {
    // Makes it harmless to end a selection that isn't there: no exit events fire.
    if (!interactor.IsSelecting(interactable)) return;
    EndSelection(interactor, interactable, false);
}

void XRInteractionManager::EndSelection(XRBaseInteractor& interactor,
                                        XRBaseInteractable& interactable, bool canceled) {
    Handle<XRBaseInteractor> keepInteractor(&interactor);
    Handle<XRBaseInteractable> keepInteractable(&interactable);
    const InteractionEventArgs args{&interactor, &interactable, canceled};
    // Both lists drop the pair before the exited events go out, so a handler may start a new
    // selection from there.
    interactor.OnSelectExiting(args);
    interactable.OnSelectExiting(args);
    if (keepInteractor) interactor.OnSelectExited(args);
    if (keepInteractable) interactable.OnSelectExited(args);
}

bool XRInteractionManager::HoverEnter(XRBaseInteractor& interactor,
                                      XRBaseInteractable& interactable) {
    // Hovering isn't exclusive: unlike SelectEnter, this ends nothing first, so several
    // interactors can hover over one object and one interactor over several.
    if (!Registered(interactor) || !Registered(interactable)) return false;
    if (interactor.IsHovering(interactable)) return true;
    if (!interactable.IsHoverableBy(interactor)) return false;
    Handle<XRBaseInteractor> keepInteractor(&interactor);
    Handle<XRBaseInteractable> keepInteractable(&interactable);
    const InteractionEventArgs args{&interactor, &interactable, false};
    interactor.OnHoverEntering(args);
    interactable.OnHoverEntering(args);
    if (keepInteractor) interactor.OnHoverEntered(args);
    if (keepInteractable && keepInteractor) interactable.OnHoverEntered(args);
    return true;
}

void XRInteractionManager::HoverExit(XRBaseInteractor& interactor,
                                     XRBaseInteractable& interactable) {
    if (!interactor.IsHovering(interactable)) return;
    EndHover(interactor, interactable, false);
}

void XRInteractionManager::EndHover(XRBaseInteractor& interactor, XRBaseInteractable& interactable,
                                    bool canceled) {
    Handle<XRBaseInteractor> keepInteractor(&interactor);
    Handle<XRBaseInteractable> keepInteractable(&interactable);
    const InteractionEventArgs args{&interactor, &interactable, canceled};
    interactor.OnHoverExiting(args);
    interactable.OnHoverExiting(args);
    if (keepInteractor) interactor.OnHoverExited(args);
    if (keepInteractable) interactable.OnHoverExited(args);
}

bool XRInteractionManager::TransferSelection(XRBaseInteractor& from, XRBaseInteractor& to,
                                             XRBaseInteractable& interactable) {
    // Handing over to the same interactor would release and retake the object, so it just reports
    // whether the object is held.
    if (&from == &to) return from.IsSelecting(interactable);
    Handle<XRBaseInteractor> keepTo(&to);
    Handle<XRBaseInteractable> keepInteractable(&interactable);
    // A normal exit with its events, which does nothing if the first interactor wasn't holding the
    // object; the second still tries to take it. If that fails, the object stays released.
    SelectExit(from, interactable);
    if (!keepTo || !keepInteractable) return false;
    return SelectEnter(to, interactable);
}

void XRInteractionManager::Revalidate(XRBaseInteractor& interactor) {
    for (XRBaseInteractable* held : interactor.interactablesSelected()) {
        // Ends as a normal release, so a grabbed object may still be thrown when a layer change
        // makes the hand let go.
        if (!held->IsSelectableBy(interactor)) EndSelection(interactor, *held, false);
    }
    for (XRBaseInteractable* hovered : interactor.interactablesHovered()) {
        if (!hovered->IsHoverableBy(interactor)) EndHover(interactor, *hovered, false);
    }
}

void XRInteractionManager::Revalidate(XRBaseInteractable& interactable) {
    for (XRBaseInteractor* interactor : interactable.interactorsSelecting()) {
        if (!interactable.IsSelectableBy(*interactor))
            EndSelection(*interactor, interactable, false);
    }
    for (XRBaseInteractor* interactor : interactable.interactorsHovering()) {
        if (!interactable.IsHoverableBy(*interactor)) EndHover(*interactor, interactable, false);
    }
}

bool XRInteractionManager::KeepSelection(const XRBaseInteractor& interactor,
                                         const XRBaseInteractable& interactable) const {
    // Tests for the release of the button, not for its being up, so a selection made by code with
    // the button untouched lasts from frame to frame.
    return interactor.allowSelect && Registered(interactable) &&
           interactable.IsSelectableBy(interactor) && !interactor.selectReleasedThisFrame();
}

void XRInteractionManager::LateUpdate() {
    ProcessInteractors();
}

void XRInteractionManager::ProcessInteractors() {
    // Handlers may disable interactors further down the list: each is checked before its turn.
    const std::vector<Handle<XRBaseInteractor>> interactors = _interactors;
    // Looping over a copy keeps registrations made by handlers from disturbing the loop; a
    // newcomer gets its first turn in the next pass. Turns go in order of registration, so when
    // two hands reach for the same object in one frame, the one registered earlier gets it.
    for (const Handle<XRBaseInteractor>& handle : interactors) {
        XRBaseInteractor* interactor = handle.Get();
        if (interactor && Registered(*interactor)) Process(*interactor);
    }
}

void XRInteractionManager::Process(XRBaseInteractor& interactor) {
    Handle<XRBaseInteractor> keep(&interactor);
    for (XRBaseInteractable* held : interactor.interactablesSelected()) {
        if (!KeepSelection(interactor, *held)) EndSelection(interactor, *held, false);
        // An exit handler may have destroyed the interactor, and nothing below could then use it;
        // the same check follows the later steps.
        if (!keep) return;
    }
    std::vector<XRBaseInteractable*> targets;
    interactor.GetValidTargets(targets);
    // The handlers below can destroy targets, so later steps go through these handles. The raw
    // pointers in targets serve just for comparing addresses from here on.
    std::vector<Handle<XRBaseInteractable>> kept(targets.begin(), targets.end());
    for (XRBaseInteractable* hovered : interactor.interactablesHovered()) {
        const bool stillThere = std::find(targets.begin(), targets.end(), hovered) != targets.end();
        // A hover ends when hovering is switched off, when the object is no longer among the
        // targets, or when the object refuses this interactor.
        if (!interactor.allowHover || !stillThere || !hovered->IsHoverableBy(interactor)) {
            EndHover(interactor, *hovered, false);
        }
        if (!keep) return;
    }
    // Asks whether the button is down, not whether it was just pressed: a hand closed in empty
    // space takes the first free target it meets, and one whose object was destroyed takes
    // another.
    if (interactor.allowSelect && interactor.isSelectActive() && !interactor.hasSelection()) {
        for (const Handle<XRBaseInteractable>& target : kept) {
            XRBaseInteractable* t = target.Get();
            // Objects in another hand are passed over, so input doesn't take them away, while a
            // direct SelectEnter does. With targets A, held by the other hand, and B, free, this
            // selects B.
            if (!t || t->isSelected() || !t->IsSelectableBy(interactor)) continue;
            SelectEnter(interactor, *t);
            // One attempt per turn, whatever SelectEnter returned.
            break;
        }
        if (!keep) return;
    }
    if (interactor.allowHover) {
        for (const Handle<XRBaseInteractable>& target : kept) {
            XRBaseInteractable* t = target.Get();
            // Being selected doesn't stop an object from being hovered: a held one that is still a
            // target keeps or gains its hover.
            if (t && !interactor.IsHovering(*t)) HoverEnter(interactor, *t);
            if (!keep) return;
        }
    }
}

}  // namespace tessellon
