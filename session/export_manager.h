#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/sequence.h"

namespace tessellon {

class Button;
class SessionManager;
class Text;

// The export page: asks the backend service to export the current room into model files, then
// shows the address of the download page with a button that opens it in the system browser.
// The backend refuses a second export within 5 minutes and an empty room; the page says which.
// Showing the page again always returns it to its first texts.
class ExportManager final : public Component {
public:
    static constexpr const char* InitialTopText =
        "Exported files include all bricks and materials. You can open these files in Blender or "
        "other programs.";
    static constexpr const char* InitialBottomText =
        "Click Export to start an export. The export will happen in the background.";
    static constexpr const char* StartingText = "Starting export...";
    static constexpr const char* RateLimitedText =
        "Error: Please wait at least 5 minutes between exports.";
    static constexpr const char* EmptyRoomText = "Error: You cannot export an empty room!";
    static constexpr const char* StartedText =
        "Your export has been started!\n\nYou can download the files at:";
    static constexpr const char* ErrorText =
        "Error: An error occured while starting your export. Please try again later.";

    Handle<Button> backButton;
    Handle<Button> exportButton;
    Handle<Text> topText;
    Handle<Text> bottomText;
    Handle<Text> urlText;
    Handle<Button> urlButton;
    Handle<SessionManager> sessionManager;
    // Where the download pages live: the download address is this + "/exports/" + room code.
    std::string websiteHost;

    std::string downloadUrl;

    // The export button: starts the export of the current room unless one is being started.
    void StartExport();
    // The URL button: opens downloadUrl in the system browser.
    void URLClicked();
    bool exporting() const { return _export.IsRunning(); }

    void OnEnable() override;

private:
    Sequence Export(std::string roomCode);
    SequenceHandle _export;
};

}  // namespace tessellon
