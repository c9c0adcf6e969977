#pragma once

// The fixture of the end-to-end tests: the real backend and room service on loopback, started
// afresh for every test in a folder of its own, and console clients of them.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/console_answer.h"
#include "tests/support/loopback_services.h"

namespace tessellon::testing {

// The answer line as T; a missing or unreadable line fails the test and gives T{}.
template <class T>
T Parse(const std::optional<std::string>& line) {
    auto answer = ReadConsoleAnswer<T>(line);
    EXPECT_TRUE(answer.ok()) << answer.error;
    return std::move(answer.value);
}

// A "bricks" answer: the bricks of the client's scene, each read as B.
template <class B>
struct BricksAnswerOf {
    std::vector<B> bricks;
    template <class V>
    void Fields(V& v) {
        v("bricks", bricks);
    }
};

class EndToEndTest : public ::testing::Test {
protected:
    explicit EndToEndTest(const std::string& name)
        : _folder("tessellon-" + name + "-e2e"), dir(_folder.path()) {}

    void SetUp() override {
        services.emplace(dir, Options());
        ASSERT_TRUE(services->started()) << services->error();
        backendUrl = services->backendUrl();
        roomsAddress = services->roomsAddress();
    }

    // How the services are started (made before they start, so it may write into `dir`).
    virtual LoopbackOptions Options() { return {}; }

    std::unique_ptr<ChildProcess> Client(const std::string& user,
                                         const std::vector<std::string>& extra = {}) {
        return services->Client(user, extra);
    }

    // Sends a console command and reads its answer as T. Notices (what happens unasked) come
    // between the answers; an answer has an "event".
    template <class T>
    static T AskAs(ChildProcess& client, const std::string& command,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        client.WriteLine(command);
        return Parse<T>(client.ReadLineContaining("\"event\"", timeout));
    }
    // The bricks the client's scene holds, each read as B.
    template <class B>
    static std::vector<B> SceneBricks(ChildProcess& client) {
        client.WriteLine("bricks");
        return Parse<BricksAnswerOf<B>>(
                   client.ReadLineContaining("\"bricks\"", std::chrono::seconds(10)))
            .bricks;
    }

private:
    TemporaryFolder _folder;  // goes after the services, which are declared below

protected:
    std::filesystem::path dir;
    std::optional<LoopbackServices> services;
    std::string backendUrl;
    std::string roomsAddress;
};

}  // namespace tessellon::testing
