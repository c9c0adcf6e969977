#pragma once

#include <cstddef>
#include <memory>

#include "platform/engine/component.h"
#include "platform/render/mesh.h"

namespace tessellon {

class MeshRenderer;
class MeshFilter;

// The mesh slot of a MeshFilter. It reads like a shared_ptr<const Mesh> (compare, test, ->,
// get) and assigning to it tells the object's renderer, so that the render system updates its
// draw lists only when a mesh really changes. A copy taken out of a filter is a plain value
// that tells no one.
class MeshSlot {
public:
    MeshSlot() = default;
    MeshSlot(std::nullptr_t) {}
    MeshSlot(std::shared_ptr<const Mesh> mesh) : _mesh(std::move(mesh)) {}
    MeshSlot(const MeshSlot& other) : _mesh(other._mesh) {}
    MeshSlot& operator=(const MeshSlot& other) { return *this = other._mesh; }
    MeshSlot& operator=(std::shared_ptr<const Mesh> mesh);
    MeshSlot& operator=(std::nullptr_t) { return *this = std::shared_ptr<const Mesh>(); }

    operator const std::shared_ptr<const Mesh>&() const { return _mesh; }
    const std::shared_ptr<const Mesh>& shared() const { return _mesh; }
    const Mesh* get() const { return _mesh.get(); }
    const Mesh* operator->() const { return _mesh.get(); }
    const Mesh& operator*() const { return *_mesh; }
    explicit operator bool() const { return _mesh != nullptr; }

    friend bool operator==(const MeshSlot& a, const MeshSlot& b) { return a._mesh == b._mesh; }
    friend bool operator==(const MeshSlot& a, const std::shared_ptr<const Mesh>& b) {
        return a._mesh == b;
    }
    friend bool operator==(const MeshSlot& a, const std::shared_ptr<Mesh>& b) {
        return a._mesh == b;
    }
    friend bool operator==(const MeshSlot& a, std::nullptr_t) { return a._mesh == nullptr; }

private:
    friend class MeshFilter;
    explicit MeshSlot(MeshFilter* owner) : _owner(owner) {}
    std::shared_ptr<const Mesh> _mesh;
    MeshFilter* _owner = nullptr;
};

// Holds the mesh that the object's MeshRenderer draws. Meshes are immutable and shared: many
// holders may show the same mesh, and replacing it here never changes the mesh itself.
class MeshFilter : public Component {
public:
    MeshFilter() = default;
    explicit MeshFilter(std::shared_ptr<const Mesh> mesh) { sharedMesh = std::move(mesh); }
    ~MeshFilter() override;

    // Null shows nothing.
    MeshSlot sharedMesh{this};

    void Awake() override;

private:
    friend class MeshSlot;
    friend class RenderSystem;
    void MeshChanged();
    // The renderer drawing this filter's mesh, set while it is registered for drawing.
    MeshRenderer* _renderer = nullptr;
};

}  // namespace tessellon
