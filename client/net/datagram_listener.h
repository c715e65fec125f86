#pragma once
// Datagram reception for one port: one UDP socket per local address, the
// acknowledgements of the links' datagrams, duplicate suppression and
// delivery of every other datagram to the owner's procedure.

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "client/net/connection_list.h"
#include "platform/event.h"

namespace zarvo {

// ============================================================================
// Local addresses
// ============================================================================

// The local IPv4 addresses, each a socket address (family, port, address).
// The port stays 0 until a listener opened on the list writes its own.
class TAddressList {
public:
    // Empty; see Build.
    TAddressList() = default;
    explicit TAddressList(std::vector<sockaddr_in> addresses) : Addresses(std::move(addresses)) {}

    // The addresses of the host's interfaces that are up, in the order the
    // system lists them. The loopback address is taken only when the host
    // has no other, so that a machine without a network still finds games
    // on itself.
    static TAddressList Build();

    int Count() const { return static_cast<int>(Addresses.size()); }
    const sockaddr_in& Get(int index) const { return Addresses[static_cast<std::size_t>(index)]; }

    std::vector<sockaddr_in> Addresses;
};

// ============================================================================
// TDListener
// ============================================================================

// Called for every datagram that is not an acknowledgement and not a
// duplicate: the link whose peer sent it (nullptr when none), the message
// (the datagram after its sequence word), the socket that received it and
// the sender's address.
using TDatagramProc = std::function<void(TConnection* link, std::span<const std::uint8_t> message, int socket,
                                         const sockaddr_in& sender)>;

class TDListener {
public:
    // Makes the listener's event; broadcast is off.
    TDListener();
    // Closes every socket and the event.
    ~TDListener();
    TDListener(const TDListener&) = delete;
    TDListener& operator=(const TDListener&) = delete;

    // For each address of the list in order: writes the listener's port into
    // the address record, makes a UDP socket (with SO_BROADCAST when
    // Broadcast is set), binds it there and watches it for reading. A socket
    // that cannot be bound stays in its place (it receives nothing).
    // Answers whether every socket was bound.
    bool Open(TAddressList& addresses);
    // Signalled while any socket of the listener has a datagram waiting.
    platform::WaitHandle Event() const { return platform::WaitHandle::SocketReadable(epollFd_); }
    // Takes at most one datagram from each socket that has one, in order,
    // and handles it (HandleDatagram).
    void PollListener();
    // One received datagram: acknowledgements free the link's datagrams, a
    // duplicate from a link is dropped, anything else goes to OnReceive; a
    // link's datagram of type 100 or higher with a sequence other than 0 is
    // acknowledged (also when it was a duplicate). A datagram too short to
    // hold a sequence and a header is dropped.
    void HandleDatagram(std::span<const std::uint8_t> datagram, int socket, const sockaddr_in& sender);

    int SocketCount() const { return static_cast<int>(Sockets.size()); }
    // The socket bound to that local IPv4 address; -1 when none.
    int SocketForAddress(const sockaddr_in& local) const;

    // The list given to Open (not owned).
    TAddressList* Addresses = nullptr;
    // The links this listener serves (not owned).
    TConnectionList* Links = nullptr;
    // Host order; 0 lets the system choose.
    std::uint16_t Port = 0;
    bool Broadcast = false;
    TDatagramProc OnReceive;
    // Owned, in the order of the address list.
    std::vector<int> Sockets;

private:
    void CloseSockets();

    int epollFd_ = -1;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace zarvo
