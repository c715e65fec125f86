/*
 * Receives the datagrams of one port and sorts them by type. Open binds a socket per local address
 * and adds it to an epoll set, whose readiness tells the owner when to call PollListener; that
 * reads into one shared buffer and passes each datagram to HandleDatagram. Acknowledgements go
 * straight to the link found by the sender's address, other messages to OnReceive. Port and
 * Broadcast take effect when Open runs, so they must be set before it.
 */
#include "client/net/datagram_listener.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "client/net/message_types.h"
#include "client/world/debug_log.h"

namespace zarvo {

// ============================================================================
// TAddressList
// ============================================================================

TAddressList TAddressList::Build() {
    TAddressList list;
    std::vector<sockaddr_in> loopback;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) == 0) {
        for (ifaddrs* a = all; a; a = a->ifa_next) {
            // An interface can be listed without an address, so the pointer is tested before the
            // family is read.
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
            sockaddr_in in{};
            std::memcpy(&in, a->ifa_addr, sizeof in);
            in.sin_port = 0;
            if (a->ifa_flags & IFF_LOOPBACK)
                loopback.push_back(in);
            else
                list.Addresses.push_back(in);
        }
        freeifaddrs(all);
    }
    if (list.Addresses.empty()) list.Addresses = std::move(loopback);
    return list;
}

// ============================================================================
// TDListener
// ============================================================================

TDListener::TDListener() { epollFd_ = epoll_create1(EPOLL_CLOEXEC); }

TDListener::~TDListener() {
    CloseSockets();
    CloseSocket(epollFd_);
}

void TDListener::CloseSockets() {
    // Closing a socket also takes it out of the event's set.
    for (int& s : Sockets) CloseSocket(s);
    Sockets.clear();
}

bool TDListener::Open(TAddressList& addresses) {
    CloseSockets();
    Addresses = &addresses;
    bool all = true;
    for (sockaddr_in& address : addresses.Addresses) {
        address.sin_family = AF_INET;
        address.sin_port = htons(Port);
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            all = false;
            // A placeholder keeps Sockets parallel to the address list: if the second of three
            // sockets cannot be made, Sockets[1] is -1 and Sockets[2] still belongs to the third
            // address.
            Sockets.push_back(-1);
            continue;
        }
        if (Broadcast) {
            int on = 1;
            setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        }
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            DebugLog("Sock", "Cannot bind " + IPv4Text(address) + ":" + std::to_string(Port) + ": " +
                                 std::strerror(errno));
            all = false;
        }
        if (epollFd_ >= 0) {
            epoll_event ev{};
            // Without EPOLLET the set is level-triggered and stays readable while datagrams
            // remain. PollListener depends on that, since it takes one per socket and leaves the
            // rest for the next call.
            ev.events = EPOLLIN;
            ev.data.fd = fd;
            epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
        }
        Sockets.push_back(fd);
    }
    return all;
}

int TDListener::SocketForAddress(const sockaddr_in& local) const {
    // Compares the address each socket reports for itself, not its position in the address list.
    for (int fd : Sockets) {
        sockaddr_in bound{};
        if (SocketLocalAddress(fd, bound) && SameIPv4Host(bound, local)) return fd;
    }
    return -1;
}

void TDListener::PollListener() {
    // Sized on the first call and reused. Messages are spans into this buffer, so OnReceive must
    // copy whatever it wants to keep past its return.
    if (buffer_.size() < kMaxDatagramSize) buffer_.resize(kMaxDatagramSize);
    for (int fd : Sockets) {
        if (fd < 0) continue;
        pollfd p{fd, POLLIN, 0};
        // A timeout of 0 makes this a check and not a wait, so one quiet socket cannot hold up the
        // others.
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) continue;
        sockaddr_in sender{};
        socklen_t senderLength = sizeof sender;
        ssize_t n = recvfrom(fd, buffer_.data(), buffer_.size(), 0, reinterpret_cast<sockaddr*>(&sender),
                             &senderLength);
        // A result of 0 is a valid empty datagram, not an error; it goes on and is dropped by the
        // size test in HandleDatagram.
        if (n < 0 || sender.sin_family != AF_INET) continue;
        HandleDatagram(std::span<const std::uint8_t>(buffer_.data(), static_cast<std::size_t>(n)), fd, sender);
    }
}

void TDListener::HandleDatagram(std::span<const std::uint8_t> datagram, int socket, const sockaddr_in& sender) {
    // This test also lets the header be dereferenced below without a check of its own.
    if (datagram.size() < kDatagramSequenceSize + kNetHeaderSize) {
        DebugLog("Sock", "Dropped a datagram of " + std::to_string(datagram.size()) + " bytes from " +
                             IPv4Text(sender));
        return;
    }
    const std::uint32_t sequence = ReadMessageU32(datagram, 0);
    std::span<const std::uint8_t> message = datagram.subspan(kDatagramSequenceSize);
    // Length is the sender's claim. If a header fits in 30 bytes, a claim of 30 in a 40-byte
    // message cuts off the last 10, while a claim of 60 leaves all 40.
    const NetMessageHeader header = *ReadNetMessageHeader(message);
    // The message handed on never reaches past the datagram, and past its
    // own length only when that length is not believable.
    if (header.Length >= kNetHeaderSize && header.Length <= message.size()) message = message.first(header.Length);

    TConnection* link = Links ? Links->FindByPeerAddress(sender) : nullptr;
    // Both kinds of acknowledgement return before CheckDuplicate and SendAck, so an
    // acknowledgement is never acknowledged in turn.
    if (header.Type == static_cast<std::uint32_t>(msgAck)) {
        if (link) link->AcknowledgeDatagram(header.Aux);
        return;
    }
    if (header.Type == static_cast<std::uint32_t>(msgAckList)) {
        if (!link) return;
        // The count is the peer's: only sequences the datagram holds are read.
        const std::size_t count = std::min<std::size_t>(ReadMessageU32(message, 16), kMaxAckListEntries);
        for (std::size_t i = 0; i < count; ++i) {
            // Entries of 4 bytes follow the count at offset 16. A 30-byte message claiming five
            // yields two, at 20 and 24; the third would end at 32, so the loop stops.
            const std::size_t at = 20 + i * 4;
            if (at + 4 > message.size()) break;
            link->AcknowledgeDatagram(ReadMessageU32(message, at));
        }
        return;
    }

    // Only a link remembers sequences, so a datagram from a host without one is delivered each
    // time it arrives.
    const bool duplicate = link && link->CheckDuplicate(sequence);
    if (!duplicate && OnReceive) OnReceive(link, message, socket, sender);
    // A repeat is answered too, because the peer may have missed the first acknowledgement and
    // would otherwise go on resending.
    if (link && sequence != kUnacknowledgedSequence && header.Type >= static_cast<std::uint32_t>(kFirstAcknowledgedType))
        link->SendAck(sequence);
}

}  // namespace zarvo
