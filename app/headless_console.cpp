#include "app/headless_console.h"

#include <istream>
#include <ostream>

#include "catalogue/color_int.h"
#include "platform/engine/scene.h"
#include "platform/room/room_connection.h"
#include "platform/ui/widgets.h"
#include "session/loading_error.h"
#include "session/loading_screen.h"
#include "session/session_manager.h"
#include "snapping/brick_attach.h"
#include "world/brick_store.h"

namespace tessellon {
namespace {

std::string PlainText(const Handle<Text>& text) {
    return text ? text->PlainText() : "";
}

bool Shown(const Handle<GameObject>& object) {
    return object && object->activeInHierarchy();
}

}  // namespace

HeadlessConsole::HeadlessConsole(Scene& scene, std::ostream& out) : _scene(scene), _out(out) {}

HeadlessConsole::~HeadlessConsole() {
    // The reader blocks in getline; it ends with the input. Detach rather than hang the exit.
    if (_reader.joinable()) _reader.detach();
}

void HeadlessConsole::StartReading(std::istream& in) {
    _reader = std::thread([this, &in] {
        std::string line;
        while (std::getline(in, line)) Push(line);
        CloseInput();
    });
}

void HeadlessConsole::Push(std::string line) {
    std::lock_guard lock(_mutex);
    _lines.push_back(std::move(line));
}

void HeadlessConsole::CloseInput() {
    std::lock_guard lock(_mutex);
    _inputClosed = true;
}

void HeadlessConsole::Emit(const std::string& line) {
    _out << line << '\n';
    _out.flush();
}

bool HeadlessConsole::AfterFrame() {
    if (_pending != Pending::None) CheckPending();
    // Commands wait for the main menu: a first start-up may reload into it first.
    if (_pending == Pending::None && !_quit) {
        auto* session = _scene.FindObjectOfType<SessionManager>(true);
        if (!session || !session->menuReady()) return true;
    }
    while (_pending == Pending::None && !_quit) {
        std::string line;
        {
            std::lock_guard lock(_mutex);
            if (_lines.empty()) return !_inputClosed;
            line = std::move(_lines.front());
            _lines.pop_front();
        }
        if (auto command = ParseConsoleLine(line)) Take(*command);
    }
    return !_quit;
}

void HeadlessConsole::Take(const ConsoleCommand& command) {
    auto* session = _scene.FindObjectOfType<SessionManager>(true);
    if (command.verb == "quit") {
        _quit = true;
        return;
    }
    if (!session) {
        Emit(ConsoleEvents::Error("the game scene is not ready"));
        return;
    }
    _reloadsAtStart = _scene.reloadCount();
    _framesWaited = 0;
    if (command.verb == "create") {
        auto* page = _scene.FindObjectOfType<LoadingScreen>(true);
        if (!page) {
            Emit(ConsoleEvents::CreateFailed("no create-room page"));
            return;
        }
        if (page->roomCodeScreen) page->roomCodeScreen->gameObject().SetActive(false);
        session->DisableAllMenus();
        page->gameObject().SetActive(true);
        page->CreateRoom(command.rest.empty() ? "My World" : command.rest);
        _pending = Pending::Create;
    } else if (command.verb == "join") {
        if (command.rest.empty()) {
            Emit(ConsoleEvents::Error("join needs a room code"));
            return;
        }
        session->DisableAllMenus();
        if (session->loadingPage) session->loadingPage->SetActive(true);
        _pendingCode = command.rest;
        session->JoinRoomWrapper(command.rest);
        _pending = Pending::Join;
    } else if (command.verb == "leave") {
        session->BackToMenuWrapper();
        _pending = Pending::Leave;
    } else if (command.verb == "bricks") {
        std::vector<ConsoleEvents::BrickLine> lines;
        if (BrickStore* store = BrickStore::GetInstance()) {
            for (const auto& [uuid, handle] : store->Values()) {
                GameObject* brick = handle.Get();
                if (!brick) continue;
                auto* attach = brick->GetComponent<BrickAttach>();
                const bool onHead = attach && attach->headClientId != -1;
                const Transform& t = brick->transform();
                const glm::vec3 p = onHead ? t.localPosition() : t.position();
                const glm::quat r = onHead ? t.localRotation() : t.rotation();
                lines.push_back({uuid,
                                 attach ? attach->normalPrefabName : brick->name(),
                                 {p.x, p.y, p.z},
                                 {r.x, r.y, r.z, r.w},
                                 attach ? ColorInt::Color32ToInt(attach->Color()) : -1,
                                 attach ? attach->headClientId : -1});
            }
        }
        Emit(ConsoleEvents::Bricks(lines));
    } else if (command.verb == "status") {
        RoomConnection* room = session->roomService.Get();
        const BrickStore* store = BrickStore::GetInstance();
        Emit(ConsoleEvents::StatusLine(
            {session->Connected(), session->Loading(), session->GetRoomName(),
             room ? room->clientID() : -1, store ? static_cast<int>(store->Count()) : 0,
             room ? static_cast<int>(room->avatarRegistry().avatars().size()) : 0,
             PlainText(session->joiningStatusText)}));
    } else {
        Emit(ConsoleEvents::Error("unknown command \"" + command.verb + "\""));
    }
}

void HeadlessConsole::CheckPending() {
    ++_framesWaited;
    const bool reloaded = _scene.reloadCount() != _reloadsAtStart;
    auto* session = _scene.FindObjectOfType<SessionManager>(true);
    switch (_pending) {
        case Pending::None:
            return;
        case Pending::Leave:
            if (reloaded) {
                Emit(ConsoleEvents::Left());
                Finish();
            }
            return;
        case Pending::Create: {
            if (reloaded || !session) {
                Emit(ConsoleEvents::CreateFailed("the scene was reloaded"));
                Finish();
                return;
            }
            auto* page = _scene.FindObjectOfType<LoadingScreen>(true);
            if (page && page->roomCodeScreen && page->roomCodeScreen->gameObject().activeSelf()) {
                Emit(ConsoleEvents::RoomCreated(page->roomCodeScreen->code()));
                Finish();
            } else if (page && Shown(page->backButton)) {
                Emit(ConsoleEvents::CreateFailed(PlainText(page->loadingText)));
                Finish();
            }
            return;
        }
        case Pending::Join: {
            if (reloaded || !session) {
                const auto& error = LoadingError::GetError();
                Emit(ConsoleEvents::JoinFailed(error ? *error : "the scene was reloaded"));
                Finish();
                return;
            }
            if (Shown(session->joiningBackButton)) {
                Emit(ConsoleEvents::JoinFailed(PlainText(session->joiningStatusText)));
                Finish();
            } else if (session->Connected() && !session->Loading() && !session->joinGuardHeld() &&
                       _framesWaited > 1) {
                const BrickStore* store = BrickStore::GetInstance();
                Emit(ConsoleEvents::Joined(_pendingCode, session->roomService->clientID(),
                                           store ? static_cast<int>(store->Count()) : 0));
                Finish();
            }
            return;
        }
    }
}

}  // namespace tessellon
