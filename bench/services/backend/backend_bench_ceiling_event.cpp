// The ceiling of the service's own HTTP server: the event-driven server the backend runs on,
// with its default settings, answering the same fixed texts as backend_bench_ceiling (the
// HTTP library the backend used before) without touching storage.
//   backend_bench_ceiling_event PORT [BRICKS] [IO_THREADS]

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "services/backend/http/http_server.h"
#include "services/backend/storage/brick_json.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PORT [BRICKS]\n", argv[0]);
        return 2;
    }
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
    auto room = std::make_shared<const std::string>(writer.Finish("01234567"));

    tessellon::HttpServerSettings settings;
    settings.port = std::atoi(argv[1]);
    if (argc > 3) settings.ioThreads = std::atoi(argv[3]);
    tessellon::HttpServer server(
        settings,
        [room](tessellon::HttpRequest& request) {
            if (request.path == "/fetch-bricks") {
                tessellon::HttpReply reply;
                reply.contentType = "application/json";
                reply.holder = room;
                reply.view = *room;
                return reply;
            }
            return tessellon::HttpReply::Text(200, "done");
        },
        {}, [](const tessellon::HttpRequest&) { return true; });  // fixed answers never wait
    server.Bind();
    std::printf("backend_bench_ceiling_event listening on http://127.0.0.1:%d\n", settings.port);
    std::fflush(stdout);
    server.Serve();
    return 0;
}
