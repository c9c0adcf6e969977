/*
 * Builds the recent-rooms page: a notice for an empty history, a fixed set of hidden rows and a
 * pager over them. The rows are made once, up front, and handed to the RecentRoomsManager as
 * parallel lists, together with the settings, session and loading page it works with.
 */
#include <string>

#include "app/compose_menus_parts.h"
#include "app/scene_building.h"
#include "platform/ui/widgets.h"
#include "session/paged_scroll.h"
#include "session/recent_rooms_manager.h"
#include "session/session_manager.h"

namespace tessellon {

RecentRoomsManager* ComposeRecentRoomsPage(Scene& scene, SessionManager& session) {
    GameObject* page = session.joinRecentPage.Get();
    auto* manager = page->AddComponent<RecentRoomsManager>();
    manager->settings = session.userSettings;
    manager->sessionManager = &session;
    manager->loadingPage = session.loadingPage;
    // The notice and the list are separate objects under the page, so the manager can switch
    // between them as wholes.
    GameObject* none = Make(scene, "NoRecentRooms", page);
    MakeText(scene, "NoRecentRoomsText", none, "You have not joined any rooms yet.");
    manager->noRecentRoomsObject = none;
    GameObject* rooms = Make(scene, "RecentRooms", page);
    manager->recentRoomsObject = rooms;
    GameObject* list = Make(scene, "List", rooms);
    for (int i = 0; i < RecentRoomsManager::NumberOfRoomsToLoad; ++i) {
        const std::string name = "Row" + std::to_string(i);
        GameObject* row = Make(scene, name.c_str(), list);
        row->AddComponent<Button>();
        row->SetActive(false);
        // The four lists grow together, so index i means the same row in each; a new column must
        // be added for every row too.
        manager->recentRooms.emplace_back(row);
        manager->recentRoomsRoomCodes.emplace_back(MakeText(scene, "Code", row));
        manager->recentRoomsNames.emplace_back(MakeText(scene, "Name", row, "Loading..."));
        manager->recentRoomsBrickCounts.emplace_back(MakeText(scene, "Bricks", row));
    }
    auto* scroll = list->AddComponent<PagedScroll>();
    scroll->list = list;
    // With 40 rows, four at a time make ten pages.
    scroll->itemsPerPage = 4;
    // The paging buttons sit beside the list, not in it, so they are not among the children being
    // paged.
    scroll->upButton = MakeButton(scene, "UpButton", rooms);
    scroll->downButton = MakeButton(scene, "DownButton", rooms);
    Handle<PagedScroll> pager(scroll);
    scroll->upButton->onClick.Subscribe([pager] {
        if (pager) pager->PageUp();
    });
    scroll->downButton->onClick.Subscribe([pager] {
        if (pager) pager->PageDown();
    });
    manager->pagedScroll = scroll;

    Handle<SessionManager> handle(&session);
    MakeButton(scene, "BackButton", page)->onClick.Subscribe([handle] {
        if (handle) ShowBoardPage(handle, handle->mainPage);
    });
    MakeButton(scene, "RecentRoomsButton", session.mainPage.Get())->onClick.Subscribe([handle] {
        if (handle) ShowBoardPage(handle, handle->joinRecentPage);
    });
    return manager;
}

}  // namespace tessellon
