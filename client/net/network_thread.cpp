/*
 * Runs one background thread that multiplexes the sockets of a joined game and of a lobby
 * connection through a single wait loop. NetworkThreadMain opens the listeners, serves events in
 * WaitLoop until the exit event, and then closes everything on the same thread. Requests arrive as
 * gateway events: discovery sends a broadcast, announcements fill the found-games list, and a
 * chosen entry becomes a game link whose messages go to DispatchNetMessage. Connection state is
 * held in atomics and names in strings under textLock_, so other threads can read both.
 * InitNetworkThread, StartNetworkThread and FinalizeNetworkThread must run in that order.
 */
#include "client/net/network_thread.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <vector>

#include "client/field/interface_hooks.h"
#include "client/field/main_control.h"
#include "client/net/action_gateway_net.h"
#include "client/net/connection.h"
#include "client/net/connection_list.h"
#include "client/net/datagram_listener.h"
#include "client/net/game_messages.h"
#include "client/net/message_types.h"
#include "client/net/net_gateway.h"
#include "client/net/transport.h"
#include "client/world/debug_log.h"
#include "client/world/root.h"
#include "client/world/rules_bases.h"
#include "client/world/shutdown_object.h"
#include "client/world/startup_services.h"
#include "client/world/thing_record.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace zarvo {

// ============================================================================
// Settings
// ============================================================================

TNetworkSettings TNetworkSettings::FromEnvironment() {
    // Three layers apply in order: the member defaults, the stored settings, then the environment.
    // An empty value counts as not given. With "alpha" stored and ZARVO_LOBBY_HOST set to "beta"
    // the host is "beta"; with the variable set but empty it stays "alpha".
    TNetworkSettings s;
    {
        platform::Settings stored;
        if (auto host = stored.ReadString("LobbyServer"); host && !host->empty()) s.LobbyHost = *host;
        if (auto address = stored.ReadString("BroadcastAddress"); address && !address->empty())
            s.BroadcastAddress = *address;
    }
    if (const char* host = std::getenv("ZARVO_LOBBY_HOST"); host && *host) s.LobbyHost = host;
    if (const char* address = std::getenv("ZARVO_BROADCAST_ADDRESS"); address && *address)
        s.BroadcastAddress = address;
    return s;
}

// ============================================================================
// The dispatcher's seam
// ============================================================================

std::atomic<TDispatchNetMessageProc> DispatchNetMessageProc{nullptr};

namespace {

// Each thread has its own copy, so only a thread inside NetworkThreadMain sees a non-null value
// and no lock is needed.
thread_local TNetworkThread* currentNetworkThread = nullptr;

}  // namespace

TNetworkThread* CurrentNetworkThread() { return currentNetworkThread; }

void DispatchNetMessage(TConnection* link, std::span<const std::uint8_t> message) {
    // Loaded once into a local, so the null check and the call use the same pointer even if
    // another thread replaces the procedure in between.
    TDispatchNetMessageProc proc = DispatchNetMessageProc.load();
    if (!proc) return;
    try {
        proc(link, message);
    } catch (...) {
        // A message that cannot be applied is dropped; the thread goes on
        // with the next one.
        DebugLog("Sock", "Exception in Command: " + std::to_string(NetMessageType(message)));
    }
}

// ============================================================================
// Sockets of the thread
// ============================================================================

// Everything the thread opens at start and frees at shut-down.
struct TNetworkThread::Sockets {
    // Members are destroyed in reverse order, so the lobby links go before LobbyEvents, to which
    // their list and the links themselves point. Keep each controller declared ahead of its users.
    TAddressList Addresses;
    TNetworkEventController GameEvents;
    TDListener DiscoveryListener;
    TNetworkEventController LobbyEvents;
    TZarvoConnectionList LobbyLinks;
    TDListener LobbyListener;
};

// settings_ is const after construction, which lets other threads read it through Settings()
// without a lock.
TNetworkThread::TNetworkThread(TZarvoNetGateway& netGateway, TFoundGameList& foundGames,
                               TNetActionGateway& actionGateway, platform::Event& exitEvent,
                               TShutdownObject* shutdown, TNetworkSettings settings)
    : netGateway_(netGateway),
      foundGames_(foundGames),
      actionGateway_(actionGateway),
      exitEvent_(exitEvent),
      shutdown_(shutdown),
      settings_(std::move(settings)) {}

