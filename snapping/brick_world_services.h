#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/component.h"

namespace tessellon {

class AvatarRegistry;
class BrickAttach;
class GameObject;

// What a brick's behaviour asks of the world of placed bricks around it and of the room it is
// in. The world and the room's shared state sit above the bricks (they create, swap and remove
// them), so they implement these services and each brick finds them in the current scene; a
// brick never names the world's own components.

// The removal service: hides the object at once and destroys it a few frames later.
class BrickRemovalService : public Component {
public:
    // Null when the current scene has none.
    static BrickRemovalService* Find();

    // Starts the removal and returns at once. A null object is ignored.
    virtual void DelayedDestroy(GameObject* object) = 0;
};

// The queue of bricks whose covered connectors and rendered geometry are recalculated in the
// next update.
class BrickRecalculationQueue : public Component {
public:
    // Null when the current scene has none.
    static BrickRecalculationQueue* Find();

    // Appends the brick to the pending list (duplicates allowed: each costs one cache hit).
    virtual void AddAttach(BrickAttach* attach) = 0;
};

// The registry of bricks by uuid (the brick store): placed bricks and, while a brick is held,
// the held brick. It never destroys what it refers to.
class BrickRegistry : public Component {
public:
    // Null when the current scene has none.
    static BrickRegistry* Find();

    virtual void Put(const std::string& key, GameObject* brick) = 0;
    // Null when the key is absent or its object is gone.
    virtual GameObject* Get(std::string_view key) const = 0;
    // Nothing when absent.
    virtual void Delete(const std::string& key) = 0;
};

// The swap between a brick's two forms (the world's BrickSwapper).
class BrickSwapService : public Component {
public:
    // Null when the current scene has none.
    static BrickSwapService* Find();

    // A held (networked) brick becomes a placed brick: announced to the room, stored, made
    // here; the held brick is removed. Null, with nothing changed, for a brick that is not
    // networked (and for a head client that has no avatar).
    virtual GameObject* SwapToFakeBrick(GameObject& brick, std::int32_t headClientId,
                                        AvatarRegistry* avatars) = 0;
    // A placed brick becomes a held brick with the same uuid, removed from the stored room.
    // Null, with nothing changed, for a networked brick or one without a brick behaviour.
    virtual GameObject* SwapToRealBrick(GameObject& brick) = 0;
};

// The loose bricks this client owns, of which only the newest few are kept (the owned physics
// bricks store).
class OwnedBrickTracker : public Component {
public:
    // Null when the current scene has none.
    static OwnedBrickTracker* Find();

    virtual void AddBrick(GameObject& brick) = 0;
};

// Whether this player may change the building of the room (the room rules). The rules are a
// model component, so this is an interface it adds, found on the object tagged
// "RoomOwnershipSync".
class BuildPermission {
public:
    static constexpr std::string_view Tag = "RoomOwnershipSync";
    // Null when the current scene has no such object or it has no rules.
    static BuildPermission* Find();

    virtual ~BuildPermission() = default;
    // The room is not locked, or this player owns it.
    virtual bool IsUserAllowedToMakeChanges() const = 0;
};

// Controller vibration (the haptics service on the object tagged "HapticsManager").
class HapticsService : public Component {
public:
    static constexpr std::string_view Tag = "HapticsManager";
    // Null when the current scene has none.
    static HapticsService* Find();

    // A pulse of the chosen controllers: frequency and amplitude 0..1, duration in seconds.
    virtual void PlayHaptics(float frequency, float amplitude, float duration, bool rightHand,
                             bool leftHand) = 0;
};

}  // namespace tessellon
