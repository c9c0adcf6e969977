/*
 * Trigger enter and exit events keep a list of the opposite-kind connectors this volume touches,
 * and ClosestConnector picks the nearest from that list. Separately, an overlap query against
 * brick bodies tells whether another brick sits on the connector, and RecalculateEnabled turns the
 * answer into the covered flag. That flag and the render-distance flag meet in
 * SetConnectorColliderEnabled, so code that writes either must call it afterwards for the box to
 * follow.
 */
#include "snapping/lego_connector_script.h"

#include <algorithm>
#include <array>

#include <glm/geometric.hpp>

#include "common/project_layers.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/scene.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "snapping/brick_attach.h"

namespace tessellon {

void LegoConnectorScript::Awake() {
    BoxCollider* volumeBox = volume();
    GameObject* own = brick();
    const bool onBrick = own && own->GetComponent<BrickAttach>();
    // The choice is made once, here: a later change of placed neither adds nor removes ignored
    // pairs.
    if (onBrick && volumeBox && !placed) {
        // The connector's own body must never count as something it touches. A placed brick
        // has no body of its own, so its connectors and its body are all static and never
        // meet; marking those pairs would cost two lists in every connector of a big room.
        PhysicsWorld& physics = PhysicsWorld::Of(scene());
        for (BoxCollider* body : own->GetComponents<BoxCollider>()) {
            physics.IgnoreCollision(*body, *volumeBox);
        }
    }
}

void LegoConnectorScript::OnTriggerEnter(Collider& other) {
    GameObject& object = other.gameObject();
    // A female connector lets in only objects tagged as male and the reverse, so brick bodies and
    // connectors of the same kind stay out of the list.
    if (!object.CompareTag(otherLabel())) return;
    const bool known = std::any_of(connectorsCollidingWith.begin(), connectorsCollidingWith.end(),
                                   [&](const Handle<GameObject>& h) { return h == &object; });
    // A repeated enter adds no second entry, which is why OnTriggerExit can stop after erasing
    // one.
    if (!known) connectorsCollidingWith.emplace_back(&object);
}

// No tag test is needed here: an object that was never let in is simply not found.
void LegoConnectorScript::OnTriggerExit(Collider& other) {
    GameObject* object = &other.gameObject();
    auto it = std::find_if(connectorsCollidingWith.begin(), connectorsCollidingWith.end(),
                           [&](const Handle<GameObject>& h) { return h == object; });
    if (it != connectorsCollidingWith.end()) connectorsCollidingWith.erase(it);
}

GameObject* LegoConnectorScript::ClosestConnector() {
    // The loop below dereferences every handle, so empty ones must be gone first. An object
    // already marked for destruction still resolves and would otherwise be offered as a snap
    // target.
    std::erase_if(connectorsCollidingWith,
                  [](const Handle<GameObject>& h) { return !h || h->destroyPending(); });
    GameObject* best = nullptr;
    // The starting value doubles as the cutoff, and the comparison is strict: distances of 0.03,
    // 0.01 and 0.01 choose the second entry.
    float bestDistance = 100.0f;
    const glm::vec3 here = GetConnectorPosFromCollider(gameObject());
    for (const Handle<GameObject>& entry : connectorsCollidingWith) {
        const float distance = glm::distance(here, GetConnectorPosFromCollider(*entry));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = entry.Get();
        }
    }
    return best;
}

glm::vec3 LegoConnectorScript::GetConnectorPosFromCollider(const GameObject& connector) {
    if (const BoxCollider* box = connector.GetComponent<BoxCollider>()) return box->WorldCenter();
    return connector.transform().position();
}

GameObject* LegoConnectorScript::BrickCollidingWith(std::optional<std::string_view> allowedUuids) {
    // A connector about to be destroyed answers null, the same as finding no brick, so
    // RecalculateEnabled then clears covered.
    if (gameObject().destroyPending()) return nullptr;
    const Transform& t = transform();
    // A quarter of the scale as half extent makes a box half as wide as the scale: 0.04 gives a
    // half extent of 0.01 and a width of 0.02.
    return BrickCollidingWithBox(scene(), t.position(), t.localScale() * 0.25f, t.rotation(),
                                 brick(), allowedUuids.has_value());
}

GameObject* LegoConnectorScript::BrickCollidingWithBox(Scene& scene, const glm::vec3& center,
                                                       const glm::vec3& halfExtents,
                                                       const glm::quat& rotation,
                                                       const GameObject* own, bool placedOnly) {
    // On the stack: thousands of connectors each keeping their own buffer cost more than a query.
    std::array<Collider*, 4> colliderBuffer{};
    const uint32_t mask = placedOnly ? Layers::GetMask({PlacedLegoLayerName})
                                     : Layers::GetMask({PlacedLegoLayerName, LegoLayerName});
    // Ignoring triggers keeps connector volumes from using up the four slots, which are meant for
    // brick bodies.
    const int count = PhysicsWorld::Of(scene).OverlapBox(
        center, halfExtents, rotation, colliderBuffer, mask, QueryTriggers::Ignore);
    for (int i = 0; i < count; ++i) {
        Collider* collider = colliderBuffer[static_cast<size_t>(i)];
        if (!collider || collider->gameObject().destroyPending()) continue;
        // The collider may sit on a child object, so the search climbs to the brick that owns it
        // before comparing with own.
        BrickAttach* attach = collider->gameObject().GetComponentInParent<BrickAttach>();
        if (attach && &attach->gameObject() != own) return &attach->gameObject();
    }
    return nullptr;
}

void LegoConnectorScript::RecalculateEnabled() {
    // Passing a text at all, rather than nothing, is what limits the query to placed bricks.
    GameObject* cover = BrickCollidingWith(std::string_view());
    if (!cover) {
        covered = false;
        // Clearing needs no placed test, but a brick found over a loose connector falls through
        // both branches and leaves the flag and the box as they were.
        SetConnectorColliderEnabled();
    } else if (placed) {
        covered = true;
        SetConnectorColliderEnabled();
    }
}

// Clears only the covered flag: the box still stays off while the connector is out of render
// distance.
void LegoConnectorScript::EnableConnector() {
    covered = false;
    SetConnectorColliderEnabled();
}

void LegoConnectorScript::DisableConnector() {
    if (!placed) return;
    covered = true;
    SetConnectorColliderEnabled();
}

void LegoConnectorScript::SetOutOfRenderDistance(bool isOutOfRenderDistance) {
    outOfRenderDistance = isOutOfRenderDistance;
    SetConnectorColliderEnabled();
}

void LegoConnectorScript::SetConnectorColliderEnabled() {
    // Both flags must be clear, so a covered connector that comes back into render distance stays
    // off.
    if (BoxCollider* box = volume()) box->SetEnabled(!covered && !outOfRenderDistance);
}

BoxCollider* LegoConnectorScript::volume() const {
    return GetComponent<BoxCollider>();
}

// Climbs from the connector to its group and on to the brick; a shorter parent chain gives null,
// which callers have to check.
GameObject* LegoConnectorScript::brick() const {
    const Transform* group = transform().parent();
    const Transform* brickTransform = group ? group->parent() : nullptr;
    return brickTransform ? &brickTransform->gameObject() : nullptr;
}

std::string LegoConnectorScript::Uuid() const {
    GameObject* brickObject = brick();
    BrickAttach* attach = brickObject ? brickObject->GetComponent<BrickAttach>() : nullptr;
    // Without a brick behaviour the result is the object name alone; with uuid "ab" and name
    // "Male3" it is "abMale3".
    return (attach ? attach->GetUuid() : std::string()) + gameObject().name();
}

}  // namespace tessellon