// The thread body works on this object's members, so it has to end before any of them is
// destroyed.
TNetworkThread::~TNetworkThread() { thread_.Join(); }

bool TNetworkThread::Start() {
    if (thread_.Started()) return false;
    // The body captures this, so the object must stay at the same address until the thread has
    // ended.
    return thread_.Start([this] { NetworkThreadMain(); });
}

bool TNetworkThread::Join(int timeoutMs) { return thread_.Join(timeoutMs); }

bool TNetworkThread::StopForExit(int timeoutMs) { return thread_.StopWithin(exitEvent_, timeoutMs); }

std::string TNetworkThread::JoinedServerName() const {
    // The returned copy is made while the guard is still held, so callers never hold a reference
    // into a string that another thread may be replacing.
    std::lock_guard guard(textLock_);
    return joinedServerName_;
}

std::string TNetworkThread::LocalPlayerName() const {
    std::lock_guard guard(textLock_);
    return localPlayerName_;
}

void TNetworkThread::SetLocalPlayerName(std::string name) {
    std::lock_guard guard(textLock_);
    localPlayerName_ = std::move(name);
}

std::vector<std::uint16_t> TNetworkThread::DiscoveryPorts() const {
    std::lock_guard guard(textLock_);
    return discoveryPorts_;
}

std::vector<std::uint16_t> TNetworkThread::LobbyListenPorts() const {
    std::lock_guard guard(textLock_);
    return lobbyListenPorts_;
}

TWorld* TNetworkThread::GetDispatchWorld() {
    // The cached map wins. Otherwise the root's current map is read under the world lock and
    // cached, so a later change of the root's map is not followed. A null result is stored too,
    // which simply makes the next call look again.
    if (TWorld* map = dispatchWorld_.load()) return map;
    TWorld* current = nullptr;
    if (Root) {
        TWorldLockGuard lock(WorldLock());
        current = Root->CurrentWorld;
    }
    dispatchWorld_.store(current);
    return current;
}

void TNetworkThread::ShowNetMessage(const std::string& text) {
    {
        // GetDispatchWorld takes the world lock again when no map is cached, so this relies on a
        // lock that the same thread can enter twice. The block ends before the log call, which
        // keeps logging outside the lock.
        TWorldLockGuard lock(WorldLock());
        TWorld* map = GetDispatchWorld();
        if (map && map->FieldStrings) {
            map->FieldStrings->Add(text);
            map->FieldStrings->SetIndexIfSet(0);
        }
    }
    DebugLog("Sock", text);
}

// ============================================================================
// Thread body
// ============================================================================

void TNetworkThread::NetworkThreadMain() {
    // Set before any message can be delivered, because the dispatcher finds the joined game's
    // state through this pointer.
    currentNetworkThread = this;
    if (shutdown_) shutdown_->SetNetworkBusy(true);
    DebugLog("Sock", "Network initializing");
    TransferFile = -1;
    recordLoadContext_ = std::make_unique<TLoadStreamObject>();
    recordLoadContext_->SkipBaseBlocks = 1;

    // The main window reads the player name meanwhile; an exit during the
    // pause ends the thread at once.
    const bool exiting = settings_.StartDelayMs > 0 && exitEvent_.Wait(settings_.StartDelayMs);
    // With a start delay of 0 the exit event is not looked at here; if it is already set, WaitLoop
    // returns through index 4. Ready is set only after OpenSockets has filled the port lists, and
    // stays unset when the exit comes during the pause.
    if (!exiting) {
        OpenSockets();
        Ready.Set();
        WaitLoop();
    }
    // Runs on both paths. After an exit during the pause sockets_ is still null, and CloseSockets
    // then skips the socket part.
    CloseSockets();
    DebugLog("Sock", "***Shutdown");
    currentNetworkThread = nullptr;
    // Cleared last, so the busy mark covers the closing of the sockets as well.
    if (shutdown_) shutdown_->SetNetworkBusy(false);
}

