/*
 * Puts a starting brick into the scene's chunked renderer, if there is one, and equips brick
 * templates to do so.
 */
#include "rendering/chunked_brick_filing.h"

#include "platform/engine/game_object.h"
#include "rendering/chunked_renderer.h"
#include "rendering/placed_brick_renderer.h"
#include "snapping/brick_attach.h"

namespace tessellon {

void ChunkedBrickFiling::Start() {
    const BrickAttach* attach = GetComponent<BrickAttach>();
    // An object without a BrickAttach is filed too.
    if (attach && (attach->isPlayerHead || attach->headClientId != -1)) return;
    if (ChunkedRenderer* renderer = ChunkedRenderer::GetInstance()) {
        renderer->AddBrickToRenderer(&gameObject());
    }
}

void AddPlacedBrickRendering(GameObject& root, bool batched) {
    // Components already present are kept, so a second call on the same root adds no duplicates.
    if (!root.GetComponent<ChunkedBrickFiling>()) root.AddComponent<ChunkedBrickFiling>();
    if (batched && !root.GetComponent<PlacedBrickRenderer>())
        root.AddComponent<PlacedBrickRenderer>();
}

}  // namespace tessellon
