#include "app/compose_menu_board.h"

#include <algorithm>
#include <string>
#include "app/scene_building.h"

#include "platform/engine/color.h"
#include "platform/engine/layers.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/line_renderer.h"
#include "platform/ui/canvas.h"
#include "platform/ui/widgets.h"
#include "platform/xr/xr_interactor_line_visual.h"
#include "platform/xr/xr_ray_interactor.h"
#include "platform/xr/xr_ui_canvas_interactable.h"
#include "platform/xr/xr_ui_ray_pointer.h"
#include "session/loading_screen.h"
#include "session/menu_companions.h"
#include "session/options_tab_system.h"
#include "session/session_manager.h"
#include "session/ui_button_events.h"
#include "world/brick_store.h"

namespace tessellon {
namespace {

// Back to the main page from a page that ended in an error.
void ShowMainPage(const Handle<SessionManager>& session) {
    if (!session) return;
    session->DisableAllMenus();
    if (session->mainPage) session->mainPage->SetActive(true);
}

void ComposePages(Scene& scene, SessionManager& session, GameObject* board) {
    auto page = [&](const char* name) { return MakePage(scene, name, board); };
    session.mainPage = page("MainPage");
    session.joinByCodePage = page("JoinByCodePage");
    session.settingsPage = page("SettingsPage");
    session.inGameMain = page("InGameMain");
    session.audioSettingsPage = page("AudioSettingsPage");
    session.controlsSettingsPage = page("ControlsSettingsPage");
    session.miscSettingsPage = page("MiscSettingsPage");
    session.loadingPage = page("LoadingPage");
    session.roomMenuPage = page("RoomMenuPage");
    session.enterNamePage = page("EnterNamePage");
    session.joinMenuPage = page("JoinMenuPage");
    session.joinRecentPage = page("JoinRecentPage");
    session.playersMenu = page("PlayersMenu");
    session.findFriendsMenu = page("FindFriendsMenu");
    session.avatarEditorMenu = page("AvatarEditorMenu");
    session.exportRoomMenu = page("ExportRoomMenu");
    session.errorMenu = page("ErrorMenu");
}

// The main page's two panels (its buttons, and the options behind them), joining by code, the
// loading page, the room menu and the error page.
void ComposeJoinAndRoomPages(Scene& scene, SessionManager& session, BrickStore* store) {
    Handle<SessionManager> handle(&session);
    auto* menuReset = session.mainPage->AddComponent<InitializeNewMenu>();
    menuReset->mainMenu = Make(scene, "MainMenu", session.mainPage.Get());
    menuReset->optionsMenu = Make(scene, "OptionsMenu", session.mainPage.Get());

    session.menuRoomCode =
        MakeText(scene, "RoomCodeText", session.joinByCodePage.Get(), "Enter a room code");
    session.joiningStatusText = MakeText(scene, "StatusText", session.loadingPage.Get());
    Button* joiningBack = MakeButton(scene, "BackButton", session.loadingPage.Get());
    joiningBack->gameObject().SetActive(false);
    joiningBack->onClick.Subscribe([handle] { ShowMainPage(handle); });
    session.joiningBackButton = &joiningBack->gameObject();

    session.menuRoomCodeDisplay = MakeText(scene, "RoomCodeDisplay", session.roomMenuPage.Get());
    Text* count = MakeText(scene, "BrickCountText", session.roomMenuPage.Get(), "0");
    if (store) store->brickCountText = count;
    session.roomNameLabel = MakeText(scene, "RoomNameLabel", session.roomMenuPage.Get());
    MakeButton(scene, "LeaveButton", session.roomMenuPage.Get())->onClick.Subscribe([handle] {
        if (handle) handle->BackToMenuWrapper();
    });

    GameObject* errorMenu = session.errorMenu.Get();
    MakeText(scene, "ErrorText", errorMenu,
             "Something went wrong and you were brought back to the menu.");
    session.errorReasonText = MakeText(scene, "ErrorReasonText", errorMenu);
    MakeButton(scene, "CloseButton", errorMenu)
        ->onClick.Subscribe([handle, errorPage = Handle<GameObject>(errorMenu)] {
            if (errorPage) errorPage->SetActive(false);
            if (handle && handle->mainPage) handle->mainPage->SetActive(true);
        });

    MakeButton(scene, "SettingsButton", session.mainPage.Get())->onClick.Subscribe([handle] {
        if (!handle) return;
        handle->UpdateSettingsUI();
        handle->DisableAllMenus();
        if (handle->settingsPage) handle->settingsPage->SetActive(true);
    });
}

// Creating a room: the create sequence's page, and the page that shows the new code.
void ComposeCreateRoomPages(Scene& scene, SessionManager& session, GameObject* board) {
    GameObject* createRoomPage = MakePage(scene, "CreateRoomPage", board);
    GameObject* roomCodePage = MakePage(scene, "RoomCodePage", board);
    auto* loadingScreen = createRoomPage->AddComponent<LoadingScreen>();
    auto* roomCodeScreen = roomCodePage->AddComponent<RoomCodeScreen>();
    loadingScreen->sessionManager = &session;
    loadingScreen->loadingText = MakeText(scene, "CreateStatusText", createRoomPage);
    Button* createBack = MakeButton(scene, "BackButton", createRoomPage);
    createBack->gameObject().SetActive(false);
    // Shown after a failed creation: back to the main page.
    createBack->onClick.Subscribe(
        [handle = Handle<SessionManager>(&session), page = Handle<GameObject>(createRoomPage)] {
            if (page) page->SetActive(false);
            ShowMainPage(handle);
        });
    loadingScreen->backButton = &createBack->gameObject();
    loadingScreen->roomCodeScreen = roomCodeScreen;
    roomCodeScreen->text = MakeText(scene, "RoomCodeScreenText", roomCodePage);
    roomCodeScreen->sessionManager = &session;
    roomCodeScreen->loadingScreen = session.loadingPage;
    MakeButton(scene, "JoinButton", roomCodePage)
        ->onClick.Subscribe([screen = Handle<RoomCodeScreen>(roomCodeScreen)] {
            if (screen) screen->JoinRoom();
        });
}

// The board is 4 m by 2.5 m: readable from the ten metres it stands in front of the player.
constexpr float BoardScale = 0.0025f;
constexpr float PageWidth = 1600.0f;
constexpr float PageHeight = 1000.0f;
constexpr float RowWidth = 1400.0f;
constexpr size_t MaxRows = 9;

bool IsElement(const GameObject& go) {
    return go.GetComponent<Text>() || go.GetComponent<Button>() || go.GetComponent<Toggle>() ||
           go.GetComponent<Slider>() || go.GetComponent<Image>();
}

// The elements of a page in hierarchy order, looking through plain grouping objects.
void CollectElements(GameObject& parent, std::vector<GameObject*>& out) {
    for (Transform* child : parent.transform().children()) {
        GameObject& go = child->gameObject();
        if (IsElement(go))
            out.push_back(&go);
        else if (!go.GetComponent<UiRect>())
            CollectElements(go, out);
    }
}

// The board's volumes (the slab the rays stop at, the buttons' touch volumes) are on a layer of
// their own that meets only the default layer, where the fingers are: bricks, placed or loose,
// never touch a button, and a board standing among a room's bricks costs the physics nothing.
constexpr int MenuLayer = 5;

void KeepTheBoardToItself(Scene& scene) {
    if (Layers::LayerToName(MenuLayer).empty()) Layers::SetName(MenuLayer, "UI");
    PhysicsWorld& physics = PhysicsWorld::Of(scene);
    for (int layer = 0; layer < Layers::Count; ++layer)
        physics.IgnoreLayerCollision(MenuLayer, layer, layer != 0);
}

// A button's hover look (the pointer over it) and its touch volume (a finger pressing it): a
// slab over its rectangle, standing out 20 units (5 cm) towards the player.
void MakePressable(GameObject& element, const UiRect& rect) {
    Button* button = element.GetComponent<Button>();
    auto* look = element.GetComponent<UIButtonEvents>();
    if (!look) look = element.AddComponent<UIButtonEvents>();
    if (!look->text) look->text = element.GetComponentInChildren<Text>(true);
    // A look without its own hover colours: the label warms and the plate lightens.
    if (look->text && look->textHoveredColor == look->textBaseColor) {
        look->textBaseColor = look->textSelectedColor = look->text->color;
        look->textHoveredColor = Color(1.0f, 0.92f, 0.55f, 1.0f);
    }
    if (auto* image = element.GetComponent<Image>(); image && !look->image) {
        look->image = image;
        look->imageBaseColor = image->color;
        look->imageHoveredColor = Color::Lerp(image->color, Color(1, 1, 1, 1), 0.35f);
    }
    if (!element.GetComponent<TouchButton>()) {
        element.SetLayer(MenuLayer);
        auto* volume = element.AddComponent<BoxCollider>();
        volume->SetIsTrigger(true);
        volume->SetCenter(
            {(rect.Left() + rect.Right()) * 0.5f, (rect.Bottom() + rect.Top()) * 0.5f, -10.0f});
        volume->SetSize({rect.width, rect.height, 20.0f});
        element.AddComponent<TouchButton>()->button = button;
    }
}

// "SettingsButton" reads "Settings", a keyboard's "Keyq" reads "q".
std::string LabelOf(const std::string& name) {
    std::string label = name;
    if (label.size() > 3 && label.compare(0, 3, "Key") == 0) return label.substr(3);
    const std::string suffix = "Button";
    if (label.size() > suffix.size() &&
        label.compare(label.size() - suffix.size(), suffix.size(), suffix) == 0)
        label.resize(label.size() - suffix.size());
    return label;
}

}  // namespace

void LayOutMenuBoard(GameObject& board) {
    for (Transform* pageTransform : board.transform().children()) {
        GameObject& page = pageTransform->gameObject();
        if (!page.GetComponent<UiRect>()) {
            auto* rect = page.AddComponent<UiRect>();
            rect->width = PageWidth;
            rect->height = PageHeight;
            page.AddComponent<Image>()->color = Color(0.1f, 0.12f, 0.16f, 0.92f);
        }
        std::vector<GameObject*> elements;
        CollectElements(page, elements);
        std::erase_if(elements, [](GameObject* e) { return e->GetComponent<UiRect>() != nullptr; });
        // A grid that keeps at most MaxRows rows: a page of a few elements is one column, a
        // keyboard's keys share rows.
        const size_t count = std::max<size_t>(elements.size(), 1);
        const size_t columns = (count + MaxRows - 1) / MaxRows;
        const size_t rows = (count + columns - 1) / columns;
        const float row = std::min(100.0f, (PageHeight - 100.0f) / float(rows));
        const float column = RowWidth / float(columns);
        for (size_t i = 0; i < elements.size(); ++i) {
            GameObject* element = elements[i];
            auto* rect = element->AddComponent<UiRect>();
            rect->width = column * (columns > 1 ? 0.92f : 1.0f);
            rect->height = row * 0.8f;
            const float x = -RowWidth * 0.5f + column * (float(i % columns) + 0.5f);
            const float y = PageHeight * 0.5f - 50.0f - row * (float(i / columns) + 0.5f);
            element->transform().SetLocalPosition({x, y, 0});
            if (element->GetComponent<Button>()) {
                if (!element->GetComponent<Image>())
                    element->AddComponent<Image>()->color = Color(0.25f, 0.45f, 0.8f, 1);
                if (!element->GetComponent<Text>()) {
                    auto* label = element->AddComponent<Text>();
                    label->SetText(LabelOf(element->name()));
                    label->horizontalAlignment = Text::HorizontalAlignment::Center;
                    label->verticalAlignment = Text::VerticalAlignment::Middle;
                }
                MakePressable(*element, *rect);
            }
        }
    }
}

namespace {

// The menu rays point at the board: each draws its line and drives the element it points at.
void ComposeMenuPointers(SessionManager& session, GameObject& board) {
    // A thin slab over the pages that stops the rays; 10 units (2.5 cm) deep.
    KeepTheBoardToItself(board.scene());
    board.SetLayer(MenuLayer);
    auto* slab = board.AddComponent<BoxCollider>();
    slab->SetSize({PageWidth, PageHeight, 10.0f});
    slab->SetIsTrigger(true);
    auto* target = board.AddComponent<XRUICanvasInteractable>();
    target->colliders = {Handle<Collider>(slab)};
    for (const Handle<GameObject>& hand : {session.menuLeftHand, session.menuRightHand}) {
        XRRayInteractor* ray = hand ? hand->GetComponent<XRRayInteractor>() : nullptr;
        if (!ray) continue;
        hand->AddComponent<XRUIRayPointer>()->interactor = ray;
        if (auto* line = hand->GetComponent<XRInteractorLineVisual>()) {
            auto* drawn = hand->AddComponent<LineRenderer>();
            drawn->SetEnabled(false);
            line->lineRenderer = drawn;
            line->lineWidth = 0.01f;
            line->validColor = Color(0.55f, 0.85f, 1.0f, 0.9f);
            line->invalidColor = Color(1.0f, 1.0f, 1.0f, 0.35f);
        }
    }
    // One body for the board, so that the buttons' touch volumes (MakePressable) hear the
    // fingers.
    board.AddComponent<Rigidbody>()->SetIsKinematic(true);
}

}  // namespace

void ComposeMenuBoard(Scene& scene, SessionManager& session, BrickStore* store) {
    GameObject* board = MakeAt(scene, "MenuBoard", {0, 1.6f, 0});
    session.menuBoard = board;
    board->AddComponent<Canvas>();
    board->transform().SetLocalScale(glm::vec3(BoardScale));
    ComposeMenuPointers(session, *board);
    ComposePages(scene, session, board);
    ComposeJoinAndRoomPages(scene, session, store);
    ComposeCreateRoomPages(scene, session, board);
}

}  // namespace tessellon