void TNetworkThread::OpenSockets() {
    sockets_ = std::make_unique<Sockets>();
    Sockets& s = *sockets_;
    s.Addresses = settings_.LocalAddresses.empty() ? TAddressList::Build() : TAddressList(settings_.LocalAddresses);

    TZarvoConnectionList& gameLinks = actionGateway_.Links();
    // The game link list belongs to the action gateway and outlives this thread's sockets, while
    // the controller lives in Sockets. CloseSockets must therefore clear this pointer and the hook
    // below before it destroys Sockets.
    gameLinks.EventController = &s.GameEvents;
    gameLinks.OnLinkFreed = [this](TConnection* link) {
        // Compared first, so that freeing an older, closed link does not clear the pointer to a
        // newer one.
        if (link == gameLink_.load()) gameLink_.store(nullptr);
    };
    s.DiscoveryListener.Port = settings_.DiscoveryListenPort;
    s.DiscoveryListener.Broadcast = true;
    s.DiscoveryListener.Links = &gameLinks;
    s.DiscoveryListener.Open(s.Addresses);
    // Setting the callback after Open is early enough, since the listener is polled only from
    // WaitLoop on this same thread.
    s.DiscoveryListener.OnReceive = [this](TConnection* link, std::span<const std::uint8_t> message, int socket,
                                           const sockaddr_in& sender) {
        ReceiveLANDatagram(link, message, socket, sender);
    };
    for (const sockaddr_in& address : s.Addresses.Addresses)
        DebugLog("Sock", "Attached to " + IPv4Text(address) + ":" + std::to_string(ntohs(address.sin_port)));

    actionGateway_.SetEnabled(true);
    if (Root) {
        // From now on things get network ids only from received messages.
        TWorldLockGuard lock(WorldLock());
        Root->NumberThings = 0;
    }
    networkState_.store(kNetSearching);

    s.LobbyLinks.EventController = &s.LobbyEvents;
    // This can run in the middle of a list pass, so it only drops the pointers and raises
    // lobbyLost_. WaitLoop reports the lost connection once the current event is served. The flag
    // needs no lock because only this thread uses it.
    s.LobbyLinks.OnLinkFreed = [this](TConnection* link) {
        netGateway_.ForgetLobbyLink(link);
        if (link == lobbyLink_.load()) {
            lobbyLink_.store(nullptr);
            lobbyLost_ = true;
        }
    };
    s.LobbyListener.Port = settings_.LobbyListenPort;
    s.LobbyListener.Broadcast = false;
    s.LobbyListener.Open(s.Addresses);
    s.LobbyListener.OnReceive = [this](TConnection* link, std::span<const std::uint8_t> message, int,
                                       const sockaddr_in&) { netGateway_.CallOnLobbyMessage(link, message); };
    s.LobbyListener.Links = &s.LobbyLinks;

    {
        // The ports are read back from the sockets because a configured port of 0 lets the system
        // choose. Both lists are replaced under one lock, so a reader never sees a half-filled
        // list.
        std::lock_guard guard(textLock_);
        discoveryPorts_.clear();
        for (int fd : s.DiscoveryListener.Sockets) discoveryPorts_.push_back(SocketLocalPort(fd));
        lobbyListenPorts_.clear();
        for (int fd : s.LobbyListener.Sockets) lobbyListenPorts_.push_back(SocketLocalPort(fd));
    }
    // Announced last, when the sockets and both port lists are in place.
    netGateway_.SetNetworkReady(true);
}

