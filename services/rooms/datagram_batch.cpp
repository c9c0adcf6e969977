#include "services/rooms/datagram_batch.h"

#include <enet/enet.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tessellon {
namespace {

thread_local DatagramBatch* CurrentBatch = nullptr;

// Below this many datagrams a round is sent by the calling thread alone: waking helpers
// costs more than it saves.
constexpr std::size_t ShareThreshold = 32;
// Datagrams per sendmmsg call.
constexpr std::size_t CallLength = 64;

static_assert(sizeof(ENetBuffer) == sizeof(iovec) &&
                  offsetof(ENetBuffer, data) == offsetof(iovec, iov_base) &&
                  offsetof(ENetBuffer, dataLength) == offsetof(iovec, iov_len),
              "ENet's buffers are handed to the kernel as they are");

}  // namespace

DatagramBatch::DatagramBatch(int helpers) {
    _shares.resize(static_cast<std::size_t>(helpers < 0 ? 0 : helpers) + 1);
    for (std::size_t i = 1; i < _shares.size(); ++i) {
        _helpers.emplace_back([this, i] { Help(i); });
    }
}

DatagramBatch::~DatagramBatch() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _work.notify_all();
    for (std::thread& helper : _helpers) {
        helper.join();
    }
}

DatagramBatch::Open::Open(DatagramBatch& batch) : _previous(CurrentBatch) {
    CurrentBatch = &batch;
}

DatagramBatch::Open::~Open() {
    CurrentBatch = _previous;
}

DatagramBatch* DatagramBatch::Current() {
    return CurrentBatch;
}

std::size_t DatagramBatch::Keep(int socket, const sockaddr_in* to, const iovec* pieces,
                                std::size_t count) {
    Datagram datagram{socket, {}, to != nullptr, _bytes.size(), 0};
    if (to != nullptr) {
        datagram.to = *to;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto* data = static_cast<const char*>(pieces[i].iov_base);
        _bytes.insert(_bytes.end(), data, data + pieces[i].iov_len);
        datagram.length += pieces[i].iov_len;
    }
    _datagrams.push_back(datagram);
    return datagram.length;
}

std::uint64_t DatagramBatch::ReceiverOf(const Datagram& d) {
    const std::uint64_t address = d.named ? d.to.sin_addr.s_addr : 0u;
    const std::uint64_t port = d.named ? d.to.sin_port : 0u;
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(d.socket)) << 48 | port << 32 |
           address;
}

void DatagramBatch::Order() {
    _order.clear();
    if (_aheadFrom == 0 || _aheadFrom >= _datagrams.size()) {
        for (std::size_t i = 0; i < _datagrams.size(); ++i) _order.push_back(i);
        return;
    }
    _aheadReceivers.clear();
    for (std::size_t i = _aheadFrom; i < _datagrams.size(); ++i) {
        _aheadReceivers.push_back(ReceiverOf(_datagrams[i]));
    }
    std::sort(_aheadReceivers.begin(), _aheadReceivers.end());
    const auto goesAhead = [&](std::size_t i) {
        return i >= _aheadFrom || std::binary_search(_aheadReceivers.begin(), _aheadReceivers.end(),
                                                     ReceiverOf(_datagrams[i]));
    };
    for (std::size_t i = 0; i < _datagrams.size(); ++i) {
        if (goesAhead(i)) _order.push_back(i);
    }
    for (std::size_t i = 0; i < _aheadFrom; ++i) {
        if (!goesAhead(i)) _order.push_back(i);
    }
}

