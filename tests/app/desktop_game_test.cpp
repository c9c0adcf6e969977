// The game in its real window under a private X server: a script played through the window's
// event path, and the pictures it leaves.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stb_image.h>

#include "app/desktop_screenshots.h"
#include "platform/engine/json.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tessellon::testing::ChildProcess;

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    const unsigned char* At(float fx, float fy) const {
        const int x = static_cast<int>(fx * float(width - 1));
        const int y = static_cast<int>(fy * float(height - 1));
        return rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4;
    }
};

class DesktopGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tessellon-desktop-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the game for `frames` frames in a 320 × 180 window playing `script`, and returns the
    // exit code; the picture of frame `frames - 5` lands in shot.png.
    int Play(const std::string& script, int frames, const std::string& extra = {}) {
        std::ofstream(dir / "script.txt") << script;
        const std::string command =
            "timeout 120 " + std::string(TESSELLON_BINARY) + " --skip-tutorial --data " +
            (dir / "data").string() + " --window 320x180 --frames " + std::to_string(frames) +
            " --input-script " + (dir / "script.txt").string() + " --screenshot-at " +
            std::to_string(frames - 5) + " " + (dir / "shot.png").string() + " " + extra + " > " +
            (dir / "log.txt").string() + " 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Log() const {
        std::ifstream in(dir / "log.txt");
        return {std::istreambuf_iterator<char>(in), {}};
    }
    Picture Shot() const {
        Picture p;
        int channels = 0;
        unsigned char* data =
            stbi_load((dir / "shot.png").string().c_str(), &p.width, &p.height, &channels, 4);
        if (data) {
            p.rgba.assign(data, data + static_cast<size_t>(p.width) * p.height * 4);
            stbi_image_free(data);
        }
        return p;
    }
    fs::path dir;
};

// Brightness, to compare the board and the help panel with the sky of the same picture (the
// start-up fade may still dim all of them).
int Sum(const unsigned char* p) {
    return p[0] + p[1] + p[2];
}

TEST_F(DesktopGameTest, TheMenuBoardIsInFrontAndMouseLookTurnsTheHeadAwayFromIt) {
    ASSERT_EQ(Play("# looks straight ahead\n", 60), 0) << Log();
    Picture ahead = Shot();
    ASSERT_EQ(ahead.width, 320) << Log();
    ASSERT_EQ(ahead.height, 180);
    const int sky = Sum(ahead.At(0.05f, 0.05f));
    EXPECT_LT(Sum(ahead.At(0.5f, 0.5f)), sky * 85 / 100) << "the dark board fills the middle";
    EXPECT_EQ(Sum(ahead.At(0.95f, 0.05f)), sky) << "sky around it";

    // The click captures the pointer; the move then turns the head 60 degrees to the right.
    ASSERT_EQ(Play("5 mouse down left\n6 mouse up left\n10 move 500 0\n", 60), 0) << Log();
    Picture turned = Shot();
    ASSERT_EQ(turned.width, 320);
    EXPECT_GT(Sum(turned.At(0.5f, 0.5f)), Sum(turned.At(0.95f, 0.05f)) * 95 / 100)
        << "the board is out of the middle after the turn";
    EXPECT_LT(Sum(turned.At(0.02f, 0.5f)), Sum(turned.At(0.95f, 0.05f)) * 85 / 100)
        << "it went to the left";
}

TEST_F(DesktopGameTest, F1ShowsTheHelpOverFocusLossAndAScreenshotKeyWritesAPicture) {
    const fs::path pictures = dir / "pictures";
    ::setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
    ASSERT_EQ(Play("5 key down F1\n6 key up F1\n8 focus lost\n9 focus gained\n20 key down F12\n"
                   "21 key up F12\n",
                   60),
              0)
        << Log();
    ::unsetenv("XDG_PICTURES_DIR");
    const std::string log = Log();
    EXPECT_NE(log.find("Window focus lost"), std::string::npos) << log;
    EXPECT_NE(log.find("Window focus gained"), std::string::npos) << log;
    EXPECT_NE(log.find("Screenshot written to " + pictures.string()), std::string::npos) << log;
    size_t written = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(pictures)) ++written;
    EXPECT_EQ(written, 1u);
    // The help panel is near black, much darker than the board behind it.
    const Picture shot = Shot();
    ASSERT_EQ(shot.width, 320);
    EXPECT_LT(Sum(shot.At(0.66f, 0.5f)), Sum(shot.At(0.05f, 0.05f)) * 40 / 100)
        << "the help panel covers the middle";
}

