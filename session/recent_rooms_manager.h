#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/sequence.h"

namespace tessellon {

class PagedScroll;
class SessionManager;
class Text;
class UserSettings;

// The recent-rooms page: the rooms this device joined, most recent first, one row each with
// the grouped code at once and the room's name and brick count once the backend has answered
// (one request at a time, top row first). Pressing a row joins that room. The list is built the
// first time the page is shown in a scene; a scene reload builds it again.
class RecentRoomsManager final : public Component {
public:
    static constexpr int NumberOfRoomsToLoad = 40;
    static constexpr const char* FailedNameText = "Failed to load name";
    static constexpr float NameFontSize = 0.3f;

    Handle<UserSettings> settings;
    Handle<SessionManager> sessionManager;
    Handle<GameObject> noRecentRoomsObject;
    Handle<GameObject> recentRoomsObject;
    Handle<GameObject> loadingPage;
    // One entry per row, in row order; each row object carries a Button.
    std::vector<Handle<GameObject>> recentRooms;
    std::vector<Handle<Text>> recentRoomsRoomCodes;
    std::vector<Handle<Text>> recentRoomsNames;
    std::vector<Handle<Text>> recentRoomsBrickCounts;
    Handle<PagedScroll> pagedScroll;

    // A row was pressed: joins its room and shows the loading page.
    void ButtonClicked(const std::string& roomCode);

    // "0 bricks", "1 brick", "1,234 bricks"; text that is not a 32-bit whole number reads 0.
    static std::string BrickString(const std::string* count);

    bool loadingNames() const { return _loadNames.IsRunning(); }
    // The codes of the rows, in row order.
    const std::vector<std::string>& rowCodes() const { return _rowCodes; }

    void OnEnable() override;

private:
    struct NameRequest {
        std::string roomServiceName;
        Handle<Text> name;
        Handle<Text> brickCount;
    };
    void BuildList(const std::string& recent);
    Sequence LoadNames(std::vector<NameRequest> queue);
    Sequence LoadName(NameRequest request);

    bool _initializedRecentRoomsList = false;
    std::vector<std::string> _rowCodes;
    SequenceHandle _loadNames;
};

}  // namespace tessellon
