/*
 * Runs one peer link over two paths. Small messages become datagram entries when a datagram socket
 * is lent to the link, and ProcessUDP sends them again until AcknowledgeDatagram frees them; the
 * others wait in a stream queue that FlushTCP empties. Incoming stream bytes pass from
 * HandleSocketEvents to ReceiveStreamBytes, which cuts them into messages for OnMessage. Queueing
 * threads and the network thread share both queues under queueLock_, and the controller's events
 * wake the sender. The sender class at the end finds an address, waits for the connect and hands
 * the finished socket to AttachStreamSocket.
 */
#include "client/net/connection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "client/net/message_types.h"
#include "client/world/debug_log.h"
#include "platform/binary_io.h"
#include "platform/system_services.h"

namespace zarvo {

namespace {

// The absolute difference of two tick values, wrap-around included.
std::uint32_t TickDistance(std::uint32_t now, std::uint32_t then) {
    // Unsigned subtraction survives the wrap of the tick counter: then 0xFFFFFFF0 and now 0x10
    // give 0x20. A result in the upper half means that then is the later one, so it is negated:
    // now 5 and then 8 give 3.
    std::uint32_t d = now - then;
    return d > 0x7FFFFFFFu ? 0u - d : d;
}

std::string PeerText(const TConnection& link) {
    return IPv4Text(link.PeerAddress);
}

}  // namespace

// ============================================================================
// Datagram list
// ============================================================================

std::uint32_t TUDPDataEntry::MessageType() const {
    // Buffer begins with the sequence word, so the message's own first word lies at offset 4. The
    // view ends at Length, because a reused buffer can hold old bytes behind it.
    if (Length < 8) return 0;
    return ReadMessageU32(std::span<const std::uint8_t>(Buffer).first(static_cast<std::size_t>(Length)), 4);
}

std::uint32_t TUDPDataEntry::MessageAux() const {
    if (Length < 12) return 0;
    return ReadMessageU32(std::span<const std::uint8_t>(Buffer).first(static_cast<std::size_t>(Length)), 8);
}

TUDPDataEntry& TUDPDataList::Acquire(std::size_t messageLength) {
    // Reuse asks for 24 spare bytes, a new entry gets 100: one made for 12 bytes has 112 and later
    // takes messages of up to 88. Appending may move the entries, so the reference is good only
    // until the next Acquire.
    for (auto& e : Entries) {
        if (!e.InUse && e.Buffer.size() >= messageLength + 24) {
            e.InUse = true;
            e.Ready = false;
            return e;
        }
    }
    TUDPDataEntry& e = Entries.emplace_back();
    e.Buffer.assign(messageLength + 100, 0);
    e.InUse = true;
    e.Ready = false;
    return e;
}

std::uint32_t TUDPDataList::TakeSequence() {
    // The test looks at the number after the one handed out. Once 0xFFFFFFFE is taken the counter
    // would stand at 0xFFFFFFFF, so it starts over at the first sequence instead.
    std::uint32_t s = NextSequence++;
    // 0 and 0xFFFFFFFF mean "not acknowledged" and "no link" to the peer.
    if (NextSequence == kDiscoverySequence || NextSequence == kUnacknowledgedSequence)
        NextSequence = kFirstDatagramSequence;
    return s;
}

// Only the flags are cleared; the buffer stays for Acquire to use again. An acknowledgement that
// arrives twice finds nothing the second time and answers 0.
int TUDPDataList::FreeSequence(std::uint32_t sequence) {
    int n = 0;
    for (auto& e : Entries) {
        if (e.InUse && e.Sequence == sequence) {
            e.InUse = false;
            e.Ready = false;
            ++n;
        }
    }
    return n;
}

std::size_t TUDPDataList::InUseCount() const {
    return static_cast<std::size_t>(std::count_if(Entries.begin(), Entries.end(), [](const auto& e) { return e.InUse; }));
}

// ============================================================================
// TConnection: life
// ============================================================================

TConnection::TConnection() { receivedSequences_.fill(0xFFFFFFFFu); }

// OnClose is not called from here. A controller that is still set must outlive the link, since
// detaching may unregister the socket with it.
TConnection::~TConnection() {
    ClearSendQueue();
    DetachStreamSocket();
}

// Drops a partly received message but leaves the stream queue alone, so messages queued before the
// set-up still go out.
void TConnection::InitConnection() {
    receiveBuffer_.assign(kInitialReceiveBuffer, 0);
    receivedCount_ = 0;
    SocketLocalAddress(TcpSocket, LocalAddress);
    {
        std::lock_guard lock(queueLock_);
        // Datagrams queued before the set-up stay queued.
        if (!datagrams_) datagrams_ = std::make_unique<TUDPDataList>();
    }
    initialised_ = true;
}

// Leaves wantWrite_ as it was; the next flush or the next attached socket brings it into line with
// the empty queue.
void TConnection::ClearSendQueue() {
    std::lock_guard lock(queueLock_);
    sendQueue_.clear();
}

// ============================================================================
// TConnection: queueing (any thread)
// ============================================================================

void TConnection::SendNetMessage(std::span<const std::uint8_t> message) {
    // A message without a whole header cannot be framed by the receiver.
    if (message.size() < kNetHeaderSize) {
        DebugLog("Sock", "Refused to queue a message of " + std::to_string(message.size()) + " bytes");
        return;
    }
    // The size limit is applied only here; QueueReliableDatagram itself takes what it is given.
    if (message.size() <= kMaxDatagramMessage && UdpSocket.load() >= 0) {
        QueueReliableDatagram(message);
        return;
    }
    QueueTCP(std::vector<std::uint8_t>(message.begin(), message.end()));
    // Set after QueueTCP has released the lock, so a network thread woken by it finds the message
    // already in the queue.
    if (TNetworkEventController* ctl = EventController.load()) ctl->TCPQueued.Set();
}

void TConnection::SendCommand(std::uint32_t type, std::uint32_t parameter) {
    SendNetMessage(BuildCommandMessage(type, parameter));
}

void TConnection::SendText(std::uint32_t type, std::uint32_t parameter, std::string_view text) {
    SendNetMessage(BuildTextMessage(type, parameter, text));
}

void TConnection::SendWideText(std::uint32_t type, std::uint32_t parameter, std::u16string_view text) {
    SendNetMessage(BuildWideTextMessage(type, parameter, text));
}

// On a link with a datagram socket the acknowledgement becomes an entry like any other, which
// ProcessUDP then recognises by its type and packs with others.
void TConnection::SendAck(std::uint32_t sequence) { SendNetMessage(BuildAckMessage(sequence)); }

void TConnection::QueueReliableDatagram(std::span<const std::uint8_t> message) {
    {
        // The lock is held until Ready is set: the entry must not be sent half filled, and another
        // Acquire could move it while it is being written.
        std::lock_guard lock(queueLock_);
        if (!datagrams_) datagrams_ = std::make_unique<TUDPDataList>();
        TUDPDataEntry& e = datagrams_->Acquire(message.size());
        e.Length = static_cast<std::int32_t>(message.size() + kDatagramSequenceSize);
        e.Sequence = datagrams_->TakeSequence();
        e.LastSendTick = 0;
        // An entry not yet sent is due at once, whatever its tick says; the 0 in LastSendTick
        // carries no meaning of its own.
        e.Sent = false;
        platform::BinaryWriter seq;
        seq.u32(e.Sequence);
        std::copy(seq.data().begin(), seq.data().end(), e.Buffer.begin());
        std::copy(message.begin(), message.end(), e.Buffer.begin() + kDatagramSequenceSize);
        e.Ready = true;
    }
    if (TNetworkEventController* ctl = EventController.load()) ctl->UDPQueued.Set();
}

void TConnection::QueueTCP(std::vector<std::uint8_t> buffer) {
    // An empty node would make the queue look as if it had something to write.
    if (buffer.empty()) return;
    std::lock_guard lock(queueLock_);
    sendQueue_.push_back(SendNode{std::move(buffer), 0});
}

std::size_t TConnection::QueuedTCPBytes() const {
    std::lock_guard lock(queueLock_);
    std::size_t n = 0;
    // Counts only what is still to go: a node of 100 bytes with 30 sent adds 70.
    for (const auto& node : sendQueue_) n += node.Buffer.size() - node.Sent;
    return n;
}

std::size_t TConnection::PendingDatagrams() const {
    std::lock_guard lock(queueLock_);
    return datagrams_ ? datagrams_->InUseCount() : 0;
}

std::size_t TConnection::DatagramEntryCount() const {
    std::lock_guard lock(queueLock_);
    return datagrams_ ? datagrams_->Count() : 0;
}

std::uint32_t TConnection::NextDatagramSequence() const {
    std::lock_guard lock(queueLock_);
    // Without a list yet, answers the number its first datagram will get.
    return datagrams_ ? datagrams_->NextSequence : kFirstDatagramSequence;
}

// ============================================================================
// TConnection: datagrams (network thread)
// ============================================================================

bool TConnection::SendDatagram(const std::uint8_t* data, std::size_t length) {
    // Read once, so that the test and the send use the same descriptor even if another thread
    // changes the field between them.
    const int fd = UdpSocket.load();
    if (fd < 0) return false;
    sockaddr_in to = PeerAddress;
    to.sin_family = AF_INET;
    // PeerAddress holds the stream port, so the datagram port is put into a copy. A send of fewer
    // bytes than asked counts as failed.
    to.sin_port = htons(PeerUDPPort);
    ssize_t n = sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return n == static_cast<ssize_t>(length);
}

bool TConnection::ProcessUDP() {
    // Held for the whole pass, sends included. The mutex is not recursive, so nothing below may go
    // through SendNetMessage; the acknowledgement list is therefore built and sent directly.
    std::lock_guard lock(queueLock_);
    if (!datagrams_) return false;

    // Pending acknowledgements leave nine to a datagram; the rest go singly
    // below, each once.
    std::uint32_t acks[kMaxAckListEntries];
    std::size_t ackCount = 0;
    for (auto& e : datagrams_->Entries) {
        // With eleven acknowledgements pending, the first nine in list order share one datagram,
        // and the loop below sends the other two.
        if (ackCount == kMaxAckListEntries) break;
        if (e.InUse && e.Ready && e.MessageType() == static_cast<std::uint32_t>(msgAck)) {
            acks[ackCount++] = e.MessageAux();
            e.InUse = false;
            e.Ready = false;
        }
    }
    if (ackCount > 0) {
        // The list goes out under the reserved sequence and has no entry of its own, so it is
        // never resent.
        auto datagram = BuildReliableDatagram(kUnacknowledgedSequence,
                                              BuildAckListMessage(std::span<const std::uint32_t>(acks, ackCount)));
        SendDatagram(datagram.data(), datagram.size());
    }

    // Covers the loop below only; a pass that sent nothing but an acknowledgement list answers
    // false.
    bool sent = false;
    const std::uint32_t now = platform::GetTickCount();
    for (auto& e : datagrams_->Entries) {
        if (!e.InUse || !e.Ready) continue;
        // An entry last sent at tick 10000 is passed over at 14999 and sent again at 15000.
        if (e.Sent && TickDistance(now, e.LastSendTick) < kResendInterval) continue;
        if (SendDatagram(e.Buffer.data(), static_cast<std::size_t>(e.Length))) sent = true;
        // Set even when the send failed, so the next try also waits for the full interval.
        e.LastSendTick = now;
        e.Sent = true;
        // Acknowledgements are never resent.
        if (e.MessageType() == static_cast<std::uint32_t>(msgAck)) {
            e.InUse = false;
            e.Ready = false;
        }
    }
    return sent;
}

bool TConnection::CheckDuplicate(std::uint32_t sequence) {
    if (std::find(receivedSequences_.begin(), receivedSequences_.end(), sequence) != receivedSequences_.end())
        return true;
    // Overwrites the oldest number: the 101st accepted sequence replaces the first, which would
    // then count as new again. A duplicate is not stored and does not move the ring.
    receivedSequences_[static_cast<std::size_t>(ringPosition_)] = sequence;
    ringPosition_ = (ringPosition_ + 1) % kReceivedRingSize;
    return false;
}

void TConnection::AcknowledgeDatagram(std::uint32_t sequence) {
    std::lock_guard lock(queueLock_);
    if (datagrams_) datagrams_->FreeSequence(sequence);
}

// ============================================================================
// TConnection: stream (network thread)
// ============================================================================

void TConnection::UpdateWriteInterest() {
    // Called with queueLock_ held.
    const bool want = !sendQueue_.empty();
    // The controller is told only when the queue turns from empty to filled or back, not at each
    // flush.
    if (want == wantWrite_) return;
    wantWrite_ = want;
    TNetworkEventController* ctl = EventController.load();
    // CloseLink has already unregistered the socket of a closed link, so its interest must not be
    // changed any more.
    if (ctl && TcpSocket >= 0 && !IsClosed()) ctl->SetWantWrite(TcpSocket, want);
}

std::size_t TConnection::FlushTCP() {
    if (TcpSocket < 0) return 0;
    std::lock_guard lock(queueLock_);
    std::size_t total = 0;
    while (!sendQueue_.empty()) {
        SendNode& node = sendQueue_.front();
        const std::size_t rest = node.Buffer.size() - node.Sent;
        if (rest == 0) {
            sendQueue_.pop_front();
            continue;
        }
        // MSG_NOSIGNAL keeps a stream closed by the peer from raising SIGPIPE, which would end the
        // program by default.
        ssize_t n = send(TcpSocket, node.Buffer.data() + node.Sent, rest, MSG_NOSIGNAL);
        // A full socket or an error ends the flush and the node keeps its place: if 60 of 100
        // bytes went out, the next flush starts at byte 60. A broken stream is noticed in
        // HandleSocketEvents.
        if (n <= 0) break;
        node.Sent += static_cast<std::size_t>(n);
        total += static_cast<std::size_t>(n);
        if (node.Sent == node.Buffer.size()) sendQueue_.pop_front();
    }
    UpdateWriteInterest();
    return total;
}

void TConnection::HandleSocketEvents() {
    // delivering_ is set when OnMessage calls back into here; reading then could move the buffer
    // under its message.
    if (TcpSocket < 0 || IsClosed() || delivering_) return;
    pollfd p{TcpSocket, static_cast<short>(POLLIN | POLLOUT | POLLRDHUP), 0};
    if (poll(&p, 1, 0) <= 0) return;

    bool closed = false;
    // A hang-up or an error also leads to recv, so bytes that arrived before the close are still
    // delivered. Each call reads one chunk at most; the rest waits for the next call.
    if (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) {
        if (chunk_.size() < kReceiveChunk) chunk_.resize(kReceiveChunk);
        ssize_t n = recv(TcpSocket, chunk_.data(), kReceiveChunk, 0);
        if (n > 0) {
            if (!ReceiveStreamBytes(std::span<const std::uint8_t>(chunk_.data(), static_cast<std::size_t>(n))))
                return;
            // Sends the replies that OnMessage has just queued without waiting for another
            // wake-up.
            FlushTCP();
        } else if (n == 0) {
            closed = true;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            // A reset or another hard error ends the stream as a close does.
            closed = true;
        }
    }
    if (!closed && (p.revents & POLLOUT)) FlushTCP();
    if (closed) CloseLink();
}

bool TConnection::ReceiveStreamBytes(std::span<const std::uint8_t> bytes) {
    // A nested call from OnMessage is refused too, so false does not always mean a closed link.
    if (IsClosed() || delivering_) return false;
    if (receivedCount_ + bytes.size() > receiveBuffer_.size()) {
        // Grows in steps of at least 4096 bytes, keeping what is buffered.
        receiveBuffer_.resize(receiveBuffer_.size() + bytes.size() + 4096, 0);
    }
    std::copy(bytes.begin(), bytes.end(), receiveBuffer_.begin() + static_cast<std::ptrdiff_t>(receivedCount_));
    receivedCount_ += bytes.size();

    std::size_t pos = 0;
    delivering_ = true;
    // The header must be whole before the length at its offset 8 can be read.
    while (receivedCount_ - pos >= kNetHeaderSize) {
        std::span<const std::uint8_t> rest(receiveBuffer_.data() + pos, receivedCount_ - pos);
        const std::uint32_t length = ReadMessageU32(rest, 8);
        if (length < kNetHeaderSize || length > kMaxNetMessageLength) {
            // A length that cannot frame a message: nothing after it can be
            // trusted, so the stream is given up.
            delivering_ = false;
            DebugLog("Sock", "Bad message length " + std::to_string(length) + " from " + PeerText(*this) +
                                 ", link closed");
            receivedCount_ = 0;
            CloseLink();
            return false;
        }
        // An incomplete message stays buffered until later bytes complete it; the second limit,
        // kMinBufferedForDelivery, must be met as well.
        if (rest.size() < kMinBufferedForDelivery || rest.size() < length) break;
        if (OnMessage) OnMessage(this, rest.first(length));
        pos += length;
        // A handler may close the link; the messages behind the current one are then not
        // delivered.
        if (IsClosed()) break;
    }
    delivering_ = false;
    if (pos > 0) {
        // Moved once after the loop, so no message shifts while it is handled. Of 30 bytes with
        // two messages of 12, pos is 24 and the last 6 move to the front.
        std::copy(receiveBuffer_.begin() + static_cast<std::ptrdiff_t>(pos),
                  receiveBuffer_.begin() + static_cast<std::ptrdiff_t>(receivedCount_), receiveBuffer_.begin());
        receivedCount_ -= pos;
    }
    return !IsClosed();
}

void TConnection::AttachStreamSocket(int socket) {
    DetachStreamSocket();
    if (socket < 0) return;
    SetNonBlocking(socket);
    TcpSocket = socket;
    SocketLocalAddress(socket, LocalAddress);
    std::lock_guard lock(queueLock_);
    // Like the write notice after a connect: a queue that waits leaves as
    // soon as the socket takes it.
    wantWrite_ = !sendQueue_.empty();
    // Called with queueLock_ held, as in UpdateWriteInterest, so the controller must not come back
    // to the link's queue from these calls.
    if (TNetworkEventController* ctl = EventController.load()) ctl->RegisterSocket(socket, wantWrite_);
}

void TConnection::DetachStreamSocket() {
    if (TcpSocket < 0) return;
    // A closed link was unregistered by CloseLink, which leaves the descriptor open for this
    // method to close.
    if (TNetworkEventController* ctl = EventController.load(); ctl && !IsClosed()) ctl->UnregisterSocket(TcpSocket);
    CloseSocket(TcpSocket);
}

void TConnection::CloseLink() {
    // The exchange lets only the first caller through, so OnClose runs once even if it closes the
    // link again itself.
    if (Closed.exchange(1) != 0) return;
    if (TcpSocket >= 0) {
        if (TNetworkEventController* ctl = EventController.load()) ctl->UnregisterSocket(TcpSocket);
        shutdown(TcpSocket, SHUT_RDWR);
    }
    if (OnClose) OnClose(this);
}

// ============================================================================
// TZarvoConnection
// ============================================================================

void TZarvoConnection::InitConnection() {
    // Replaces a name or link kind set earlier. As the first connect runs this when it has not run
    // yet, such values must be set after the set-up.
    TConnection::InitConnection();
    SetPlayerName(kNewPlayerName);
    SetLinkKind(kDefaultLinkKind);
}

std::string TZarvoConnection::PlayerName() const {
    std::lock_guard lock(playerLock_);
    return playerName_;
}

void TZarvoConnection::SetPlayerName(std::string name) {
    // A short string: at most 255 characters.
    if (name.size() > 255) name.resize(255);
    std::lock_guard lock(playerLock_);
    playerName_ = std::move(name);
}

// ============================================================================
// TSenderSock
// ============================================================================

void TSenderSock::ConnectToAddress(const sockaddr_in& address) {
    if (!initialised_) InitConnection();
    PeerAddress = address;
    PeerAddress.sin_family = AF_INET;
    // Connect takes its port from TcpPort, not from PeerAddress.
    TcpPort = ntohs(address.sin_port);
    Connect();
}

void TSenderSock::ConnectToHost(const std::string& host) {
    if (!initialised_) InitConnection();
    std::optional<sockaddr_in> address = ParseIPv4Address(host, TcpPort);
    if (!address && !host.empty()) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // The lookup comes before Connect, so neither ConnectTimeoutMs nor AbandonEvent limits it.
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found) {
            for (addrinfo* a = found; a; a = a->ai_next) {
                if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
                sockaddr_in in{};
                std::memcpy(&in, a->ai_addr, sizeof in);
                // The lookup was given no service, so the address it returns has no port yet.
                in.sin_port = htons(TcpPort);
                address = in;
                break;
            }
            freeaddrinfo(found);
        }
    }
    // Returns before anything is changed: the former peer and a socket already attached stay as
    // they are.
    if (!address) {
        DebugLog("Sock", "No address for " + host);
        return;
    }
    PeerAddress = *address;
    Connect();
}

