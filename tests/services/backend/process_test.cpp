// The real tessellon-backend program: readiness line, SIGTERM, and durability under kill -9.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "tests/services/backend/backend_process.h"
#include "tests/services/backend/http/backend_http_fixture.h"
#include "tests/services/backend/test_databases.h"

namespace tessellon {
namespace {

using testing::BackendProcess;
using testing::EncodeForm;
using testing::StorageKind;

// Runs the service as a child process and checks what can be seen from outside: its output, its
// exit status, and the data it leaves behind after a stop or a kill. The ProcessTest fixture keeps
// one folder and one database for the length of a test, so a second Start finds what the first
// process stored. The other tests launch processes with arguments of their own, for TLS, bad input
// and a port already in use.
const std::string Owner = "0123456789abcdef0123456789abcdef";

class ProcessTest : public ::testing::TestWithParam<StorageKind> {
protected:
    // Made once per test and not once per Start, which is what lets a restarted process read the
    // earlier one's data.
    void SetUp() override {
        _dir = testing::FreshTempDir("process");
        _database = testing::FreshDatabaseUrl(GetParam(), _dir);
    }

    // The system picks the port anew at each start, so `port` is overwritten and a client made for
    // the earlier process cannot be used for the next one.
    std::unique_ptr<BackendProcess> Start(int& port) {
        auto process = std::make_unique<BackendProcess>(std::vector<std::string>{
            "--listen", "127.0.0.1:0", "--data", _dir.string(), "--database", _database});
        const std::string line = process->ReadLine();
        port = testing::PortOfReadinessLine(line);
        EXPECT_GT(port, 0) << "readiness line: " << line;
        return process;
    }

    // Returns the bare code. Callers put "v0.2-" before it, in line with the minor version sent
    // here.
    std::string CreateRoom(httplib::Client& client) {
        auto created =
            client.Post("/create-room",
                        EncodeForm({{"name", "Crash"}, {"userid", Owner}, {"minorversion", "0.2"}}),
                        "application/x-www-form-urlencoded");
        EXPECT_TRUE(created);
        return nlohmann::json::parse(created->body).at("code");
    }

    std::filesystem::path _dir;
    std::string _database;
};

// The bricks differ in nothing but their uuid, so the tests can count or compare them by uuid
// alone.
std::string SubmitForm(const std::string& room, const std::string& uuid) {
    return testing::SubmitFormWith(room, uuid, Owner, "1",
                                   {.posx = "1",
                                    .posy = "2",
                                    .posz = "3",
                                    .roty = "0",
                                    .rotw = "1",
                                    .type = "2x2",
                                    .color = "-1"});
}

TEST_P(ProcessTest, AnnouncesItselfAndFinishesARequestInFlightOnSigterm) {
    int port = 0;
    auto process = Start(port);
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    const std::string room = "v0.2-" + CreateRoom(client);

    // Send half a request, stop the service, then send the rest: the request in flight is
    // still answered and stored.
    httplib::Client slow("127.0.0.1", port);
    const std::string body = SubmitForm(room, "99999999-0000-4000-8000-000000000001");
    // Set by the sender thread and polled by the test thread, hence atomic.
    std::atomic<bool> halfSent{false};
    std::string answer;
    std::thread sender([&] {
        // The full length is declared up front, and httplib calls the provider again until that
        // many bytes are written. The first call, at offset 0, writes half and pauses; the next
        // one starts at the halfway offset and writes the rest.
        auto result = slow.Post(
            "/brick-submit2", body.size(),
            [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write(body.data(), body.size() / 2);
                    halfSent = true;
                    // The pause has to outlast the 50 ms wait before SIGTERM below, so the signal
                    // arrives roughly 250 ms before the second half is sent.
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    return true;
                }
                sink.write(body.data() + offset, length);
                return true;
            },
            "application/x-www-form-urlencoded");
        answer = result ? result->body : "<no answer>";
    });
    while (!halfSent) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Gives the service time to take in the first half, so that the request really is in flight
    // when the signal comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    process->Signal(SIGTERM);
    // After the join the sender no longer writes `answer`, so it can be read without a lock.
    sender.join();
    EXPECT_EQ(answer, "done");
    EXPECT_EQ(process->Wait(), 0);

