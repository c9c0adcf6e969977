#include "tests/services/backend/test_databases.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace tessellon::testing {
namespace {

std::string RunAndRead(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        output += buffer;
    }
    if (pclose(pipe) != 0) {
        throw std::runtime_error("failed: " + command);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) {
        output.pop_back();
    }
    return output;
}

// Started on first use when the test run did not provide a server; stopped at exit.
class OwnPostgresServer {
public:
    OwnPostgresServer() {
        _dir = FreshTempDir("pg");
        _url = RunAndRead(std::string("'") + TESSELLON_PG_TEST_SERVER + "' start '" +
                          _dir.string() + "'");
    }
    ~OwnPostgresServer() {
        std::system((std::string("'") + TESSELLON_PG_TEST_SERVER + "' stop '" + _dir.string() +
                     "' >/dev/null 2>&1")
                        .c_str());
    }
    const std::string& Url() const { return _url; }

private:
    std::filesystem::path _dir;
    std::string _url;
};

std::string ServerUrl() {
    if (const char* dir = std::getenv("TESSELLON_TEST_POSTGRES_DIR"); dir && *dir) {
        std::ifstream file(std::filesystem::path(dir) / "url");
        std::string url;
        if (std::getline(file, url) && !url.empty()) {
            return url;
        }
    }
    static OwnPostgresServer server;
    return server.Url();
}

struct TempDirs {
    std::mutex mutex;
    std::vector<std::filesystem::path> dirs;
    ~TempDirs() {
        for (const auto& dir : dirs) {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }
};

TempDirs& Temps() {
    static TempDirs temps;
    return temps;
}

}  // namespace

const char* StorageName(StorageKind kind) {
    return kind == StorageKind::Sqlite ? "Sqlite" : "Postgres";
}

std::filesystem::path FreshTempDir(const std::string& label) {
    static std::atomic<int> counter{0};
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("tessellon-backend-test-" + label + "-" +
                                 std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Temps();  // constructed before the first entry, so destroyed after every user
    std::lock_guard lock(Temps().mutex);
    Temps().dirs.push_back(dir);
    return dir;
}

std::string FreshDatabaseUrl(StorageKind kind, const std::filesystem::path& dir) {
    static std::atomic<int> counter{0};
    if (kind == StorageKind::Sqlite) {
        return "sqlite:" + (dir / ("db" + std::to_string(counter++) + ".sqlite3")).string();
    }
    const std::string server = ServerUrl();
    const std::string name = "t_" + std::to_string(getpid()) + "_" + std::to_string(counter++) +
                             "_" + std::to_string(std::rand() % 100000);
    PGconn* conn = PQconnectdb(server.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string message = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("test PostgreSQL server unreachable: " + message);
    }
    PGresult* result = PQexec(conn, ("CREATE DATABASE " + name).c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    PQfinish(conn);
    if (!ok) {
        throw std::runtime_error("cannot create test database " + name);
    }
    const std::size_t slash = server.find(":///");
    const std::size_t query = server.find('?');
    return server.substr(0, slash + 4) + name + server.substr(query);
}

}  // namespace tessellon::testing
