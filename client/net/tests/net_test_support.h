#pragma once
// Small helpers of the transport tests: messages with a recognisable body,
// splitting a byte stream into messages, a connected pair of local stream
// sockets, and draining a socket without blocking.

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "client/net/net_message.h"
#include "platform/binary_io.h"

namespace zarvo::testing {

using Bytes = std::vector<std::uint8_t>;

// A message of the given total length (at least 12): the header, then bytes
// that count up from the seed.
inline Bytes MakeMessage(std::uint32_t type, std::size_t length, std::uint8_t seed = 0, std::uint32_t aux = 0) {
    Bytes m(length, 0);
    for (std::size_t i = kNetHeaderSize; i < length; ++i) m[i] = static_cast<std::uint8_t>(seed + i);
    WriteNetMessageHeader(m, NetMessageHeader{type, aux, static_cast<std::uint32_t>(length)});
    return m;
}

inline std::uint32_t U32At(const Bytes& b, std::size_t at) { return ReadMessageU32(b, at); }

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Splits a stream into messages by their header lengths; a rest that is not
// a whole message is left in `rest`.
inline std::vector<Bytes> SplitMessages(const Bytes& stream, Bytes* rest = nullptr) {
    std::vector<Bytes> out;
    std::size_t pos = 0;
    while (stream.size() - pos >= kNetHeaderSize) {
        const std::uint32_t len = ReadMessageU32(stream, pos + 8);
        if (len < kNetHeaderSize || stream.size() - pos < len) break;
        out.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(pos),
                         stream.begin() + static_cast<std::ptrdiff_t>(pos + len));
        pos += len;
    }
    if (rest) rest->assign(stream.begin() + static_cast<std::ptrdiff_t>(pos), stream.end());
    return out;
}

// Reads what the socket holds right now, without waiting.
inline Bytes DrainSocket(int fd) {
    Bytes all;
    std::uint8_t chunk[65536];
    for (;;) {
        ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n <= 0) break;
        all.insert(all.end(), chunk, chunk + n);
    }
    return all;
}

// Two connected local stream sockets; the test hands one to a link (which
// then owns and closes it) and keeps the other as the peer.
struct StreamPair {
    StreamPair() {
        int fds[2] = {-1, -1};
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
            link = fds[0];
            peer = fds[1];
        }
    }
    ~StreamPair() {
        if (peer >= 0) close(peer);
        if (link >= 0) close(link);
    }
    StreamPair(const StreamPair&) = delete;
    StreamPair& operator=(const StreamPair&) = delete;

    // Gives the link's end away (the link closes it).
    int TakeLinkEnd() { return std::exchange(link, -1); }
    void ClosePeer() {
        if (peer >= 0) close(peer);
        peer = -1;
    }
    void Send(const Bytes& bytes) const { ::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    int link = -1;
    int peer = -1;
};

}  // namespace zarvo::testing
