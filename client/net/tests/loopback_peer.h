#pragma once
// The far side of a link in the socket tests: a datagram socket and a
// stream listener on 127.0.0.1, each on a port the system chooses.

#include <netinet/in.h>

#include <cstdint>
#include <vector>

#include "client/net/tests/net_test_support.h"

namespace zarvo::testing {

inline constexpr std::uint32_t kLoopback = 0x7F000001;

class UdpPeer {
public:
    UdpPeer();
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    // The datagrams waiting now, without waiting for more.
    std::vector<Bytes> Receive();
    // Waits up to timeoutMs for one datagram; empty on time-out.
    Bytes ReceiveOne(int timeoutMs);
    void SendTo(std::uint16_t port, const Bytes& datagram) const;

    int fd = -1;
    std::uint16_t port = 0;
};

class TcpServer {
public:
    TcpServer();
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // The next connection (waiting up to timeoutMs); -1 when none came.
    // The caller owns the socket.
    int Accept(int timeoutMs = 5000);
    sockaddr_in Address() const;

    int fd = -1;
    std::uint16_t port = 0;
};

// Reads from a stream socket until `count` whole messages have arrived (or
// the stream ends, or timeoutMs passes without data); answers them.
std::vector<Bytes> ReadMessages(int fd, std::size_t count, int timeoutMs = 5000);

// A port on 127.0.0.1 on which nothing listens.
std::uint16_t ClosedTcpPort();

}  // namespace zarvo::testing