void TNetworkThread::WaitLoop() {
    Sockets& s = *sockets_;
    TZarvoConnectionList& gameLinks = actionGateway_.Links();
    // The position in this array is the case number in the switch below, so inserting or moving a
    // handle means renumbering the cases. Position also sets priority: with 1 and 4 both
    // signalled, the discovery listener is polled once more before the thread leaves.
    const platform::WaitHandle handles[] = {
        s.GameEvents.SocketEvents(),        // 0
        s.DiscoveryListener.Event(),        // 1
        s.GameEvents.TCPQueued,             // 2
        s.GameEvents.UDPQueued,             // 3
        exitEvent_,                         // 4
        s.LobbyEvents.SocketEvents(),       // 5
        s.LobbyListener.Event(),            // 6
        s.LobbyEvents.TCPQueued,            // 7
        netGateway_.ConnectServerEvent,     // 8
        netGateway_.DiscoverEvent,          // 9
        netGateway_.ConnectLANGameEvent,    // 10
        s.LobbyEvents.UDPQueued,            // 11
    };
    for (;;) {
        const int signalled = platform::WaitForAny(handles, settings_.IdleTimeoutMs);
        switch (signalled) {
            case 0: HandleLinkSockets(gameLinks); break;
            case 1: s.DiscoveryListener.PollListener(); break;
            case 2: gameLinks.FlushAll(); break;
            case 3: gameLinks.ProcessAll(); break;
            // Returning here skips the lobbyLost_ check after the switch; CloseSockets reports the
            // disconnect and clears the flag instead.
            case 4: return;
            case 5: HandleLinkSockets(s.LobbyLinks); break;
            case 6: s.LobbyListener.PollListener(); break;
            case 7: s.LobbyLinks.FlushAll(); break;
            case 8: ConnectToServer(); break;
            case 9: DiscoverGames(); break;
            case 10: ConnectToLANGame(); break;
            case 11: s.LobbyLinks.ProcessAll(); break;
            // Reached only when nothing was signalled for the whole time-out, as each served event
            // starts a new wait. While the game link is lost, every such idle pass sends another
            // discovery; an announcement from the old host then triggers the rejoin in
            // ReceiveLANDatagram.
            case platform::kWaitTimeout:
                gameLinks.ProcessAll();
                s.LobbyLinks.ProcessAll();
                if (networkState_.load() == kNetLinkLost) DiscoverGames();
                break;
            default:
                // A wait that fails would fail again at once: the thread
                // gives up rather than spin.
                DebugLog("Sock", "Network wait failed");
                return;
        }
        // Checked after every served event, because the lobby link can be freed by several of the
        // cases above.
        if (lobbyLost_) {
            // The lobby link was freed: the windows now behave as without a
            // lobby connection.
            lobbyLost_ = false;
            DebugLog("Sock", "Lobby connection closed");
            netGateway_.SetConnected(false);
        }
    }
}

void TNetworkThread::CloseSockets() {
    // Both gateways are told that the network is gone before any link is freed.
    actionGateway_.SetEnabled(false);
    netGateway_.SetNetworkReady(false);
    TZarvoConnectionList& gameLinks = actionGateway_.Links();
    if (sockets_) {
        Sockets& s = *sockets_;
        // The listener is detached from its link list and callback before the links are freed, so
        // it keeps no pointer to a freed link.
        s.LobbyListener.Links = nullptr;
        s.LobbyListener.OnReceive = nullptr;
        // The hook stays installed while the links are freed, so that lobbyLink_ and the gateway's
        // own pointer are cleared with them. Only afterwards is it removed.
        s.LobbyLinks.FreeAll();
        s.LobbyLinks.OnLinkFreed = nullptr;
        // Zero is a valid descriptor, so -1 and not 0 means that no file is open.
        if (TransferFile >= 0) {
            close(TransferFile);
            TransferFile = -1;
        }
        gameLinks.FreeAll();
        // This hook captures this and the controller lies inside Sockets, while the list itself
        // lives on. Both must be cleared before sockets_ is reset, or the list would keep dangling
        // references.
        gameLinks.OnLinkFreed = nullptr;
        gameLinks.EventController = nullptr;
        s.DiscoveryListener.Links = nullptr;
        s.DiscoveryListener.OnReceive = nullptr;
        sockets_.reset();
    }
    // Freeing the lobby link above only raised lobbyLost_, and the loop that acts on it has ended,
    // so the disconnect is reported here.
    if (netGateway_.Connected()) netGateway_.SetConnected(false);
    lobbyLost_ = false;
    recordLoadContext_.reset();
}

void TNetworkThread::HandleLinkSockets(TConnectionList& links) {
    // Only this thread frees links, so the pointers stay valid while the
    // links deliver their messages without the list's lock.
    std::vector<TConnection*> each;
    {
        // The lock covers only the copying. Links are served in list order, and one added after
        // the copy waits for a later event.
        std::lock_guard guard(links.Lock());
        for (int i = 0; i < links.Count(); ++i) each.push_back(links.Get(i));
    }
    for (TConnection* link : each) link->HandleSocketEvents();
}

// ============================================================================
// Discovery
// ============================================================================

