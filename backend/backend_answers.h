#pragma once

#include <optional>
#include <string>

// The answer records of the backend client. Read from the answer's JSON by field name: a
// missing key leaves the field at its default (false, none), unknown keys are ignored. Fields
// the client sets itself are not read from the answer.
namespace tessellon {

struct IsVersionSupportedResponse {
    bool supported = false;

    template <class V>
    void Fields(V& v) {
        v("supported", supported);
    }
};

struct CreateRoomResponse {
    std::optional<std::string> name;
    std::optional<std::string> code;   // the new room code on success
    std::optional<std::string> error;  // empty or none on success
    // Set by the client:
    bool connectivityError = false;  // the request did not complete
    bool upstreamError = false;      // the service answered with an error status

    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("code", code);
        v("error", error);
    }
};

struct RoomInfoResponse {
    std::optional<std::string> ownerIdPrefix;
    std::optional<std::string> brickCount;  // decimal text
    std::optional<std::string> locked;
    std::optional<std::string> name;  // none: no such room
    // Set by the client: the request failed (an error status, or no answer).
    bool error = false;

    bool Exists() const { return name.has_value(); }

    template <class V>
    void Fields(V& v) {
        v("ownerIdPrefix", ownerIdPrefix);
        v("brickCount", brickCount);
        v("locked", locked);
        v("name", name);
    }
};

// Set entirely by the client from the answer's body.
struct StartExportResponse {
    bool Success = false;
    bool RateLimited = false;  // exported less than 5 minutes ago
    bool EmptyRoom = false;
};

}  // namespace tessellon
