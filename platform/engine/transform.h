#pragma once

#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/object.h"

namespace tessellon {

class GameObject;

// Position, rotation and scale of a game object, local to its parent, and the hierarchy.
// Engine conventions: y up, left-handed (x right, z forward), metres. World values are computed
// on demand and cached until this transform or an ancestor changes. Children are kept in order;
// the pointers returned are valid until the end of the frame in which their object is destroyed.
class Transform final : public Object {
public:
    explicit Transform(GameObject& owner) : _gameObject(&owner) {}

    GameObject& gameObject() const { return *_gameObject; }

    const glm::vec3& localPosition() const { return _localPosition; }
    const glm::quat& localRotation() const { return _localRotation; }
    const glm::vec3& localScale() const { return _localScale; }
    void SetLocalPosition(const glm::vec3& position);
    void SetLocalRotation(const glm::quat& rotation);
    void SetLocalScale(const glm::vec3& scale);
    void SetLocalPositionAndRotation(const glm::vec3& position, const glm::quat& rotation);

    glm::vec3 position() const;
    glm::quat rotation() const;
    // The world scale, approximate when a parent's rotation and non-uniform scale skew it.
    glm::vec3 lossyScale() const;
    void SetPosition(const glm::vec3& position);
    void SetRotation(const glm::quat& rotation);
    void SetPositionAndRotation(const glm::vec3& position, const glm::quat& rotation);

    // Euler angles in degrees, applied z then x then y; read back in [0, 360).
    glm::vec3 localEulerAngles() const;
    glm::vec3 eulerAngles() const;
    void SetLocalEulerAngles(const glm::vec3& degrees);
    void SetEulerAngles(const glm::vec3& degrees);

    glm::vec3 forward() const;
    glm::vec3 right() const;
    glm::vec3 up() const;

    const glm::mat4& localToWorldMatrix() const;
    glm::mat4 worldToLocalMatrix() const;
    glm::vec3 TransformPoint(const glm::vec3& point) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& point) const;
    // Rotation only.
    glm::vec3 TransformDirection(const glm::vec3& direction) const;
    glm::vec3 InverseTransformDirection(const glm::vec3& direction) const;
    // Rotation and scale.
    glm::vec3 TransformVector(const glm::vec3& vector) const;
    glm::vec3 InverseTransformVector(const glm::vec3& vector) const;

    Transform* parent() const { return _parent; }
    Transform* root();
    // Re-parents this transform (null for the scene root). With worldPositionStays the world pose
    // is kept and the local pose recomputed; without it the local pose is kept. Making a transform
    // a child of itself or of one of its descendants is refused (returns false).
    bool SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(_children.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return _children; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    // A direct child by name, or a path "a/b/c" of names; null when absent.
    Transform* Find(std::string_view nameOrPath) const;
    bool IsChildOf(const Transform& ancestor) const;

    // Increases on every change of this transform's local pose or parent.
    uint64_t version() const { return _version; }

private:
    friend class GameObject;
    friend class Scene;

    void Changed();
    void MarkWorldDirty();
    void UpdateWorld() const;
    void DetachFromParent();

    GameObject* _gameObject;
    Transform* _parent = nullptr;
    std::vector<Transform*> _children;
    glm::vec3 _localPosition{0.0f};
    glm::quat _localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 _localScale{1.0f};
    uint64_t _version = 0;

    mutable bool _worldDirty = true;
    mutable glm::mat4 _localToWorld{1.0f};
    mutable glm::quat _worldRotation{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace tessellon
