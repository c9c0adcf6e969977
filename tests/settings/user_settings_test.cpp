/*
 * Checks UserSettings against a real SQLite key-value store: defaults, clamping and truncation,
 * the recent room list, the change events and the nickname request. The fixture gives each test an
 * empty directory and an open store. Values the component should find have to be written before
 * MakeSettings, because creating it fills in the defaults for what is absent. Tests then go
 * through setters or write to the store directly, and compare the properties, the raw keys and the
 * events fired. Start-up events need a first scene.Frame after the subscriptions. Once Reopen has
 * run, a component made earlier must not be used.
 */
#include "settings/user_settings.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#include "backend/brick_server_interface.h"
#include "backend/user_id.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/storage/sqlite_key_value_store.h"
#include "tests/platform/http/scripted_http_server.h"

namespace tessellon {
namespace {

using testing::ReceivedRequest;
using testing::ScriptedAnswer;
using testing::ScriptedHttpServer;

// Owns the directory, the store and the scene for one test. GoogleTest builds a new fixture object
// for each test, so no setting carries over from one test to the next.
class UserSettingsTest : public ::testing::Test {
protected:
    UserSettingsTest() {
        // The process id and the test name together keep test processes that run side by side
        // apart, for example "tessellon-settings-4711-SliderSettersCutTowardsZero".
        directory = std::filesystem::temp_directory_path() /
                    ("tessellon-settings-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a directory of the same name. Its stored values
        // would be kept by the component and would break the tests that expect defaults. Removing
        // a path that does not exist is no error.
        std::filesystem::remove_all(directory);
        Reopen();
    }
    ~UserSettingsTest() override {
        // The database is closed before its directory is deleted, so no open connection is left on
        // a removed file.
        store.reset();
        std::filesystem::remove_all(directory);
    }

    // Closes the store and opens the same file again, so that later reads can only be answered
    // from disk. ASSERT_TRUE returns from this function alone: after a failed open the store stays
    // null and the caller carries on.
    void Reopen() {
        // The old connection has to go first, otherwise two would be open on one file for a
        // moment.
        store.reset();
        auto opened = SqliteKeyValueStore::Open(directory / "settings.sqlite3");
        ASSERT_TRUE(opened.store) << opened.error;
        store = std::move(opened.store);
    }

    // The settings component on its tagged object, created (defaults written) but not started.
    UserSettings& MakeSettings() {
        GameObject* object = scene.CreateGameObject("UserSettings");
        object->SetTag("UserSettings");
        // The component works on the store that is open at this moment. It does not follow the
        // pointer when Reopen replaces the store.
        return *object->AddComponent<UserSettings>(*store);
    }

    std::filesystem::path directory;
    std::unique_ptr<SqliteKeyValueStore> store;
    // Collects what is logged during the test, so that a test can also require that no error was
    // reported.
    LogCapture log;
    Scene scene;
};

using Stored = std::variant<int, float, std::string>;

TEST_F(UserSettingsTest, FreshStoreHoldsEveryDefault) {
    MakeSettings();
    // The type of each literal selects the getter used below. A float setting therefore needs its
    // f suffix even for zero: 0.0f is read with GetFloat, a plain 0 would be read with GetInt.
    const std::pair<const char*, Stored> defaults[] = {
        {"teleport_triggers", 1},
        {"microphone_enabled", 1},
        {"other_player_mics_enabled", 1},
        {"super_ultra_performance_mode", 0},
        {"play_music", 1},
        {"smooth_rotation", 0},
        {"music_volume", 0.05f},
        {"movement_speed", 0.5f},
        {"rotation_speed", 0.5f},
        {"nickname", std::string()},
        {"brick_click_sounds", 1},
        {"tutorial_played", 0},
        {"recent_rooms", std::string()},
        {"vignette_strength", 0.0f},
        {"render_distance", 10},
        {"player_scale", 5},
        {"push_to_talk", 0},
        {"primary_avatar_color", -14902533},
        {"seconary_avatar_color", -7936},
        {"avatar_mouth", 1},
        {"avatar_eyes", 1},
        {"avatar_hat", 1},
        {"avatar_hat_color", 1},
        {"brick_shininess", 5},
    };
    // Reopened: the defaults are on disk, not only in memory. (The component is not used
    // after this: it refers to the closed store.)
    Reopen();
    for (const auto& [key, value] : defaults) {
        // The key must exist before its value is compared, since the getters return their fallback
        // for an absent key.
        ASSERT_TRUE(store->HasKey(key)) << key;
        if (auto* i = std::get_if<int>(&value)) {
            EXPECT_EQ(store->GetInt(key, 12345), *i) << key;
        } else if (auto* f = std::get_if<float>(&value)) {
            // Compared exactly, not approximately: 0.05f has to come back from the file as the
            // same float.
            EXPECT_EQ(store->GetFloat(key, 99.0f), *f) << key;
        } else {
            EXPECT_EQ(store->GetString(key, "<none>"), std::get<std::string>(value)) << key;
        }
    }
    // The colour lives under the key spelled "seconary_avatar_color", as in the table. Changing
    // the spelling in one place would leave existing stores with a value that is no longer read.
    EXPECT_FALSE(store->HasKey("secondary_avatar_color"));
}

// Writing the defaults must not overwrite what is there: render_distance stays 3 and does not
// become 10, while the secondary colour, which was not set, reads as its default.
TEST_F(UserSettingsTest, StoredValuesAreKeptAndReadThroughTheProperties) {
    store->SetInt("render_distance", 3);
    store->SetString("nickname", "Bo");
    store->SetInt("push_to_talk", 1);
    store->SetInt("microphone_enabled", 2);  // not 1: false
    UserSettings& settings = MakeSettings();
    EXPECT_EQ(settings.RenderDistance(), 3);
    EXPECT_EQ(settings.Nickname(), "Bo");
    EXPECT_TRUE(settings.PushToTalkEnabled());
    EXPECT_FALSE(settings.MicrophoneEnabled());
    EXPECT_EQ(settings.SecondaryAvatarColor(), -7936);

    // The component keeps no copy: a change in the store is seen at once.
    store->SetInt("render_distance", 17);
    EXPECT_EQ(settings.RenderDistance(), 17);
}

// The store and the event get different numbers. SetMusicVolume(0.5f) stores the upper limit 0.1,
// yet subscribers receive 0.5.
TEST_F(UserSettingsTest, ClampingSettersStoreTheClampedValueAndAnnounceThePassedOne) {
    UserSettings& settings = MakeSettings();
    struct Case {
        // Member pointers let one loop drive several settings. The setter, the getter and the
        // event in a row must belong to the same setting, which the compiler cannot check because
        // their types are alike.
        void (UserSettings::*set)(float);
        float (UserSettings::*get)() const;
        UserSettings::SerializableFloatEvent UserSettings::*event;
        float passed;
        float stored;
    };
    const Case cases[] = {
        {&UserSettings::SetMusicVolume, &UserSettings::MusicVolume,
         &UserSettings::MusicVolumeUpdated, 0.5f, 0.1f},
        {&UserSettings::SetMusicVolume, &UserSettings::MusicVolume,
         &UserSettings::MusicVolumeUpdated, -0.2f, 0.0f},
        {&UserSettings::SetMusicVolume, &UserSettings::MusicVolume,
         &UserSettings::MusicVolumeUpdated, 0.07f, 0.07f},
        {&UserSettings::SetMovementSpeed, &UserSettings::MovementSpeed,
         &UserSettings::MovementSpeedUpdated, 1.5f, 1.0f},
        {&UserSettings::SetMovementSpeed, &UserSettings::MovementSpeed,
         &UserSettings::MovementSpeedUpdated, 0.25f, 0.25f},
        {&UserSettings::SetRotationSpeed, &UserSettings::RotationSpeed,
         &UserSettings::RotationSpeedUpdated, -3.0f, 0.0f},
        {&UserSettings::SetVignetteStrength, &UserSettings::VignetteStrength,
         &UserSettings::VignetteStrengthUpdated, 2.0f, 1.0f},
    };
    for (const Case& c : cases) {
        std::vector<float> fired;
        // The callback refers to a vector that lives for one pass of the loop. It is unsubscribed
        // in the same pass, because the next case may fire the same event again after the vector
        // is gone.
        auto token = (settings.*c.event).Subscribe([&](float value) { fired.push_back(value); });
        (settings.*c.set)(c.passed);
        (settings.*c.event).Unsubscribe(token);
        EXPECT_FLOAT_EQ((settings.*c.get)(), c.stored) << c.passed;
        // Comparing the whole vector also checks the number of calls: exactly one event for each
        // setter call.
        EXPECT_EQ(fired, std::vector<float>{c.passed});
    }
    // The last volume stored by the loop was 0.07, so the 0.1 read after reopening can only come
    // from this call.
    settings.SetMusicVolume(0.5f);
    Reopen();  // the component is not used after this: it refers to the closed store
    EXPECT_FLOAT_EQ(store->GetFloat("music_volume"), 0.1f) << "setters save to disk";
}

// The inputs tell truncation from its neighbours: -2.7 gives -2 where rounding down would give -3,
// and 9.999 gives 9 where rounding to nearest would give 10.
TEST_F(UserSettingsTest, SliderSettersCutTowardsZero) {
    UserSettings& settings = MakeSettings();
    std::vector<int> fired;
    settings.RenderDistanceUpdated.Subscribe([&](int value) { fired.push_back(value); });
    settings.SetRenderDistanceF(7.9f);
    EXPECT_EQ(store->GetInt("render_distance"), 7);
    settings.SetPlayerScaleF(-2.7f);
    EXPECT_EQ(settings.PlayerScale(), -2);
    settings.SetBrickShininessF(9.999f);
    EXPECT_EQ(settings.BrickShininess(), 9);
    // Converting NaN to an int is undefined in C++, so the setter needs a defined result for it,
    // and that result is 0.
    settings.SetRenderDistanceF(std::nanf(""));
    EXPECT_EQ(settings.RenderDistance(), 0);
    // Only the render distance is subscribed, so the scale and shininess calls add nothing here.
    // Unlike the clamping setters, this event carries the converted value, 7 and not 7.9.
    EXPECT_EQ(fired, (std::vector<int>{7, 0}));
}

// The list is one comma-separated string. Joining a room takes out its earlier entry and puts it
// in front: "123456", then "654321,123456", then "123456,654321" when the first room is joined
// again.
TEST_F(UserSettingsTest, RecentRoomsPutTheLatestFirstOnce) {
    struct Case {
        const char* stored;
        std::vector<std::string> joins;
        const char* expected;
    };
    // The code "345678" is also the tail of "12345678", so entries must be compared whole; a
    // substring search would damage the longer one. The last row shows that empty entries between
    // stray commas are dropped.
    const Case cases[] = {
        {"", {"123456"}, "123456"},
        {"", {"123456", "654321", "123456"}, "123456,654321"},
        {"", {"12345678", "345678"}, "345678,12345678"},
        {"345678,12345678", {"12345678"}, "12345678,345678"},
        {",111111,,222222,", {"333333"}, "333333,111111,222222"},
    };
    UserSettings& settings = MakeSettings();
    for (const Case& c : cases) {
        // One component serves all cases, because it reads the list from the store again on each
        // call.
        store->SetString("recent_rooms", c.stored);
        for (const std::string& code : c.joins) settings.AddRecentRoom(code);
        EXPECT_EQ(settings.RecentRooms(), c.expected) << c.stored;
    }
}

TEST_F(UserSettingsTest, BooleansAreStoredAsZeroAndOneAndTutorialFiresNothing) {
    UserSettings& settings = MakeSettings();
    int fired = 0;
    // Starts as true so that the false expected at the end has to come from the event.
    bool last = true;
    settings.SmoothRotationEnabledUpdated.Subscribe([&](bool value) {
        ++fired;
        last = value;
    });
    settings.SetSmoothRotationEnabled(true);
    EXPECT_EQ(store->GetInt("smooth_rotation"), 1);
    settings.SetSmoothRotationEnabled(false);
    EXPECT_EQ(store->GetInt("smooth_rotation"), 0);
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(last);

    settings.SetTutorialPlayed(true);
    EXPECT_EQ(store->GetInt("tutorial_played"), 1);
    EXPECT_TRUE(settings.TutorialPlayed());
}

// Fixes the order in which the start-up events fire, since the subscribers all append to one
// shared list.
TEST_F(UserSettingsTest, StartFiresTheStoredValuesInOrderWithoutTheMusicVolume) {
    store->SetInt("render_distance", 3);
    store->SetString("nickname", "Anna");
    UserSettings& settings = MakeSettings();
    std::vector<std::string> fired;
    auto record = [&](const char* name) {
        // The name is copied because it is a parameter of the outer lambda, which has returned
        // long before an event fires. The vector belongs to the test and outlives the calls, so a
        // reference is enough.
        return [&fired, name](auto value) {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
                fired.push_back(std::string(name) + "=" + value);
            } else {
                std::ostringstream text;
                // A stream prints bool as 0 or 1 and 0.0f as "0", which is why the expected list
                // has "mic=1" and "vignette=0".
                text << name << "=" << value;
                fired.push_back(text.str());
            }
        };
    };
    settings.TeleportTriggerEnabledUpdated.Subscribe(record("teleport"));
    settings.MicrophoneEnabledUpdated.Subscribe(record("mic"));
    settings.OtherPlayersMicrophonesEnabledUpdated.Subscribe(record("otherMics"));
    settings.PerformanceModeEnabledUpdated.Subscribe(record("performance"));
    settings.PlayMusicEnabledUpdated.Subscribe(record("music"));
    settings.SmoothRotationEnabledUpdated.Subscribe(record("smooth"));
    // Subscribed although no such entry is expected: if Start announced the volume, an extra
    // "volume=" line would make the comparison fail.
    settings.MusicVolumeUpdated.Subscribe(record("volume"));
    settings.MovementSpeedUpdated.Subscribe(record("move"));
    settings.RotationSpeedUpdated.Subscribe(record("rotate"));
    settings.NicknameUpdated.Subscribe(
        [&](const std::string& value) { fired.push_back("nick=" + value); });
    settings.BrickClickSoundsEnabledUpdated.Subscribe(record("clicks"));
    settings.VignetteStrengthUpdated.Subscribe(record("vignette"));
    settings.RenderDistanceUpdated.Subscribe(record("distance"));
    settings.PlayerScaleUpdated.Subscribe(record("scale"));
    settings.PushToTalkEnabledUpdated.Subscribe(record("ptt"));
    settings.PrimaryAvatarColorUpdated.Subscribe(record("primary"));
    settings.SecondaryAvatarColorUpdated.Subscribe(record("secondary"));
    settings.AvatarMouthUpdated.Subscribe(record("mouth"));
    settings.AvatarEyesUpdated.Subscribe(record("eyes"));
    settings.AvatarHatUpdated.Subscribe(record("hat"));
    settings.AvatarHatColorUpdated.Subscribe(record("hatColor"));
    settings.BrickShininessUpdated.Subscribe(record("shininess"));

