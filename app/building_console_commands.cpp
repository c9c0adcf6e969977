/*
 * Drives brick building from the console: putting bricks in a hand, moving hand and head, letting
 * go, taking placed bricks, setting the room's rules and waiting for a brick's state. Handlers
 * check their words and the scene, act through the interaction manager, the tracked input or the
 * room rules, and reply in JSON. The hand, head and await commands reply through a callback that
 * returns nullopt until its condition holds, with a time limit. The brick store ties the commands
 * together: it maps a uuid to the object that stands for the brick now, which can be another one
 * after a release or a take.
 */
#include "app/building_console_commands.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "app/console_command.h"
#include "app/console_words.h"
#include "assets/brick_shape.h"
#include "platform/engine/game_object.h"
#include "platform/engine/json.h"
#include "platform/engine/math.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/room/networked_object.h"
#include "platform/room/networked_transform.h"
#include "platform/room/room_connection.h"
#include "platform/xr/xr_direct_interactor.h"
#include "platform/xr/xr_grab_interactable.h"
#include "platform/xr/xr_interaction_manager.h"
#include "platform/xr/xr_rig.h"
#include "rendering/chunked_renderer.h"
#include "shared_state/brick_id.h"
#include "shared_state/building_brick_sync.h"
#include "shared_state/room_ownership_sync.h"
#include "snapping/brick_attach.h"
#include "snapping/quick_interactable.h"
#include "world/brick_store.h"
#include "world/interactable_placed_brick.h"
#include "world/room_rpc.h"

namespace tessellon {
namespace {

// The literal is unsigned because 0xFFFF0000 (4294901760) does not fit a signed 32-bit int; the
// cast turns it into -65536, the form in which colour ints are passed on.
constexpr std::int32_t Red = static_cast<std::int32_t>(0xFFFF0000u);
// The limit for both hand and head. The await command gets a longer one, as what it waits for may
// depend on another player.
constexpr double HandTimeoutSeconds = 10;
constexpr double AwaitTimeoutSeconds = 30;

// ---- answers ----------------------------------------------------------------------------------

struct HeldEvent {
    // Hold fills this struct by position, as event, uuid, type, so the members have to stay in
    // this order.
    std::string event = "held";
    std::string uuid;
    std::string type;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("uuid", uuid);
        v("type", type);
    }
};
struct HandEvent {
    // The head command answers with this too and overwrites event with "head". The rotation is
    // given as Euler angles in degrees, the form in which it was typed.
    std::string event = "hand";
    std::vector<float> pos;
    std::vector<float> rot;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("pos", pos);
        v("rot", rot);
    }
};
struct ReleasedEvent {
    // Unlike HandEvent, this gives the rotation as a quaternion. For a brick snapped onto a
    // player's head, pos and rot are local to its parent and not in the world.
    std::string event = "released";
    std::string uuid;
    bool snapped = false;
    std::vector<float> pos;
    std::vector<float> rot;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("uuid", uuid);
        v("snapped", snapped);
        v("pos", pos);
        v("rot", rot);
    }
};
struct TakenEvent {
    // Take fills this by position, so event has to stay ahead of uuid.
    std::string event = "taken";
    std::string uuid;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("uuid", uuid);
    }
};
struct RulesEvent {
    std::string event = "rules";
    bool locked = false;
    bool lowGravity = false;
    bool blockedFromMovingThroughBricks = false;
    std::string owner;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("locked", locked);
        v("lowGravity", lowGravity);
        v("blockedFromMovingThroughBricks", blockedFromMovingThroughBricks);
        v("owner", owner);
    }
};
struct SeenEvent {
    std::string event = "seen";
    std::string uuid;
    std::string state;
    std::int64_t frame = 0;
    // Stays -1 when the room service has no RoomRpc to ask.
    std::int64_t messageFrame = -1;
    double ms = 0;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("uuid", uuid);
        v("state", state);
        v("frame", frame);
        v("messageFrame", messageFrame);
        v("ms", ms);
    }
};

// ---- arguments ----------------------------------------------------------------------------------

