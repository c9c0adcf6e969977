/*
 * Keeps the batched renderer's instances of one brick in step with the component's life. OnEnable
 * finds the manager and the brick; the first submission waits for Start, while later enablings
 * submit at once, and _hasSubmitted stops a double registration. Body and studs are separate
 * instances, so a stud can come or go without touching the body.
 */
#include "rendering/placed_brick_renderer.h"

#include "platform/engine/game_object.h"
#include "rendering/instance_ids.h"
#include "rendering/placed_brick_renderer_manager_two.h"
#include "snapping/brick_attach.h"
#include "snapping/lego_connector_script.h"

namespace tessellon {

void PlacedBrickRenderer::OnEnable() {
    _attach = GetComponent<BrickAttach>();
    placedBrickRendererManager = PlacedBrickRendererManagerTwo::GetInstance();
    // Start runs once, so a brick that is enabled again has to be submitted here.
    if (_hasStartRun) SubmitToRendererOnStart();
}

void PlacedBrickRenderer::Start() {
    _hasStartRun = true;
    // RerenderMeshes may have registered the brick already.
    if (!_hasSubmitted) SubmitToRendererOnStart();
}

void PlacedBrickRenderer::OnDisable() {
    PlacedBrickRendererManagerTwo* manager = placedBrickRendererManager.Get();
    if (!manager) return;
    manager->RemoveBrick(InstanceIds::Of(*this));
    if (BrickAttach* attach = _attach.Get()) {
        for (LegoConnectorScript* connector : attach->maleConnectorScripts) {
            if (connector) manager->RemoveBrick(InstanceIds::Of(*connector));
        }
    }
    _hasSubmitted = false;
}

void PlacedBrickRenderer::SubmitToRendererOnStart() {
    if (_hasSubmitted) return;
    _hasSubmitted = true;
    PlacedBrickRendererManagerTwo* manager = placedBrickRendererManager.Get();
    BrickAttach* attach = _attach.Get();
    if (!manager || !attach) return;
    // The studs are drawn at their connectors' objects.
    attach->MakeConnectorObjects();
    const Color color = attach->Color().ToColor();
    instanceId = InstanceIds::Of(*this);
    // The body is first submitted hollow; RerenderBody later chooses by renderHollowMesh.
    manager->AddBrick(instanceId, transform(), color, attach->hollowMesh);
    // Every stud, covered or not: RerenderStuds drops the covered ones.
    for (LegoConnectorScript* connector : attach->maleConnectorScripts) {
        if (!connector) continue;
        manager->AddBrick(InstanceIds::Of(*connector), connector->transform(), color,
                          attach->studMesh);
    }
}

void PlacedBrickRenderer::RerenderMeshes() {
    // Set so that a Start still to come does not submit the brick a second time.
    _hasSubmitted = true;
    RerenderBody();
    RerenderStuds();
}

void PlacedBrickRenderer::RerenderBody() {
    PlacedBrickRendererManagerTwo* manager = placedBrickRendererManager.Get();
    BrickAttach* attach = _attach.Get();
    if (!manager || !attach) return;
    const std::int32_t id = InstanceIds::Of(*this);
    // The id has to be free before AddBrick, which skips one that is still registered; the new
    // entry also takes the current pose and colour.
    manager->RemoveBrickSynchronously(id);
    manager->AddBrick(id, transform(), attach->Color().ToColor(),
                      attach->renderHollowMesh ? attach->hollowMesh : attach->solidMesh);
}

void PlacedBrickRenderer::RerenderStuds() {
    PlacedBrickRendererManagerTwo* manager = placedBrickRendererManager.Get();
    BrickAttach* attach = _attach.Get();
    if (!manager || !attach) return;
    attach->MakeConnectorObjects();
    for (LegoConnectorScript* connector : attach->maleConnectorScripts) {
        if (!connector) continue;
        const std::int32_t id = InstanceIds::Of(*connector);
        // Comparing the wanted state with the registered one makes a repeated call harmless; an
        // uncovered stud already registered keeps its old pose and colour.
        const bool registered = manager->HasObjectWithInstanceId(id);
        if (connector->covered && registered) {
            manager->RemoveBrick(id);
        } else if (!connector->covered && !registered) {
            manager->AddBrick(id, connector->transform(), attach->Color().ToColor(),
                              attach->studMesh);
        }
    }
}

}  // namespace tessellon