    // Creating the component fires nothing these subscribers could see, as they are added
    // afterwards. The first frame runs Start, which announces the stored values.
    scene.Frame(1.0f / 60.0f);  // Start
    const std::vector<std::string> expected = {
        "teleport=1",      "mic=1",      "otherMics=1", "performance=0", "music=1",
        "smooth=0",        "move=0.5",   "rotate=0.5",  "nick=Anna",     "clicks=1",
        "vignette=0",      "distance=3", "scale=5",     "ptt=0",         "primary=-14902533",
        "secondary=-7936", "mouth=1",    "eyes=1",      "hat=1",         "hatColor=1",
        "shininess=5"};
    EXPECT_EQ(fired, expected);
    scene.Frame(1.0f / 60.0f);
    EXPECT_EQ(fired.size(), expected.size()) << "the start-up events fire once";
}

// Steps frames until the server has seen `count` requests to the path; false after 5 s.
bool StepUntilReceived(Scene& scene, ScriptedHttpServer& server, const std::string& path,
                       size_t count) {
    // The limit is real time, not scene time, because the server works independently of the frames
    // stepped here.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (server.ReceivedCount(path) < count) {
        if (std::chrono::steady_clock::now() > limit) return false;
        scene.Frame(1.0f / 60.0f);
        // Gives the server time to receive the request instead of spinning through frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_F(UserSettingsTest, NicknameIsStoredSentAndThenAnnounced) {
    ScriptedHttpServer server;
    server.Answer("/setnickname", ScriptedAnswer::Text("done"));
    GameObject* backend = scene.CreateGameObject("SendBrickToServer");
    backend->SetTag("SendBrickToServer");
    // Directs the backend to the local server. This is set before the first frame, ahead of any
    // request.
    backend->AddComponent<BrickServerInterface>()->hosts.functionsHost = server.url();
    UserSettings& settings = MakeSettings();
    scene.Frame(1.0f / 60.0f);

    settings.SendNicknameToServerOnLoad();  // empty nickname: nothing sent
    // Filled by reading the property inside the event, which shows that the new name is already
    // stored when subscribers hear of it.
    std::string seenInEvent;
    settings.NicknameUpdated.Subscribe(
        [&](const std::string&) { seenInEvent = settings.Nickname(); });
    settings.SetNickname("Anna & Bo");
    // No frame has been stepped since SetNickname, so the event fires within the call and does not
    // wait for the server.
    EXPECT_EQ(seenInEvent, "Anna & Bo");
    ASSERT_TRUE(StepUntilReceived(scene, server, "/setnickname", 1));

    settings.SendNicknameToServerOnLoad();
    // The count covers the whole test, so the second request is awaited as 2 and not as 1.
    ASSERT_TRUE(StepUntilReceived(scene, server, "/setnickname", 2));
    // Each request must carry the full name, so one sent by the early call with no nickname would
    // fail here. The "&" checks the form encoding: unescaped, it would end the field after "Anna
    // ".
    for (const auto& request : server.Received("/setnickname")) {
        const ReceivedRequest::Fields expected{{"userid", UserId::Get()},
                                               {"nickname", "Anna & Bo"}};
        EXPECT_EQ(request.formFields, expected);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
}  // namespace tessellon
