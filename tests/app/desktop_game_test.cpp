// The game in its real window under a private X server: a script played through the window's
// event path, and the pictures it leaves.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stb_image.h>

#include "app/desktop_screenshots.h"

namespace {

namespace fs = std::filesystem;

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

}  // namespace
