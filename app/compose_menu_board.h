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

// Gives every element of the board's pages that has none a rectangle, one row each from the top
// of its page, and a button without a label its name as one, so that a drawing back end shows
// the board. Run after every part has added its elements to the pages.
void LayOutMenuBoard(GameObject& board);

}  // namespace tessellon
