/*
 * Runs the export page from the button press to the download address. StartExport locks the button
 * and starts the Export sequence, which waits for the backend's answer and turns it into a text on
 * the page. On success the address is kept in downloadUrl for URLClicked. The _export handle
 * doubles as the guard against a second start.
 */
#include "session/export_manager.h"

#include "backend/backend_answers.h"
#include "backend/backend_client_settings.h"
#include "backend/brick_server_interface.h"
#include "common/coroutine_with_data.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/ui/system_browser.h"
#include "platform/ui/widgets.h"
#include "session/session_manager.h"

namespace tessellon {
namespace {

void SetText(const Handle<Text>& text, const std::string& value) {
    if (text) text->SetText(value);
}

void SetInteractable(const Handle<Button>& button, bool interactable) {
    if (button) button->interactable = interactable;
}

}  // namespace

void ExportManager::OnEnable() {
    SetText(topText, InitialTopText);
    SetText(bottomText, InitialBottomText);
    SetText(urlText, "");
    if (urlButton) urlButton->gameObject().SetActive(false);
    SetInteractable(backButton, true);
    // If a request is still running, a click has no effect, since StartExport checks _export
    // first.
    SetInteractable(exportButton, true);
}

void ExportManager::StartExport() {
    if (_export.IsRunning()) return;
    if (!gameObject().activeInHierarchy()) return;  // a hidden page has no button to press
    SetInteractable(exportButton, false);
    SetText(topText, StartingText);
    SetText(bottomText, "");
    // The code is read before the wait and passed by value, so the request and the download
    // address use the same room even if the session changes meanwhile.
    const std::string roomCode = sessionManager ? sessionManager->GetRoomName() : std::string();
    _export = StartSequence(Export(roomCode));
}

Sequence ExportManager::Export(std::string roomCode) {
    // Stays as constructed when there is no client, no room code or no answer of this type; the
    // checks below then run on its defaults.
    StartExportResponse response;
    BrickServerInterface* server = BrickServerInterface::GetInstance();
    if (server && !roomCode.empty()) {
        CoroutineWithData request(*this, server->StartExport(roomCode));
        co_await request.coroutine;
        if (const auto* answer = request.ResultAs<StartExportResponse>()) response = *answer;
    } else {
        Log::Error("Cannot start an export: no backend client or no room");
    }
    // The two refusals are tested before Success, so each gets its own text instead of the general
    // error.
    if (response.RateLimited) {
        SetText(topText, RateLimitedText);
    } else if (response.EmptyRoom) {
        SetText(topText, EmptyRoomText);
    } else if (response.Success) {
        downloadUrl = BackendHosts::Url(websiteHost, "exports/" + roomCode);
        SetText(topText, StartedText);
        SetText(urlText, downloadUrl);
        if (urlButton) urlButton->gameObject().SetActive(true);
    } else {
        SetText(topText, ErrorText);
    }
    // After a success the button stays locked until the page is shown again; a refusal or an error
    // allows another try at once.
    if (!response.Success) SetInteractable(exportButton, true);
}

void ExportManager::URLClicked() {
    if (downloadUrl.empty()) return;
    SystemBrowser::Open(downloadUrl);
}

}  // namespace tessellon
