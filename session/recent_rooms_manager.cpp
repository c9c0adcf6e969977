/*
 * Builds the recent-rooms page from a comma-separated code string in the user settings. OnEnable
 * chooses between the empty page and the list, and BuildList fills the rows in one go: codes
 * appear at once, while names and brick counts go into a queue of requests. LoadNames works
 * through that queue as a sequence, awaiting LoadName for one row before starting the next. Since
 * frames pass in between, requests and button handlers hold handles and copies, and recheck the
 * handles before use.
 */
#include "session/recent_rooms_manager.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "backend/backend_answers.h"
#include "backend/brick_server_interface.h"
#include "common/coroutine_with_data.h"
#include "platform/engine/log.h"
#include "platform/ui/widgets.h"
#include "session/paged_scroll.h"
#include "session/room_codes.h"
#include "session/session_manager.h"
#include "settings/user_settings.h"

namespace tessellon {
namespace {

// Empty pieces are kept: "12,,34" gives "12", "" and "34", and an empty string gives one empty
// code, so OnEnable handles the empty list before it gets here.
std::vector<std::string> SplitCodes(const std::string& recent) {
    std::vector<std::string> codes;
    std::size_t start = 0;
    while (start <= recent.size()) {
        // Without a further comma find returns npos, the largest size_t, which min turns into the
        // end of the text; start then becomes size + 1 and ends the loop.
        const std::size_t end = std::min(recent.find(',', start), recent.size());
        codes.push_back(recent.substr(start, end - start));
        start = end + 1;
    }
    return codes;
}

// Thousands separated by "," as an English culture writes them.
std::string GroupThousands(std::int32_t value) {
    // Widened to 64 bits before negating, because the lowest 32-bit value has no positive
    // counterpart in 32 bits.
    std::string digits = std::to_string(value < 0 ? -static_cast<std::int64_t>(value) : value);
    std::string grouped;
    const int length = static_cast<int>(digits.size());
    for (int i = 0; i < length; ++i) {
        // A comma goes in where the digits still to come are a multiple of three: for 1234567 at i
        // = 1 (six left) and i = 4 (three left), giving 1,234,567.
        if (i > 0 && (length - i) % 3 == 0) grouped.push_back(',');
        grouped.push_back(digits[static_cast<std::size_t>(i)]);
    }
    return value < 0 ? "-" + grouped : grouped;
}

// The row lists are filled separately and may differ in length; an index past the end reads as
// null.
template <class T>
T* At(const std::vector<Handle<T>>& handles, std::size_t i) {
    return i < handles.size() ? handles[i].Get() : nullptr;
}

}  // namespace

std::string RecentRoomsManager::BrickString(const std::string* count) {
    if (!count || count->empty() || *count == "0") return "0 bricks";
    std::int32_t value = 0;
    const char* begin = count->data();
    const char* end = begin + count->size();
    const auto [parsed, error] = std::from_chars(begin, end, value);
    // from_chars stops at the first character it can't use, so "12abc" parses as 12 and is caught
    // only by the end check; a number too large for 32 bits sets the error.
    if (error != std::errc() || parsed != end) return "0 bricks";
    if (value == 1) return "1 brick";
    return GroupThousands(value) + " bricks";
}

void RecentRoomsManager::OnEnable() {
    const std::string recent = settings ? settings->RecentRooms() : std::string();
    if (recent.empty()) {
        if (noRecentRoomsObject) noRecentRoomsObject->SetActive(true);
        if (recentRoomsObject) recentRoomsObject->SetActive(false);
        if (pagedScroll) pagedScroll->DisableButtons();
        return;
    }
    if (noRecentRoomsObject) noRecentRoomsObject->SetActive(false);
    if (recentRoomsObject) recentRoomsObject->SetActive(true);
    if (_initializedRecentRoomsList) return;
    // Set only once there are codes, so a page first shown empty still builds later. A second
    // build would subscribe the buttons again and append to _rowCodes twice.
    _initializedRecentRoomsList = true;
    BuildList(recent);
}

void RecentRoomsManager::BuildList(const std::string& recent) {
    const std::vector<std::string> codes = SplitCodes(recent);
    // The shortest limit wins: 60 codes and 50 row objects still give 40 rows.
    const std::size_t rows =
        std::min({codes.size(), static_cast<std::size_t>(NumberOfRoomsToLoad), recentRooms.size()});
    std::vector<NameRequest> queue;
    Handle<RecentRoomsManager> self(this);
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string& code = codes[i];
        GameObject* row = At(recentRooms, i);
        if (!row) continue;
        // Rows from the fifth on keep the active state they have; the paged scroll gets the full
        // count below.
        if (i < 4) row->SetActive(true);
        if (Text* codeText = At(recentRoomsRoomCodes, i))
            codeText->SetText(RoomCodes::FormatRoomNameAnyLenNoMono(code));
        const std::string roomServiceName =
            sessionManager ? sessionManager->RoomServiceNameForCode(code) : code;
        queue.push_back({roomServiceName, Handle<Text>(At(recentRoomsNames, i)),
                         Handle<Text>(At(recentRoomsBrickCounts, i))});
        if (auto* button = row->GetComponent<Button>()) {
            // The code is captured by copy, as the list it comes from ends with BuildList, long
            // before a press.
            button->onClick.Subscribe([self, code] {
                if (self) self->ButtonClicked(code);
            });
        }
        _rowCodes.push_back(code);
    }
    if (pagedScroll) pagedScroll->SetFixedElementCount(static_cast<int>(_rowCodes.size()));
    if (!queue.empty()) _loadNames = StartSequence(LoadNames(std::move(queue)));
}

Sequence RecentRoomsManager::LoadNames(std::vector<NameRequest> queue) {
    co_await NextFrame{};
    // Each request is moved into its own LoadName, and the queue itself lives in this sequence
    // because it was passed by value.
    for (NameRequest& request : queue) co_await LoadName(std::move(request));
}

Sequence RecentRoomsManager::LoadName(NameRequest request) {
    BrickServerInterface* server = BrickServerInterface::GetInstance();
    RoomInfoResponse info;
    // Starts out as a failure, so a missing client or a call that yields no record ends in
    // FailedNameText.
    info.error = true;
    if (server) {
        CoroutineWithData answer(*this, server->RoomInfo(request.roomServiceName));
        co_await answer.coroutine;
        if (const auto* record = answer.ResultAs<RoomInfoResponse>()) info = *record;
    } else {
        Log::Error("No backend client to ask for the recent rooms' names");
    }
    // Checked after the wait, because the text may have gone in the meantime; without it the brick
    // count isn't written either.
    if (!request.name) co_return;
    if (info.error) {
        request.name->SetText(FailedNameText);
    } else {
        request.name->SetText(RoomDisplayName::DisplayNameForRoomName(info.name.value_or("")));
        if (request.brickCount)
            request.brickCount->SetText(BrickString(info.brickCount ? &*info.brickCount : nullptr));
    }
    request.name->fontSize = NameFontSize;
}

// Takes the plain code as stored in the settings, not the grouped text on the row or the room
// service name.
void RecentRoomsManager::ButtonClicked(const std::string& roomCode) {
    if (sessionManager) sessionManager->JoinRoomWrapper(roomCode);
    gameObject().SetActive(false);
    if (loadingPage) loadingPage->SetActive(true);
}

}  // namespace tessellon
