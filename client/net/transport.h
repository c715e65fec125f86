#pragma once
// The client's socket layer: what every link of the game and of the lobby is
// made of. This header holds the shared machinery (the event controller of a
// group of links and the small IPv4 socket helpers); the rest is split by
// topic:
//
//   net_message.h       the 12-byte header, the datagram wrapper, the generic
//                       layouts and their builders and readers
//   message_types.h     the message types by name
//   connection.h        one peer link: TConnection, TZarvoConnection,
//                       TSenderSock, and its datagram list TUDPDataList
//   connection_list.h   TConnectionList, TZarvoConnectionList
//   datagram_listener.h TAddressList and the UDP listener TDListener
//   socket_buffer.h     TSocketBuffer, batches handed to links as one write
//   thing_messages.h    the thing record and thing stats messages
//
// Threads. Everything that touches a socket runs on the network thread. The
// queueing operations (TConnection::SendNetMessage and what ends in it,
// QueueTCP, the batches) may be called from any thread: they append under
// the link's queue lock and set an event of the link's controller, which
// wakes the network thread.
//
// Waiting. The network thread waits with platform::WaitForAny on the
// controller's two queue events and on its socket-events handle, which is
// signalled while any socket registered with the controller has data to
// read, has been closed by its peer, or can take more of a send queue that
// did not fit into the socket at the last flush.

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/event.h"

namespace zarvo {

// ============================================================================
// Event controller
// ============================================================================

// The events shared by the links of one link list. The socket events are an
// epoll set of the links' stream sockets, so one wait handle covers them all
// and tells the network thread that some link has socket work to do.
class TNetworkEventController {
public:
    TNetworkEventController();
    ~TNetworkEventController();
    TNetworkEventController(const TNetworkEventController&) = delete;
    TNetworkEventController& operator=(const TNetworkEventController&) = delete;

    // Signalled while a registered socket has something to report.
    platform::WaitHandle SocketEvents() const { return platform::WaitHandle::SocketReadable(epollFd_); }
    // Set when a message was queued on a link's stream queue (auto reset).
    platform::Event TCPQueued{platform::EventReset::Auto, false};
    // Set when a datagram was queued on a link (auto reset).
    platform::Event UDPQueued{platform::EventReset::Auto, false};

    // Registers a stream socket for read and close readiness, and for write
    // readiness while wantWrite is set (only while a send queue waits, since
    // a connected socket is writable nearly all the time).
    bool RegisterSocket(int socket, bool wantWrite);
    void SetWantWrite(int socket, bool wantWrite);
    void UnregisterSocket(int socket);

private:
    int epollFd_ = -1;
};

// ============================================================================
// IPv4 helpers
// ============================================================================

// An IPv4 socket address; address and port in host order.
sockaddr_in MakeIPv4Address(std::uint32_t address, std::uint16_t port);
// A dotted address (the forms inet_addr accepts); nothing when it is not one.
std::optional<sockaddr_in> ParseIPv4Address(std::string_view text, std::uint16_t port);
// The address as dotted text ("127.0.0.1").
std::string IPv4Text(const sockaddr_in& address);
// Whether two socket addresses name the same host (ports are not compared).
inline bool SameIPv4Host(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr;
}
// The local address a socket is bound to; false when it has none.
bool SocketLocalAddress(int socket, sockaddr_in& out);
// The local port of a socket in host order; 0 when it has none.
std::uint16_t SocketLocalPort(int socket);
bool SetNonBlocking(int socket);
// Closes the socket when it is open and sets it to -1.
void CloseSocket(int& socket);

}  // namespace zarvo