void TNetworkThread::DiscoverGames() {
    // Called for the discover event and, while the game link is lost, on idle time-outs.
    if (!sockets_) return;
    const std::vector<std::uint8_t> datagram = BuildDiscoverDatagram(LocalPlayerName());
    const std::optional<sockaddr_in> to = ParseIPv4Address(settings_.BroadcastAddress, settings_.GameUDPPort);
    if (!to) {
        DebugLog("Sock", "No broadcast address " + settings_.BroadcastAddress);
        return;
    }
    // The discovery goes out through each of the listener's own sockets, so answers come back to
    // sockets that WaitLoop already polls. The socket on which an announcement arrives is later
    // used for the game link's datagrams.
    for (int fd : sockets_->DiscoveryListener.Sockets) {
        if (fd < 0) continue;
        sendto(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&*to),
               sizeof *to);
    }
}

void TNetworkThread::ReceiveLANDatagram(TConnection* link, std::span<const std::uint8_t> message, int socket,
                                        const sockaddr_in& sender) {
    // An announcement is added to the found games whether or not its sender has a link. It is not
    // consumed here: if there is a link, the same message also reaches the dispatcher below.
    if (NetMessageType(message) == static_cast<std::uint32_t>(msgGameAnnounce)) {
        TFoundGame game;
        game.FoundOnLAN = 1;
        game.Socket = socket;
        game.Address = sender;
        game.IPText = IPv4Text(sender);
        // The entry is moved into the list, so game must not be read after this; the returned
        // index identifies it from here on.
        const int index = foundGames_.Add(std::move(game));
        netGateway_.CallOnFoundGame();
        // This closes the reconnect cycle: DropLANLink sets kNetLinkLost, an idle pass broadcasts,
        // the old host announces itself, and its new list entry is selected. Announcements from
        // other hosts are only listed.
        if (networkState_.load() == kNetLinkLost && SameIPv4Host(sender, joinedHostAddress_)) {
            ShowNetMessage("Reconnecting...");
            netGateway_.SelectGame(index);
        }
    }
    // Without a link there is no joined game to apply the message to, so it goes no further.
    if (link) DispatchNetMessage(link, message);
}

// ============================================================================
// Joining a game
// ============================================================================

