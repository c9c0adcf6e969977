/*
 * Keeps a local pose and a place in the hierarchy, and derives world poses from them on demand.
 * Setters store local values, converting world input through the parent, then call Changed(),
 * which marks cached world values stale and tells the scene. World readers go through
 * UpdateWorld(), which refreshes stale ancestors first. So a clean transform never has a stale
 * ancestor, and code that alters a pose or parent link must call MarkWorldDirty() to keep that
 * true.
 */
#include "platform/engine/transform.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/scene.h"

namespace tessellon {

// Call after the local value is stored. The caches are marked before the scene is told, so a world
// pose read during the notification is already the new one. Descendants only get stale caches:
// their versions stay as they are.
void Transform::Changed() {
    ++_version;
    MarkWorldDirty();
    _gameObject->scene().NotifyTransformChanged(*this);
}

void Transform::MarkWorldDirty() {
    // A dirty transform's descendants are dirty too (reading one updates its ancestors first),
    // so the walk stops at the first dirty one.
    if (_worldDirty) return;
    _worldDirty = true;
    for (Transform* child : _children) child->MarkWorldDirty();
}

void Transform::UpdateWorld() const {
    if (!_worldDirty) return;
    glm::mat4 local = glm::translate(glm::mat4(1.0f), _localPosition) *
                      glm::mat4_cast(_localRotation) * glm::scale(glm::mat4(1.0f), _localScale);
    if (_parent) {
        // Reading the parent's matrix updates the parent first, and so on up to the root. With the
        // parent at (10, 0, 0) and scale 2, a local position of (1, 0, 0) gives world (12, 0, 0).
        _localToWorld = _parent->localToWorldMatrix() * local;
        // Kept apart from the matrix, which has scale mixed in. Normalizing stops rounding errors
        // from growing down a deep hierarchy.
        _worldRotation = glm::normalize(_parent->rotation() * _localRotation);
    } else {
        _localToWorld = local;
        _worldRotation = _localRotation;
    }
    _worldDirty = false;
}

void Transform::SetLocalPosition(const glm::vec3& position) {
    _localPosition = position;
    Changed();
}

void Transform::SetLocalRotation(const glm::quat& rotation) {
    _localRotation = glm::normalize(rotation);
    Changed();
}

void Transform::SetLocalScale(const glm::vec3& scale) {
    _localScale = scale;
    Changed();
}

// Sets both with a single Changed(), so the scene is told once and not with a half-updated pose.
void Transform::SetLocalPositionAndRotation(const glm::vec3& position, const glm::quat& rotation) {
    _localPosition = position;
    _localRotation = glm::normalize(rotation);
    Changed();
}

glm::vec3 Transform::position() const {
    UpdateWorld();
    return glm::vec3(_localToWorld[3]);
}

glm::quat Transform::rotation() const {
    UpdateWorld();
    return _worldRotation;
}

// Undoing the world rotation leaves the scale on the diagonal; the transpose serves as the inverse
// because the rotation is kept at unit length. Skew would show up off the diagonal and is dropped.
glm::vec3 Transform::lossyScale() const {
    UpdateWorld();
    const glm::mat3 m(_localToWorld);
    const glm::mat3 unrotated = glm::transpose(glm::mat3_cast(_worldRotation)) * m;
    return {unrotated[0][0], unrotated[1][1], unrotated[2][2]};
}

void Transform::SetPosition(const glm::vec3& position) {
    _localPosition = _parent ? _parent->InverseTransformPoint(position) : position;
    Changed();
}

// World rotation is parent * local, so local is inverse(parent) * world: under a parent turned 90
// degrees about y, a world turn of 120 about y is stored as 30.
void Transform::SetRotation(const glm::quat& rotation) {
    _localRotation =
        glm::normalize(_parent ? glm::inverse(_parent->rotation()) * rotation : rotation);
    Changed();
}

void Transform::SetPositionAndRotation(const glm::vec3& position, const glm::quat& rotation) {
    if (_parent) {
        _localPosition = _parent->InverseTransformPoint(position);
        _localRotation = glm::normalize(glm::inverse(_parent->rotation()) * rotation);
    } else {
        _localPosition = position;
        _localRotation = glm::normalize(rotation);
    }
    Changed();
}

glm::vec3 Transform::localEulerAngles() const {
    return math::ToEuler(_localRotation);
}
glm::vec3 Transform::eulerAngles() const {
    return math::ToEuler(rotation());
}
void Transform::SetLocalEulerAngles(const glm::vec3& degrees) {
    SetLocalRotation(math::Euler(degrees));
}
void Transform::SetEulerAngles(const glm::vec3& degrees) {
    SetRotation(math::Euler(degrees));
}

glm::vec3 Transform::forward() const {
    return rotation() * glm::vec3(0, 0, 1);
}
glm::vec3 Transform::right() const {
    return rotation() * glm::vec3(1, 0, 0);
}
glm::vec3 Transform::up() const {
    return rotation() * glm::vec3(0, 1, 0);
}

const glm::mat4& Transform::localToWorldMatrix() const {
    UpdateWorld();
    return _localToWorld;
}

glm::mat4 Transform::worldToLocalMatrix() const {
    return glm::inverse(localToWorldMatrix());
}

glm::vec3 Transform::TransformPoint(const glm::vec3& point) const {
    return glm::vec3(localToWorldMatrix() * glm::vec4(point, 1.0f));
}

// Inverts the whole matrix on each call; for many points, take worldToLocalMatrix() once.
glm::vec3 Transform::InverseTransformPoint(const glm::vec3& point) const {
    return glm::vec3(worldToLocalMatrix() * glm::vec4(point, 1.0f));
}

glm::vec3 Transform::TransformDirection(const glm::vec3& direction) const {
    return rotation() * direction;
}

glm::vec3 Transform::InverseTransformDirection(const glm::vec3& direction) const {
    return glm::inverse(rotation()) * direction;
}

glm::vec3 Transform::TransformVector(const glm::vec3& vector) const {
    // With w = 0 the matrix's translation has no effect, unlike the w = 1 of TransformPoint().
    return glm::vec3(localToWorldMatrix() * glm::vec4(vector, 0.0f));
}

glm::vec3 Transform::InverseTransformVector(const glm::vec3& vector) const {
    return glm::vec3(worldToLocalMatrix() * glm::vec4(vector, 0.0f));
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->_parent) t = t->_parent;
    return t;
}

