/*
 * Turns a collision into a blast: a sphere query gathers the boxes around the touched brick, and
 * each brick found is swapped to its loose form and pushed. Impact speed scales both the radius
 * and the push. The query's result buffer is a member, reused from blow to blow.
 */
#include "snapping/hammer.h"

#include <algorithm>
#include <vector>

#include <glm/geometric.hpp>

#include "common/project_layers.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/scene.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/room/networked_transform.h"
#include "snapping/brick_attach.h"
#include "snapping/brick_world_services.h"

namespace tessellon {

void Hammer::Awake() {
    _results.fill(nullptr);
}

void Hammer::OnCollisionEnter(const Collision& collision) {
    const std::int64_t frame = time().frameCount;
    // Contacts that begin in the same frame share its number, so the later ones stop here.
    if (_lastExplosionFrame == frame) return;
    _lastExplosionFrame = frame;
    GameObject* touched = collision.gameObject;
    if (!touched || touched->layer() != PlacedLegoLayer) return;

    const float speed = glm::length(collision.relativeVelocity);
    // With explosionRadius 1, a speed of 2 gives max(3, 2) = 3 and a speed of 5 gives 5.
    const float radius = std::max(MinimumRadius, explosionRadius * speed);
    _results.fill(nullptr);
    const int count = PhysicsWorld::Of(scene()).OverlapSphere(
        touched->transform().position(), radius, _results, Layers::Bit(PlacedLegoLayer));
    BrickSwapService* swapper = BrickSwapService::Find();
    if (!swapper) return;
    // A brick with several boxes is met once per box; it is swapped once.
    std::vector<Handle<GameObject>> seen;
    for (int i = 0; i < count; ++i) {
        Collider* collider = _results[static_cast<std::size_t>(i)];
        BrickAttach* attach =
            collider ? collider->gameObject().GetComponentInParent<BrickAttach>() : nullptr;
        // The bricks a player's head is built of are part of the avatar, not of the room.
        if (!attach || attach->isPlayerHead) continue;
        GameObject* placed = &attach->gameObject();
        if (std::find(seen.begin(), seen.end(), placed) != seen.end()) continue;
        // Noted before the swap, so a brick that cannot be swapped is not tried again for its next
        // box.
        seen.emplace_back(placed);
        GameObject* loose = swapper->SwapToRealBrick(*placed);
        if (!loose) continue;
        if (auto* pose = loose->GetComponent<NetworkedTransform>()) pose->RequestOwnership();
        if (auto* body = loose->GetComponent<Rigidbody>()) {
            // A kinematic body does not respond to impulses, so this must come before the push.
            body->SetIsKinematic(false);
            body->AddExplosionImpulse(explositonPower * speed, transform().position(), radius,
                                      1.0f);
        }
    }
}

}  // namespace tessellon
