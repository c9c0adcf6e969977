#pragma once

#include <netinet/in.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tessellon {

// Fans a round of outgoing datagrams out in a few system calls: while a batch is open on a
// thread, what the transport (ENet) sends from that thread is kept here instead of sent (the
// transport is told it went out; UDP promises no more), and Send() then hands it all to the
// kernel with sendmmsg. A large round is split by receiver over a few threads, so that the
// kernel's delivery work, which dominates on loopback and within a data centre, runs on
// several cores at once; each receiver's datagrams stay in their order, and Send() returns
// only once everything is sent, before anything else goes out on the socket.
//
// Send() and Open/Close are called from one thread (the transport's).
class DatagramBatch {
public:
    // helpers: threads that share a large round with the calling thread (0: none).
    explicit DatagramBatch(int helpers);
    ~DatagramBatch();
    DatagramBatch(const DatagramBatch&) = delete;
    DatagramBatch& operator=(const DatagramBatch&) = delete;

    // Keeps what the transport sends from this thread until Close().
    class Open {
    public:
        explicit Open(DatagramBatch& batch);
        ~Open();
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;

    private:
        DatagramBatch* _previous;
    };

    // What is kept from here on in this round goes out ahead of what was kept before it (the
    // round's news before the transport's acknowledgements and pings), except that each
    // receiver's datagrams keep their order: what was kept before for a receiver that also
    // gets some of the later ones stays ahead of them.
    void SendAheadFromHere() { _aheadFrom = _datagrams.size(); }

    // Sends what was kept and empties the batch. Returns the datagrams the kernel refused
    // (its buffer full); they are lost as UDP datagrams may be.
    std::size_t Send();

    std::size_t Pending() const { return _datagrams.size(); }

    // The batch open on this thread, or none.
    static DatagramBatch* Current();
    // Keeps one datagram made of `count` pieces (iovec-shaped); returns its length.
    std::size_t Keep(int socket, const sockaddr_in* to, const struct iovec* pieces,
                     std::size_t count);

private:
    struct Datagram {
        int socket;
        sockaddr_in to;
        bool named;  // false: the socket's connected peer
        std::size_t offset;
        std::size_t length;
    };

    // The order of the round: the datagrams kept ahead, each with the earlier ones to its
    // receiver, then the rest; in the order kept within each part.
    void Order();
    static std::uint64_t ReceiverOf(const Datagram& d);
    // Sends the datagrams at these positions, in order; returns those refused.
    std::size_t SendShare(const std::vector<std::size_t>& share);
    void Help(std::size_t index);

    std::vector<Datagram> _datagrams;
    std::vector<char> _bytes;
    std::size_t _aheadFrom = SIZE_MAX;  // the first datagram kept ahead, if any
    std::vector<std::size_t> _order;
    std::vector<std::uint64_t> _aheadReceivers;
    std::vector<std::vector<std::size_t>> _shares;            // one per thread, the caller's first
    std::unordered_map<std::uint64_t, std::size_t> _shareOf;  // by receiver

    std::mutex _mutex;
    std::condition_variable _work;
    std::condition_variable _done;
    std::uint64_t _round = 0;
    std::size_t _busy = 0;
    std::size_t _refused = 0;
    bool _stopping = false;
    std::vector<std::thread> _helpers;
};

}  // namespace tessellon