void TNetworkThread::ConnectToLANGame() {
    if (!sockets_) return;
    // Serves both LAN and listed games. Early returns leave the name, the state and the links
    // untouched; from the storing of the server name onwards the method is committed to this game.
    TZarvoConnectionList& gameLinks = actionGateway_.Links();
    // One game at a time; a link whose peer closed it only waits to be
    // freed and no longer counts.
    {
        std::lock_guard guard(gameLinks.Lock());
        for (int i = 0; i < gameLinks.Count(); ++i)
            if (!gameLinks.Get(i)->IsClosed()) return;
    }
    // The chosen entry may be missing, in which case nothing is joined.
    TFoundGameRef game = foundGames_.Get(netGateway_.ChosenGame());
    if (!game) return;

    sockaddr_in address = game->Address;
    std::string serverName;
    if (game->FoundOnLAN) {
        serverName = game->IPText;
    } else {
        serverName = platform::Utf16ToCp1252(game->Name);
        // The port passed here is only a placeholder, because sin_port is overwritten with
        // GameTCPPort below.
        std::optional<sockaddr_in> parsed = ParseIPv4Address(game->AddressText, 0);
        if (!parsed) {
            DebugLog("Sock", "Cannot join \"" + serverName + "\": no address in \"" + game->AddressText + "\"");
            return;
        }
        address = *parsed;
    }
    {
        // The lock is confined to this block because DropLANLink, which can run as the link's
        // close callback, reads the name through the same non-recursive mutex. The name is stored
        // before connecting so that a disconnect message already shows the new server.
        std::lock_guard guard(textLock_);
        joinedServerName_ = serverName;
    }
    joinedHostAddress_ = address;
    // Set before the connection attempt, so that a close during or after it can move the state on
    // to kNetLinkLost without being overwritten.
    networkState_.store(kNetJoined);
    address.sin_family = AF_INET;
    // An announcement carries the port it was sent from, which is not the stream port. With the
    // defaults, a host that announces from 46124 is connected on 46125.
    address.sin_port = htons(settings_.GameTCPPort);

    // A listed game is joined over the stream only.
    const int udpSocket = game->FoundOnLAN ? game->Socket : -1;
    auto owned = std::make_unique<TSenderSock>();
    // The raw pointer stays usable after the move below, since the list then owns the same object.
    // The callbacks are set before connecting so that they are in place from the first event on.
    TSenderSock* link = owned.get();
    link->EventController = &sockets_->GameEvents;
    link->UdpSocket = udpSocket;
    link->OnMessage = [](TConnection* l, std::span<const std::uint8_t> m) { DispatchNetMessage(l, m); };
    link->OnClose = [this](TConnection* l) { DropLANLink(l); };
    link->PeerUDPPort = settings_.GameUDPPort;
    link->ConnectTimeoutMs = settings_.ConnectTimeoutMs;
    // Setting the exit event abandons a connection attempt, which could otherwise hold up
    // shut-down for the whole ConnectTimeoutMs.
    link->AbandonEvent = &exitEvent_;
    link->ConnectToAddress(address);
    gameLinks.Add(std::move(owned));
    // Stored once the list owns the link; the list's OnLinkFreed hook clears it again.
    gameLink_.store(link);
    if (!link->IsConnected()) {
        // The game cannot be reached: the link counts as lost, so its list
        // frees it and the next announcement of the host rejoins, rather
        // than leaving a dead link that refuses every later join.
        link->CloseLink();
        return;
    }

    const std::string name = LocalPlayerName();
    // The hello comes before the sync requests and carries the local port of the datagram socket.
    // A listed game has udpSocket -1 and therefore sends 0.
    link->SendNetMessage(BuildHelloGameMessage(name, udpSocket >= 0 ? SocketLocalPort(udpSocket) : 0));
    // The new map is in place before the requests go out, so the answers are applied to it and not
    // to the map of an earlier game.
    if (Root) dispatchWorld_.store(Root->NewWorld(0, 0));
    link->SendCommand(msgSyncRequestA, 0);
    link->SendCommand(msgSyncRequestB, 0);
    // The main window starts the play field; the thread waits for it (or
    // for the program's exit).
    SendMainControl(mc_StartField, 0, &exitEvent_);
    // Setting these after the requests is early enough: game messages are delivered from WaitLoop
    // on this thread, which continues only when this method returns.
    FirstPlayerPending.store(true);
    LastInitiativeCounter.store(0);
}

void TNetworkThread::DropLANLink(TConnection*) {
    // The link is not freed here and gameLink_ keeps pointing to it until its list frees it. The
    // state change alone starts the rediscovery on idle passes.
    ShowNetMessage("Disconnected from server \"" + JoinedServerName() + "\".");
    networkState_.store(kNetLinkLost);
}

// ============================================================================
// The lobby server
// ============================================================================

void TNetworkThread::ConnectToServer() {
    if (!sockets_) return;
    // One lobby connection at a time.
    if (netGateway_.HasLobbyLink()) return;
    // Unlike a game link, this one joins its list only after it has connected. On failure the
    // unique_ptr destroys it at the return, the list's hook does not run, and the disconnect is
    // reported directly.
    auto owned = std::make_unique<TSenderSock>();
    TSenderSock* link = owned.get();
    link->EventController = &sockets_->LobbyEvents;
    // No OnClose is set here; the loss of the lobby link is noticed when its list frees it.
    link->OnMessage = [this](TConnection* l, std::span<const std::uint8_t> m) { ForwardLobbyMessage(l, m); };
    link->TcpPort = settings_.LobbyTCPPort;
    link->PeerUDPPort = settings_.LobbyUDPPort;
    link->ConnectTimeoutMs = settings_.ConnectTimeoutMs;
    link->AbandonEvent = &exitEvent_;
    link->ConnectToHost(settings_.LobbyHost);
    if (!link->IsConnected()) {
        // Nothing would ever leave an unconnected link: it is dropped, and
        // the windows stay without a lobby connection.
        DebugLog("Sock", "Lobby server " + settings_.LobbyHost + " not reachable");
        netGateway_.SetConnected(false);
        return;
    }
    sockets_->LobbyLinks.Add(std::move(owned));
    // Lobby datagrams leave through the lobby listener's socket on the
    // link's own local address; without one the link uses the stream only.
    const int udpSocket = sockets_->LobbyListener.SocketForAddress(link->LocalAddress);
    // A negative result leaves the link's own UdpSocket value unchanged.
    if (udpSocket >= 0) link->UdpSocket = udpSocket;

    const std::string name = LocalPlayerName();
    link->SendNetMessage(BuildHelloLobbyMessage(name));
    link->SendWideText(msgNick, 0, platform::Cp1252ToUtf16(name));
    // The link is published here and in the gateway before the connection is announced, so code
    // that reacts to SetConnected(true) finds it.
    lobbyLink_.store(link);
    netGateway_.SetLobbyLink(link);
    netGateway_.SetConnected(true);
    link->SendCommand(msgRequestGameList, 0);
}

