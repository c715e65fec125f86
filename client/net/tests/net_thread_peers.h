#pragma once
// The far side of the network thread in its tests: a game host and a lobby
// server stand outside this client, so the tests stand up minimal loopback
// peers that speak their bytes. A datagram peer receives discoveries and a
// link's datagrams (acknowledging them as a real peer does, so nothing is
// resent) and sends announcements and lobby datagrams; the stream side is
// the TcpServer of the transport tests.

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "client/net/network_thread.h"
#include "client/net/tests/loopback_peer.h"

namespace zarvo::testing {

struct Datagram {
    Bytes Data;
    sockaddr_in From{};

    std::uint32_t Sequence() const { return U32At(Data, 0); }
    std::uint32_t Type() const { return U32At(Data, 4); }
    // The message behind the sequence word.
    Bytes Message() const;
};

class DatagramPeer {
public:
    // Bound to that address (host order; 0 for every address, which is
    // what receives broadcasts) and port (0: chosen by the system).
    explicit DatagramPeer(std::uint32_t address = 0, std::uint16_t port = 0);
    ~DatagramPeer();
    DatagramPeer(const DatagramPeer&) = delete;
    DatagramPeer& operator=(const DatagramPeer&) = delete;

    // The next datagram that is not a repeat of one taken before (a resend),
    // waiting up to timeoutMs; nothing on time-out. Datagrams of type 100
    // or higher with a link sequence are acknowledged.
    std::optional<Datagram> Receive(int timeoutMs = 10000);
    // Skips datagrams until one of that message type arrives.
    std::optional<Datagram> ReceiveType(std::uint32_t type, int timeoutMs = 10000);
    void SendTo(const sockaddr_in& to, const Bytes& datagram) const;
    // A message wrapped as a datagram with that sequence, sent to `to`.
    void SendMessage(const sockaddr_in& to, std::uint32_t sequence, const Bytes& message) const;

    int fd = -1;
    std::uint16_t port = 0;
    bool AutoAck = true;

private:
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen_;
};

// A loopback address with the low byte given (127.0.0.n), host order.
constexpr std::uint32_t LoopbackHost(std::uint8_t n) { return 0x7F000000u | n; }

// Settings of a network thread that listens on 127.0.0.1 only, broadcasts
// to loopback and finds the game host and the lobby server at these peers'
// ports; it starts at once and lets the system choose its lobby port.
TNetworkSettings LoopbackNetworkSettings(const DatagramPeer& host, const TcpServer& hostStream,
                                         const DatagramPeer& lobby, const TcpServer& lobbyStream);

}  // namespace zarvo::testing