void TSenderSock::Connect() {
    // A link connected before is reconnected on a fresh socket.
    DetachStreamSocket();
    // The descriptor stays local until the connect has succeeded, so a failed try leaves the link
    // without a stream socket.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    sockaddr_in to = PeerAddress;
    to.sin_family = AF_INET;
    to.sin_port = htons(TcpPort);

    // The connect waits like a blocking one, but at most ConnectTimeoutMs.
    bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    if (!connected && errno == EINPROGRESS) {
        using Clock = std::chrono::steady_clock;
        // A fixed end keeps interrupted waits from adding up: after a signal at 5000 of 20000 ms,
        // the next wait is at most 15000.
        const auto deadline = Clock::now() + std::chrono::milliseconds(ConnectTimeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{fd, POLLOUT, 0};
            int r = 0;
            if (AbandonEvent) {
                // Index 0 is the socket and 1 the event. An abandoned wait leaves connected false
                // and ends like a failed connect.
                const int woke = platform::WaitForAny({platform::WaitHandle::Socket(fd, POLLOUT), *AbandonEvent},
                                                      left > 0 ? static_cast<int>(left) : 0);
                if (woke == 1) break;
                r = woke == 0 ? poll(&p, 1, 0) : 0;
            } else {
                // A negative timeout would make poll wait without end, so a deadline that has
                // passed becomes 0.
                r = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
            }
            if (r < 0 && errno == EINTR) continue;
            if (r > 0) {
                // The socket becomes ready after a refused connect too; only SO_ERROR tells the
                // two apart.
                int error = 0;
                socklen_t len = sizeof error;
                connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
            }
            break;
        }
    }
    if (!connected) {
        // A failed connect leaves the link unconnected; its sends only queue.
        DebugLog("Sock", "Connect to " + IPv4Text(to) + ":" + std::to_string(TcpPort) + " failed");
        CloseSocket(fd);
        return;
    }
    AttachStreamSocket(fd);
}

}  // namespace zarvo
