// A round of datagrams kept and sent together: every one arrives, each receiver's in order,
// byte for byte; outside a round ENet's sends go out at once.

#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "services/rooms/datagram_batch.h"

namespace tessellon {
namespace {

// A UDP socket on a free loopback port.
class Socket {
public:
    Socket() {
        _fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int buffer = 4 << 20;
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        socklen_t length = sizeof address;
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length);
        _address.host = address.sin_addr.s_addr;
        _address.port = ntohs(address.sin_port);
    }
    ~Socket() { ::close(_fd); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int Fd() const { return _fd; }
    const ENetAddress& Address() const { return _address; }
    // The datagrams that arrive within the time, in their order.
    std::vector<std::string> Receive(std::size_t expected, int milliseconds = 2000) {
        std::vector<std::string> got;
        while (got.size() < expected) {
            pollfd p{_fd, POLLIN, 0};
            if (::poll(&p, 1, milliseconds) <= 0) break;
            char data[2048];
            const ssize_t n = ::recv(_fd, data, sizeof data, 0);
            if (n < 0) break;
            got.emplace_back(data, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int _fd = -1;
    ENetAddress _address{};
};

// Sends a datagram of two pieces the way ENet does.
int SendAsEnet(const Socket& from, const ENetAddress& to, const std::string& head,
               const std::string& body) {
    ENetBuffer pieces[2];
    pieces[0].data = const_cast<char*>(head.data());
    pieces[0].dataLength = head.size();
    pieces[1].data = const_cast<char*>(body.data());
    pieces[1].dataLength = body.size();
    return enet_socket_send(from.Fd(), &to, pieces, 2);
}

TEST(DatagramBatchTest, ARoundArrivesWholeAndInOrderAtEveryReceiver) {
    struct Case {
        int helpers;
        int perReceiver;  // few: sent by the calling thread; many: shared with the helpers
    };
    for (const Case c : {Case{0, 3}, Case{0, 40}, Case{3, 2}, Case{3, 40}}) {
        Socket sender;
        std::vector<std::unique_ptr<Socket>> receivers;
        for (int i = 0; i < 12; ++i) receivers.push_back(std::make_unique<Socket>());
        DatagramBatch batch(c.helpers);
        std::vector<std::vector<std::string>> expected(receivers.size());
        {
            DatagramBatch::Open open(batch);
            for (int n = 0; n < c.perReceiver; ++n) {
                for (std::size_t r = 0; r < receivers.size(); ++r) {
                    const std::string head = "#" + std::to_string(n) + "/";
                    const std::string body(static_cast<std::size_t>(1 + (n * 37 + r) % 900),
                                           static_cast<char>('a' + r));
                    EXPECT_EQ(SendAsEnet(sender, receivers[r]->Address(), head, body),
                              static_cast<int>(head.size() + body.size()));
                    expected[r].push_back(head + body);
                }
            }
            // Kept, not sent, until the round is sent.
            EXPECT_TRUE(receivers[0]->Receive(1, 20).empty());
        }
        EXPECT_EQ(batch.Pending(), receivers.size() * static_cast<std::size_t>(c.perReceiver));
        EXPECT_EQ(batch.Send(), 0u);
        EXPECT_EQ(batch.Pending(), 0u);
        for (std::size_t r = 0; r < receivers.size(); ++r) {
            EXPECT_EQ(receivers[r]->Receive(expected[r].size()), expected[r])
                << "helpers " << c.helpers << ", receiver " << r;
        }
    }
}

TEST(DatagramBatchTest, OutsideARoundEnetSendsAtOnce) {
    Socket sender;
    Socket receiver;
    DatagramBatch batch(2);
    EXPECT_EQ(SendAsEnet(sender, receiver.Address(), "now", "!"), 4);
    EXPECT_EQ(receiver.Receive(1), std::vector<std::string>{"now!"});
    {
        DatagramBatch::Open open(batch);
        SendAsEnet(sender, receiver.Address(), "kept", "");
    }
    // The round is closed: this one goes at once, the kept one only with the round.
    SendAsEnet(sender, receiver.Address(), "after", "");
    EXPECT_EQ(receiver.Receive(1), std::vector<std::string>{"after"});
    batch.Send();
    EXPECT_EQ(receiver.Receive(1), std::vector<std::string>{"kept"});
}

// What is kept after SendAheadFromHere goes out first, but never ahead of what was kept before
// for its own receiver. One socket on every loopback address takes both receivers' datagrams,
// so that its queue shows the order in which they went out.
TEST(DatagramBatchTest, TheRoundsNewsGoesAheadOfWhatWasKeptBeforeButNotPastItsOwnReceiver) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    socklen_t length = sizeof any;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&any), &length);
    ENetAddress first{htonl(0x7f000001), ntohs(any.sin_port)};   // 127.0.0.1
    ENetAddress second{htonl(0x7f000002), ntohs(any.sin_port)};  // 127.0.0.2
    Socket sender;
    DatagramBatch batch(0);
    {
        DatagramBatch::Open open(batch);
        SendAsEnet(sender, second, "ack to the second", "");
        SendAsEnet(sender, first, "ack to the first", "");
        batch.SendAheadFromHere();
        SendAsEnet(sender, first, "news to the first", "");
    }
    EXPECT_EQ(batch.Send(), 0u);
    const auto receive = [fd](int count) {
        std::vector<std::string> got;
        for (int i = 0; i < count; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            char data[64];
            const ssize_t n = ::recv(fd, data, sizeof data, 0);
            if (n > 0) got.emplace_back(data, static_cast<std::size_t>(n));
        }
        return got;
    };
    EXPECT_EQ(receive(3), (std::vector<std::string>{"ack to the first", "news to the first",
                                                    "ack to the second"}));

    // The next round goes out in the order kept, until it says otherwise.
    {
        DatagramBatch::Open open(batch);
        SendAsEnet(sender, second, "x", "");
        SendAsEnet(sender, first, "y", "");
        SendAsEnet(sender, first, "z", "");
    }
    batch.Send();
    EXPECT_EQ(receive(3), (std::vector<std::string>{"x", "y", "z"}));
    ::close(fd);
}

}  // namespace
}  // namespace tessellon
