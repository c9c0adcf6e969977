/*
 * Writes the version into the Text on its own object once, at start; without a Text it logs an
 * error naming the object and shows nothing.
 */
#include "backend/update_version_text.h"

#include <string>

#include "common/release_version.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/ui/widgets.h"

namespace tessellon {

void UpdateVersionText::Start() {
    if (Text* text = gameObject().GetComponent<Text>()) {
        std::string shown = "v";
        shown += ReleaseVersion::VersionString();
        text->SetText(std::move(shown));
    } else {
        Log::Error("UpdateVersionText needs a Text on " + gameObject().name());
    }
}

}  // namespace tessellon
