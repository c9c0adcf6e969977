#include "app/menu_console_commands.h"

#include <string>
#include <vector>

#include "app/console_command.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/ui/widgets.h"
#include "session/export_manager.h"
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
struct ControlLine {
    std::string name;
    bool shown = false;
    bool interactable = false;
    std::optional<bool> isOn;    // toggles
    std::optional<float> value;  // sliders
    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("shown", shown);
        v("interactable", interactable);
        v("isOn", isOn);
        v("value", value);
    }
};
struct PageLine {
    std::string name;
    bool shown = false;
    std::vector<TextLine> texts;
    std::vector<ControlLine> buttons;
    std::vector<ControlLine> toggles;
    std::vector<ControlLine> sliders;
    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("shown", shown);
        v("texts", texts);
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
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("button", button);
        v("shown", shown);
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

GameObject* MenuBoard(Scene& scene) {
    auto* session = scene.FindObjectOfType<SessionManager>(true);
    return session ? session->menuBoard.Get() : nullptr;
}

std::vector<GameObject*> Pages(GameObject& board) {
    std::vector<GameObject*> pages;
    for (Transform* child : board.transform().children()) pages.push_back(&child->gameObject());
    return pages;
}

// The path of an object below a page: "Page/Child/Name".
std::string PathBelow(const GameObject& object, const GameObject& board) {
    std::string path = object.name();
    for (Transform* t = object.transform().parent(); t && &t->gameObject() != &board;
         t = t->parent())
        path = t->gameObject().name() + "/" + path;
    return path;
}

PageLine Describe(GameObject& page, GameObject& board) {
    PageLine line;
    line.name = page.name();
    line.shown = page.activeInHierarchy();
    for (Text* text : page.GetComponentsInChildren<Text>(true))
        line.texts.push_back({PathBelow(text->gameObject(), board), text->PlainText()});
    for (Button* button : page.GetComponentsInChildren<Button>(true))
        line.buttons.push_back({PathBelow(button->gameObject(), board),
                                button->gameObject().activeInHierarchy(), button->interactable,
                                std::nullopt, std::nullopt});
    for (Toggle* toggle : page.GetComponentsInChildren<Toggle>(true))
        line.toggles.push_back({PathBelow(toggle->gameObject(), board),
                                toggle->gameObject().activeInHierarchy(), toggle->interactable,
                                toggle->isOn(), std::nullopt});
    for (Slider* slider : page.GetComponentsInChildren<Slider>(true))
        line.sliders.push_back({PathBelow(slider->gameObject(), board),
                                slider->gameObject().activeInHierarchy(), slider->interactable,
                                std::nullopt, slider->value()});
    return line;
}

std::vector<std::string> ShownPages(GameObject& board) {
    std::vector<std::string> shown;
    for (GameObject* page : Pages(board))
        if (page->activeInHierarchy()) shown.push_back(page->name());
    return shown;
}

ConsoleReply ListPages(ConsoleCommandContext& c) {
    GameObject* board = MenuBoard(c.scene);
    if (!board) return ConsoleReply::Now(ConsoleError("the game scene is not ready"));
    PagesEvent answer;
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

// A button by its path below the board ("ExportRoomMenu/ExportButton"), or by its name alone
// when exactly one shown button has it.
ConsoleReply Press(ConsoleCommandContext& c) {
    GameObject* board = MenuBoard(c.scene);
    if (!board) return ConsoleReply::Now(ConsoleError("the game scene is not ready"));
    if (c.rest.empty()) return ConsoleReply::Now(ConsoleError("press needs a button name"));
    Button* button = nullptr;
    if (Transform* found = board->transform().Find(c.rest)) {
        button = found->gameObject().GetComponent<Button>();
    } else {
        int matches = 0;
        for (Button* candidate : board->GetComponentsInChildren<Button>(false)) {
            if (candidate->gameObject().name() != c.rest) continue;
            button = candidate;
            ++matches;
        }
        if (matches > 1)
            return ConsoleReply::Now(
                ConsoleError("more than one shown button is named " + c.rest + "; give its page"));
    }
    if (!button) return ConsoleReply::Now(ConsoleError("no button " + c.rest));
    if (!button->gameObject().activeInHierarchy())
        return ConsoleReply::Now(ConsoleError("the button " + c.rest + " is not shown"));
    if (!button->interactable)
        return ConsoleReply::Now(ConsoleError("the button " + c.rest + " is not interactable"));
    button->Click();
    PressedEvent answer;
    answer.button = PathBelow(button->gameObject(), *board);
    answer.shown = ShownPages(*board);
    return ConsoleReply::Now(ToJson(answer));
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
    if (!page->gameObject().activeInHierarchy())
        return ConsoleReply::Now(ConsoleError("the export page cannot be shown"));
    page->StartExport();
    Handle<ExportManager> handle(page);
    return ConsoleReply::Later(
        [handle]() -> std::optional<std::string> {
            if (!handle) return ConsoleError("the export page is gone");
            if (handle->exporting()) return std::nullopt;
            ExportEvent answer;
            answer.top = handle->topText ? handle->topText->text() : "";
            answer.url = handle->urlText ? handle->urlText->text() : "";
            answer.exportInteractable = handle->exportButton && handle->exportButton->interactable;
            return ToJson(answer);
        },
        30);
}

}  // namespace

void AddMenuConsoleCommands(ConsoleCommandRegistry& registry) {
    registry.Add({"pages", "[PAGE|all]",
                  "lists the shown menu pages (or one, or all) with their texts, buttons, "
                  "toggles and sliders",
                  ListPages});
    registry.Add({"press", "[PAGE/]BUTTON", "presses a shown menu button", Press});
    registry.Add({"export", "",
                  "starts an export of the room and tells what the export page then shows",
                  Export});
}

}  // namespace tessellon
