/*
 * Sends the room's changes and questions to the backend as HTTP requests. Each one is a Sequence,
 * a coroutine that fills a form or query, awaits the request and then, in all but the exception
 * report, judges the answer. The brick, lock and nickname calls start their sequences themselves
 * and hand nothing back, while the version, room, export and history sequences yield a response
 * record. Brick submission and removal share one failure count and can both lock the room.
 * Submission goes to regionHost, the other requests to functionsHost.
 */
#include "backend/brick_server_interface.h"

#include <array>
#include <charconv>
#include <memory>
#include <optional>
#include <utility>

#include "backend/room_history_answers.h"
#include "backend/room_rules.h"
#include "backend/user_id.h"
#include "common/release_version.h"
#include "common/scene_singleton.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/http/http_client.h"
#include "platform/room/room_connection.h"

namespace tessellon {

namespace {

constexpr double NoTimeout = 0;
constexpr double VersionTimeout = 10;
constexpr double RequestTimeout = 15;
constexpr double ReportTimeout = 20;

template <class T>
std::string ShortestText(T value) {
    // std::to_chars without a precision writes the shortest text that reads back to the same
    // value, with a '.' whatever the locale.
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (ec != std::errc()) return "0";
    return std::string(buffer.data(), end);
}

// Which room a fire-and-forget request is about; empty when the connection is gone.
bool FillRoom(HttpForm& form, const Handle<RoomConnection>& roomService, const char* what) {
    if (!roomService) {
        Log::Error(std::string("Dropping the ") + what + " request: the room connection is gone");
        return false;
    }
    form.AddField("room", roomService->roomName());
    return true;
}

}  // namespace

BrickServerInterface* BrickServerInterface::GetInstance() {
    return SceneSingleton<BrickServerInterface>::ByTag("SendBrickToServer");
}

std::string BrickServerInterface::FormText(float value) {
    return ShortestText(value);
}
std::string BrickServerInterface::FormText(double value) {
    return ShortestText(value);
}

void BrickServerInterface::SendBrick(const Brick& brick, RoomConnection& roomService) {
    // The sequence goes on after this call returns, so it gets its own copy of the brick and a
    // Handle, which can be tested later; a plain reference could outlive the connection.
    StartSequence(SendBrickSequence(brick, Handle<RoomConnection>(&roomService)));
}

void BrickServerInterface::RemoveBrick(const std::string& uuid, RoomConnection& roomService) {
    StartSequence(RemoveBrickSequence(uuid, Handle<RoomConnection>(&roomService)));
}

void BrickServerInterface::SetLocked(bool locked, RoomConnection& roomService) {
    StartSequence(SetLockedSequence(locked, Handle<RoomConnection>(&roomService)));
}

void BrickServerInterface::SetNickname(const std::string& nickname) {
    StartSequence(SetNicknameSequence(nickname));
}

Sequence BrickServerInterface::SendBrickSequence(Brick brick, Handle<RoomConnection> roomService) {
    HttpForm form;
    co_await NextFrame{};
    form.AddField("posx", FormText(brick.pos.x));
    form.AddField("posy", FormText(brick.pos.y));
    form.AddField("posz", FormText(brick.pos.z));
    form.AddField("rotx", FormText(brick.rot.x));
    form.AddField("roty", FormText(brick.rot.y));
    form.AddField("rotz", FormText(brick.rot.z));
    form.AddField("rotw", FormText(brick.rot.w));
    form.AddField("type", brick.type);
    form.AddField("matId", FormText(brick.matId));
    form.AddField("color", FormText(brick.color));
    // Tested after the one-frame wait, during which the connection may have gone. No other wait
    // lies between here and roomTime() below, so that use needs no second test.
    if (!FillRoom(form, roomService, "brick submit")) co_return;
    form.AddField("brickid", brick.uuid);
    form.AddField("userid", UserId::Get());
    form.AddField("headClientId", FormText(brick.headClientId));
    form.AddField("timestamp", FormText(roomService->roomTime()));

    HttpRequest request = HttpClient::For(scene()).PostForm(
        BackendHosts::Url(hosts.regionHost, "brick-submit2"), form, NoTimeout);
    co_await request;
    const std::string& body = request.text();
    // The body alone decides. Whatever else comes back, from a refusal to an empty text, is logged
    // and counted as a failure.
    if (body == "done") co_return;
    Log::Error("ERROR submitting brick! " + body);
    // A refusal over permissions locks the room and still adds to the failure count.
    if (body.find("permissions") != std::string::npos) LockRoomFromAnswer();
    CountFailure();
}

Sequence BrickServerInterface::RemoveBrickSequence(std::string uuid,
                                                   Handle<RoomConnection> roomService) {
    HttpForm form;
    form.AddField("brickid", uuid);
    if (!FillRoom(form, roomService, "brick removal")) co_return;
    // The remaining fields come after FillRoom because roomTime() below needs the connection that
    // it has just tested.
    form.AddField("userid", UserId::Get());
    form.AddField("timestamp", FormText(roomService->roomTime()));

    HttpRequest request = HttpClient::For(scene()).PostForm(
        BackendHosts::Url(hosts.functionsHost, "remove-bricks"), form, NoTimeout);
    co_await request;
    const std::string& body = request.text();
    if (body == "done") co_return;
    // Stands before the "outdated" exit, so an answer containing both words still locks the room,
    // although it is then not counted.
    if (body.find("permissions") != std::string::npos) LockRoomFromAnswer();
    // The brick was already removed by a newer change: nothing went wrong.
    if (body.find("outdated") != std::string::npos) co_return;
    CountFailure();
    Log::Error("ERROR removing brick! " + body);
}

Sequence BrickServerInterface::SetLockedSequence(bool locked, Handle<RoomConnection> roomService) {
    HttpForm form;
    if (!FillRoom(form, roomService, "room lock")) co_return;
    form.AddField("userid", UserId::Get());
    form.AddField("locked", FormText(locked));
    HttpRequest request = HttpClient::For(scene()).PostForm(
        BackendHosts::Url(hosts.functionsHost, "set-locked"), form, NoTimeout);
    co_await request;
    // A refused lock is only logged: it does not add to _failedBricks and is not reported to the
    // caller of SetLocked.
    if (request.text() != "done") Log::Error("ERROR setting room permission! " + request.text());
}

Sequence BrickServerInterface::SetNicknameSequence(std::string nickname) {
    HttpForm form{{"userid", UserId::Get()}, {"nickname", nickname}};
    HttpRequest request = HttpClient::For(scene()).PostForm(
        BackendHosts::Url(hosts.functionsHost, "setnickname"), form, RequestTimeout);
    co_await request;
    if (request.text() != "done") Log::Error("ERROR setting nickname: " + request.text());
}

Sequence BrickServerInterface::GetIsVersionSupported() {
    HttpForm form{{"version", ReleaseVersion::VersionString()}};
    HttpRequest request = HttpClient::For(scene()).PostForm(
        BackendHosts::Url(hosts.functionsHost, "versionsupported"), form, VersionTimeout);
    co_await request;
    // No answer at all: the HTTP client has logged curl's reason, and there is nothing to read.
    if (request.IsNetworkError()) co_return;
    // Read whatever the status: only the answer's shape decides.
    auto answer = FromJson<IsVersionSupportedResponse>(request.text());
    // Ending without a yield tells the caller that nothing is known, which differs from an answer
    // with supported = false.
    if (!answer) {
        Log::Warning("Version check answer unreadable: " + answer.Error());
        co_return;
    }
    co_yield answer.Value();
}

Sequence BrickServerInterface::CreateRoom(std::string roomName) {
    HttpForm form{{"name", roomName},
                  {"userid", UserId::Get()},
                  {"minorversion", ReleaseVersion::MinorString()}};
    HttpRequest request = HttpClient::For(scene()).PostForm(
        BackendHosts::Url(hosts.functionsHost, "create-room"), form, RequestTimeout);
    co_await request;
    CreateRoomResponse response;
    // The body is read whatever the status, so an error text that the service sends with an error
    // status reaches the caller.
    if (auto answer = FromJson<CreateRoomResponse>(request.text())) {
        response = answer.Value();
    } else {
        response.error = "An unknown error has occured";
    }
    // Both flags are set after the assignment above, which replaces the whole record and would
    // reset them to false.
    response.connectivityError = request.IsNetworkError();
    response.upstreamError = request.IsHttpError();
    co_yield response;
}

Sequence BrickServerInterface::RoomInfo(std::string roomServiceRoomName) {
    HttpForm form{{"room", roomServiceRoomName}};
    HttpRequest request = HttpClient::For(scene()).PostForm(
        BackendHosts::Url(hosts.functionsHost, "room-info"), form, RequestTimeout);
    co_await request;
    RoomInfoResponse response;
    if (auto answer = FromJson<RoomInfoResponse>(request.text())) response = answer.Value();
    // Set last, because assigning the answer replaces the record. Exists() is false for an absent
    // room and also when no name could be read, so this flag is what tells a failed request from a
    // room that does not exist.
    response.error = request.IsHttpError() || request.IsNetworkError();
    co_yield response;
}

Sequence BrickServerInterface::StartExport(std::string roomCode) {
    HttpForm form{{"room", roomCode}};
    HttpRequest request = HttpClient::For(scene()).PostForm(
        BackendHosts::Url(hosts.functionsHost, "begin-export"), form, RequestTimeout);
    co_await request;
    const std::string& body = request.text();
    StartExportResponse response;
    // These are exact comparisons with the service's sentences. Any other body, including an empty
    // one from a failed request, leaves all three false, which the caller has to take as an
    // unnamed failure.
    response.Success = body == "Success";
    response.RateLimited = body == "Error: Room was exported less than 5 minutes ago";
    response.EmptyRoom = body == "Error: Room has no bricks";
    co_yield response;
}

Sequence BrickServerInterface::SendException(std::string condition, std::string stacktrace,
                                             std::string type) {
    // The word "null" is sent as the room when there is no connection, when it is neither
    // connected nor connecting, or when its name is still empty.
    std::string room = "null";
    if (auto* connection = scene().FindObjectOfType<RoomConnection>()) {
        if ((connection->connected() || connection->connecting()) &&
            !connection->roomName().empty())
            room = connection->roomName();
    }
    HttpForm form{{"room", room},
                  {"userid", UserId::Get()},
                  {"version", ReleaseVersion::VersionString()},
                  {"condition", condition},
                  {"stacktrace", stacktrace},
                  {"type", type}};
    HttpRequest request = HttpClient::For(scene()).PostForm(
        BackendHosts::Url(hosts.functionsHost, "report-exception"), form, ReportTimeout);
    // Awaited but not read: this sequence yields nothing and logs nothing about the outcome
    // itself.
    co_await request;
}

void BrickServerInterface::LockRoomFromAnswer() {
    Log::Error("Room is locked against this user, setting the room lock");
    // The cast gives null both for an empty reference and for an object that is not a RoomRules,
    // so the test below covers the two cases.
    auto* rules = dynamic_cast<RoomRules*>(roomOwnershipSync.Get());
    if (!rules) {
        Log::Error("No room rules to lock");
        return;
    }
    rules->SetLocked(true);
}

void BrickServerInterface::CountFailure() {
    ++_failedBricks;
    // Five failures are tolerated and the sixth reloads the scene. Submissions and removals add to
    // the same count, and a success does not lower it: three failed submissions and three failed
    // removals are enough.
    if (_failedBricks > 5) {
        Log::Error("TOO MANY FAILED BRICKS, Heading back to main screen");
        scene().Reload();
    }
}

// ---- room history -------------------------------------------------------------------------------

namespace {

constexpr double RestoreTimeout = 60;
constexpr double RoomBricksTimeout = 45;

// The service's refusal line, or what kept the request from an answer.
std::string FailureOf(const HttpRequest& request) {
    // Asked first, since without an answer there is neither a body nor a status worth showing.
    if (request.IsNetworkError()) return "the backend could not be reached: " + request.error();
    if (!request.text().empty()) return request.text();
    // Used when the error status came with an empty body, for example "the backend answered with
    // status 503".
    return "the backend answered with status " + std::to_string(request.responseCode());
}

// The finished request's answer as R; otherwise R with the error: the refusal or failure, or
// `unreadable` when the answer cannot be read or is not accepted.
template <class R, class Accept>
R AnswerOf(const HttpRequest& request, const char* unreadable, Accept accept) {
    R response;
    // A failed request's body is never read as R: its text goes into the error, and the other
    // fields keep their defaults.
    if (request.IsHttpError() || request.IsNetworkError()) {
        response.error = FailureOf(request);
    } else if (auto answer = FromJson<R>(request.text()); answer && accept(answer.Value())) {
        response = answer.Value();
    } else {
        response.error = unreadable;
    }
    return response;
}

// For answers that need no check beyond being readable.
template <class R>
R AnswerOf(const HttpRequest& request, const char* unreadable) {
    return AnswerOf<R>(request, unreadable, [](const R&) { return true; });
}

}  // namespace

Sequence BrickServerInterface::RoomHistory(std::string roomCode, std::int32_t page) {
    HttpForm query{{"page", FormText(page)}};
    HttpRequest request = HttpClient::For(scene()).Get(
        BackendHosts::Url(hosts.functionsHost, "rooms/" + roomCode + "/history"), query,
        RequestTimeout);
    co_await request;
    co_yield AnswerOf<RoomHistoryResponse>(request, "the history answer could not be read");
}

Sequence BrickServerInterface::RestoreRoom(std::string roomCode, double time) {
    // The double's text reads back to the same value, so the service gets the time that was passed
    // in, without rounding.
    HttpForm form{{"userid", UserId::Get()}, {"time", FormText(time)}};
    HttpRequest request = HttpClient::For(scene()).PostForm(
        BackendHosts::Url(hosts.functionsHost, "rooms/" + roomCode + "/restore"), form,
        RestoreTimeout);
    co_await request;
    // A successful status is not enough: an answer that reads well but whose result is not "done"
    // comes back as a fresh record with the error set.
    co_yield AnswerOf<RoomRestoreResponse>(
        request, "the restore answer could not be read",
        [](const RoomRestoreResponse& answer) { return answer.result == "done"; });
}

Sequence BrickServerInterface::FetchRoomBricks(std::string roomServiceRoomName) {
    HttpForm query{{"room", roomServiceRoomName}};
    // A big room's answer is megabytes: it is read into records on the worker, as the room
    // download does, so that no frame waits for it.
    auto read = std::make_shared<std::optional<RoomBricksResponse>>();
    // The callback holds its own reference to the shared record, so the record stays alive for the
    // worker even if this sequence is gone by then. The record is looked at only after the await
    // below, once the request has finished.
    HttpRequest request = HttpClient::For(scene()).GetOffMainThread(
        BackendHosts::Url(hosts.functionsHost, "fetch-bricks"), query, RoomBricksTimeout,
        [read](HttpRequestState& state) {
            // Leaves the record empty; the error is then worked out from the request after the
            // await.
            if (state.result != HttpResult::Success) return;
            if (auto answer = FromJson<RoomBricksResponse>(state.body)) {
                *read = std::move(answer).Value();
            }
            ReleaseThreadJsonBuffers();
        });
    co_await request;
    RoomBricksResponse response;
    if (request.IsHttpError() || request.IsNetworkError()) {
        // An empty record can mean a failed request or an unreadable answer, so the request is
        // asked first and the last branch is left for the unreadable case.
        response.error = FailureOf(request);
    } else if (*read) {
        // One star is for the shared pointer and one for the optional. Moving avoids copying a
        // large room's bricks on the frame.
        response = std::move(**read);
    } else {
        response.error = "the room's bricks could not be read";
    }
    co_yield response;
}

}  // namespace tessellon
