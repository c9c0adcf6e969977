/*
 * Lets the console read and work the menu board that a player uses. The board's direct children
 * are its pages; Describe turns the widgets of a page into plain lines, and press and type drive
 * the same Button, Toggle and Keyboard components as the game, then report the state they left.
 * Commands that need more frames (menu, recent, export) return a Later reply whose check holds a
 * Handle, so that an object lost to a reload gives an error answer and not a stale pointer. The
 * paths in the listings have the form that press takes, so a listed name can be sent straight
 * back.
 */
#include "app/menu_console_commands.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/trigonometric.hpp>
#include <glm/vec2.hpp>

#include "app/console_command.h"
#include "platform/engine/game_object.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/input/input.h"
#include "platform/ui/widgets.h"
#include "session/export_manager.h"
#include "session/keyboard.h"
#include "session/recent_rooms_manager.h"
#include "session/session_manager.h"

namespace tessellon {
namespace {

struct TextLine {
    std::string name;
    std::string text;
    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("text", text);
    }
};
// One shape for buttons, toggles and sliders. Describe fills it by position and passes nullopt for
// what a kind lacks, so a new member must be added there in the same place.
struct ControlLine {
    std::string name;
    bool shown = false;
    bool interactable = false;
    std::optional<bool> isOn;    // toggles
    std::optional<float> value;  // sliders
    // Where the player looks to point at it: degrees of turn to the right and of nod downwards
    // from straight ahead in the rig (as the desktop's mouse look counts them).
    std::optional<glm::vec2> aim;
    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("shown", shown);
        v("interactable", interactable);
        v("isOn", isOn);
        v("value", value);
        v("aim", aim);
    }
};
struct ImageLine {
    std::string name;
    std::string sprite;
    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("sprite", sprite);
    }
};
struct PageLine {
    std::string name;
    bool shown = false;
    std::vector<TextLine> texts;
    std::vector<ImageLine> images;
    std::vector<ControlLine> buttons;
    std::vector<ControlLine> toggles;
    std::vector<ControlLine> sliders;
    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("shown", shown);
        v("texts", texts);
        v("images", images);
        v("buttons", buttons);
        v("toggles", toggles);
        v("sliders", sliders);
    }
};
struct PagesEvent {
    std::string event = "pages";
    std::vector<PageLine> pages;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("pages", pages);
    }
};
struct PressedEvent {
    std::string event = "pressed";
    std::string button;
    std::vector<std::string> shown;  // the pages shown after the press
    std::optional<bool> isOn;        // a toggle's state after the press
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("button", button);
        v("shown", shown);
        v("isOn", isOn);
    }
};
// Carries the whole page as it stands after the typing, so the caller can see what the keys did
// without asking for the page again.
struct TypedEvent {
    std::string event = "typed";
    PageLine page;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("page", page);
    }
};
// row is the index from 0 that recent takes as its argument. bricks is the text of the label, not
// a parsed number.
struct RecentRow {
    int row = 0;
    std::string code;
    std::string name;
    std::string bricks;
    template <class V>
    void Fields(V& v) {
        v("row", row);
        v("code", code);
        v("name", name);
        v("bricks", bricks);
    }
};
struct RecentEvent {
    std::string event = "recent";
    std::vector<RecentRow> rooms;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("rooms", rooms);
    }
};
// event is "joined" or "join-failed". The status is filled only for a failed join, with the text
// the joining page shows.
struct JoinOutcome {
    std::string event;
    std::string code;
    std::string status;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("code", code);
        v("status", status);
    }
};
struct ExportEvent {
    std::string event = "export";
    std::string top;
    std::string url;
    bool exportInteractable = false;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("top", top);
        v("url", url);
        v("exportInteractable", exportInteractable);
    }
};

// Null when there is no session or its board is not there; the commands answer that the scene is
// not ready.
GameObject* MenuBoard(Scene& scene) {
    auto* session = scene.FindObjectOfType<SessionManager>(true);
    return session ? session->menuBoard.Get() : nullptr;
}

// Holds the hidden pages too, so callers that want the visible ones test activeInHierarchy
// themselves.
std::vector<GameObject*> Pages(GameObject& board) {
    std::vector<GameObject*> pages;
    for (Transform* child : board.transform().children()) pages.push_back(&child->gameObject());
    return pages;
}

