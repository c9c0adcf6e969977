/*
 * Waits for the backend's answer on version support and turns it into a message. The network text
 * is set first, so each early exit, without a server or without a usable answer, already leaves
 * the right failure.
 */
#include "session/version_check.h"

#include "backend/backend_answers.h"
#include "backend/brick_server_interface.h"
#include "common/coroutine_with_data.h"
#include "session/session_manager.h"

namespace tessellon {

Sequence CheckVersion(BrickServerInterface* server, std::string& failure) {
    failure = SessionManager::NetworkText;
    if (!server) co_return;
    CoroutineWithData version(*server, server->GetIsVersionSupported());
    co_await version.coroutine;
    const auto* answer = version.ResultAs<IsVersionSupportedResponse>();
    if (!answer) co_return;
    failure = answer->supported ? "" : SessionManager::OutOfDateText;
}

}  // namespace tessellon
