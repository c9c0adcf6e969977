// Several instances of the service on one PostgreSQL database, as behind a balancer: every
// instance answers every path the same.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/engine/log.h"
#include "tests/services/backend/http/backend_http_fixture.h"

namespace tessellon {
namespace {

using testing::BackendUnderTest;
using testing::EncodeForm;
using testing::StorageKind;

const std::string Owner = "0123456789abcdef0123456789abcdef";
const std::string Uuid = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";

// The code goes into the room's service name, "v0.2-" and then the code, and every room gets a
// brick with the same uuid.
std::string SubmitForm(const std::string& code) {
    return testing::SubmitFormWith("v0.2-" + code, Uuid, Owner, "1",
                                   {.posy = "0", .roty = "0", .rotw = "1"});
}

class ManyInstancesTest : public ::testing::Test {
protected:
    // The order matters: the second instance is opened on the database URL of the first, so what
    // they have in common goes through that database.
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        _first = std::make_unique<BackendUnderTest>(StorageKind::Postgres);
        _second = std::make_unique<BackendUnderTest>(_first->DatabaseUrl(), BackendSettings{});
    }

    // A room with one brick, made through the first instance.
    std::string RoomWithABrick() {
        const std::string code = _first->CreateRoom(Owner);
        auto submitted = _first->Post("/brick-submit2", SubmitForm(code));
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot stand
        // in a function that returns the code. The first half guards against a request that got no
        // answer.
        EXPECT_TRUE(submitted && submitted->body == "done");
        return code;
    }

