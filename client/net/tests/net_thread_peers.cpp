/*
 * Implements the datagram side of the test peers, plus the settings that point a network thread at
 * them. Receive acknowledges link datagrams and filters out resends; ReceiveType is built on it,
 * so the datagrams it skips are acknowledged and remembered too. Outgoing messages go through
 * SendMessage, which puts the sequence word in front, and SendTo.
 */
#include "client/net/tests/net_thread_peers.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "client/net/message_types.h"
#include "client/net/net_message.h"
#include "client/net/transport.h"

namespace zarvo::testing {

Bytes Datagram::Message() const {
    // With no bytes behind the sequence word there is no message; the check also keeps the start
    // iterator inside the data.
    if (Data.size() <= kDatagramSequenceSize) return {};
    return Bytes(Data.begin() + kDatagramSequenceSize, Data.end());
}

DatagramPeer::DatagramPeer(std::uint32_t address, std::uint16_t wanted) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // Without this option the system refuses to send to a broadcast address.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in a = MakeIPv4Address(address, wanted);
    bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    port = SocketLocalPort(fd);
}

DatagramPeer::~DatagramPeer() { CloseSocket(fd); }

std::optional<Datagram> DatagramPeer::Receive(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Recomputed on each pass, so that repeats do not extend the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        // A negative time-out would make poll wait forever, so it is caught first. Zero still
        // takes a datagram that is already waiting.
        if (left < 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
        std::uint8_t buffer[65536];
        Datagram d;
        socklen_t length = sizeof d.From;
        ssize_t n = recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&d.From), &length);
        if (n < 0) continue;
        d.Data.assign(buffer, buffer + n);
        const std::uint32_t sequence = d.Sequence();
        // These two sequence values do not number individual datagrams, so datagrams carrying them
        // are neither acknowledged nor checked for repeats.
        const bool linked = sequence != kUnacknowledgedSequence && sequence != kDiscoverySequence;
        // Comes before the repeat check, so a resend is acknowledged again. The acknowledgement's
        // own type, 35, lies below the threshold.
        if (AutoAck && linked && d.Type() >= static_cast<std::uint32_t>(kFirstAcknowledgedType))
            SendMessage(d.From, kUnacknowledgedSequence, BuildAckMessage(sequence));
        // A resend of a datagram taken before is a repeat.
        if (linked && !seen_.insert({d.From.sin_addr.s_addr, sequence}).second) continue;
        return d;
    }
}

std::optional<Datagram> DatagramPeer::ReceiveType(std::uint32_t type, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < 0) return std::nullopt;
        std::optional<Datagram> d = Receive(static_cast<int>(left));
        // Ends on a time-out or a match. Other datagrams are consumed and will not reach a later
        // call.
        if (!d || d->Type() == type) return d;
    }
}

void DatagramPeer::SendTo(const sockaddr_in& to, const Bytes& datagram) const {
    sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void DatagramPeer::SendMessage(const sockaddr_in& to, std::uint32_t sequence, const Bytes& message) const {
    SendTo(to, BuildReliableDatagram(sequence, message));
}

// Copies only the port numbers, so the peers must stay alive while the thread uses these settings.
TNetworkSettings LoopbackNetworkSettings(const DatagramPeer& host, const TcpServer& hostStream,
                                         const DatagramPeer& lobby, const TcpServer& lobbyStream) {
    TNetworkSettings settings;
    settings.LocalAddresses = {MakeIPv4Address(kLoopback, 0)};
    settings.BroadcastAddress = "127.255.255.255";
    settings.GameUDPPort = host.port;
    settings.GameTCPPort = hostStream.port;
    settings.LobbyHost = "127.0.0.1";
    settings.LobbyTCPPort = lobbyStream.port;
    settings.LobbyUDPPort = lobby.port;
    settings.LobbyListenPort = 0;
    settings.StartDelayMs = 0;
    return settings;
}

}  // namespace zarvo::testing
