// The ceiling of this machine for the backend's loads: the same HTTP library with the same
// settings, answering fixed texts without touching storage.
//   backend_bench_ceiling PORT [BRICKS]
// POST /brick-submit2 reads the body and answers "done"; GET /fetch-bricks answers a fixed
// room of BRICKS bricks (default 50000) built once at start.

#include <httplib.h>

#include <cstdio>
#include <string>

#include "services/backend/storage/brick_json.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PORT [BRICKS]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int count = argc > 2 ? std::atoi(argv[2]) : 50000;
    tessellon::FetchAnswerWriter writer;
    for (int i = 0; i < count; ++i) {
        tessellon::BrickValues brick;
        char uuid[37];
        std::snprintf(uuid, sizeof(uuid), "00000000-0000-4000-8000-%012d", i);
        brick.uuid = uuid;
        brick.type = "4x2";
        brick.color = -16776961 + i;
        brick.posX = static_cast<float>(i % 100) * 0.0560751f;
        brick.posY = static_cast<float>(i / 10000) * 0.067136f;
        brick.posZ = static_cast<float>((i / 100) % 100) * 0.0560751f;
        writer.Add(brick);
    }
    const std::string room = writer.Finish("01234567");

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server.set_keep_alive_max_count(100000);
    server.set_keep_alive_timeout(2);
    server.set_tcp_nodelay(true);
    server.Post("/brick-submit2", [](const httplib::Request&, httplib::Response& response,
                                     const httplib::ContentReader& reader) {
        std::string body;
        reader([&](const char* data, std::size_t length) {
            body.append(data, length);
            return true;
        });
        response.set_content("done", "text/plain; charset=utf-8");
    });
    server.Get("/fetch-bricks", [&room](const httplib::Request&, httplib::Response& response) {
        response.set_content(room, "application/json");
    });
    std::printf("backend_bench_ceiling listening on http://127.0.0.1:%d\n", port);
    std::fflush(stdout);
    return server.listen("127.0.0.1", port) ? 0 : 1;
}
