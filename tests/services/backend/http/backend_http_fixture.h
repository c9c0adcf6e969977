#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "services/backend/http/backend_server.h"
#include "services/backend/storage/backend_storage.h"
#include "tests/services/backend/test_databases.h"

namespace tessellon::testing {

// The text of one whole gzip stream; a marker text when it is not one.
std::string Gunzip(const std::string& data);

// A form as the client sends it: fields in order, URL-encoded.
std::string EncodeForm(std::initializer_list<std::pair<std::string, std::string>> fields);

// The pose, type and colour a brick-submit2 form carries; by default a 4x2 brick a quarter
// turn round, in front of the player.
struct BrickFormFields {
    std::string posx = "0.1";
    std::string posy = "-0.5";
    std::string posz = "2.25";
    std::string rotx = "0";
    std::string roty = "0.7071068";
    std::string rotz = "0";
    std::string rotw = "0.7071068";
    std::string type = "4x2";
    std::string color = "-16776961";
};

// A brick-submit2 form for one brick, in the order the client sends its fields.
std::string SubmitFormWith(const std::string& room, const std::string& uuid,
                           const std::string& user, const std::string& timestamp,
                           const BrickFormFields& fields);
// The default brick, moved along x and coloured as given.
std::string SubmitForm(const std::string& room, const std::string& uuid, const std::string& user,
                       const std::string& timestamp, const std::string& posx = "0.1",
                       const std::string& color = "-16776961");
// A remove-bricks form for one brick.
std::string RemoveForm(const std::string& room, const std::string& uuid, const std::string& user,
                       const std::string& timestamp);

// The service in this process on a free loopback port, on a fresh database of the given
// kind, with a client talking to it over real HTTP.
class BackendUnderTest {
public:
    explicit BackendUnderTest(StorageKind kind, BackendSettings settings = {});
    // Another instance on a database that already exists (as a second machine would run).
    BackendUnderTest(const std::string& databaseUrl, BackendSettings settings);
    ~BackendUnderTest();

    httplib::Result Post(const std::string& path, const std::string& body);
    httplib::Result Get(const std::string& pathAndQuery);

    // Creates a room through create-room and returns its code.
    std::string CreateRoom(const std::string& owner, const std::string& name = "My World");

    BackendStorage& Storage() { return *_storage; }
    int Port() const { return _port; }
    const std::string& DatabaseUrl() const { return _databaseUrl; }

private:
    void Start(BackendSettings settings);

    std::filesystem::path _dir;
    std::string _databaseUrl;
    std::unique_ptr<BackendStorage> _storage;
    std::unique_ptr<BackendServer> _server;
    std::thread _serving;
    int _port = 0;
    std::unique_ptr<httplib::Client> _client;
};

}  // namespace tessellon::testing