std::size_t DatagramBatch::SendShare(const std::vector<std::size_t>& share) {
    std::size_t refused = 0;
    std::vector<mmsghdr> messages;
    std::vector<iovec> pieces;
    messages.reserve(CallLength);
    pieces.reserve(CallLength);
    for (std::size_t first = 0; first < share.size();) {
        // One call sends datagrams of one socket.
        const int socket = _datagrams[share[first]].socket;
        messages.clear();
        pieces.clear();
        std::size_t end = first;
        while (end < share.size() && end - first < CallLength &&
               _datagrams[share[end]].socket == socket) {
            Datagram& d = _datagrams[share[end]];
            pieces.push_back({_bytes.data() + d.offset, d.length});
            ++end;
        }
        for (std::size_t i = first; i < end; ++i) {
            Datagram& d = _datagrams[share[i]];
            mmsghdr message{};
            message.msg_hdr.msg_iov = &pieces[i - first];
            message.msg_hdr.msg_iovlen = 1;
            if (d.named) {
                message.msg_hdr.msg_name = &d.to;
                message.msg_hdr.msg_namelen = sizeof d.to;
            }
            messages.push_back(message);
        }
        std::size_t sent = 0;
        while (sent < messages.size()) {
            const int n = sendmmsg(socket, messages.data() + sent,
                                   static_cast<unsigned>(messages.size() - sent), MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // The kernel refused the next one (its buffer full, or the receiver unreachable):
            // that datagram is lost, the ones after it are still tried.
            ++refused;
            ++sent;
        }
        first = end;
    }
    return refused;
}

void DatagramBatch::Help(std::size_t index) {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(_mutex);
            _work.wait(lock, [&] { return _stopping || _round != seen; });
            if (_stopping) return;
            seen = _round;
        }
        const std::size_t refused = SendShare(_shares[index]);
        {
            std::lock_guard lock(_mutex);
            _refused += refused;
            --_busy;
        }
        _done.notify_one();
    }
}

std::size_t DatagramBatch::Send() {
    if (_datagrams.empty()) {
        _aheadFrom = SIZE_MAX;
        return 0;
    }
    std::size_t refused = 0;
    Order();
    if (_datagrams.size() < ShareThreshold || _helpers.empty()) {
        refused = SendShare(_order);
    } else {
        // By receiver, so that each receiver's datagrams go out from one thread, in order; the
        // receivers dealt out in turn, so that no thread gets more than its part of them.
        for (auto& share : _shares) share.clear();
        _shareOf.clear();
        std::size_t nextShare = 0;
        for (const std::size_t i : _order) {
            const auto [it, added] = _shareOf.try_emplace(ReceiverOf(_datagrams[i]), nextShare);
            if (added) nextShare = (nextShare + 1) % _shares.size();
            _shares[it->second].push_back(i);
        }
        {
            std::lock_guard lock(_mutex);
            _busy = _helpers.size();
            _refused = 0;
            ++_round;
        }
        _work.notify_all();
        refused = SendShare(_shares[0]);
        // The helpers' work is a few non-blocking system calls each: this wait is short.
        std::unique_lock lock(_mutex);
        _done.wait(lock, [&] { return _busy == 0; });
        refused += _refused;
    }
    _datagrams.clear();
    _bytes.clear();
    _aheadFrom = SIZE_MAX;
    return refused;
}

}  // namespace tessellon

// ENet sends every datagram through this function; defined here, it takes the place of
// ENet's own (which the library calls through its symbol table), so that the room service's
// rounds can be batched. Outside a batch it sends at once, as ENet's own does: a would-block
// is 0 (try again later), another failure -1.
extern "C" int enet_socket_send(ENetSocket socket, const ENetAddress* address,
                                const ENetBuffer* buffers, size_t bufferCount) {
    sockaddr_in to{};
    if (address != nullptr) {
        to.sin_family = AF_INET;
        to.sin_port = ENET_HOST_TO_NET_16(address->port);
        to.sin_addr.s_addr = address->host;
    }
    const auto* pieces = reinterpret_cast<const iovec*>(buffers);
    if (tessellon::DatagramBatch* batch = tessellon::DatagramBatch::Current()) {
        return static_cast<int>(
            batch->Keep(socket, address != nullptr ? &to : nullptr, pieces, bufferCount));
    }
    msghdr message{};
    if (address != nullptr) {
        message.msg_name = &to;
        message.msg_namelen = sizeof to;
    }
    message.msg_iov = const_cast<iovec*>(pieces);
    message.msg_iovlen = bufferCount;
    const ssize_t sent = sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent < 0) {
        return errno == EWOULDBLOCK ? 0 : -1;
    }
    return static_cast<int>(sent);
}
