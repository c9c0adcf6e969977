#pragma once

#include <memory>
#include <string>

#include "services/backend/backend_settings.h"
#include "services/backend/export/brick_mesh_source.h"
#include "services/backend/storage/backend_storage.h"

namespace tessellon {

// The whole service on one listener: the functions host's paths at the root, the second
// region host's "brick-submit2", and the website host's "/api/rooms/ping" and "/exports/".
// Owns the group commit and the export worker; the storage is the caller's and must outlive
// the server. Exports are kept where settings.databaseUrl says (OpenExportFiles): in the
// database on PostgreSQL, so that every instance serves them, else under <dataDir>/exports.
class BackendServer {
public:
    // Throws std::runtime_error for bad settings (version rule, TLS files).
    BackendServer(const BackendSettings& settings, BackendStorage& storage,
                  std::shared_ptr<BrickMeshSource> meshes);
    // Stops serving if still running, then answers every change already queued.
    ~BackendServer();
    BackendServer(const BackendServer&) = delete;
    BackendServer& operator=(const BackendServer&) = delete;

    // Binds the listening socket; returns the port (the chosen one for port 0). Throws
    // std::runtime_error when the address cannot be bound.
    int Bind();
    // "http://HOST:PORT" or "https://HOST:PORT" of the bound listener.
    std::string Url() const;
    // Serves until Stop(); requests in flight are finished before it returns.
    void Serve();
    // Callable from any thread (a signal watcher): stops taking connections.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace tessellon