// The path of an object below a page: "Page/Child/Name".
std::string PathBelow(const GameObject& object, const GameObject& board) {
    std::string path = object.name();
    // Climbs from the parent and puts each name in front, stopping before the board, whose own
    // name is left out. ExportButton in the page ExportRoomMenu becomes
    // "ExportRoomMenu/ExportButton". For an object outside the board the climb would end at the
    // root.
    for (Transform* t = object.transform().parent(); t && &t->gameObject() != &board;
         t = t->parent())
        path = t->gameObject().name() + "/" + path;
    return path;
}

std::optional<glm::vec2> AimAt(const GameObject& element) {
    GameObject* rig = element.scene().Find("VRRig");
    Transform* head = rig ? rig->transform().Find("Head") : nullptr;
    if (!head) return std::nullopt;
    // The offset from the head to the element, turned into the rig's axes: the rig's own rotation
    // drops out, while the way the head is facing now has no influence on the result.
    const glm::vec3 v = rig->transform().InverseTransformDirection(element.transform().position() -
                                                                   head->position());
    // The horizontal distance, so that the nod does not depend on the turn. With z ahead, x to the
    // right and y up, an offset of (1, 0, 1) gives (45, 0) and one of (0, -1, 1) gives (0, 45),
    // since -v.y makes downwards positive.
    const float flat = std::sqrt(v.x * v.x + v.z * v.z);
    return glm::vec2(glm::degrees(std::atan2(v.x, v.z)), glm::degrees(std::atan2(-v.y, flat)));
}

// Makes one pass over the page for each kind of widget. Controls carry their own shown flag,
// because a control can be hidden on a page that is shown; texts and images have none.
PageLine Describe(GameObject& page, GameObject& board) {
    PageLine line;
    line.name = page.name();
    line.shown = page.activeInHierarchy();
    for (Text* text : page.GetComponentsInChildren<Text>(true))
        line.texts.push_back({PathBelow(text->gameObject(), board), text->PlainText()});
    // Images without a sprite name are left out, as there would be nothing to tell about them.
    for (Image* image : page.GetComponentsInChildren<Image>(true))
        if (!image->sprite.empty())
            line.images.push_back({PathBelow(image->gameObject(), board), image->sprite});
    for (Button* button : page.GetComponentsInChildren<Button>(true))
        line.buttons.push_back({PathBelow(button->gameObject(), board),
                                button->gameObject().activeInHierarchy(), button->interactable,
                                std::nullopt, std::nullopt, AimAt(button->gameObject())});
    for (Toggle* toggle : page.GetComponentsInChildren<Toggle>(true))
        line.toggles.push_back({PathBelow(toggle->gameObject(), board),
                                toggle->gameObject().activeInHierarchy(), toggle->interactable,
                                toggle->isOn(), std::nullopt, AimAt(toggle->gameObject())});
    for (Slider* slider : page.GetComponentsInChildren<Slider>(true))
        line.sliders.push_back({PathBelow(slider->gameObject(), board),
                                slider->gameObject().activeInHierarchy(), slider->interactable,
                                std::nullopt, slider->value(), AimAt(slider->gameObject())});
    return line;
}

std::vector<std::string> ShownPages(GameObject& board) {
    std::vector<std::string> shown;
    // activeInHierarchy counts the parents as well, so with the board itself switched off the list
    // is empty.
    for (GameObject* page : Pages(board))
        if (page->activeInHierarchy()) shown.push_back(page->name());
    return shown;
}

ConsoleReply ListPages(ConsoleCommandContext& c) {
    GameObject* board = MenuBoard(c.scene);
    if (!board) return ConsoleReply::Now(ConsoleError("the game scene is not ready"));
    PagesEvent answer;
    // "all" is taken as a keyword before any page is looked up. Any other argument names a single
    // page, which is described even when it is hidden; without an argument only the shown pages
    // are listed.
    const bool all = c.rest == "all";
    if (!all && !c.rest.empty()) {
        Transform* page = board->transform().Find(c.rest);
        if (!page) return ConsoleReply::Now(ConsoleError("no page " + c.rest));
        answer.pages.push_back(Describe(page->gameObject(), *board));
        return ConsoleReply::Now(ToJson(answer));
    }
    for (GameObject* page : Pages(*board))
        if (all || page->activeInHierarchy()) answer.pages.push_back(Describe(*page, *board));
    return ConsoleReply::Now(ToJson(answer));
}

