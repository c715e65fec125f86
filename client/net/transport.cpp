/*
 * Wraps an epoll set that wakes the network thread when a link's socket has something to do, and
 * holds the small IPv4 and socket helpers. A socket is registered once, its interest in writing is
 * switched as needed, and it is unregistered at the end. The helpers report failure through their
 * result and throw no errors of their own.
 */
#include "client/net/transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "client/world/debug_log.h"

namespace zarvo {

// ============================================================================
// Event controller
// ============================================================================

namespace {

std::uint32_t EpollMask(bool wantWrite) {
    // Level-triggered: the set stays signalled while a socket has unread data
    // or a close to report, which the network thread then handles.
    std::uint32_t mask = EPOLLIN | EPOLLRDHUP;
    if (wantWrite) mask |= EPOLLOUT;
    return mask;
}

}  // namespace

TNetworkEventController::TNetworkEventController() {
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    // The controller stays usable after this failure: the descriptor is negative, so
    // RegisterSocket returns false and the other calls do nothing.
    if (epollFd_ < 0) DebugLog("Sock", std::string("Socket events not available: ") + std::strerror(errno));
}

TNetworkEventController::~TNetworkEventController() { CloseSocket(epollFd_); }

bool TNetworkEventController::RegisterSocket(int socket, bool wantWrite) {
    if (epollFd_ < 0 || socket < 0) return false;
    epoll_event ev{};
    ev.events = EpollMask(wantWrite);
    ev.data.fd = socket;
    if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, socket, &ev) == 0) return true;
    // A socket already in the set gets its event mask replaced, so registering twice is harmless.
    if (errno == EEXIST) return epoll_ctl(epollFd_, EPOLL_CTL_MOD, socket, &ev) == 0;
    return false;
}

void TNetworkEventController::SetWantWrite(int socket, bool wantWrite) {
    if (epollFd_ < 0 || socket < 0) return;
    epoll_event ev{};
    ev.events = EpollMask(wantWrite);
    ev.data.fd = socket;
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, socket, &ev);
}

void TNetworkEventController::UnregisterSocket(int socket) {
    if (epollFd_ < 0 || socket < 0) return;
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, socket, nullptr);
}

// ============================================================================
// IPv4 helpers
// ============================================================================

sockaddr_in MakeIPv4Address(std::uint32_t address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}

std::optional<sockaddr_in> ParseIPv4Address(std::string_view text, std::uint16_t port) {
    // inet_aton needs a terminated string, which a string_view doesn't promise. It also takes
    // short forms: "127.1" becomes 127.0.0.1.
    std::string s(text);
    in_addr addr{};
    if (s.empty() || inet_aton(s.c_str(), &addr) == 0) return std::nullopt;
    sockaddr_in a = MakeIPv4Address(0, port);
    a.sin_addr = addr;
    return a;
}

std::string IPv4Text(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) return {};
    return text;
}

bool SocketLocalAddress(int socket, sockaddr_in& out) {
    if (socket < 0) return false;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // On failure, or for a socket that isn't IPv4, out keeps its old value.
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET) return false;
    out = a;
    return true;
}

std::uint16_t SocketLocalPort(int socket) {
    sockaddr_in a{};
    // 0 stands for failure as well as for a socket not yet bound.
    return SocketLocalAddress(socket, a) ? ntohs(a.sin_port) : 0;
}

bool SetNonBlocking(int socket) {
    int flags = fcntl(socket, F_GETFL, 0);
    return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

void CloseSocket(int& socket) {
    if (socket >= 0) close(socket);
    // The caller's variable is reset, so a second call does nothing and can't close a descriptor
    // number that has been reused.
    socket = -1;
}

}  // namespace zarvo
