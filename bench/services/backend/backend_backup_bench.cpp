// A live backup of a large SQLite database while clients submit bricks, through the real
// programs on loopback:
//   backend_backup_bench [--megabytes N] [--clients N] [--seconds S] [--dir DIR] [--scheduled]
// Fills DIR/live.sqlite3 to N MB (1024) of stored bricks unless it is already that large
// (DIR defaults to a fresh folder under /tmp, removed at the end; a given DIR is kept, so
// that runs can share the seeded database), starts tessellon-backend on it, lets N clients
// (32) submit bricks into rooms of their own without pause, and after S seconds (5) runs
// `tessellon-backend backup --to`; S seconds after the backup the clients stop. Prints the
// submit latencies before, during and after the backup, the backup's duration and size, and
// the WAL's size when the backup ended. With --scheduled the service backs itself up instead
// (--backup-every), about 3 S seconds after it started. Every wait is bounded; the program
// ends by itself.

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/services/backend/seed_bricks.h"
#include "platform/engine/log.h"
#include "services/backend/storage/open_storage.h"

// Measures how long brick submits take while a live SQLite database is being backed up. After
// seeding, main spawns the service, reads its port from the first output line and creates one room
// per client over HTTP. One thread per client then submits without pause and records a Sample each
// time, while the main thread only runs or awaits the backup and notes the times that separate the
// phases. Once the threads are joined, PrintPhase assigns the samples to phases by their sending
// time. Seeding has to end before the service starts, and the joins have to come before the
// samples are read.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The same user id owns the seeded rooms and the rooms made over HTTP and sends every submit, so
// clients write only to rooms of their own user.
const std::string Owner = "0123456789abcdef0123456789abcdef";

// A pid of -1 means that the pipe or the spawn failed; main checks it before it uses the port.
struct Child {
    pid_t pid = -1;
    int out = -1;  // its standard output
};

