#pragma once
// The client's network thread: it owns every socket. It opens the discovery
// and lobby listeners, broadcasts for LAN games, joins the chosen game,
// connects to the lobby server, and does all socket work (reading, framing,
// delivering, flushing stream queues, sending and resending datagrams).
// Other threads never touch a socket: they queue messages on links and set
// the events of the gateways (TNetActionGateway, TZarvoNetGateway).
//
// Messages of the joined game go to DispatchNetMessage (the inbound
// dispatcher installs its procedure there); lobby messages go to the
// TZarvoNetGateway's lobby procedure. Both are called on this thread.
//
// The thread waits (platform::WaitForAny, 5000 ms time-out) on, in order:
//    0 socket events of the game links     HandleSocketEvents of each
//    1 the discovery listener              PollListener
//    2 stream data queued on a game link   FlushTCP of every game link
//    3 datagram queued on a game link      ProcessAll of the game links
//    4 the exit event                      leave after this pass
//    5 socket events of the lobby link     HandleSocketEvents of each
//    6 the lobby listener                  PollListener
//    7 stream data queued on the lobby link  FlushTCP of every lobby link
//    8 connect to the lobby server         ConnectToServer
//    9 discover                            DiscoverGames
//   10 join the chosen LAN game            ConnectToLANGame
//   11 datagram queued on the lobby link   ProcessAll of the lobby links
// and on a time-out runs ProcessAll of both link lists, then, when the game
// link was lost, DiscoverGames. The lowest signalled index is served first;
// the others stay signalled for the following waits. It takes the world
// lock only to make or read maps, and the link lists' locks only while it
// adds or frees links.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/thread.h"

namespace zarvo {

class TConnection;
class TConnectionList;
class TDListener;
class TFoundGameList;
class TLoadStreamObject;
class TNetActionGateway;
class TNetworkEventController;
class TSenderSock;
class TShutdownObject;
class TWorld;
class TZarvoConnectionList;
class TZarvoNetGateway;

// ============================================================================
// Settings
// ============================================================================

// Addresses and ports of the protocol. The defaults are the protocol's; the
// lobby server and the broadcast address can be set (tests point them at
// loopback peers, and use ports of their own).
struct TNetworkSettings {
    static constexpr const char* kDefaultLobbyHost = "localhost";
    static constexpr const char* kDefaultBroadcastAddress = "255.255.255.255";

    // The lobby server: a dotted address or a host name.
    std::string LobbyHost = kDefaultLobbyHost;
    // Where discoveries are broadcast.
    std::string BroadcastAddress = kDefaultBroadcastAddress;
    // The game host's datagram port: discoveries go there, and the game
    // link's datagrams.
    std::uint16_t GameUDPPort = 46124;
    // The game host's stream port.
    std::uint16_t GameTCPPort = 46125;
    // The lobby server's stream and datagram ports.
    std::uint16_t LobbyTCPPort = 46300;
    std::uint16_t LobbyUDPPort = 46301;
    // The local ports of the discovery listener (0: chosen by the system)
    // and of the lobby listener.
    std::uint16_t DiscoveryListenPort = 0;
    std::uint16_t LobbyListenPort = 46301;
    // The thread waits this long (or for the exit event) before it opens
    // its sockets, so the main window has read the player name by then.
    int StartDelayMs = 500;
    // The idle time-out of the wait loop.
    int IdleTimeoutMs = 5000;
    // How long a connect to the game or the lobby server may take.
    int ConnectTimeoutMs = 10000;
    // The local addresses to listen on; empty: the host's own (TAddressList).
    std::vector<sockaddr_in> LocalAddresses;

    // The settings of the program: the values "LobbyServer" and
    // "BroadcastAddress" of the client's settings key, overridden by the
    // environment variables ZARVO_LOBBY_HOST and ZARVO_BROADCAST_ADDRESS.
    static TNetworkSettings FromEnvironment();
};

// ============================================================================
// The inbound dispatcher's seam
// ============================================================================

// Applies one message of the joined game to the world (network thread):
// the game link's stream messages and the datagrams of its peer.
using TDispatchNetMessageProc = void (*)(TConnection* link, std::span<const std::uint8_t> message);
// Installed by the inbound dispatcher's unit; while empty, the messages of
// the game are dropped.
extern std::atomic<TDispatchNetMessageProc> DispatchNetMessageProc;
class TNetworkThread;
// The network thread that runs on the calling thread (the dispatcher reaches
// the joined game's state through it); nullptr on every other thread.
TNetworkThread* CurrentNetworkThread();
// Calls DispatchNetMessageProc when one is installed. A message the
// procedure gives up on with an exception is logged ("Exception in Command:
// " and the type, under "Sock") and dropped.
void DispatchNetMessage(TConnection* link, std::span<const std::uint8_t> message);

// ============================================================================
// TNetworkThread
// ============================================================================

// The value of NetworkState.
enum : std::int32_t {
    kNetSearching = 1,
    kNetJoined = 2,
    kNetLinkLost = 3,
};

class TNetworkThread {
public:
    // The collaborators stay owned by the caller and must outlive the thread.
    // shutdown may be nullptr (no busy marks).
    TNetworkThread(TZarvoNetGateway& netGateway, TFoundGameList& foundGames, TNetActionGateway& actionGateway,
                   platform::Event& exitEvent, TShutdownObject* shutdown, TNetworkSettings settings);
    // Waits for the thread to end (the exit event must have been set).
    ~TNetworkThread();
    TNetworkThread(const TNetworkThread&) = delete;
    TNetworkThread& operator=(const TNetworkThread&) = delete;

