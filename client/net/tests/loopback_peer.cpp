/*
 * Opens loopback sockets that play the remote end of a link. Each constructor binds to port 0 and
 * reads the chosen port back into `port`, which a test hands to the side that connects or sends.
 * Waits go through poll with a time-out, so a silent peer ends the wait instead of hanging the
 * test.
 */
#include "client/net/tests/loopback_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client/net/transport.h"

namespace zarvo::testing {

UdpPeer::UdpPeer() {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = MakeIPv4Address(kLoopback, 0);
    bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    port = SocketLocalPort(fd);
}

UdpPeer::~UdpPeer() { CloseSocket(fd); }

std::vector<Bytes> UdpPeer::Receive() {
    std::vector<Bytes> out;
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // An empty queue gives -1 and ends the loop; a zero-length datagram gives 0 and is kept as
        // an empty entry.
        if (n < 0) break;
        out.emplace_back(buffer, buffer + n);
    }
    return out;
}

Bytes UdpPeer::ReceiveOne(int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return {};
    std::uint8_t buffer[65536];
    ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    return n < 0 ? Bytes{} : Bytes(buffer, buffer + n);
}

void UdpPeer::SendTo(std::uint16_t to, const Bytes& datagram) const {
    sockaddr_in a = MakeIPv4Address(kLoopback, to);
    sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

TcpServer::TcpServer() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = MakeIPv4Address(kLoopback, 0);
    bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    // Once listening, the system completes connections by itself, so a client may connect before
    // Accept is called.
    listen(fd, 8);
    port = SocketLocalPort(fd);
}

TcpServer::~TcpServer() { CloseSocket(fd); }

int TcpServer::Accept(int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return -1;
    return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
}

sockaddr_in TcpServer::Address() const { return MakeIPv4Address(kLoopback, port); }

std::vector<Bytes> ReadMessages(int fd, std::size_t count, int timeoutMs) {
    Bytes stream;
    std::vector<Bytes> messages;
    for (;;) {
        // One recv may end inside a message, so the whole stream is split again on each pass. A
        // 24-byte message arriving as 10 and 14 bytes yields nothing first, then one message. The
        // result may exceed `count`.
        messages = SplitMessages(stream);
        if (messages.size() >= count) break;
        pollfd p{fd, POLLIN, 0};
        // The time-out restarts with each wait; it does not bound the whole call.
        if (poll(&p, 1, timeoutMs) <= 0) break;
        std::uint8_t chunk[65536];
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        stream.insert(stream.end(), chunk, chunk + n);
    }
    return messages;
}

std::uint16_t ClosedTcpPort() {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = MakeIPv4Address(kLoopback, 0);
    bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    std::uint16_t port = SocketLocalPort(s);
    // The socket was bound but never listened on.
    close(s);
    return port;
}

}  // namespace zarvo::testing