    std::unique_ptr<BackendUnderTest> _first;
    // Declared last and so destroyed first, before the instance whose database URL it was given.
    std::unique_ptr<BackendUnderTest> _second;
};

// The export may finish after "/begin-export" has answered, so the page is polled every 20 ms. A
// failed request or a page without the text counts as not ready yet, and false means that 10
// seconds went by.
bool WaitForPage(BackendUnderTest& backend, const std::string& code, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        auto page = backend.Get("/exports/" + code);
        if (page && page->body.find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST_F(ManyInstancesTest, AnExportMadeByOneInstanceIsServedByTheOther) {
    const std::string code = RoomWithABrick();
    auto begun = _first->Post("/begin-export", EncodeForm({{"room", code}}));
    ASSERT_EQ(begun->body, "Success");
    // The other instance knows of the cool-down: it lives in the database.
    EXPECT_EQ(_second->Post("/begin-export", EncodeForm({{"room", code}}))->body,
              "Error: Room was exported less than 5 minutes ago");

    // Waits on the instance that did not take the request, so the files must have become visible
    // there before they are fetched.
    ASSERT_TRUE(WaitForPage(*_second, code, code + ".gltf"));
    for (const std::string& name : {code + ".gltf", code + ".obj", code + ".mtl"}) {
        SCOPED_TRACE(name);
        auto fromFirst = _first->Get("/exports/" + code + "/" + name);
        auto fromSecond = _second->Get("/exports/" + code + "/" + name);
        ASSERT_TRUE(fromFirst && fromSecond);
        ASSERT_EQ(fromSecond->status, 200);
        EXPECT_FALSE(fromSecond->body.empty());
        // The bytes must match, not just the status, since a balancer may send each download to
        // either instance.
        EXPECT_EQ(fromSecond->body, fromFirst->body);
        EXPECT_EQ(fromSecond->get_header_value("Content-Disposition"),
                  "attachment; filename=\"" + name + "\"");
    }
    EXPECT_EQ(_second->Get("/exports/" + code + "/" + code + ".txt")->status, 404);
    // %2F is an encoded slash, so the name decodes to a path that climbs out of the room's folder.
    // It must be answered as an unknown file.
    EXPECT_EQ(_second->Get("/exports/" + code + "/..%2F" + code + ".gltf")->status, 404);
}

// Two instances with four askers each make 8 threads, and each asks for all 6 rooms: 48 requests,
// of which exactly 6 may be told "Success".
TEST_F(ManyInstancesTest, InstancesAskedAtOnceStartOneExportPerRoom) {
    constexpr int Rooms = 6;
    constexpr int AsksPerInstance = 4;
    std::vector<std::string> codes;
    // The rooms are made before any thread starts, because making them uses the fixture's own
    // client.
    for (int i = 0; i < Rooms; ++i) {
        codes.push_back(RoomWithABrick());
    }
    // Atomics can be neither copied nor moved, so the vector gets its final size here, with every
    // count at zero.
    std::vector<std::atomic<int>> started(Rooms);
    std::vector<std::thread> askers;
    for (int instance = 0; instance < 2; ++instance) {
        for (int ask = 0; ask < AsksPerInstance; ++ask) {
            // The instance number is captured by value because the loop changes it while the
            // threads run. The rest is captured by reference and outlives the threads, which are
            // joined below.
            askers.emplace_back([&, instance] {
                // A client of its own: the fixture's one client is not shared between threads.
                const int port = (instance == 0 ? _first : _second)->Port();
                httplib::Client client("127.0.0.1", port);
                client.set_read_timeout(10);
                for (int room = 0; room < Rooms; ++room) {
                    auto answer = client.Post("/begin-export", EncodeForm({{"room", codes[room]}}),
                                              "application/x-www-form-urlencoded");
                    // Only a "Success" counts; a refusal or a failed request leaves the count
                    // alone, so a room that nobody managed to export shows up as 0.
                    if (answer && answer->body == "Success") {
                        ++started[room];
                    }
                }
            });
        }
    }
    for (std::thread& asker : askers) {
        asker.join();
    }
    for (int room = 0; room < Rooms; ++room) {
        EXPECT_EQ(started[room].load(), 1) << "room " << codes[room];
    }
}

TEST(BehindABalancerTest, QuotasCountTheClientTheTrustedBalancerNames) {
    Log::SetConsoleEnabled(false);
    BackendSettings settings;
    settings.createRoomPerAddress = {2, 3600};
    // Far above what the test sends, so a 429 can only come from the limit per address.
    settings.createRoomPerUser = {100, 3600};
    const auto create = [](BackendUnderTest& backend, const std::string& client, int user) {
        httplib::Client http("127.0.0.1", backend.Port());
        http.set_read_timeout(10);
        // 31 zeros and one digit make an id of 32 characters. Each call passes another user, so no
        // user gets near the limit of its own.
        const std::string userId = std::string(31, '0') + std::to_string(user % 10);
        auto answer =
            http.Post("/create-room", {{"X-Forwarded-For", client}},
                      EncodeForm({{"name", "Room"}, {"userid", userId}, {"minorversion", "0.2"}}),
                      "application/x-www-form-urlencoded");
        // 0 stands for no answer and equals no HTTP status, so a failed connection fails the
        // comparison.
        return answer ? answer->status : 0;
    };

    settings.trustedProxies = "127.0.0.1";
    BackendUnderTest balanced(StorageKind::Sqlite, settings);
    EXPECT_EQ(create(balanced, "203.0.113.1", 1), 200);
    EXPECT_EQ(create(balanced, "203.0.113.1", 2), 200);
    EXPECT_EQ(create(balanced, "203.0.113.1", 3), 429);
    EXPECT_EQ(create(balanced, "203.0.113.2", 4), 200);  // another player behind the balancer

    // Without the setting the header is nobody's word: every request is the peer's.
    settings.trustedProxies.clear();
    BackendUnderTest direct(StorageKind::Sqlite, settings);
    EXPECT_EQ(create(direct, "203.0.113.1", 1), 200);
    EXPECT_EQ(create(direct, "203.0.113.2", 2), 200);
    // Three different addresses in the header, but one peer, which has used up its two rooms.
    EXPECT_EQ(create(direct, "203.0.113.3", 3), 429);
}

}  // namespace
}  // namespace tessellon