TEST_F(DesktopGameTest, AnUnwritableScreenshotFolderIsLoggedAndTheGameGoesOn) {
    fs::create_directories(dir / "locked");
    std::ofstream(dir / "locked" / "file") << "x";
    // A file where the folder should be: nothing can be made below it, even as root.
    ::setenv("XDG_PICTURES_DIR", (dir / "locked" / "file" / "sub").c_str(), 1);
    const int code = Play("5 key down F12\n6 key up F12\n", 30);
    ::unsetenv("XDG_PICTURES_DIR");
    EXPECT_EQ(code, 0) << Log();
    EXPECT_NE(Log().find("Screenshot not written"), std::string::npos) << Log();
    EXPECT_EQ(Shot().width, 320) << "the frame after it still ran and was pictured";
}

TEST_F(DesktopGameTest, F11SwitchesToFullScreenAndBack) {
    ASSERT_EQ(Play("5 key down F11\n6 key up F11\n", 30), 0) << Log();
    EXPECT_GT(Shot().width, 320) << "the picture is the screen's";
    ASSERT_EQ(Play("5 key down F11\n6 key up F11\n10 key down F11\n11 key up F11\n", 40), 0);
    EXPECT_EQ(Shot().width, 320) << "and the window's again";
    EXPECT_EQ(Shot().height, 180);
}

TEST_F(DesktopGameTest, ScreenshotsGoToTheUsersPicturesFolderElseTheDataFolder) {
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", dir.c_str(), 1);
    ::unsetenv("XDG_PICTURES_DIR");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(tessellon::DesktopScreenshots::Folder(dir / "data"), dir / "data")
        << "no pictures folder";
    EXPECT_EQ(tessellon::DesktopScreenshots::Folder(), dir / ".local/share/tessellon");
    fs::create_directories(dir / "Pictures");
    EXPECT_EQ(tessellon::DesktopScreenshots::Folder(dir / "data"), dir / "Pictures");
    fs::create_directories(dir / ".config");
    fs::create_directories(dir / "Bilder");
    std::ofstream(dir / ".config/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
           "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(tessellon::DesktopScreenshots::Folder(dir / "data"), dir / "Bilder")
        << "the folder the desktop names";
    std::ofstream(dir / ".config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Gone\"\n";
    EXPECT_EQ(tessellon::DesktopScreenshots::Folder(dir / "data"), dir / "Pictures")
        << "a named folder that is not there is passed over";
    ::setenv("HOME", oldHome.c_str(), 1);
}

TEST_F(DesktopGameTest, ABadScriptIsRefusedWithItsLine) {
    EXPECT_EQ(Play("5 key down B\n3 key up B\n", 30), 2);
    EXPECT_NE(Log().find("line 2: frame 3 comes before frame 5"), std::string::npos) << Log();
}

// ---- a whole game at the window ------------------------------------------------------------

// Where a player looks to point at a menu element (degrees right and down), as the console's
// page listing gives it.
struct Aim {
    float x = 0, y = 0;
    template <class V>
    void Fields(V& v) {
        v("x", x);
        v("y", y);
    }
};
struct Control {
    std::string name;
    std::optional<Aim> aim;
    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("aim", aim);
    }
};
struct ListedPage {
    std::string name;
    std::vector<Control> buttons;
    std::vector<Control> toggles;
    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("buttons", buttons);
        v("toggles", toggles);
    }
};
struct Pages {
    std::vector<ListedPage> pages;
    template <class V>
    void Fields(V& v) {
        v("pages", pages);
    }
};
using Aims = std::map<std::string, Aim>;