bool Pressable(const GameObject& object) {
    return object.GetComponent<Button>() || object.GetComponent<Toggle>();
}

// A button or toggle by its path below the board ("ExportRoomMenu/ExportButton"), or by its
// name alone when exactly one shown button or toggle has it. A toggle flips, as a click does.
ConsoleReply Press(ConsoleCommandContext& c) {
    GameObject* board = MenuBoard(c.scene);
    if (!board) return ConsoleReply::Now(ConsoleError("the game scene is not ready"));
    if (c.rest.empty()) return ConsoleReply::Now(ConsoleError("press needs a button name"));
    GameObject* target = nullptr;
    // A path is tried first. If it leads to something that is neither button nor toggle, the
    // target stays null and the answer is "no button"; the search by name runs only when the path
    // finds nothing.
    if (Transform* found = board->transform().Find(c.rest)) {
        if (Pressable(found->gameObject())) target = &found->gameObject();
    } else {
        int matches = 0;
        // Returning true keeps the walk going after a match, so that a second one is counted.
        // target then holds the last match, which is used only if it was the sole one.
        board->VisitSubtree(false, [&](GameObject& candidate) {
            if (candidate.name() == c.rest && Pressable(candidate)) {
                target = &candidate;
                ++matches;
            }
            return true;
        });
        if (matches > 1)
            return ConsoleReply::Now(
                ConsoleError("more than one shown button is named " + c.rest + "; give its page"));
    }
    if (!target) return ConsoleReply::Now(ConsoleError("no button " + c.rest));
    // Needed for the path case, since a path can also lead to a button on a hidden page.
    if (!target->activeInHierarchy())
        return ConsoleReply::Now(ConsoleError("the button " + c.rest + " is not shown"));
    Button* button = target->GetComponent<Button>();
    Toggle* toggle = target->GetComponent<Toggle>();
    // Pressable has made sure that at least one of the two exists, so toggle is read only when it
    // is not null. An object with both counts as a button.
    if (button ? !button->interactable : !toggle->interactable)
        return ConsoleReply::Now(ConsoleError("the button " + c.rest + " is not interactable"));
    PressedEvent answer;
    // Taken before the press, whose handlers may change the board; the shown pages are read after
    // it for the same reason.
    answer.button = PathBelow(*target, *board);
    if (button) {
        button->Click();
    } else {
        toggle->SetIsOn(!toggle->isOn());
        // Read back rather than worked out, so that the answer tells the state SetIsOn really
        // left.
        answer.isOn = toggle->isOn();
    }
    answer.shown = ShownPages(*board);
    return ConsoleReply::Now(ToJson(answer));
}

// The keys of a typed text: each UTF-8 character, and "{backspace}" for the backspace key.
std::vector<std::string> KeysOf(const std::string& text) {
    static constexpr std::string_view BackspaceToken = "{backspace}";
    std::vector<std::string> keys;
    // "a{backspace}é" gives three keys: "a", Keyboard::BackspaceKey and the two bytes of "é"
    // together. Each round moves i on by at least one byte, so malformed UTF-8 ends the loop as
    // well.
    for (std::size_t i = 0; i < text.size();) {
        // substr shortens itself at the end of the text, so a cut-off token such as "{back" does
        // not match and is typed character by character.
        if (std::string_view(text).substr(i, BackspaceToken.size()) == BackspaceToken) {
            keys.emplace_back(Keyboard::BackspaceKey);
            i += BackspaceToken.size();
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        keys.push_back(text.substr(i, end - i));
        i = end;
    }
    return keys;
}

// Types on the keyboard of the shown page, key by key as its buttons do.
ConsoleReply Type(ConsoleCommandContext& c) {
    GameObject* board = MenuBoard(c.scene);
    if (!board) return ConsoleReply::Now(ConsoleError("the game scene is not ready"));
    Keyboard* keyboard = nullptr;
    GameObject* shown = nullptr;
    // The keyboard must sit on the page object itself. There is no break, so if several shown
    // pages had one, the last would be used.
    for (GameObject* page : Pages(*board)) {
        if (!page->activeInHierarchy()) continue;
        if (auto* k = page->GetComponent<Keyboard>()) {
            keyboard = k;
            shown = page;
        }
    }
    if (!keyboard) return ConsoleReply::Now(ConsoleError("no keyboard is shown"));
    // All keys are pressed within the same frame. An empty text presses none and simply answers
    // with the page as it is.
    for (const std::string& key : KeysOf(c.rest)) keyboard->KeyboardKeyPressed(key);
    TypedEvent answer;
    answer.page = Describe(*shown, *board);
    return ConsoleReply::Now(ToJson(answer));
}

struct MenuEvent {
    std::string event = "menu";
    bool open = false;
    std::vector<std::string> shown;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("open", open);
        v("shown", shown);
    }
};