    // StartNetworkThread: starts NetworkThreadMain; false when it runs.
    bool Start();
    // Waits up to timeoutMs for the thread to end and joins it.
    bool Join(int timeoutMs);
    // The process is ending through exit() with the thread still running:
    // sets the exit event and waits up to timeoutMs for the thread to end.
    // False when it still runs: it is then left running (abandoned), and
    // this object must be left allocated for it.
    bool StopForExit(int timeoutMs);
    bool Running() const { return thread_.Running(); }
    // Set once the thread has ended (manual reset).
    platform::Event& Ended() { return thread_.Ended(); }
    // Set once the listeners are open and the thread waits (manual reset).
    platform::Event Ready{platform::EventReset::Manual, false};

    // ---- State other threads may read --------------------------------------------------
    std::int32_t NetworkState() const { return networkState_.load(); }
    // The game's IP text (LAN game) or listed name; empty before a join.
    std::string JoinedServerName() const;
    // The player name sent in every hello and discovery.
    std::string LocalPlayerName() const;
    void SetLocalPlayerName(std::string name);
    const TNetworkSettings& Settings() const { return settings_; }
    // The local ports of the listeners' sockets, in the order of the
    // address list (valid once Ready is set).
    std::vector<std::uint16_t> DiscoveryPorts() const;
    std::vector<std::uint16_t> LobbyListenPorts() const;

    // ---- The joined game (network thread; atomics readable anywhere) ----------------------
    // The link of the joined game; nullptr before a join and once its list
    // freed it. The lobby link likewise.
    TSenderSock* GameLink() const { return gameLink_.load(); }
    TSenderSock* LobbyLink() const { return lobbyLink_.load(); }
    // What follows is what the inbound dispatcher keeps between the messages
    // of the game. The map the dispatcher changes: set at every join and by the
    // dispatcher's new-map message; while none is set, the root's current
    // map (which it then keeps).
    TWorld* GetDispatchWorld();
    void SetDispatchWorld(TWorld* map) { dispatchWorld_.store(map); }
    // Set at every join: the first player record that arrives places the
    // camera.
    std::atomic<bool> FirstPlayerPending{false};
    // The counter of the last accepted initiative order; 0 at every join.
    std::atomic<std::int32_t> LastInitiativeCounter{0};
    // Decodes received thing records (its skip flag is set); made when the
    // thread starts.
    TLoadStreamObject* RecordLoadContext() const { return recordLoadContext_.get(); }
    // The file being received (-1 when none; closed at shut-down) and its
    // name.
    int TransferFile = -1;
    std::u16string TransferFileName;
    // Adds the text to the status lines of the dispatch map, shows them
    // again and writes it to the debug log under "Sock".
    void ShowNetMessage(const std::string& text);

private:
    struct Sockets;

    void NetworkThreadMain();
    void OpenSockets();
    void WaitLoop();
    void CloseSockets();

    void DiscoverGames();
    void ConnectToLANGame();
    void ConnectToServer();
    void ReceiveLANDatagram(TConnection* link, std::span<const std::uint8_t> message, int socket,
                            const sockaddr_in& sender);
    void ForwardLobbyMessage(TConnection* link, std::span<const std::uint8_t> message);
    void DropLANLink(TConnection* link);
    // Reads and delivers what the sockets of the list's links have.
    void HandleLinkSockets(TConnectionList& links);

    TZarvoNetGateway& netGateway_;
    TFoundGameList& foundGames_;
    TNetActionGateway& actionGateway_;
    platform::Event& exitEvent_;
    TShutdownObject* shutdown_;
    const TNetworkSettings settings_;

    std::unique_ptr<Sockets> sockets_;
    std::unique_ptr<TLoadStreamObject> recordLoadContext_;
    std::atomic<std::int32_t> networkState_{0};
    std::atomic<TSenderSock*> gameLink_{nullptr};
    std::atomic<TSenderSock*> lobbyLink_{nullptr};
    std::atomic<TWorld*> dispatchWorld_{nullptr};
    sockaddr_in joinedHostAddress_{};
    // Set when the lobby link's list freed it (network thread).
    bool lobbyLost_ = false;

    mutable std::mutex textLock_;
    std::string localPlayerName_;
    std::string joinedServerName_;
    std::vector<std::uint16_t> discoveryPorts_;
    std::vector<std::uint16_t> lobbyListenPorts_;

    platform::Thread thread_;
};

// ============================================================================
// Unit state
// ============================================================================

// The program's network thread: made (not started) by InitNetworkThread with
// the program's gateways, exit event and shutdown object; nothing before.
TNetworkThread* NetworkThread();
// Makes the gateway of the lobby, the found-games list and the network
// thread (not started), and installs the main window's hooks for the server
// name and the player name. Call after InitActionGateway.
void InitNetworkThread();
// The settings InitNetworkThread makes the program's thread with: those of
// the environment (TNetworkSettings::FromEnvironment), or these once a test
// program has given them (its loopback peers' ports); nothing: the
// environment's again.
void SetProgramNetworkSettingsForTests(std::optional<TNetworkSettings> settings);
// Starts the program's network thread (the program calls it once the units
// are up; test programs that only build a client world leave it stopped).
void StartNetworkThread();
// Sets the exit event, waits for the thread, frees it with the gateway and
// the list, and removes the hooks. Call before FinalizeActionGateway.
void FinalizeNetworkThread();

}  // namespace zarvo