// A placed brick as the console's brick listing gives it.
struct SeenBrick {
    std::string uuid;
    std::string type;
    std::vector<float> pos;
    int headClientId = -1;
    template <class V>
    void Fields(V& v) {
        v("uuid", uuid);
        v("type", type);
        v("pos", pos);
        v("headClientId", headClientId);
    }
};
struct SeenBricks {
    std::vector<SeenBrick> bricks;
    template <class V>
    void Fields(V& v) {
        v("bricks", bricks);
    }
};

// Every control of the board with where to look to point at it, from a console client.
Aims AimsOf(ChildProcess& client) {
    client.WriteLine("pages all");
    const auto line = client.ReadLineContaining(R"("event":"pages")", 20s);
    Aims aims;
    if (!line) return aims;
    auto parsed = tessellon::FromJson<Pages>(*line);
    if (!parsed.Ok()) return aims;
    for (const ListedPage& page : parsed.Value().pages) {
        for (const auto* list : {&page.buttons, &page.toggles})
            for (const Control& control : *list)
                if (control.aim) aims[control.name] = *control.aim;
    }
    return aims;
}

// A desktop player as a timed input script: looks at a menu element by turning the head with
// the mouse (the menu pointer follows the middle of the view), clicks with the left mouse
// button (the right index trigger) and types keys. Each step leaves a few frames for the game
// to see it.
class PointerScript {
public:
    static constexpr float DegreesPerPixel = 0.12f;

    explicit PointerScript(long start) : frame(start) {}

    // The first click captures the mouse; the second pulls the right trigger, which moves the
    // menu pointer from the left hand to the right one (and clicks nothing).
    void TakeThePointer() {
        Mouse();
        Mouse();
    }
    void LookAt(const Aim& aim) {
        const long dx = std::lround((aim.x - _yaw) / DegreesPerPixel);
        const long dy = std::lround((aim.y - _pitch) / DegreesPerPixel);
        Line("move " + std::to_string(dx) + " " + std::to_string(dy));
        _yaw += float(dx) * DegreesPerPixel;
        _pitch += float(dy) * DegreesPerPixel;
        frame += 3;
    }
    void Click(const Aims& aims, const std::string& element) {
        const auto found = aims.find(element);
        if (found == aims.end()) {
            ADD_FAILURE() << "no aim for " << element;
            return;
        }
        LookAt(found->second);
        Mouse();
    }
    void Key(const std::string& name) {
        Press(name);
        frame += 2;
        Release(name);
        frame += 3;
    }
    // A key held down across the steps between (a grip carrying a brick).
    void Press(const std::string& name) { Line("key down " + name); }
    void Release(const std::string& name) { Line("key up " + name); }
    void Wheel(int steps) {
        Line("wheel " + std::to_string(steps));
        frame += 2;
    }
    void Wait(long frames) { frame += frames; }

    std::string text;
    long frame = 0;

private:
    void Mouse() {
        Line("mouse down left");
        frame += 4;
        Line("mouse up left");
        frame += 6;
    }
    void Line(const std::string& event) { text += std::to_string(frame) + " " + event + "\n"; }
    float _yaw = 0, _pitch = 0;
};

