#pragma once
// The meeting point of the lobby windows and the network thread: the one
// TZarvoNetGateway (events the windows set to make the thread discover,
// join or connect, the lobby link the windows send on, the procedures the
// thread calls for lobby messages and found games) and the list of games
// that can be joined (FoundGames).
//
// Threads. The windows run on the GUI thread, the network thread calls the
// installed procedures on its own thread. Every field that both touch is an
// atomic or guarded by the gateway's lock; the procedures are copied under
// that lock and called without it. The lobby link is only ever used under
// the lock, and the network thread clears it (under the same lock) before it
// frees the link, so a window never sends on a freed link.
//
// Lock order: a link list's lock may be held when the gateway's lock is
// taken (the list tells the gateway that its lobby link goes), never the
// reverse; a link's queue lock is taken under the gateway's lock.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/event.h"

namespace zarvo {

class TConnection;

// ============================================================================
// Found games
// ============================================================================

// One game that can be joined: announced on the LAN, or listed by the lobby
// server.
struct TFoundGame {
    // 1 for a game that announced itself, 0 for a game listed by the lobby.
    std::uint8_t FoundOnLAN = 0;
    // The discovery socket on which the announcement arrived; -1 for listed
    // games.
    int Socket = -1;
    // The announcer's address; a listed game's is filled from its address
    // text when it is joined.
    sockaddr_in Address{};
    // The announcer's dotted address (LAN games).
    std::string IPText;
    // The listed game's name and address text (listed games).
    std::u16string Name;
    std::string AddressText;

    // What the games list shows: the IP text of a LAN game, the name of a
    // listed one.
    std::u16string DisplayText() const;
};

using TFoundGameRef = std::shared_ptr<const TFoundGame>;

// The games found so far, in the order they were found. The network thread
// appends while the lobby window reads and clears it; every operation takes
// the list's lock. Entries are shared, so a window that still shows a game
// after the list was cleared holds a valid entry that is simply no longer
// in the list.
class TFoundGameList {
public:
    // Appends a game and answers its index.
    int Add(TFoundGame game);
    // Frees every game and empties the list.
    void Clear();
    // The game at the index; nothing outside the list.
    TFoundGameRef Get(int index) const;
    int Count() const;
    // The index of that entry; -1 when it is not (or no longer) in the list.
    int IndexOf(const TFoundGame* game) const;
    // The entries now, in list order.
    std::vector<TFoundGameRef> Snapshot() const;

private:
    mutable std::mutex lock_;
    std::vector<TFoundGameRef> games_;
};

// ============================================================================
// TZarvoNetGateway
// ============================================================================

using TLobbyMessageProc = std::function<void(TConnection* link, std::span<const std::uint8_t> message)>;
using TServerGameProc = std::function<void(std::span<const std::uint8_t> message)>;
using TConnectedProc = std::function<void(bool connected)>;
using TFoundGameProc = std::function<void()>;

class TZarvoNetGateway {
public:
    TZarvoNetGateway() = default;
    TZarvoNetGateway(const TZarvoNetGateway&) = delete;
    TZarvoNetGateway& operator=(const TZarvoNetGateway&) = delete;

    // ---- Asking the network thread (any thread) ---------------------------------
    // Chooses the game of that index in the found-games list and wakes the
    // thread to join it.
    void SelectGame(std::int32_t index);
    // Wakes the thread to connect to the lobby server.
    void RequestServerConnect();
    // Wakes the thread to broadcast a discovery.
    void RequestDiscovery();

    // ---- Told by the network thread -------------------------------------------------
    // Stores the flag and calls OnConnected with it.
    void SetConnected(bool connected);
    bool Connected() const { return connected_.load(); }
    void SetNetworkReady(bool ready) { networkReady_.store(ready); }
    bool NetworkReady() const { return networkReady_.load(); }
    std::int32_t ChosenGame() const { return chosenGame_.load(); }
    void SetChosenGame(std::int32_t index) { chosenGame_.store(index); }

    // ---- The lobby link ------------------------------------------------------------
    // Set by the network thread once it connected to the lobby server;
    // cleared (nullptr) before that link is freed.
    void SetLobbyLink(TConnection* link);
    // Clears the lobby link when it is that one.
    void ForgetLobbyLink(const TConnection* link);
    bool HasLobbyLink() const;
    // Queues a message on the lobby link; false (nothing sent) without one.
    bool SendToLobby(std::span<const std::uint8_t> message);
    // A WideTextMessage (parameter 0) with the text, on the lobby link.
    bool SendLobbyText(std::int32_t type, std::u16string_view text);
    // A CommandMessage (parameter 0), on the lobby link.
    bool SendLobbyCommand(std::int32_t type);

    // ---- Texts -----------------------------------------------------------------------
    // Answered to the lobby server's info query; empty, so nothing is
    // answered, unless something sets it.
    std::u16string InfoText() const;
    void SetInfoText(std::u16string text);

    // ---- Procedures ------------------------------------------------------------------
    // Installed by the lobby windows; each is called on the network thread,
    // and does nothing while empty.
    void SetOnConnected(TConnectedProc proc);
    void SetOnLobbyMessage(TLobbyMessageProc proc);
    void SetOnServerGame(TServerGameProc proc);
    void SetOnFoundGame(TFoundGameProc proc);
    void CallOnLobbyMessage(TConnection* link, std::span<const std::uint8_t> message);
    void CallOnServerGame(std::span<const std::uint8_t> message);
    void CallOnFoundGame();
    bool HasOnServerGame() const;

    // ---- Events the network thread waits on --------------------------------------------
    // Created signalled, so the thread discovers as soon as it waits.
    platform::Event DiscoverEvent{platform::EventReset::Auto, true};
    platform::Event ConnectLANGameEvent{platform::EventReset::Auto, false};
    platform::Event ConnectServerEvent{platform::EventReset::Auto, false};

private:
    std::atomic<bool> connected_{false};
    std::atomic<std::int32_t> chosenGame_{-1};
    std::atomic<bool> networkReady_{false};

    mutable std::mutex lock_;
    TConnection* lobbyLink_ = nullptr;
    std::u16string infoText_;
    TConnectedProc onConnected_;
    TLobbyMessageProc onLobbyMessage_;
    TServerGameProc onServerGame_;
    TFoundGameProc onFoundGame_;
};

// ============================================================================
// Unit state
// ============================================================================

// The program's gateway and found-games list: made by InitNetGateway,
// freed by FinalizeNetGateway; nothing before and after.
TZarvoNetGateway* NetGateway();
TFoundGameList* FoundGames();
void InitNetGateway();
void FinalizeNetGateway();

}  // namespace zarvo