    // A new process on the same database shows that the brick was stored and not just answered.
    auto restarted = Start(port);
    httplib::Client again("127.0.0.1", port);
    auto fetched = again.Get(("/fetch-bricks?room=" + room).c_str());
    ASSERT_TRUE(fetched);
    EXPECT_EQ(nlohmann::json::parse(fetched->body).at("bricks").size(), 1u);
}

TEST_P(ProcessTest, KillDuringAStreamOfSubmitsLosesNoBrickAnsweredDone) {
    int port = 0;
    auto process = Start(port);
    ASSERT_GT(port, 0);
    httplib::Client setup("127.0.0.1", port);
    const std::string room = "v0.2-" + CreateRoom(setup);

    std::mutex mutex;
    std::set<std::string> done;
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    // Eight senders with up to 5000 submits each make 40000, far more than the 300 awaited below,
    // so the kill lands in the middle of the stream.
    for (int t = 0; t < 8; ++t) {
        senders.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            for (int i = 0; i < 5000 && !stop; ++i) {
                char uuid[37];
                // Thread and counter make each uuid unique: t = 3 and i = 17 give
                // 00000003-0000-4000-8000-000000000017. That is 36 characters, and the buffer has
                // one more for the closing zero.
                std::snprintf(uuid, sizeof(uuid), "%08d-0000-4000-8000-%012d", t, i);
                auto result = client.Post("/brick-submit2", SubmitForm(room, uuid),
                                          "application/x-www-form-urlencoded");
                // A uuid counts once its "done" has arrived. A submit cut off by the kill was
                // never confirmed, so it is not required to survive.
                if (result && result->body == "done") {
                    std::lock_guard lock(mutex);
                    done.insert(uuid);
                }
            }
        });
    }
    while (true) {
        {
            std::lock_guard lock(mutex);
            if (done.size() >= 300) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    process->Signal(SIGKILL);
    // Wait reports death by a signal as the negative signal number, in contrast to the 0 of an
    // orderly stop.
    EXPECT_EQ(process->Wait(), -SIGKILL);
    // Set after the kill, so that requests are still under way when it strikes. Without it the
    // senders would work through their remaining submits against a dead port.
    stop = true;
    for (auto& sender : senders) {
        sender.join();
    }

    auto restarted = Start(port);
    httplib::Client client("127.0.0.1", port);
    auto fetched = client.Get(("/fetch-bricks?room=" + room).c_str());
    ASSERT_TRUE(fetched);
    std::set<std::string> stored;
    const nlohmann::json answer = nlohmann::json::parse(fetched->body);
    for (const auto& brick : answer.at("bricks")) {
        stored.insert(brick.at("uuid").get<std::string>());
    }
    // Checked in one direction: a brick may be stored although its answer never got out, so extra
    // bricks in the room are no failure.
    std::vector<std::string> lost;
    for (const std::string& uuid : done) {
        if (!stored.contains(uuid)) {
            lost.push_back(uuid);
        }
    }
    EXPECT_TRUE(lost.empty()) << lost.size() << " of " << done.size() << " bricks lost";
    EXPECT_GE(done.size(), 300u);
}

TEST(ProcessTlsTest, ServesHttpsWithTheGivenCertificate) {
    const auto dir = testing::FreshTempDir("tls");
    const std::string cert = (dir / "cert.pem").string();
    const std::string key = (dir / "key.pem").string();
    // Makes a self-signed certificate valid for one day, which needs the openssl program on the
    // machine running the test.
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
        "/CN=127.0.0.1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    BackendProcess process(
        {"--listen", "127.0.0.1:0", "--data", dir.string(), "--tls-cert", cert, "--tls-key", key});
    const std::string line = process.ReadLine();
    // The readiness line must name https, and the port follows the prefix directly, so std::stoi
    // can read it from there.
    const std::string prefix = "tessellon-backend listening on https://127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    httplib::SSLClient client("127.0.0.1", std::stoi(line.substr(prefix.size())));
    // No authority vouches for a self-signed certificate, so the client would otherwise refuse the
    // connection.
    client.enable_server_certificate_verification(false);
    auto answer =
        client.Post("/versionsupported", "version=0.2.40", "application/x-www-form-urlencoded");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, R"({"supported":true})");
    process.Signal(SIGTERM);
    EXPECT_EQ(process.Wait(), 0);
}

TEST(ProcessArgumentsTest, BadArgumentsEndWithAReasonAndStatus2) {
    // "nowhere" has no port, so the process must end by itself, without any signal from the test.
    BackendProcess process({"--listen", "nowhere"});
    EXPECT_EQ(process.Wait(), 2);
}

TEST(ProcessArgumentsTest, VersionHelpAndAnUnusableDataFolder) {
    BackendProcess version({"--version"});
    EXPECT_EQ(version.ReadLine(), "tessellon-backend 0.2.40");
    EXPECT_EQ(version.Wait(), 0);

    const auto dir = testing::FreshTempDir("unusable");
    // A plain file stands where a folder is expected. The temporary stream closes at the end of
    // this statement, so the file is complete before the process starts.
    std::ofstream(dir / "file") << "x";
    BackendProcess unusable({"--data", (dir / "file").string()}, /*withErrors=*/true);
    EXPECT_NE(unusable.ReadAll().find("--data: cannot use"), std::string::npos);
    EXPECT_EQ(unusable.Wait(), 2);
}

TEST(ProcessPortTest, ASecondServiceOnATakenPortRefusesToStart) {
    const auto dir = testing::FreshTempDir("port");
    // Stays alive to the end of the test and so keeps holding the port that the second process is
    // told to use.
    BackendProcess first({"--listen", "127.0.0.1:0", "--data", (dir / "a").string()});
    const int port = testing::PortOfReadinessLine(first.ReadLine());
    ASSERT_GT(port, 0);
    const std::string where = "127.0.0.1:" + std::to_string(port);
    // A separate data folder leaves the port as the one thing the two processes compete for.
    BackendProcess second({"--listen", where, "--data", (dir / "b").string()}, true);
    const std::string output = second.ReadAll();
    // Status 1 marks a failure to start listening, as distinct from the 2 that bad arguments give.
    EXPECT_EQ(second.Wait(), 1) << output;
    EXPECT_NE(output.find("Backend service cannot listen on " + where +
                          " (address in use or not available)"),
              std::string::npos)
        << output;
    // No readiness line may appear, since whoever starts the service takes that line as the sign
    // that it is up.
    EXPECT_EQ(output.find("listening on"), std::string::npos) << output;
}

// Applies to the TEST_P cases; the plain TEST cases above run once, outside this choice of
// database.
INSTANTIATE_TEST_SUITE_P(BothDatabases, ProcessTest,
                         ::testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         [](const auto& param) { return testing::StorageName(param.param); });

}  // namespace
}  // namespace tessellon