void TNetworkThread::ForwardLobbyMessage(TConnection* link, std::span<const std::uint8_t> message) {
    // Stream messages take this path and datagrams the lobby listener's callback; both end in the
    // same gateway procedure.
    netGateway_.CallOnLobbyMessage(link, message);
}

// ============================================================================
// Unit state
// ============================================================================

namespace {

// How long the thread gets to end when the process ends through exit()
// without FinalizeNetworkThread.
constexpr int kNetworkExitWaitMs = 1000;

// The program's thread. Should the process end through exit() with it still
// running (no exit guard armed, the unit never finalised), it is told to
// stop and given a bounded time; one that has not ended by then is left
// running, with its object left allocated.
struct TProgramNetworkThread {
    std::unique_ptr<TNetworkThread> Thread;
    ~TProgramNetworkThread() {
        // When the thread is still running, release() gives up ownership without running the
        // destructor, which would wait for the thread, and leaves the object's memory valid for
        // it.
        if (Thread && !Thread->StopForExit(kNetworkExitWaitMs)) (void)Thread.release();
    }
};

std::unique_ptr<TNetworkThread>& ThreadInstance() {
    // Constructed on first use and destroyed during exit(), which is what runs the bounded stop
    // above.
    static TProgramNetworkThread program;
    return program.Thread;
}

std::optional<TNetworkSettings>& SettingsForTests() {
    static std::optional<TNetworkSettings> settings;
    return settings;
}

}  // namespace

TNetworkThread* NetworkThread() { return ThreadInstance().get(); }

void SetProgramNetworkSettingsForTests(std::optional<TNetworkSettings> settings) {
    // Takes effect only for a thread made afterwards, because InitNetworkThread copies the
    // settings into the new object.
    SettingsForTests() = std::move(settings);
}

void InitNetworkThread() {
    // Comes first because the gateway and the found-games list are dereferenced below. A repeated
    // call finds the existing thread and leaves it and the hooks as they are.
    InitNetGateway();
    if (ThreadInstance() || !NetActionGateway() || !ExitEvent) return;
    ThreadInstance() = std::make_unique<TNetworkThread>(*NetGateway(), *FoundGames(), *NetActionGateway(), *ExitEvent,
                                                        ShutdownObject.get(),
                                                        SettingsForTests() ? *SettingsForTests()
                                                                           : TNetworkSettings::FromEnvironment());
    // The hooks look the thread up on each call and do not capture it, so without a thread the
    // name is empty and a name change is ignored.
    ServerNameSource = [] {
        TNetworkThread* thread = NetworkThread();
        return thread ? thread->JoinedServerName() : std::string();
    };
    PlayerNameChanged = [](const std::string& name) {
        if (TNetworkThread* thread = NetworkThread()) thread->SetLocalPlayerName(name);
    };
}

void StartNetworkThread() {
    if (TNetworkThread* thread = NetworkThread()) thread->Start();
}

void FinalizeNetworkThread() {
    // The hooks go first, so the main window no longer reaches for the thread while it is being
    // taken down.
    ServerNameSource = nullptr;
    PlayerNameChanged = nullptr;
    if (ThreadInstance()) {
        // The event must be set before the unlimited join, because it is what makes the wait loop
        // return. The thread object is then freed before the gateway and the list to which it
        // holds references.
        if (ExitEvent) ExitEvent->Set();
        ThreadInstance()->Join(platform::kInfinite);
        ThreadInstance().reset();
    }
    FinalizeNetGateway();
}

}  // namespace zarvo