// Standard error goes to `errors` (appended), so the service's log stays out of the figures.
Child Spawn(std::vector<std::string> arguments, const fs::path& errors) {
    int ends[2];
    if (pipe(ends) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // The program's path becomes argv[0], so callers pass only what follows it.
    arguments.insert(arguments.begin(), TESSELLON_BACKEND_EXE);
    std::vector<char*> argv;
    // These pointers lead into the strings of arguments, which must not be changed or moved until
    // the spawn has returned.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    Child child;
    const int rc =
        posix_spawn(&child.pid, TESSELLON_BACKEND_EXE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, ReadLine gets end of file when the child
    // exits without a word, instead of waiting forever.
    close(ends[1]);
    child.out = ends[0];
    // After a failed spawn the pid's value is unspecified, so it is set back to the failure mark.
    if (rc != 0) child.pid = -1;
    return child;
}

// Reads byte by byte so that nothing past the newline is taken from the pipe. End of file or an
// error returns what came so far, possibly an empty string.
std::string ReadLine(int fd) {
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// The exit status, or -1 when it did not end within the time.
int WaitFor(pid_t pid, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        int status = 0;
        // waitpid has no time-out of its own, so it is polled without blocking. A child ended by a
        // signal also gives -1.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    // Collects the killed child, so that it does not remain as a zombie.
    waitpid(pid, nullptr, 0);
    return -1;
}

// A missing file counts as 0 bytes, so a database not yet created or an absent WAL needs no
// special case.
std::uintmax_t SizeOf(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// Stored bricks in rooms of 50,000 until the file holds `megabytes`.
void Seed(const fs::path& database, std::uintmax_t megabytes) {
    auto storage = tessellon::OpenStorage("sqlite:" + database.string());
    const auto started = Clock::now();
    long long bricks = 0;
    // Fresh commits may still sit in the WAL, so both files count towards the goal. The test runs
    // once per room, so the total can pass the goal by up to one room.
    for (int room = 0; SizeOf(database) + SizeOf(database.string() + "-wal") < megabytes << 20;
         ++room) {
        char code[16];
        std::snprintf(code, sizeof code, "%06d", 900000 + room);
        std::vector<tessellon::StorageChange> changes;
        changes.push_back(tessellon::CreateRoomChange{{code, "Seed", Owner, "0.2", false}, 0});
        for (int i = 0; i < 50000; ++i) {
            changes.push_back(tessellon::SubmitBrickChange{
                code, Owner, tessellon::bench::SeedBrick(room, i, i % 3 == 0 ? "2x2" : "4x2"),
                1.0});
            // The room itself is the first change, so the first batch holds it and 9,999 bricks.
            // The 50,001 changes of a room make five full batches and one last brick, which the
            // Apply after the loop stores.
            if (changes.size() >= 10000) {
                storage->Apply(changes);
                changes.clear();
            }
        }
        storage->Apply(changes);
        bricks += 50000;
    }
    std::printf("seeded %lld bricks, %.0f MB, in %.1f s\n", bricks,
                static_cast<double>(SizeOf(database)) / (1 << 20),
                std::chrono::duration<double>(Clock::now() - started).count());
}

// The first line of the log that holds `part` (polled), or none within ten minutes.
std::optional<std::string> AwaitLogLine(const fs::path& log, const std::string& part) {
    const auto deadline = Clock::now() + std::chrono::minutes(10);
    while (Clock::now() < deadline) {
        // The log is opened anew and read from its start on each pass, so lines added since the
        // last pass are seen.
        std::ifstream file(log);
        for (std::string line; std::getline(file, line);) {
            if (line.find(part) != std::string::npos) return line;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

struct Sample {
    Clock::time_point sent;
    double ms = 0;
    bool done = false;
};

// A submit belongs to the phase in which it was sent, even if its answer came in the next one. The
// range excludes its end, so a submit on a boundary counts once. Failed submits stay in the
// latencies and are also counted apart.
void PrintPhase(const char* name, std::vector<Sample>& all, Clock::time_point from,
                Clock::time_point to) {
    std::vector<double> ms;
    std::size_t failed = 0;
    for (const Sample& sample : all) {
        if (sample.sent >= from && sample.sent < to) {
            ms.push_back(sample.ms);
            failed += !sample.done;
        }
    }
    std::sort(ms.begin(), ms.end());
    // Picks from the sorted times by truncated index: with 4 samples, q 0.5 gives index 2, the
    // third smallest. The limit to the last index covers a q close to 1.
    auto at = [&](double q) {
        return ms.empty()
                   ? 0.0
                   : ms[std::min(ms.size() - 1,
                                 static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
    };
    const double seconds = std::chrono::duration<double>(to - from).count();
    std::printf(
        "%-7s %6zu submits %8.0f/s  p50 %6.2f ms  p99 %6.2f ms  max %7.2f ms  not done %zu\n", name,
        ms.size(), static_cast<double>(ms.size()) / seconds, at(0.5), at(0.99),
        ms.empty() ? 0.0 : ms.back(), failed);
}

}  // namespace

int main(int argc, char** argv) {
    std::uintmax_t megabytes = 1024;
    int clients = 32;
    int seconds = 5;
    std::optional<fs::path> given;
    bool scheduled = false;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (flag == "--scheduled") {
            scheduled = true;
            // This flag takes no value, so it must skip the extra step at the end of the loop that
            // passes over one.
            continue;
        }
        if (flag == "--megabytes") {
            megabytes = std::stoul(value);
        } else if (flag == "--clients") {
            clients = std::stoi(value);
        } else if (flag == "--seconds") {
            seconds = std::stoi(value);
        } else if (flag == "--dir") {
            given = value;
        } else {
            std::fprintf(stderr, "unknown option %s\n", flag.c_str());
            return 2;
        }
        ++i;
    }
    // Otherwise, writing to a connection that the service has closed could end the whole benchmark
    // instead of failing one submit.
    signal(SIGPIPE, SIG_IGN);
    tessellon::Log::SetConsoleEnabled(false);
    const fs::path dir =
        given ? *given
              : fs::temp_directory_path() / ("tessellon-backup-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path database = dir / "live.sqlite3";
    const fs::path backup = dir / "backup.sqlite3";
    // A backup left in a shared folder by an earlier run would otherwise be measured as this run's
    // result.
    fs::remove(backup);
    try {
        // A database of at least nine tenths of the wanted size is reused: for 1024 MB that is
        // 921.6 MB. Seeding counts the WAL too, so the main file alone may end a little short.
        if (SizeOf(database) < (megabytes << 20) * 9 / 10) Seed(database, megabytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "seeding failed: %s\n", e.what());
        return 1;
    }
    const std::string url = "sqlite:" + database.string();
    std::vector<std::string> serviceArguments = {"--listen",
                                                 "127.0.0.1:0",
                                                 "--data",
                                                 (dir / "data").string(),
                                                 "--database",
                                                 url,
                                                 "--max-connections-per-address",
                                                 "100000",
                                                 "--create-room-per-address",
                                                 "0",
                                                 "--create-room-per-user",
                                                 "0"};
    if (scheduled) {
        // The first backup comes after a long "before"; the second only after "after" ended
        // (for backups that take less than two phases).
        const std::vector<std::string> backups = {
            "--backup-every", std::to_string(3 * seconds) + "s",
            "--backup-dir",   (dir / "backups").string(),
            "--backup-keep",  "1"};
        serviceArguments.insert(serviceArguments.end(), backups.begin(), backups.end());
        // Every file found in this folder after the backup is renamed to the result, so older ones
        // must be gone first.
        fs::remove_all(dir / "backups");
    }
    // Spawn appends to the log and AwaitLogLine takes the first match, so a backup line from an
    // earlier run would be mistaken for this one's.
    fs::remove(dir / "service.log");
    Child service = Spawn(serviceArguments, dir / "service.log");
    // Blocks until the service has printed a line or closed its output, so no request is sent
    // before it listens.
    const std::string ready = ReadLine(service.out);
    const std::size_t colon = ready.rfind(':');
    if (service.pid < 0 || ready.find("listening on") == std::string::npos) {
        std::fprintf(stderr, "the service did not start: %s\n", ready.c_str());
        return 1;
    }
    const int port = std::stoi(ready.substr(colon + 1));

    std::vector<std::string> rooms;
    {
        httplib::Client setup("127.0.0.1", port);
        for (int c = 0; c < clients; ++c) {
            auto created =
                setup.Post("/create-room", "name=Bench&userid=" + Owner + "&minorversion=0.2",
                           "application/x-www-form-urlencoded");
            const std::size_t at = created ? created->body.find("\"code\":\"") : std::string::npos;
            // The code starts 8 characters after the match, the length of the searched text. A
            // quote right there means an empty code, which counts as a failure just like a missing
            // one.
            if (at == std::string::npos || created->body.compare(at + 8, 1, "\"") == 0) {
                std::fprintf(stderr, "create-room failed\n");
                kill(service.pid, SIGKILL);
                return 1;
            }
            rooms.push_back("v0.2-" + created->body.substr(at + 8, 6));
        }
    }

    std::atomic<bool> stop{false};
    // Each thread appends to its own inner vector, and the outer one keeps its size while they
    // run, so no lock is needed.
    std::vector<std::vector<Sample>> samples(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            // Limits the wait for an answer, since a thread looks at stop only between submits.
            client.set_read_timeout(30, 0);
            std::vector<Sample>& mine = samples[static_cast<std::size_t>(c)];
            // Room for 200,000 samples up front keeps the vector from being copied to a larger
            // block between submits.
            mine.reserve(200000);
            for (int i = 0; !stop; ++i) {
                char uuid[37];
                // Client and submit number together keep the ids distinct: client 3 and submit 17
                // give be7c0003-0000-4000-8000-000000000017, 36 characters and the closing zero.
                std::snprintf(uuid, sizeof uuid, "be7c%04d-0000-4000-8000-%012d", c, i);
                const std::string body =
                    "posx=1.5&posy=0.1&posz=2&rotx=0&roty=0&rotz=0&rotw=1&type=4x2&matId=0&"
                    "color=-1&room=" +
                    rooms[static_cast<std::size_t>(c)] + "&brickid=" + uuid + "&userid=" + Owner +
                    "&headClientId=-1&timestamp=" + std::to_string(i + 1);
                Sample sample;
                sample.sent = Clock::now();
                auto result =
                    client.Post("/brick-submit2", body, "application/x-www-form-urlencoded");
                sample.ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - sample.sent).count();
                // A failed request gives an empty result, which must be tested before its body is
                // read. Any answer other than "done" counts as not done.
                sample.done = result && result->body == "done";
                mine.push_back(sample);
            }
        });
    }

    std::this_thread::sleep_for(std::chrono::seconds(1));  // connections made, caches warm
    // Submits sent during the warm-up second lie before this mark and so fall into no phase.
    const Clock::time_point before = Clock::now();
    Clock::time_point backupStart;
    Clock::time_point backupEnd;
    std::string said;
    int status = 0;
    if (scheduled) {
        // Matches the first log line about a backup, whether it succeeded or not; the status below
        // tells the two apart.
        const std::optional<std::string> line = AwaitLogLine(dir / "service.log", "backup ");
        backupEnd = Clock::now();
        said = line.value_or("no backup within the time");
        // Searches from the end because a path earlier in the line could also contain " in ".
        const std::size_t in = said.rfind(" in ");
        status = line && said.find("backup written to") != std::string::npos ? 0 : 1;
        const long long ms = in == std::string::npos ? 0 : std::atoll(said.c_str() + in + 4);
        // The start is not observed here, so it is reckoned back from the end with the logged
        // duration, read as milliseconds: 2500 puts it 2.5 s before the end.
        backupStart = backupEnd - std::chrono::milliseconds(ms);
        // Moves the service's own backup to the name the command would have written, so one size
        // report serves both modes.
        for (const auto& entry : fs::directory_iterator(dir / "backups")) {
            fs::rename(entry.path(), backup);
        }
    } else {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        // Taken before the spawn, so the backup's time includes starting the program.
        backupStart = Clock::now();
        Child command =
            Spawn({"backup", "--database", url, "--to", backup.string()}, dir / "backup.log");
        // Reads the first line before waiting for the exit. This read itself has no time limit;
        // the 600 s start after it.
        said = ReadLine(command.out);
        status = WaitFor(command.pid, std::chrono::seconds(600));
        backupEnd = Clock::now();
    }
    const std::uintmax_t walAfter = SizeOf(database.string() + "-wal");
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const Clock::time_point after = Clock::now();
    // Has to be read while the service still runs, because SQLite normally removes the WAL when
    // the last connection closes.
    const std::uintmax_t walAtEnd = SizeOf(database.string() + "-wal");
    stop = true;
    for (auto& thread : threads) thread.join();
    kill(service.pid, SIGTERM);
    // The service must have ended before its files are measured and a temporary folder is removed.
    WaitFor(service.pid, std::chrono::seconds(30));

    std::vector<Sample> all;
    for (auto& mine : samples) all.insert(all.end(), mine.begin(), mine.end());
    std::printf("database %.0f MB, %d clients submitting; backup: status %d, %.2f s, %.0f MB%s%s\n",
                static_cast<double>(SizeOf(database)) / (1 << 20), clients, status,
                std::chrono::duration<double>(backupEnd - backupStart).count(),
                static_cast<double>(SizeOf(backup)) / (1 << 20), said.empty() ? "" : "\n  ",
                said.c_str());
    PrintPhase("before", all, before, backupStart);
    PrintPhase("during", all, backupStart, backupEnd);
    // Submits sent after the last mark, while the threads were being stopped, are left out.
    PrintPhase("after", all, backupEnd, after);
    std::printf(
        "WAL when the backup ended: %.1f MB, at the end: %.1f MB (goal: submit p99 during the "
        "backup < 50 ms)\n",
        static_cast<double>(walAfter) / (1 << 20), static_cast<double>(walAtEnd) / (1 << 20));
    if (!given) fs::remove_all(dir);
    // The exit code reflects the backup alone; slow or failed submits show only in the printed
    // figures.
    return status == 0 ? 0 : 1;
}