// The first line of a growing log file that contains `part`, waiting up to `timeout`.
std::optional<std::string> WaitForLine(const fs::path& file, const std::string& part,
                                       std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            if (line.find(part) != std::string::npos) return line;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::string LastWord(const std::optional<std::string>& line) {
    return line ? line->substr(line->rfind(' ') + 1) : std::string();
}

// The services on loopback and a console client beside the window.
class WindowGameTest : public DesktopGameTest {
protected:
    void SetUp() override {
        DesktopGameTest::SetUp();
        backend.emplace(TESSELLON_BACKEND_EXE,
                        std::vector<std::string>{"--listen", "127.0.0.1:0", "--data",
                                                 (dir / "backend").string()},
                        (dir / "backend.log").string());
        backendUrl = LastWord(backend->ReadLineContaining("listening on", 20s));
        rooms.emplace(TESSELLON_ROOMS_EXE, std::vector<std::string>{"--listen", "127.0.0.1:0"},
                      (dir / "rooms.log").string());
        roomsAddress = LastWord(rooms->ReadLineContaining("listening on", 20s));
        roomsAddress = roomsAddress.substr(roomsAddress.find("//") + 2);
        ASSERT_FALSE(backendUrl.empty());
        ASSERT_FALSE(roomsAddress.empty());
    }
    std::vector<std::string> ClientArgs(const std::string& user) const {
        return {"--skip-tutorial", "--user-id", user,      "--data",    (dir / user).string(),
                "--backend",       backendUrl,  "--rooms", roomsAddress};
    }
    std::unique_ptr<ChildProcess> Console(const std::string& user) {
        std::vector<std::string> args{"--headless", "--console"};
        for (const std::string& a : ClientArgs(user)) args.push_back(a);
        return std::make_unique<ChildProcess>(TESSELLON_BINARY, args,
                                              (dir / (user + ".log")).string());
    }
    // The nicknames the console client's player list shows.
    std::vector<std::string> Players(ChildProcess& client) {
        client.WriteLine("pages PlayersMenu");
        const std::string line = client.ReadLineContaining(R"("event":"pages")", 10s).value_or("");
        std::vector<std::string> names;
        for (size_t at = line.find("/NameText\",\"text\":\""); at != std::string::npos;
             at = line.find("/NameText\",\"text\":\"", at + 1)) {
            const size_t start = at + std::string("/NameText\",\"text\":\"").size();
            names.push_back(line.substr(start, line.find('"', start) - start));
        }
        return names;
    }

    std::optional<ChildProcess> backend;
    std::optional<ChildProcess> rooms;
    std::string backendUrl;
    std::string roomsAddress;
};

TEST_F(WindowGameTest, APlayerAtTheWindowCreatesARoomByPointerJoinsItAndLeaves) {
    // The console client tells where each control is: on the main menu, and with the in-game
    // menu open in a room of its own (the board stands in the same place for every player).
    auto bob = Console("bob-window-02");
    const Aims menu = AimsOf(*bob);
    bob->WriteLine("type Bob");
    ASSERT_TRUE(bob->ReadLineContaining(R"("event":"typed")", 20s));
    bob->WriteLine("press EnterNamePage/SubmitButton");
    ASSERT_TRUE(bob->ReadLineContaining(R"("event":"pressed")", 10s));
    bob->WriteLine("create Probe");
    const std::string probe = bob->ReadLineContaining("room-created", 30s).value_or("");
    const std::string probeCode = probe.substr(probe.find("\"code\":\"") + 8, 6);
    bob->WriteLine("join " + probeCode);
    ASSERT_TRUE(bob->ReadLineContaining(R"("event":"joined")", 60s));
    bob->WriteLine("menu");
    ASSERT_TRUE(bob->ReadLineContaining(R"("event":"menu")", 10s));
    const Aims inRoom = AimsOf(*bob);
    bob->WriteLine("leave");
    ASSERT_TRUE(bob->ReadLineContaining(R"("event")", 30s));

    // The player: a nickname typed on the board's keyboard, a new room, its code page's join
    // button; in the room the menu key, the room menu, and leave.
    const fs::path pictures = dir / "pictures";
    PointerScript script(90);
    script.TakeThePointer();
    for (const char* key : {"Keya", "Keyn", "Keyn"})
        script.Click(menu, std::string("EnterNamePage/") + key);
    script.Click(menu, "EnterNamePage/SubmitButton");
    script.Wait(30);
    script.Key("F12");  // the main menu
    script.Click(menu, "MainPage/CreateRoomButton");
    script.Wait(10);
    script.Click(menu, "CreateRoomNamePage/CreateButton");
    script.Wait(240);
    script.Click(menu, "RoomCodePage/JoinButton");
    script.LookAt({0, 10});
    script.Wait(900);
    script.Key("F12");  // in the room
    // Building: B opens the picker at the left hand; the right hand goes where the view looks,
    // so a look at the 2x4's tile (third row, second column) and a push of the wheel bring it
    // there, and the right grip (E) takes the brick. Flying down (the right stick, held until
    // the head is as low as it goes) brings the brick near the floor, where the console client's
    // brick stands; a look just below the horizon puts it on that brick's studs, and letting go
    // of the grip snaps it there.
    script.Wait(1200);  // another player builds the first brick, the console client stands aside
    script.Key("B");
    script.Wait(240);
    script.Key("F12");  // the open picker
    script.LookAt({-30.6f, 36.3f});
    script.Wheel(1);
    script.Wait(20);
    script.Press("E");
    script.Wait(30);
    script.Wheel(-1);
    script.LookAt({0, 10});
    script.Press("Down");
    script.Wait(500);
    script.Release("Down");
    script.LookAt({0, 3});
    script.Wait(60);
    script.Key("F12");
    script.Release("E");
    script.Wait(60);
    script.LookAt({0, 20});
    script.Wait(60);
    script.Key("F12");  // the placed brick
    script.Wait(2400);  // time for the console client to join and look (10 s at 240 fps)
    script.LookAt({0, 0});
    script.Key("M");
    script.Wait(20);
    script.Click(inRoom, "InGameMain/RoomMenuButton");
    script.Wait(10);
    script.Click(inRoom, "RoomMenuPage/LeaveButton");
    script.Wait(400);
    std::ofstream(dir / "script.txt") << script.text;

    ::setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    std::vector<std::string> args{"--window",       "320x180",
                                  "--frames",       std::to_string(script.frame),
                                  "--input-script", (dir / "script.txt").string()};
    for (const std::string& a : ClientArgs("ann-window-01")) args.push_back(a);
    const fs::path annLog = dir / "ann.log";
    ChildProcess ann(TESSELLON_BINARY, args, annLog.string());
    ::unsetenv("XDG_PICTURES_DIR");
    ::unsetenv("ALSOFT_DRIVERS");

    // The room the pointer made and joined; the console client joins it too and sees the
    // player at the window, by the nickname typed on the board.
    const auto connected = WaitForLine(annLog, "Connected to room \"v", 120s);
    ASSERT_TRUE(connected) << "the window player never reached a room";
    const size_t dash = connected->find('-');
    const std::string code = connected->substr(dash + 1, connected->find('"', dash) - dash - 1);
    ASSERT_NE(code, probeCode);
    bob->WriteLine("join " + code);
    ASSERT_TRUE(bob->ReadLineContaining(R"("event":"joined")", 60s)) << code;
    // A third player puts a 2x4 on the floor where the window player builds, and goes: the
    // floor's surface is half a brick below zero, so the hand goes just above it.
    std::string base;
    {
        auto cy = Console("cy-window-03");
        cy->WriteLine("join " + code);
        ASSERT_TRUE(cy->ReadLineContaining(R"("event":"joined")", 60s)) << code;
        cy->WriteLine("head 3 1.6 -3");  // out of the window player's view
        ASSERT_TRUE(cy->ReadLineContaining(R"("event":"head")", 10s));
        cy->WriteLine("hold 4x2");
        const std::string held = cy->ReadLineContaining(R"("event")", 10s).value_or("");
        ASSERT_NE(held.find(R"("event":"held")"), std::string::npos) << held;
        base = held.substr(held.find("\"uuid\":\"") + 8, 36);
        cy->WriteLine("hand -0.04 0.01 0.4");
        ASSERT_TRUE(cy->ReadLineContaining(R"("event":"hand")", 10s));
        cy->WriteLine("release");
        const std::string released = cy->ReadLineContaining(R"("event")", 10s).value_or("");
        ASSERT_NE(released.find(R"("snapped":true)"), std::string::npos) << released;
        cy->WriteLine("leave");
        ASSERT_TRUE(cy->ReadLineContaining(R"("event":"left")", 30s));
        cy->WriteLine("quit");
        EXPECT_EQ(cy->Wait(20s), 0);
    }
    // Out of the window player's way: both come in at the same spot.
    bob->WriteLine("head 3 1.6 -3");
    ASSERT_TRUE(bob->ReadLineContaining(R"("event":"head")", 10s));
    bob->WriteLine("menu");
    ASSERT_TRUE(bob->ReadLineContaining(R"("event":"menu")", 10s));
    bob->WriteLine("press InGameMain/PlayersButton");
    ASSERT_TRUE(bob->ReadLineContaining(R"("event":"pressed")", 10s));
    std::vector<std::string> players;
    for (int tries = 0; tries < 50 && players.size() != 2; ++tries) {
        players = Players(*bob);
        if (players.size() != 2) std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(players, (std::vector<std::string>{"Bob", "ann"}));

    // The brick the window player took from the picker and snapped: the console client sees it
    // placed in the room, a 2x4 standing on the first one.
    std::optional<SeenBrick> placed;
    for (int tries = 0; tries < 600 && !placed; ++tries) {
        bob->WriteLine("bricks");
        const auto line = bob->ReadLineContaining(R"("event":"bricks")", 10s);
        auto parsed = tessellon::FromJson<SeenBricks>(line.value_or(""));
        if (parsed.Ok())
            for (const SeenBrick& brick : parsed.Value().bricks)
                if (brick.headClientId == -1 && brick.uuid != base) placed = brick;
        if (!placed) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(placed) << "the console client never saw the brick";
    // Seen first while it is in the hand; then placed where it snapped.
    bob->WriteLine("await " + placed->uuid + " placed");
    EXPECT_TRUE(bob->ReadLineContaining(R"("event":"seen")", 40s)) << "never placed";
    bob->WriteLine("bricks");
    auto listed = tessellon::FromJson<SeenBricks>(
        bob->ReadLineContaining(R"("event":"bricks")", 10s).value_or(""));
    ASSERT_TRUE(listed.Ok());
    std::optional<SeenBrick> under;
    for (const SeenBrick& brick : listed.Value().bricks) {
        if (brick.uuid == placed->uuid) placed = brick;
        if (brick.uuid == base) under = brick;
    }
    ASSERT_TRUE(placed) << "the console client never saw the brick";
    ASSERT_TRUE(under) << "the first brick is gone";
    EXPECT_EQ(placed->type, "4x2");
    EXPECT_EQ(placed->headClientId, -1);
    ASSERT_EQ(placed->pos.size(), 3u);
    ASSERT_EQ(under->pos.size(), 3u);
    EXPECT_NEAR(under->pos[1], -0.0297f, 0.001f) << "the first brick on the floor";
    // One brick layer up, its studs in the first brick's holes (within its 2x4 footprint).
    EXPECT_NEAR(placed->pos[1], under->pos[1] + 0.067136f, 0.001f) << "on the first brick";
    EXPECT_LT(std::abs(placed->pos[0] - under->pos[0]), 0.12f);
    EXPECT_LT(std::abs(placed->pos[2] - under->pos[2]), 0.12f);

    // The leave button took the player out: the console client's list is its own again.
    EXPECT_EQ(ann.Wait(300s), 0) << Log();
    for (int tries = 0; tries < 50 && players.size() != 1; ++tries) {
        players = Players(*bob);
        if (players.size() != 1) std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(players, std::vector<std::string>{"Bob"});
    std::ifstream annIn(annLog);
    const std::string annText{std::istreambuf_iterator<char>(annIn), {}};
    EXPECT_NE(annText.find("Sound plays on"), std::string::npos)
        << "OpenAL on its silent driver: the window game plays sound into it";

    // The pictures: the board fills the middle of the main menu; in the room the view is open,
    // then shows the open picker, the brick held over its ghost on the floor, and the brick
    // placed.
    std::vector<fs::path> shots;
    for (size_t at = annText.find("Screenshot written to "); at != std::string::npos;
         at = annText.find("Screenshot written to ", at + 1)) {
        const size_t start = at + std::string("Screenshot written to ").size();
        shots.emplace_back(annText.substr(start, annText.find('\n', start) - start));
    }
    ASSERT_EQ(shots.size(), 5u) << annText;
    auto load = [](const fs::path& path) {
        Picture p;
        int channels = 0;
        unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &channels, 4);
        if (data) {
            p.rgba.assign(data, data + static_cast<size_t>(p.width) * p.height * 4);
            stbi_image_free(data);
        }
        return p;
    };
    const Picture mainMenu = load(shots[0]), room = load(shots[1]);
    ASSERT_EQ(mainMenu.width, 320);
    ASSERT_EQ(room.width, 320);
    EXPECT_LT(Sum(mainMenu.At(0.5f, 0.5f)), Sum(mainMenu.At(0.05f, 0.05f)) * 85 / 100)
        << "the dark board in the middle of the main menu";
    // The share of a picture in the board's colour: much of the main menu, little of the room.
    const unsigned char* slate = mainMenu.At(0.5f, 0.5f);
    auto boardShare = [&](const Picture& p) {
        size_t near = 0;
        for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
            if (std::abs(p.rgba[i] - slate[0]) < 10 && std::abs(p.rgba[i + 1] - slate[1]) < 10 &&
                std::abs(p.rgba[i + 2] - slate[2]) < 10)
                ++near;
        return double(near) / double(p.rgba.size() / 4);
    };
    EXPECT_GT(boardShare(mainMenu), 0.1);
    EXPECT_LT(boardShare(room), 0.05) << "the board is put away in the room";
    // Brick red: the picker's tiles show red bricks; the placed brick is red under the view.
    auto redShare = [](const Picture& p, float from, float to) {
        size_t red = 0, all = 0;
        for (int y = int(from * float(p.height)); y < int(to * float(p.height)); ++y)
            for (int x = int(from * float(p.width)); x < int(to * float(p.width)); ++x, ++all) {
                const unsigned char* c = p.rgba.data() + (size_t(y) * size_t(p.width) + x) * 4;
                if (c[0] > 140 && c[1] < 90 && c[2] < 90) ++red;
            }
        return all ? double(red) / double(all) : 0.0;
    };
    const Picture picker = load(shots[2]), built = load(shots[4]);
    ASSERT_EQ(picker.width, 320);
    ASSERT_EQ(built.width, 320);
    EXPECT_LT(redShare(room, 0, 1), 0.001) << "no red before the picker opens";
    EXPECT_GT(redShare(picker, 0, 1), 0.003) << "the picker's red bricks";
    EXPECT_GT(redShare(built, 0.25f, 0.75f), 0.02) << "the placed brick before the eyes";
    // The ground: below the horizon the view shows the floor's flat grey, not sky.
    auto floorShare = [](const Picture& p) {
        size_t grey = 0, all = 0;
        for (int y = p.height * 85 / 100; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x, ++all) {
                const unsigned char* c = p.rgba.data() + (size_t(y) * size_t(p.width) + x) * 4;
                const int low = std::min({c[0], c[1], c[2]}), high = std::max({c[0], c[1], c[2]});
                if (high - low < 16 && low > 90) ++grey;
            }
        return all ? double(grey) / double(all) : 0.0;
    };
    const Picture holding = load(shots[3]);
    EXPECT_GT(floorShare(holding), 0.9) << "the floor under the held brick";
    EXPECT_GT(floorShare(built), 0.9) << "the floor under the placed brick";
    bob->WriteLine("quit");
    EXPECT_EQ(bob->Wait(20s), 0);
}

}  // namespace
