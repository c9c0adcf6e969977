/*
 * Runs the real backend inside the test process and talks to it over HTTP on the loopback
 * interface. Both constructors choose a database and then hand over to Start, which opens the
 * storage, binds the server, serves on a thread of its own and connects one keep-alive client; the
 * destructor undoes this in an order that lets the thread end. The form builders all go through
 * EncodeForm, so their bodies are encoded alike. Gunzip unpacks compressed data strictly, for
 * tests that look inside it.
 */
#include "tests/services/backend/http/backend_http_fixture.h"

#include <zlib.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

#include "services/backend/export/catalogue_mesh_source.h"
#include "services/backend/storage/open_storage.h"

namespace tessellon::testing {

std::string Gunzip(const std::string& data) {
    z_stream stream{};
    // 15 asks for the largest window and 16 more for a gzip wrapper only, so raw deflate or zlib
    // data fails.
    if (inflateInit2(&stream, 15 + 16) != Z_OK) {
        return "<inflateInit2 failed>";
    }
    // zlib declares its input pointer non-const but does not write through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buffer[1 << 16];
    int rc = Z_OK;
    // Each round fills the buffer at most once. Cut-off input ends the loop as well: when inflate
    // can make no more progress it returns Z_BUF_ERROR, which is not Z_OK.
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    // One stream that ends where the data ends: a client would not read past the first.
    const bool whole = rc == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? out : "<not one whole gzip stream>";
}

std::string EncodeForm(std::initializer_list<std::pair<std::string, std::string>> fields) {
    std::string body;
    for (const auto& [key, value] : fields) {
        if (!body.empty()) {
            body += '&';
        }
        // Key and value are encoded before they are joined, so an '&' or '=' inside a value cannot
        // split the field.
        body += httplib::detail::encode_query_param(key) + "=" +
                httplib::detail::encode_query_param(value);
    }
    return body;
}

std::string SubmitFormWith(const std::string& room, const std::string& uuid,
                           const std::string& user, const std::string& timestamp,
                           const BrickFormFields& fields) {
    return EncodeForm({{"posx", fields.posx},
                       {"posy", fields.posy},
                       {"posz", fields.posz},
                       {"rotx", fields.rotx},
                       {"roty", fields.roty},
                       {"rotz", fields.rotz},
                       {"rotw", fields.rotw},
                       {"type", fields.type},
                       {"matId", "0"},
                       {"color", fields.color},
                       {"room", room},
                       {"brickid", uuid},
                       {"userid", user},
                       {"headClientId", "-1"},
                       {"timestamp", timestamp}});
}

std::string SubmitForm(const std::string& room, const std::string& uuid, const std::string& user,
                       const std::string& timestamp, const std::string& posx,
                       const std::string& color) {
    return SubmitFormWith(room, uuid, user, timestamp, {.posx = posx, .color = color});
}

std::string RemoveForm(const std::string& room, const std::string& uuid, const std::string& user,
                       const std::string& timestamp) {
    return EncodeForm(
        {{"brickid", uuid}, {"room", room}, {"userid", user}, {"timestamp", timestamp}});
}

BackendUnderTest::BackendUnderTest(StorageKind kind, BackendSettings settings)
    : _dir(FreshTempDir("http")) {
    _databaseUrl = FreshDatabaseUrl(kind, _dir);
    Start(std::move(settings));
}

// The database is the caller's, but the data directory is new, so two instances share only what
// the database holds.
BackendUnderTest::BackendUnderTest(const std::string& databaseUrl, BackendSettings settings)
    : _dir(FreshTempDir("http")), _databaseUrl(databaseUrl) {
    Start(std::move(settings));
}

// Replaces the host, port, data directory, database and thread count in the caller's settings; the
// other settings pass through.
void BackendUnderTest::Start(BackendSettings settings) {
    settings.listenHost = "127.0.0.1";
    settings.listenPort = 0;
    settings.dataDir = _dir.string();
    settings.databaseUrl = _databaseUrl;  // exports go where the storage is
    settings.workerThreads = 16;
    _storage = OpenStorage(_databaseUrl);
    _server = std::make_unique<BackendServer>(settings, *_storage,
                                              std::make_shared<CatalogueMeshSource>());
    // With port 0 the system picks a free one, known only after Bind. Binding before the thread
    // starts also means the client below has a port to connect to.
    _port = _server->Bind();
    _serving = std::thread([this] { _server->Serve(); });
    _client = std::make_unique<httplib::Client>("127.0.0.1", _port);
    _client->set_read_timeout(10);
    _client->set_keep_alive(true);
    _client->set_tcp_nodelay(true);
}

BackendUnderTest::~BackendUnderTest() {
    _client.reset();  // an idle keep-alive connection would hold a worker until it times out
    // Stop makes Serve return, and only then can join finish. The server goes after its thread has
    // ended and before _storage, which it refers to and which is destroyed with the members.
    _server->Stop();
    _serving.join();
    _server.reset();
}

httplib::Result BackendUnderTest::Post(const std::string& path, const std::string& body) {
    return _client->Post(path.c_str(), body, "application/x-www-form-urlencoded");
}

httplib::Result BackendUnderTest::Get(const std::string& pathAndQuery) {
    return _client->Get(pathAndQuery.c_str());
}

std::string BackendUnderTest::CreateRoom(const std::string& owner, const std::string& name) {
    auto result = Post("/create-room",
                       EncodeForm({{"name", name}, {"userid", owner}, {"minorversion", "0.2"}}));
    if (!result || result->status != 200) {
        // Throws because gtest's fatal assertions work only in functions returning void. A failed
        // connection, which gives an empty result, ends here too.
        throw std::runtime_error("create-room failed");
    }
    return nlohmann::json::parse(result->body).at("code").get<std::string>();
}

}  // namespace tessellon::testing