// Opens or closes the in-game menu as the menu button does: the key goes down now and up after
// the next frame; the answer comes a frame later, once the session has seen the release.
ConsoleReply Menu(ConsoleCommandContext& c) {
    auto* session = c.scene.FindObjectOfType<SessionManager>(true);
    Input* input = c.scene.GetSystem<Input>();
    if (!session || !input) return ConsoleReply::Now(ConsoleError("the game scene is not ready"));
    if (!session->Connected()) return ConsoleReply::Now(ConsoleError("not in a room"));
    // Goes through the input system instead of calling the session, so that the game reacts as it
    // would to the key itself.
    input->SetKey(Key::M, true);
    // Counts the checks. It lives behind a shared pointer because the lambda's captures are const
    // and copies of the check must share one count.
    auto frames = std::make_shared<int>(0);
    Handle<SessionManager> handle(session);
    Scene* scene = &c.scene;
    return ConsoleReply::Later(
        [handle, frames, scene]() -> std::optional<std::string> {
            if (!handle) return ConsoleError("the scene was reloaded");
            // The first check follows the frame that saw the key down and lets it go. The second
            // follows the frame that saw the release and still waits; the third answers.
            if (++*frames == 1) {
                if (Input* keys = scene->GetSystem<Input>()) keys->SetKey(Key::M, false);
                return std::nullopt;
            }
            if (*frames == 2) return std::nullopt;
            MenuEvent answer;
            answer.open = handle->InGameMenuUp();
            if (GameObject* board = handle->menuBoard.Get()) answer.shown = ShownPages(*board);
            return ToJson(answer);
        },
        10);
}

// A label that is not set gives an empty text, so a row or status with a missing label can still
// be reported.
std::string TextOf(const Handle<Text>& text) {
    return text ? text->PlainText() : std::string();
}

// Opens the recent-rooms page; without a row, answers with its rows once their names have
// loaded; with one, presses that row and answers when the join has ended.
ConsoleReply Recent(ConsoleCommandContext& c) {
    auto* session = c.scene.FindObjectOfType<SessionManager>(true);
    auto* recent = c.scene.FindObjectOfType<RecentRoomsManager>(true);
    if (!session || !recent) return ConsoleReply::Now(ConsoleError("the game scene is not ready"));
    // Refused while connected or loading, because the steps below switch menus and could start a
    // second join.
    if (session->Connected() || session->Loading())
        return ConsoleReply::Now(ConsoleError("the recent rooms are on the main menu"));
    std::optional<int> row;
    if (!c.rest.empty()) {
        int value = -1;
        const auto [end, error] =
            std::from_chars(c.rest.data(), c.rest.data() + c.rest.size(), value);
        // Refuses "3x" through the end test, "-1" through the sign test and numbers too large for
        // an int through the error code.
        if (error != std::errc() || end != c.rest.data() + c.rest.size() || value < 0)
            return ConsoleReply::Now(ConsoleError("recent takes a row number from 0"));
        row = value;
    }
    if (session->menuBoard) session->menuBoard->SetActive(true);
    // The other menus are switched off before this page is switched on, so that it is not switched
    // off along with them.
    session->DisableAllMenus();
    recent->gameObject().SetActive(true);
    if (!row) {
        Handle<RecentRoomsManager> handle(recent);
        return ConsoleReply::Later(
            [handle]() -> std::optional<std::string> {
                if (!handle) return ConsoleError("the recent-rooms page is gone");
                if (handle->loadingNames()) return std::nullopt;
                RecentEvent answer;
                // The codes decide how many rows are listed. The names and brick counts are
                // separate lists matched by index, and a row beyond their end gets an empty text.
                const auto& codes = handle->rowCodes();
                for (std::size_t i = 0; i < codes.size(); ++i) {
                    answer.rooms.push_back({static_cast<int>(i), codes[i],
                                            i < handle->recentRoomsNames.size()
                                                ? TextOf(handle->recentRoomsNames[i])
                                                : "",
                                            i < handle->recentRoomsBrickCounts.size()
                                                ? TextOf(handle->recentRoomsBrickCounts[i])
                                                : ""});
                }
                return ToJson(answer);
            },
            60);
    }
    // Checked after the page has been opened, so a refused row still leaves the recent-rooms page
    // on the board.
    if (*row >= static_cast<int>(recent->rowCodes().size()))
        return ConsoleReply::Now(ConsoleError("no recent room in row " + c.rest));
    // A copy, because the check reports the code long after the press, when the page and its rows
    // may be gone.
    const std::string code = recent->rowCodes()[static_cast<std::size_t>(*row)];
    Button* button = recent->recentRooms[static_cast<std::size_t>(*row)]->GetComponent<Button>();
    if (!button) return ConsoleReply::Now(ConsoleError("the row has no button"));
    // The row's own handler, as a press on it runs it (also for a row on another page).
    button->onClick.Fire();
    Handle<SessionManager> handle(session);
    // Follows the session and not the recent-rooms page, since it is the session that tells how
    // the join went.
    return ConsoleReply::Later([handle, code]() -> std::optional<std::string> {
        if (!handle) return ConsoleError("the scene was reloaded during the join");
        // Being connected is not enough: while the session is still loading, the join has not
        // ended.
        if (handle->Connected() && !handle->Loading())
            return ToJson(JoinOutcome{"joined", code, ""});
        // Not loading is no sign of failure by itself, as it may also hold just after the press.
        // Only an active back button marks the join as failed; in any other state the command goes
        // on waiting.
        if (!handle->Loading() && handle->joiningBackButton &&
            handle->joiningBackButton->activeSelf())
            return ToJson(JoinOutcome{"join-failed", code, TextOf(handle->joiningStatusText)});
        return std::nullopt;
    });
}