// A transform counts as a child of itself here; SetParent() relies on that to refuse itself as
// well as its descendants, which would close a loop.
bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->_parent) {
        if (t == &ancestor) return true;
    }
    return false;
}

// Only unlinks; stale caches, version and notifications are left to the caller.
void Transform::DetachFromParent() {
    if (!_parent) return;
    auto& siblings = _parent->_children;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it != siblings.end()) siblings.erase(it);
    _parent = nullptr;
}

bool Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == _parent) return true;
    if (parent && parent->IsChildOf(*this)) return false;
    // Read before unlinking, because the world pose depends on the old parent. The reads also
    // leave this transform clean, which MarkWorldDirty() below needs to get past it to the
    // children.
    const glm::vec3 worldPosition = position();
    const glm::quat worldRotation = rotation();
    const glm::vec3 worldScale = lossyScale();
    DetachFromParent();
    if (parent) {
        _parent = parent;
        parent->_children.push_back(this);
    }
    if (worldPositionStays) {
        if (_parent) {
            _localPosition = _parent->InverseTransformPoint(worldPosition);
            _localRotation = glm::normalize(glm::inverse(_parent->rotation()) * worldRotation);
            const glm::vec3 parentScale = _parent->lossyScale();
            // Per axis: a world scale of 2 under a parent scale of 4 becomes 0.5.
            _localScale = worldScale / parentScale;
        } else {
            _localPosition = worldPosition;
            _localRotation = worldRotation;
            _localScale = worldScale;
        }
    }
    MarkWorldDirty();
    ++_version;
    _gameObject->HierarchyChanged();
    _gameObject->scene().NotifyTransformChanged(*this);
    return true;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return _children[static_cast<size_t>(index)];
}

int Transform::GetSiblingIndex() const {
    if (!_parent) return 0;
    const auto& siblings = _parent->_children;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!_parent) return;
    auto& siblings = _parent->_children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    // The limit is the size after removal, so the largest index means last: moving b to 3 in a, b,
    // c, d gives a, c, d, b.
    index = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + index, this);
}

Transform* Transform::Find(std::string_view nameOrPath) const {
    const Transform* current = this;
    while (!nameOrPath.empty()) {
        const size_t slash = nameOrPath.find('/');
        const std::string_view part = nameOrPath.substr(0, slash);
        const Transform* next = nullptr;
        // The first child with the name wins and there is no going back: with two children "a",
        // "a/b" looks only under the first.
        for (Transform* child : current->_children) {
            if (child->gameObject().name() == part) {
                next = child;
                break;
            }
        }
        if (!next) return nullptr;
        current = next;
        nameOrPath =
            slash == std::string_view::npos ? std::string_view{} : nameOrPath.substr(slash + 1);
    }
    return current == this ? nullptr : const_cast<Transform*>(current);
}

}  // namespace tessellon
