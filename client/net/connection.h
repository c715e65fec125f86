#pragma once
// One peer link: a TCP stream with its send queue and receive framing, and
// acknowledged datagrams sent through a UDP socket borrowed from a listener.
//
// Threads: SendNetMessage, the Send* builders, QueueReliableDatagram and
// QueueTCP may be called from any thread; they take the link's queue lock.
// Everything else (connecting, HandleSocketEvents, FlushTCP, ProcessUDP, the
// received-sequence ring) runs on the network thread. The procedures OnMessage
// and OnClose are called on the network thread with no lock of the link held,
// so they may queue messages on the link and flush it.

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/net/net_message.h"
#include "client/net/transport.h"

namespace zarvo {

class TConnection;

// Called once for each complete message of the stream, with exactly that
// message (its length is the total length of its header). The bytes lie in
// the link's receive buffer and are valid only during the call.
using TNetMessageProc = std::function<void(TConnection* link, std::span<const std::uint8_t> message)>;
// Called when the peer closed the stream (or the link refused its data).
using TNetCloseProc = std::function<void(TConnection* link)>;

// ============================================================================
// Datagram list
// ============================================================================

// One outgoing datagram: the sequence word and the message, kept until the
// peer acknowledges it. A free entry is reused for a later datagram that fits.
struct TUDPDataEntry {
    bool InUse = false;
    bool Ready = false;
    std::uint32_t Sequence = 0;
    // The datagram; its size is the entry's capacity.
    std::vector<std::uint8_t> Buffer;
    // Message length + 4.
    std::int32_t Length = 0;
    // GetTickCount of the last send; meaningful once Sent is set.
    std::uint32_t LastSendTick = 0;
    bool Sent = false;

    std::uint32_t MessageType() const;
    std::uint32_t MessageAux() const;
};

// The link's outgoing datagrams and its next sequence number. Guarded by the
// owning link's queue lock.
class TUDPDataList {
public:
    // Takes the first free entry with room for a message of that length, or
    // appends a new one; the entry is in use and not ready.
    TUDPDataEntry& Acquire(std::size_t messageLength);
    // The next sequence number (12, 13, ...), skipping the two reserved values.
    std::uint32_t TakeSequence();
    // Frees every entry in use with that sequence; answers how many.
    int FreeSequence(std::uint32_t sequence);

    std::size_t Count() const { return Entries.size(); }
    std::size_t InUseCount() const;

    std::vector<TUDPDataEntry> Entries;
    std::uint32_t NextSequence = kFirstDatagramSequence;
};

// ============================================================================
// TConnection
// ============================================================================

class TConnection {
public:
    static constexpr int kReceivedRingSize = 100;
    static constexpr std::size_t kInitialReceiveBuffer = 4096;
    static constexpr std::size_t kReceiveChunk = 10000;
    // Datagrams are resent after this many milliseconds without an
    // acknowledgement.
    static constexpr std::uint32_t kResendInterval = 5000;

    TConnection();
    // Clears the send queue, unregisters and closes the stream socket (the
    // borrowed datagram socket stays open).
    virtual ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // ---- Virtual operations, in slot order ----------------------------------
    // Batches pending acknowledgements into msgAckList datagrams and sends or
    // resends every datagram due; true when any datagram was sent.
    /* 0 */ virtual bool ProcessUDP();
    // Frees every node of the stream send queue.
    /* 1 */ virtual void ClearSendQueue();
    // A zero-filled 4096-byte receive buffer, the local address of the stream
    // socket, and the datagram list (next sequence 12).
    /* 2 */ virtual void InitConnection();

    // ---- Queueing, from any thread -------------------------------------------
    // Queues one message: up to 512 bytes as a datagram when the link has a
    // datagram socket, otherwise a copy on the stream queue (waking the
    // network thread). The caller keeps its buffer.
    void SendNetMessage(std::span<const std::uint8_t> message);
    void SendCommand(std::uint32_t type, std::uint32_t parameter);
    void SendText(std::uint32_t type, std::uint32_t parameter, std::string_view text);
    void SendWideText(std::uint32_t type, std::uint32_t parameter, std::u16string_view text);
    void SendAck(std::uint32_t sequence);
    void QueueReliableDatagram(std::span<const std::uint8_t> message);
    // Appends a buffer to the stream queue, taking it over; sets no event, so
    // it leaves with the link's next flush.
    void QueueTCP(std::vector<std::uint8_t> buffer);

    // ---- Network thread ---------------------------------------------------------
    // Sends as much of the stream queue as the socket takes; answers the byte
    // count sent.
    std::size_t FlushTCP();
    // Reads what the stream socket has, delivers the complete messages to
    // OnMessage, flushes, and notices a close by the peer.
    void HandleSocketEvents();
    // Takes received stream bytes: appends them to the receive buffer and
    // delivers every complete message. A header whose length is below 12 or
    // above kMaxNetMessageLength cannot be framed: the rest of the stream is
    // refused and the link is closed. Answers false once the link is closed.
    bool ReceiveStreamBytes(std::span<const std::uint8_t> bytes);
    // Looks a received datagram's sequence up among the last 100 accepted
    // from this peer: true for a duplicate; otherwise records it.
    bool CheckDuplicate(std::uint32_t sequence);
    // Frees the outgoing datagrams with that sequence (an acknowledgement).
    void AcknowledgeDatagram(std::uint32_t sequence);
    // Marks the link closed, stops watching its socket, shuts the stream down
    // and calls OnClose, once.
    void CloseLink();
    // Takes over a connected stream socket (made non-blocking): fills the
    // local address and registers it with the controller, for write
    // readiness too while a queue waits. A socket held before is closed.
    void AttachStreamSocket(int socket);
    // Stops watching and closes the stream socket.
    void DetachStreamSocket();