// Opens the export page, presses Export and answers with what the page shows once the
// backend has answered.
ConsoleReply Export(ConsoleCommandContext& c) {
    auto* session = c.scene.FindObjectOfType<SessionManager>(true);
    auto* page = c.scene.FindObjectOfType<ExportManager>(true);
    if (!session || !page) return ConsoleReply::Now(ConsoleError("the game scene is not ready"));
    if (!session->Connected()) return ConsoleReply::Now(ConsoleError("not in a room"));
    // As a player sees it: the board up, showing the export page.
    if (session->menuBoard) session->menuBoard->SetActive(true);
    session->DisableAllMenus();
    page->gameObject().SetActive(true);
    // The page is switched on by now, so this fails only if something above it is still off, and
    // no export is started out of view.
    if (!page->gameObject().activeInHierarchy())
        return ConsoleReply::Now(ConsoleError("the export page cannot be shown"));
    // Called on the page itself and not through exportButton, whose interactable flag is only
    // reported in the answer.
    page->StartExport();
    Handle<ExportManager> handle(page);
    return ConsoleReply::Later(
        [handle]() -> std::optional<std::string> {
            if (!handle) return ConsoleError("the export page is gone");
            if (handle->exporting()) return std::nullopt;
            ExportEvent answer;
            answer.top = handle->topText ? handle->topText->text() : "";
            answer.url = handle->urlText ? handle->urlText->text() : "";
            // False also when the page has no export button; missing labels give empty texts in
            // the same way.
            answer.exportInteractable = handle->exportButton && handle->exportButton->interactable;
            return ToJson(answer);
        },
        30);
}

}  // namespace

// The handlers are plain functions without state of their own. What a waiting command needs later
// is captured in its check.
void AddMenuConsoleCommands(ConsoleCommandRegistry& registry) {
    registry.Add({"pages", "[PAGE|all]",
                  "lists the shown menu pages (or one, or all) with their texts, buttons, "
                  "toggles and sliders",
                  ListPages});
    registry.Add(
        {"press", "[PAGE/]BUTTON", "presses a shown menu button or flips a toggle", Press});
    registry.Add({"menu", "", "opens or closes the in-game menu, as the menu button does", Menu});
    registry.Add({"type", "TEXT",
                  "types on the shown keyboard (\"{backspace}\" for the backspace key)", Type});
    registry.Add({"recent", "[ROW]",
                  "lists the recent rooms with their names and brick counts, or joins the room "
                  "of a row",
                  Recent});
    registry.Add({"export", "",
                  "starts an export of the room and tells what the export page then shows",
                  Export});
}

}  // namespace tessellon
