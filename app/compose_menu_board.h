#pragma once

namespace tessellon {

class BrickStore;
class GameObject;
class Scene;
class SessionManager;

// The menu board and its pages, with their texts and buttons, written into the session
// manager's page and text references; the buttons call the session. The create-room page
// carries the create sequence and the room code screen.
void ComposeMenuBoard(Scene& scene, SessionManager& session, BrickStore* store);

}  // namespace tessellon