std::optional<std::int32_t> Integer(const std::string& word) {
    // Parsing in 64 bits leaves room for both ways of writing a colour int, since 4294901760 would
    // overflow a 32-bit int and be refused.
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    // A colour int may be written signed or as its unsigned 32-bit value.
    if (value < INT32_MIN || value > static_cast<std::int64_t>(UINT32_MAX)) return std::nullopt;
    // Going through the unsigned type keeps the low 32 bits, so both spellings meet: 4294901760
    // and -65536 each give -65536.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// ---- the parts of the scene ------------------------------------------------------------------

RoomConnection* Connection(Scene& scene) {
    GameObject* service = scene.FindWithTag("RoomService");
    return service ? service->GetComponent<RoomConnection>() : nullptr;
}

bool InRoom(Scene& scene) {
    // Having a connection object is not enough; it must also be connected. When this is true,
    // Connection cannot be null, and Hold relies on that when it instantiates.
    RoomConnection* connection = Connection(scene);
    return connection && connection->connected();
}

XRDirectInteractor* HandInteractor(Scene& scene, Hand hand) {
    // The first interactor set to the wanted hand is taken; null means that the rig has none for
    // it.
    for (XRDirectInteractor* interactor : scene.FindObjectsOfType<XRDirectInteractor>()) {
        if (interactor->hand == hand) return interactor;
    }
    return nullptr;
}

RoomOwnershipSync* Rules(Scene& scene) {
    GameObject* object = scene.FindWithTag(RoomOwnershipSync::Tag);
    return object ? object->GetComponent<RoomOwnershipSync>() : nullptr;
}

// The store's object for a uuid, or null.
GameObject* Stored(const std::string& uuid) {
    // Null has two causes, no store or no such uuid, and callers cannot tell them apart.
    BrickStore* store = BrickStore::GetInstance();
    return store ? store->Get(uuid) : nullptr;
}

bool IsPlaced(const GameObject* brick) {
    // Held bricks carry a NetworkedObject and placed ones do not, and that is the whole test. Null
    // gives false, so "not placed" does not yet mean "held": a caller asking for held has to test
    // for null as well.
    return brick && !brick->GetComponent<NetworkedObject>();
}

// ---- commands ---------------------------------------------------------------------------------

ConsoleReply Hold(ConsoleCommandContext& c) {
    std::vector<std::string> words = Words(c.rest);
    // TakeHand picks the hand out of the words, and the count below is of the words that remain.
    // Without a hand word the right hand is used.
    const Hand hand = TakeHand(words).value_or(Hand::Right);
    if (words.empty() || words.size() > 2) {
        return ConsoleReply::Now(ConsoleError("hold needs a brick type and maybe a colour int"));
    }
    const std::string& type = words[0];
    // Type, colour, room and free hand are all checked before anything is instantiated, so a
    // refusal on one of these makes no object in the room.
    if (!FindBrickShape(type)) return ConsoleReply::Now(ConsoleError("unknown type " + type));
    std::int32_t color = Red;
    if (words.size() == 2) {
        auto parsed = Integer(words[1]);
        if (!parsed) return ConsoleReply::Now(ConsoleError("not a colour int: " + words[1]));
        color = *parsed;
    }
    if (!InRoom(c.scene)) return ConsoleReply::Now(ConsoleError("not in a room"));
    XRDirectInteractor* interactor = HandInteractor(c.scene, hand);
    XRInteractionManager* manager = XRInteractionManager::Find(c.scene);
    if (!interactor || !manager) return ConsoleReply::Now(ConsoleError("the rig has no hands"));
    if (interactor->hasSelection()) return ConsoleReply::Now(ConsoleError("the hand is full"));

    // As the picker makes a brick: through the room service, owned by nobody until a hand
    // takes it, kept while anyone is in the room.
    const Transform& attach = interactor->GetAttachTransform();
    NetworkedObjectOptions options;
    options.destroyWhenLastClientLeaves = true;
    GameObject* brick =
        Connection(c.scene)->Instantiate(type, attach.position(), attach.rotation(), options);
    if (!brick) return ConsoleReply::Now(ConsoleError("could not make a " + type));
    if (auto* body = brick->GetComponent<Rigidbody>()) body->SetIsKinematic(false);
    if (auto* pose = brick->GetComponent<NetworkedTransform>()) pose->ClearOwnership();
    // Kept in a local because the reply needs the same id that the brick is given; later commands
    // use it to find the brick in the store.
    const std::string uuid = BrickId::FetchNewBrickID();
    if (auto* sync = brick->GetComponent<BuildingBrickSync>()) {
        sync->EnableNewColors();
        sync->SetColor(color);
        sync->SetUuid(uuid);
    }
    auto* grab = brick->GetComponent<XRGrabInteractable>();
    // The hand may refuse the brick, so the result of SelectEnter decides between an error and the
    // held reply.
    if (!grab || !manager->SelectEnter(*interactor, *grab)) {
        return ConsoleReply::Now(ConsoleError("the hand could not take the " + type));
    }
    return ConsoleReply::Now(ToJson(HeldEvent{"held", uuid, type}));
}

ConsoleReply MoveHand(ConsoleCommandContext& c) {
    std::vector<std::string> words = Words(c.rest);
    const Hand hand = TakeHand(words).value_or(Hand::Right);
    if (words.size() != 3 && words.size() != 6) {
        return ConsoleReply::Now(ConsoleError("hand needs X Y Z and maybe EX EY EZ (degrees)"));
    }
    // With three words the angles stay 0, so "hand 1 2 0.5" also turns the hand to zero rotation
    // and does not keep the one it had.
    float values[6] = {0, 0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < words.size(); ++i) {
        auto parsed = Number(words[i]);
        if (!parsed) return ConsoleReply::Now(ConsoleError("not a number: " + words[i]));
        values[i] = *parsed;
    }
    XRRig* rig = c.scene.FindObjectOfType<XRRig>();
    Input* input = c.scene.GetSystem<Input>();
    XRDirectInteractor* interactor = HandInteractor(c.scene, hand);
    if (!rig || !input || !interactor)
        return ConsoleReply::Now(ConsoleError("the rig has no hands"));
    const glm::vec3 position(values[0], values[1], values[2]);
    const glm::quat rotation = math::Euler(values[3], values[4], values[5]);
    // The hand's object (the controller) goes there; it carries what it holds.
    input->JumpTrackedPose(NodeOf(hand), rig->WorldToTrackingPosition(position),
                           rig->WorldToTrackingRotation(rotation));

    // The callback runs after this function has returned. It therefore refers to the scene itself
    // and not to the command context, and the scene has to outlive the wait.
    Scene& scene = c.scene;
    Handle<XRDirectInteractor> handle(interactor);
    // What the callback remembers from one poll to the next. It sits behind a shared pointer
    // because the lambda cannot change its captured copies, and so that copies of the callback
    // share one progress.
    struct Progress {
        bool arrived = false;
        double arrivedAt = 0;
        std::int64_t stepsAtArrival = 0;
    };
    auto progress = std::make_shared<Progress>();
    return ConsoleReply::Later(
        [&scene, handle, position, rotation, progress]() -> std::optional<std::string> {
            // The hand can be destroyed during the wait, so the handle is resolved anew on each
            // poll. Returning the error text ends the wait just as an answer does.
            XRDirectInteractor* hand = handle.Get();
            if (!hand) return ConsoleError("the hand went away");
            // The controller is two levels above the interactor. If the hierarchy is shallower,
            // the interactor's own transform is compared instead.
            const Transform* controller =
                hand->transform().parent() ? hand->transform().parent()->parent() : nullptr;
            const Transform& moved = controller ? *controller : hand->transform();
            // The pose has been through the rig's space and back, so rounding rules out an exact
            // comparison; small tolerances for position and angle absorb it.
            const bool there = glm::distance(moved.position(), position) < 1e-4f &&
                               math::Angle(moved.rotation(), rotation) < 0.01f;
            const std::int64_t steps = PhysicsWorld::Of(scene).stats().steps;
            if (!progress->arrived) {
                if (!there) return std::nullopt;
                // Arrival is noted once and not checked again. The answer gives the pose measured
                // at the end, so a later drift would show there.
                progress->arrived = true;
                progress->arrivedAt = scene.time().time;
                progress->stepsAtArrival = steps;
                return std::nullopt;
            }
            // What the hand now touches is known after a physics step, and a release throws
            // nothing once the hand has been still for its velocity window.
            if (steps <= progress->stepsAtArrival ||
                scene.time().time - progress->arrivedAt < hand->velocityWindowSeconds) {
                // Both conditions have to hold. With arrival at step 100 and time 5.0 and a window
                // of 0.1 seconds, a poll at step 101 and time 5.05 still waits, while one at time
                // 5.2 answers.
                return std::nullopt;
            }
            HandEvent answer;
            answer.pos = Vec(moved.position());
            answer.rot = Vec(moved.eulerAngles());
            return ToJson(answer);
        },
        HandTimeoutSeconds);
}

// The player's head to a world pose: where the player stands decides which bricks around are
// within reach (the chunked renderer keeps connectors on only near the head). Answers once the
// head is there and the connectors it switched are done.
ConsoleReply MoveHead(ConsoleCommandContext& c) {
    const std::vector<std::string> words = Words(c.rest);
    if (words.size() != 3 && words.size() != 6) {
        return ConsoleReply::Now(ConsoleError("head needs X Y Z and maybe EX EY EZ (degrees)"));
    }
    // As with the hand, angles that are not typed are 0, so three words also make the head look
    // straight along the zero rotation.
    float values[6] = {0, 0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < words.size(); ++i) {
        auto parsed = Number(words[i]);
        if (!parsed) return ConsoleReply::Now(ConsoleError("not a number: " + words[i]));
        values[i] = *parsed;
    }
    XRRig* rig = c.scene.FindObjectOfType<XRRig>();
    Input* input = c.scene.GetSystem<Input>();
    // The camera object stands for the head here. It is checked now because the handle for the
    // callback is made from it.
    if (!rig || !input || !rig->cameraGameObject) {
        return ConsoleReply::Now(ConsoleError("the rig has no head"));
    }
    const glm::vec3 position(values[0], values[1], values[2]);
    const glm::quat rotation = math::Euler(values[3], values[4], values[5]);
    input->JumpTrackedPose(TrackedNode::Head, rig->WorldToTrackingPosition(position),
                           rig->WorldToTrackingRotation(rotation));
    Scene& scene = c.scene;
    Handle<GameObject> head(rig->cameraGameObject.Get());
    // Counts the polls that found the head in place. It is shared for the same reason as the
    // hand's progress: the lambda cannot change a captured copy.
    auto framesThere = std::make_shared<int>(0);
    return ConsoleReply::Later(
        [&scene, head, position, framesThere]() -> std::optional<std::string> {
            if (!head) return ConsoleError("the head went away");
            const Transform& t = head->transform();
            // The position alone decides arrival; the rotation is reported as it is found.
            if (glm::distance(t.position(), position) > 1e-4f) return std::nullopt;
            ++*framesThere;
            const ChunkedRenderer* chunks = scene.FindObjectOfType<ChunkedRenderer>();
            // At the first poll in place, an empty queue may just mean that the renderer has not
            // yet reacted to the move, so a second poll is needed. With queue sizes 0, 5 and 0 on
            // three polls, the third one answers. Without a chunked renderer two polls are enough.
            if (*framesThere < 2 || (chunks && chunks->workQueueSize() > 0)) return std::nullopt;
            HandEvent answer;
            answer.event = "head";
            answer.pos = Vec(t.position());
            answer.rot = Vec(t.eulerAngles());
            return ToJson(answer);
        },
        HandTimeoutSeconds);
}

ConsoleReply Release(ConsoleCommandContext& c) {
    std::vector<std::string> words = Words(c.rest);
    const Hand hand = TakeHand(words).value_or(Hand::Right);
    if (!words.empty()) return ConsoleReply::Now(ConsoleError("release takes only a hand"));
    XRDirectInteractor* interactor = HandInteractor(c.scene, hand);
    XRInteractionManager* manager = XRInteractionManager::Find(c.scene);
    XRBaseInteractable* held = interactor ? interactor->firstInteractableSelected() : nullptr;
    if (!held || !manager) return ConsoleReply::Now(ConsoleError("nothing held"));
    // The uuid has to be read before SelectExit, because snapping can leave another object
    // standing for the brick. An object without BrickAttach gives an empty uuid and is reported as
    // not snapped.
    auto* id = held->GetComponent<BrickAttach>();
    const std::string uuid = id ? id->GetUuid() : std::string();
    manager->SelectExit(*interactor, *held);
    ReleasedEvent answer;
    answer.uuid = uuid;
    // Looked up after the release: if the store now has a placed object under this uuid, the brick
    // snapped; if it still has the networked one, the brick was merely let go.
    GameObject* now = uuid.empty() ? nullptr : Stored(uuid);
    answer.snapped = IsPlaced(now);
    const Transform& where = answer.snapped ? now->transform() : held->transform();
    // A headClientId of -1 means that the brick is on nobody's head. On a head, the world pose
    // would change with every move of that player, so the local pose is the one reported.
    const bool onHead = answer.snapped && now->GetComponent<BrickAttach>() &&
                        now->GetComponent<BrickAttach>()->headClientId != -1;
    answer.pos = Vec(onHead ? where.localPosition() : where.position());
    answer.rot = Quat(onHead ? where.localRotation() : where.rotation());
    return ConsoleReply::Now(ToJson(answer));
}

ConsoleReply Take(ConsoleCommandContext& c) {
    std::vector<std::string> words = Words(c.rest);
    const Hand hand = TakeHand(words).value_or(Hand::Right);
    if (words.size() != 1) return ConsoleReply::Now(ConsoleError("take needs a brick uuid"));
    const std::string& uuid = words[0];
    if (!InRoom(c.scene)) return ConsoleReply::Now(ConsoleError("not in a room"));
    GameObject* placed = Stored(uuid);
    // IsPlaced is false for null too, so an unknown uuid and a brick that somebody holds get the
    // same reply, and placed can be used freely below.
    if (!IsPlaced(placed)) return ConsoleReply::Now(ConsoleError("no placed brick " + uuid));
    XRDirectInteractor* interactor = HandInteractor(c.scene, hand);
    XRInteractionManager* manager = XRInteractionManager::Find(c.scene);
    auto* quick = interactor ? interactor->GetComponent<QuickInteractorBase>() : nullptr;
    auto* target = placed->GetComponent<InteractablePlacedBrick>();
    if (!manager || !quick || !target)
        return ConsoleReply::Now(ConsoleError("nothing can take it"));
    if (interactor->hasSelection()) return ConsoleReply::Now(ConsoleError("the hand is full"));
    // A locked room leaves placed bricks out of a non-owner's reach.
    if (!QuickInteractorBase::Contains(quick->interactionMask, placed->layer())) {
        return ConsoleReply::Now(ConsoleError("not allowed: the room is locked"));
    }
    target->Interact(*quick);
    // Interact swaps the placed brick for a held one under the same uuid, so the store has to be
    // asked again; the placed pointer is not used after this point.
    GameObject* held = Stored(uuid);
    // A null or still placed object means that the swap did not happen, and the reply is then an
    // error.
    auto* grab = held && !IsPlaced(held) ? held->GetComponent<XRGrabInteractable>() : nullptr;
    if (!grab) return ConsoleReply::Now(ConsoleError("brick " + uuid + " could not be taken"));
    // The grip that took the brick holds it: the hand's grab takes the new held brick.
    manager->SelectEnter(*interactor, *grab);
    return ConsoleReply::Now(ToJson(TakenEvent{"taken", uuid}));
}

std::string RulesAnswer(const RoomOwnershipSync& rules) {
    // Used both for reading and after a change, so the reply to a change shows the rules as they
    // read afterwards and not the words typed.
    RulesEvent answer;
    answer.locked = rules.Locked();
    answer.lowGravity = rules.LowGravity();
    answer.blockedFromMovingThroughBricks = rules.BlockedFromMovingThroughBricks();
    answer.owner = rules.OwnerIdPrefix();
    return ToJson(answer);
}

ConsoleReply RulesCommand(ConsoleCommandContext& c) {
    const std::vector<std::string> words = Words(c.rest);
    RoomOwnershipSync* rules = Rules(c.scene);
    if (!rules) return ConsoleReply::Now(ConsoleError("the scene has no room rules"));
    // Reading comes before the room check, so the rules can be read without a connection, while
    // changing them needs one.
    if (words.empty()) return ConsoleReply::Now(RulesAnswer(*rules));
    if (!InRoom(c.scene)) return ConsoleReply::Now(ConsoleError("not in a room"));
    if (words.size() != 2) {
        return ConsoleReply::Now(
            ConsoleError("rules takes lock on/off, gravity low/normal or walls on/off"));
    }
    const std::string& rule = words[0];
    const std::string& value = words[1];
    if (rule == "lock" && (value == "on" || value == "off")) {
        const bool lock = value == "on";
        // The owner test applies to unlocking alone: anyone in the room may lock it, but only the
        // owner opens it again. Gravity and walls need the owner in both directions.
        if (!lock && !rules->IsRoomOwner()) {
            return ConsoleReply::Now(ConsoleError("not allowed: only the owner unlocks the room"));
        }
        rules->SetLocked(lock);
    } else if (rule == "gravity" && (value == "low" || value == "normal")) {
        if (!rules->IsRoomOwner()) {
            return ConsoleReply::Now(ConsoleError("not allowed: only the owner sets gravity"));
        }
        rules->SetGravity(value == "low");
    } else if (rule == "walls" && (value == "on" || value == "off")) {
        if (!rules->IsRoomOwner()) {
            return ConsoleReply::Now(ConsoleError("not allowed: only the owner sets the walls"));
        }
        rules->SetBlockedFromMovingThroughBricks(value == "on");
    } else {
        // A known rule with a wrong value ends up here too, because the value is part of each
        // condition above: "gravity high" is reported as an unknown rule.
        return ConsoleReply::Now(ConsoleError("unknown rule \"" + c.rest + "\""));
    }
    return ConsoleReply::Now(RulesAnswer(*rules));
}

ConsoleReply Await(ConsoleCommandContext& c) {
    const std::vector<std::string> words = Words(c.rest);
    if (words.empty() || words.size() > 2) {
        return ConsoleReply::Now(ConsoleError("await needs a uuid and maybe placed, held or gone"));
    }
    const std::string uuid = words[0];
    // The state is checked before the wait begins, so a misspelt one fails at once and does not
    // run into the time limit.
    const std::string state = words.size() == 2 ? words[1] : "placed";
    if (state != "placed" && state != "held" && state != "gone") {
        return ConsoleReply::Now(ConsoleError("await waits for placed, held or gone"));
    }
    Scene& scene = c.scene;
    return ConsoleReply::Later(
        [&scene, uuid, state]() -> std::optional<std::string> {
            // The store is asked anew on each poll and no pointer is kept, since the object behind
            // a uuid can be replaced or destroyed between polls.
            GameObject* brick = Stored(uuid);
            // "gone" is true for any uuid the store lacks, even one it never had, so such a wait
            // ends at the first poll. "held" needs the null test because IsPlaced is false for
            // null.
            const bool reached = state == "gone"     ? brick == nullptr
                                 : state == "placed" ? IsPlaced(brick)
                                                     : brick && !IsPlaced(brick);
            if (!reached) return std::nullopt;
            SeenEvent answer;
            answer.uuid = uuid;
            answer.state = state;
            answer.frame = scene.time().frameCount;
            GameObject* service = scene.FindWithTag("RoomService");
            if (auto* rpc = service ? service->GetComponent<RoomRpc>() : nullptr) {
                // No uuid goes into this call: it is the latest create frame the RPC component
                // knows, which need not belong to the awaited brick.
                answer.messageFrame = rpc->lastCreateFrame();
            }
            // A steady clock has no fixed calendar origin, so this value is of use for differences
            // between readings and not as a time of day.
            answer.ms = std::chrono::duration<double, std::milli>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
            return ToJson(answer);
        },
        AwaitTimeoutSeconds);
}

}  // namespace

void AddBuildingConsoleCommands(ConsoleCommandRegistry& registry) {
    // The handlers registered here keep nothing between commands; what a wait has to remember
    // lives in its own callback, so separate waits do not share progress.
    registry.Add({"hold", "TYPE [COLOR] [left|right]",
                  "makes a held brick of a catalogue type (colour int, default red) in the hand",
                  Hold});
    registry.Add({"hand", "X Y Z [EX EY EZ] [left|right]",
                  "moves the hand (and what it holds) to a world pose, Euler degrees", MoveHand});
    registry.Add({"head", "X Y Z [EX EY EZ]",
                  "moves the player's head to a world pose (where the player stands decides "
                  "which bricks are within reach)",
                  MoveHead});
    registry.Add(
        {"release", "[left|right]", "lets go of what the hand holds; it snaps or falls", Release});
    registry.Add(
        {"take", "UUID [left|right]", "grips a placed brick, which becomes a held brick", Take});
    registry.Add({"rules", "[lock on|off | gravity low|normal | walls on|off]",
                  "reads or sets the room rules", RulesCommand});
    registry.Add({"await", "UUID [placed|held|gone]",
                  "answers when the brick store has the brick in that state (default placed)",
                  Await});
}

}  // namespace tessellon
