#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::testing {

// A TCP connection to the service on loopback that sends and reads bytes exactly as given,
// for what an HTTP client library would not do: half requests, pipelining, repeated headers.
// Every read ends at its time-out.
class RawConnection {
public:
    // Connects to 127.0.0.1:port from the given loopback source address.
    explicit RawConnection(int port, const std::string& from = "127.0.0.1");
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return _fd >= 0; }
    // False when the bytes could not be sent (the service closed the connection).
    bool Send(const std::string& bytes);
    // Reads until `complete` answers are in (each with its Content-Length body), the service
    // closes, or the time is up; returns what came.
    std::string ReadAnswers(int complete,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Whether the service has closed the connection, waiting at most `timeout`.
    bool ClosedWithin(std::chrono::milliseconds timeout);

private:
    int _fd = -1;
    std::string _buffer;
};

// The status of each answer in a stream of answers, in order.
std::vector<int> AnswerStatuses(const std::string& answers);
// The body of the answer at `index` in a stream of answers.
std::string AnswerBody(const std::string& answers, std::size_t index);

}  // namespace tessellon::testing
