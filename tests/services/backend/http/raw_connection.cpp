#include "tests/services/backend/http/raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tessellon::testing {
namespace {

struct Answer {
    int status = 0;
    std::string body;
    std::size_t end = 0;  // where the next answer starts
};

// The answer that starts at `from`, when it is complete.
std::optional<Answer> ParseAnswer(const std::string& text, std::size_t from) {
    const std::size_t headEnd = text.find("\r\n\r\n", from);
    // At the end of the text no head is found, which is also how the loop over the answers ends.
    // Text that does not start with the status line gives nothing either.
    if (headEnd == std::string::npos || text.compare(from, 9, "HTTP/1.1 ") != 0) {
        return std::nullopt;
    }
    Answer answer;
    answer.status = std::atoi(text.c_str() + from + 9);
    std::size_t length = 0;
    const std::string head = text.substr(from, headEnd - from);
    // The leading line break ties the name to the start of a header line. Without this header the
    // length stays 0 and the answer counts as having no body.
    for (const char* name : {"\r\nContent-Length: ", "\r\ncontent-length: "}) {
        if (const std::size_t at = head.find(name); at != std::string::npos) {
            length = static_cast<std::size_t>(std::atoll(head.c_str() + at + std::strlen(name)));
        }
    }
    // An interim answer has no body, so the next answer starts right after its head.
    if (answer.status == 100) {
        answer.end = headEnd + 4;
        return answer;
    }
    // For "HTTP/1.1 200 OK", "Content-Length: 5" and the body "first", headEnd is 34 and the body
    // starts at 38, so the answer is complete once 43 bytes are there.
    if (text.size() < headEnd + 4 + length) {
        return std::nullopt;
    }
    answer.body = text.substr(headEnd + 4, length);
    answer.end = headEnd + 4 + length;
    return answer;
}

std::vector<Answer> ParseAnswers(const std::string& text) {
    std::vector<Answer> answers;
    std::size_t at = 0;
    while (auto answer = ParseAnswer(text, at)) {
        at = answer->end;
        if (answer->status != 100) {
            answers.push_back(std::move(*answer));
        }
    }
    return answers;
}

}  // namespace

// Binding to `from` first sets the address the server sees as its peer; the source port stays 0,
// so the system picks one. On any failure _fd is -1, and a later Send returns false.
RawConnection::RawConnection(int port, const std::string& from) {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (_fd < 0) return;
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &source.sin_addr);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
    if (::bind(_fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        ::connect(_fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        ::close(_fd);
        _fd = -1;
    }
}

RawConnection::~RawConnection() {
    if (_fd >= 0) ::close(_fd);
}

bool RawConnection::Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error here instead of a SIGPIPE that would end the test
        // program.
        const ssize_t n = ::send(_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// `complete` counts from the start of the connection, not from the last call. The timeout covers
// the whole call, and when it runs out or the peer closes, the caller gets what has arrived,
// perhaps fewer answers than asked for.
std::string RawConnection::ReadAnswers(int complete, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (static_cast<int>(ParseAnswers(_buffer).size()) < complete) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char chunk[16384];
        const ssize_t n = ::recv(_fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        _buffer.append(chunk, static_cast<std::size_t>(n));
    }
    return _buffer;
}

bool RawConnection::ClosedWithin(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char chunk[4096];
        const ssize_t n = ::recv(_fd, chunk, sizeof chunk, 0);
        // 0 is an orderly close and a negative result an error such as a reset; both count as
        // closed. Bytes that arrive before that are kept for ReadAnswers.
        if (n <= 0) return true;
        _buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

std::vector<int> AnswerStatuses(const std::string& answers) {
    std::vector<int> statuses;
    for (const Answer& answer : ParseAnswers(answers)) statuses.push_back(answer.status);
    return statuses;
}

std::string AnswerBody(const std::string& answers, std::size_t index) {
    const auto parsed = ParseAnswers(answers);
    // An index past the last complete answer gives an empty string, just like an empty body, so
    // compare the statuses as well where that matters.
    return index < parsed.size() ? parsed[index].body : std::string();
}

}  // namespace tessellon::testing
