// tessellon-backend: the game's backend service and website host on one listener.

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "platform/engine/log.h"
#include "services/backend/backend_settings.h"
#include "services/backend/backup_command.h"
#include "services/backend/export/catalogue_mesh_source.h"
#include "services/backend/http/backend_server.h"
#include "services/backend/http/instance_rules.h"
#include "services/backend/restore_command.h"
#include "services/backend/storage/open_storage.h"
#include "services/backend/storage/postgres_connection.h"

namespace {

std::optional<std::string> Environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

bool IsPostgres(const std::string& databaseUrl) {
    return databaseUrl.starts_with("postgresql://") || databaseUrl.starts_with("postgres://");
}

double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Instances on one PostgreSQL record their version rule; a rule that differs from the
// others' is warned of at start. Not being able to compare never stops the service.
void CompareVersionRules(const tessellon::BackendSettings& settings, const std::string& instance,
                         bool forget) {
    using namespace tessellon;
    if (!IsPostgres(settings.databaseUrl)) {
        return;
    }
    try {
        const std::unique_ptr<SqlConnection> db = OpenPostgresConnection(settings.databaseUrl);
        InstanceRules rules(*db);
        if (forget) {
            rules.Forget(instance);
            return;
        }
        const std::string warning =
            DifferentRulesWarning(settings.supportedVersions,
                                  rules.Record(instance, settings.supportedVersions, NowSeconds()));
        if (!warning.empty()) {
            Log::Warning(warning);
        }
    } catch (const std::exception& e) {
        Log::Warning(std::string("tessellon-backend: cannot compare the version rule with "
                                 "other instances: ") +
                     e.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tessellon;
    // SIGTERM and SIGINT are taken by a watcher thread; blocked before any thread starts so
    // that every thread inherits the mask. A closed client socket must not end the process.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && std::string_view(argv[1]) == "backup") {
        return RunBackupCommand(std::vector<std::string>(argv + 2, argv + argc), Environment);
    }

    if (argc > 1 && std::string_view(argv[1]) == "restore") {
        const double now =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        return RunRestoreCommand(std::vector<std::string>(argv + 2, argv + argc), Environment, now,
                                 std::cout, std::cerr);
    }
    const SettingsResult read =
        ReadBackendSettings(std::vector<std::string>(argv + 1, argv + argc), Environment);
    if (read.helpRequested) {
        std::cout << BackendUsage();
        return 0;
    }
    if (read.versionRequested) {
        std::cout << "tessellon-backend " << ReleaseVersion::Text << "\n";
        return 0;
    }
    if (!read.settings) {
        std::cerr << "tessellon-backend: " << read.error << "\n"
                  << "(tessellon-backend --help lists the settings)\n";
        return 2;
    }
    const BackendSettings& settings = *read.settings;
    if (const std::string error = PrepareDataDir(settings); !error.empty()) {
        std::cerr << "tessellon-backend: " << error << "\n";
        return 2;
    }
    // Every open connection is a descriptor; take all the system allows this process.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    try {
        std::unique_ptr<BackendStorage> storage = OpenStorage(settings.databaseUrl);
        Log::Info("tessellon-backend: storage " + RedactDatabaseUrl(settings.databaseUrl));
        if (settings.roomTicketSecret.empty()) {
            Log::Warning(
                "tessellon-backend: no room ticket secret is set (--room-ticket-secret), "
                "so the room service cannot tell room owners; set the same secret here "
                "and on the room service");
        }
        BackendServer server(settings, *storage, std::make_shared<CatalogueMeshSource>());
        try {
            server.Bind();
        } catch (const std::exception& e) {
            // The same line and exit status as the room service's for a port in use.
            Log::Error(std::string("Backend service ") + e.what());
            return 1;
        }

        std::string backupError;
        const auto backups = StartScheduledBackups(settings, backupError);
        if (!backupError.empty()) {
            std::cerr << "tessellon-backend: " << backupError << "\n";
            return 2;
        }

        std::atomic<bool> served{false};
        std::thread watcher([&] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            // A signal that lands before the listener runs would be lost on a single Stop().
            while (!served) {
                server.Stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const std::string url = server.Url();
        const std::string instance = InstanceName(std::stoi(url.substr(url.rfind(':') + 1)));
        CompareVersionRules(settings, instance, false);
        std::cout << "tessellon-backend listening on " << server.Url() << std::endl;
        server.Serve();
        served = true;
        pthread_kill(watcher.native_handle(), SIGTERM);  // wakes it if no signal came
        watcher.join();
        CompareVersionRules(settings, instance, true);
        Log::Info("tessellon-backend: stopped");
    } catch (const std::exception& e) {
        std::cerr << "tessellon-backend: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
