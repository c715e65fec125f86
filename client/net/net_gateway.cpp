/*
 * Passes requests from the windows to the network thread and calls back in the other direction. A
 * request stores its data, if it has some, and then sets an event; a callback is copied under the
 * lock and run after the lock is released. Found games live in a separate list with its own lock,
 * whose shared entries outlast a Clear for whoever still holds them. InitNetGateway must run
 * before either object is used, and FinalizeNetGateway after their last use.
 */
#include "client/net/net_gateway.h"

#include <algorithm>

#include "client/net/connection.h"
#include "client/net/net_message.h"
#include "platform/text.h"

namespace zarvo {

// ============================================================================
// Found games
// ============================================================================

std::u16string TFoundGame::DisplayText() const {
    // A LAN game has an 8-bit address text, which is widened for the list; a listed game's name is
    // already UTF-16.
    return FoundOnLAN ? platform::Cp1252ToUtf16(IPText) : Name;
}

int TFoundGameList::Add(TFoundGame game) {
    std::lock_guard guard(lock_);
    games_.push_back(std::make_shared<const TFoundGame>(std::move(game)));
    // Taken under the same lock as the append, so it is this game's own index even when another
    // thread adds one right after. It holds until the next Clear.
    return static_cast<int>(games_.size()) - 1;
}

void TFoundGameList::Clear() {
    std::lock_guard guard(lock_);
    games_.clear();
}

TFoundGameRef TFoundGameList::Get(int index) const {
    std::lock_guard guard(lock_);
    // The test and the read share one lock, so a Clear cannot come between them. The gateway's
    // initial choice of -1 ends here as null.
    if (index < 0 || static_cast<std::size_t>(index) >= games_.size()) return nullptr;
    return games_[static_cast<std::size_t>(index)];
}

int TFoundGameList::Count() const {
    std::lock_guard guard(lock_);
    return static_cast<int>(games_.size());
}

int TFoundGameList::IndexOf(const TFoundGame* game) const {
    std::lock_guard guard(lock_);
    // Compares addresses, not contents: the same game found twice is two entries. Keep a
    // TFoundGameRef while asking, so that the address cannot be reused by a later entry.
    auto it = std::find_if(games_.begin(), games_.end(), [&](const TFoundGameRef& g) { return g.get() == game; });
    return it == games_.end() ? -1 : static_cast<int>(it - games_.begin());
}

std::vector<TFoundGameRef> TFoundGameList::Snapshot() const {
    std::lock_guard guard(lock_);
    // Copies the references, not the games, so the caller can walk the result without holding the
    // lock.
    return games_;
}

// ============================================================================
// TZarvoNetGateway
// ============================================================================

void TZarvoNetGateway::SelectGame(std::int32_t index) {
    // The index must be stored before the event is set; otherwise the woken thread could read the
    // previous choice. After two quick calls the later index wins.
    chosenGame_.store(index);
    ConnectLANGameEvent.Set();
}

void TZarvoNetGateway::RequestServerConnect() { ConnectServerEvent.Set(); }

void TZarvoNetGateway::RequestDiscovery() { DiscoverEvent.Set(); }

void TZarvoNetGateway::SetConnected(bool connected) {
    // Stored before the call, so a procedure that asks Connected() sees the new value.
    connected_.store(connected);
    TConnectedProc proc;
    {
        // The lock is a non-recursive mutex: a procedure that called SendToLobby or HasLobbyLink
        // while it was held would block forever. Because a copy is called, a procedure replaced at
        // this moment may still run once more, so what it captures must live that long.
        std::lock_guard guard(lock_);
        proc = onConnected_;
    }
    if (proc) proc(connected);
}

void TZarvoNetGateway::SetLobbyLink(TConnection* link) {
    std::lock_guard guard(lock_);
    lobbyLink_ = link;
}

void TZarvoNetGateway::ForgetLobbyLink(const TConnection* link) {
    std::lock_guard guard(lock_);
    // The comparison keeps the late end of an old link from clearing a newer one that has already
    // taken its place.
    if (lobbyLink_ == link) lobbyLink_ = nullptr;
}

bool TZarvoNetGateway::HasLobbyLink() const {
    std::lock_guard guard(lock_);
    return lobbyLink_ != nullptr;
}

bool TZarvoNetGateway::SendToLobby(std::span<const std::uint8_t> message) {
    std::lock_guard guard(lock_);
    if (!lobbyLink_) return false;
    // Sent with the lock held, so ForgetLobbyLink waits until the link is no longer in use here.
    // True means handed to the link, not received by the server.
    lobbyLink_->SendNetMessage(message);
    return true;
}

bool TZarvoNetGateway::SendLobbyText(std::int32_t type, std::u16string_view text) {
    // The message is built before the lock is taken. The text "hi" gives (2 + 1) x 2 + 16 = 22
    // bytes.
    return SendToLobby(BuildWideTextMessage(static_cast<std::uint32_t>(type), 0, text));
}

bool TZarvoNetGateway::SendLobbyCommand(std::int32_t type) {
    return SendToLobby(BuildCommandMessage(static_cast<std::uint32_t>(type), 0));
}

std::u16string TZarvoNetGateway::InfoText() const {
    std::lock_guard guard(lock_);
    return infoText_;
}

void TZarvoNetGateway::SetInfoText(std::u16string text) {
    std::lock_guard guard(lock_);
    infoText_ = std::move(text);
}

void TZarvoNetGateway::SetOnConnected(TConnectedProc proc) {
    std::lock_guard guard(lock_);
    onConnected_ = std::move(proc);
}

void TZarvoNetGateway::SetOnLobbyMessage(TLobbyMessageProc proc) {
    std::lock_guard guard(lock_);
    onLobbyMessage_ = std::move(proc);
}

void TZarvoNetGateway::SetOnServerGame(TServerGameProc proc) {
    std::lock_guard guard(lock_);
    onServerGame_ = std::move(proc);
}

void TZarvoNetGateway::SetOnFoundGame(TFoundGameProc proc) {
    std::lock_guard guard(lock_);
    onFoundGame_ = std::move(proc);
}

void TZarvoNetGateway::CallOnLobbyMessage(TConnection* link, std::span<const std::uint8_t> message) {
    TLobbyMessageProc proc;
    {
        std::lock_guard guard(lock_);
        proc = onLobbyMessage_;
    }
    // The span is a view of the caller's bytes. A procedure that passes work on to another thread
    // must copy them first.
    if (proc) proc(link, message);
}

void TZarvoNetGateway::CallOnServerGame(std::span<const std::uint8_t> message) {
    TServerGameProc proc;
    {
        std::lock_guard guard(lock_);
        proc = onServerGame_;
    }
    if (proc) proc(message);
}

void TZarvoNetGateway::CallOnFoundGame() {
    TFoundGameProc proc;
    {
        std::lock_guard guard(lock_);
        proc = onFoundGame_;
    }
    if (proc) proc();
}

bool TZarvoNetGateway::HasOnServerGame() const {
    std::lock_guard guard(lock_);
    return static_cast<bool>(onServerGame_);
}

// ============================================================================
// Unit state
// ============================================================================

namespace {

std::unique_ptr<TZarvoNetGateway>& GatewayInstance() {
    static std::unique_ptr<TZarvoNetGateway> gateway;
    return gateway;
}

std::unique_ptr<TFoundGameList>& FoundGamesInstance() {
    static std::unique_ptr<TFoundGameList> games;
    return games;
}

}  // namespace

TZarvoNetGateway* NetGateway() { return GatewayInstance().get(); }

TFoundGameList* FoundGames() { return FoundGamesInstance().get(); }

void InitNetGateway() {
    // A second call keeps the existing objects, with their procedures and games. The check takes
    // no lock, so call this before other threads ask for the gateway.
    if (!GatewayInstance()) GatewayInstance() = std::make_unique<TZarvoNetGateway>();
    if (!FoundGamesInstance()) FoundGamesInstance() = std::make_unique<TFoundGameList>();
}

void FinalizeNetGateway() {
    // Plain pointers obtained from NetGateway or FoundGames dangle from here on, whereas a
    // TFoundGameRef keeps its game alive.
    GatewayInstance().reset();
    FoundGamesInstance().reset();
}

}  // namespace zarvo
