/*
 * Fills the Text on its own object once, at start, so a user id override set later does not change
 * what is shown.
 */
#include "backend/update_user_id_text.h"

#include "backend/user_id.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/ui/widgets.h"

namespace tessellon {

void UpdateUserIdText::Start() {
    if (Text* text = gameObject().GetComponent<Text>()) {
        text->SetText(UserId::GetShortId());
    } else {
        Log::Error("UpdateUserIdText needs a Text on " + gameObject().name());
    }
}

}  // namespace tessellon