    // ---- State -------------------------------------------------------------------
    bool IsConnected() const { return TcpSocket >= 0; }
    bool IsClosed() const { return Closed.load() != 0; }
    // Bytes waiting in the stream send queue.
    std::size_t QueuedTCPBytes() const;
    // Datagrams queued and not yet acknowledged (acknowledgements included).
    std::size_t PendingDatagrams() const;
    // The datagram list's entry count and next sequence, for inspection.
    std::size_t DatagramEntryCount() const;
    std::uint32_t NextDatagramSequence() const;
    // Bytes received and not yet taken as messages.
    std::size_t BufferedBytes() const { return receivedCount_; }

    // ---- Fields --------------------------------------------------------------------
    // Set when the peer closed the stream; the link's list frees it next.
    std::atomic<std::uint8_t> Closed{0};
    // The link's own stream socket (owned), -1 when not connected.
    int TcpSocket = -1;
    // A datagram socket borrowed from a TDListener, -1 when the link has none.
    std::atomic<int> UdpSocket{-1};
    // The peer; its address identifies the link when datagrams arrive.
    sockaddr_in PeerAddress{};
    // The local end of the stream socket, filled after the connect.
    sockaddr_in LocalAddress{};
    // Shared by all links of one list (not owned).
    std::atomic<TNetworkEventController*> EventController{nullptr};
    // The port (host order) to which this link's datagrams are sent.
    std::uint16_t PeerUDPPort = 0;
    TNetCloseProc OnClose;
    TNetMessageProc OnMessage;

protected:
    // Whether InitConnection ran; connecting runs it first when it has not.
    bool initialised_ = false;

private:
    struct SendNode {
        std::vector<std::uint8_t> Buffer;
        std::size_t Sent = 0;
    };

    // Sends one datagram entry to the peer's datagram port.
    bool SendDatagram(const std::uint8_t* data, std::size_t length);
    void UpdateWriteInterest();

    // Network thread only.
    std::int32_t ringPosition_ = 0;
    std::array<std::uint32_t, kReceivedRingSize> receivedSequences_;
    std::vector<std::uint8_t> receiveBuffer_;
    std::size_t receivedCount_ = 0;
    std::vector<std::uint8_t> chunk_;
    // Set while OnMessage runs, so that a nested read cannot move the buffer
    // under the message being handled.
    bool delivering_ = false;

    // Guarded by queueLock_.
    mutable std::mutex queueLock_;
    std::deque<SendNode> sendQueue_;
    std::unique_ptr<TUDPDataList> datagrams_;
    bool wantWrite_ = false;
};

// ============================================================================
// TZarvoConnection
// ============================================================================

// A link that also knows the player on its far side.
class TZarvoConnection : public TConnection {
public:
    static constexpr const char* kNewPlayerName = "New Player";
    static constexpr std::int32_t kDefaultLinkKind = 2;

    // The inherited set-up, then the name "New Player" and link kind 2.
    void InitConnection() override;

    // Guarded by PlayerLock: read by the threads that send thing states.
    std::string PlayerName() const;
    void SetPlayerName(std::string name);
    std::int32_t LinkKind() const { return linkKind_.load(); }
    void SetLinkKind(std::int32_t kind) { linkKind_.store(kind); }

private:
    mutable std::mutex playerLock_;
    // A short string of up to 255 characters.
    std::string playerName_ = kNewPlayerName;
    std::atomic<std::int32_t> linkKind_{kDefaultLinkKind};
};

// ============================================================================
// TSenderSock
// ============================================================================

// An outgoing stream link; every link this client makes is one. It carries a
// player name and link kind (those of TZarvoConnection) so that every link of
// a TZarvoConnectionList answers them.
class TSenderSock : public TZarvoConnection {
public:
    // Takes the address as the peer and its port as the stream port, then
    // connects.
    void ConnectToAddress(const sockaddr_in& address);
    // A dotted address, or else a host name looked up for its first IPv4
    // address; with no address nothing happens. Connects to TcpPort.
    void ConnectToHost(const std::string& host);

    // The stream port to connect to (host order).
    std::uint16_t TcpPort = 0;
    // How long a connect may take before it counts as failed.
    int ConnectTimeoutMs = 20000;
    // When set (a manual-reset event, such as the program's exit event), a
    // connect that is still waiting gives up as soon as it is signalled.
    platform::Event* AbandonEvent = nullptr;

private:
    void Connect();
};

}  // namespace zarvo
