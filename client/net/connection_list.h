#pragma once
// The links of one peer group (the game links, the lobby link), owned by
// their list.
//
// Threads: only the network thread adds and frees links. Other threads walk
// the list to queue messages (ForEach, or Lock() around Get); a link pointer
// taken from the list stays valid only while the list lock is held, or on
// the network thread until that thread frees the link.
//
// Lock order: a thread may hold the world lock when it takes the list lock
// (the gateways queue messages while they read the world), so code that runs
// under the list lock (ForEach callbacks, OnLinkFreed) never takes the world
// lock and never waits for another thread. Links deliver their messages
// without the list lock held.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "client/net/connection.h"

namespace zarvo {

class TConnectionList {
public:
    static constexpr std::size_t kInitialCapacity = 1000;

    TConnectionList();
    // Frees every link still held, last first.
    virtual ~TConnectionList();
    TConnectionList(const TConnectionList&) = delete;
    TConnectionList& operator=(const TConnectionList&) = delete;

    // A new, unconnected link of the class this list holds.
    virtual std::unique_ptr<TConnection> NewLink() const;

    // Appends a link, taking it over; a link without a controller gets the
    // list's. Answers the link.
    TConnection* Add(std::unique_ptr<TConnection> link);
    // The link at the index; nullptr outside the list.
    TConnection* Get(int index) const;
    int Count() const;
    int IndexOf(const TConnection* link) const;
    // The last link whose peer has the sender's IPv4 address (the port is
    // not compared); nullptr when none.
    TConnection* FindByPeerAddress(const sockaddr_in& sender) const;

    // ProcessUDP of every link from the last to the first; a link that is
    // closed is then freed and deleted. True when any ProcessUDP was.
    bool ProcessAll();
    // FlushTCP of every link in order; answers the bytes sent.
    std::size_t FlushAll();
    // Frees the link at the index and deletes it from the list.
    void FreeAt(int index);
    // Frees every link, last first.
    void FreeAll();

    // Calls fn for every link in list order with the list lock held; fn must
    // not add or free links, nor take the world lock.
    void ForEach(const std::function<void(TConnection&)>& fn) const;
    // The list lock, for callers that walk the list with Get.
    std::recursive_mutex& Lock() const { return lock_; }

    // Shared by the links of this list (assigned by the owner, not owned).
    TNetworkEventController* EventController = nullptr;
    // Called with each link just before the list frees it (under the list
    // lock), so that whoever keeps a pointer to it (the game link, the lobby
    // link) can let it go.
    std::function<void(TConnection*)> OnLinkFreed;

private:
    void FreeLocked(std::size_t index);

    mutable std::recursive_mutex lock_;
    std::vector<std::unique_ptr<TConnection>> links_;
};

// The list of the game links and of the lobby link: links that know the
// player on their far side.
class TZarvoConnectionList : public TConnectionList {
public:
    std::unique_ptr<TConnection> NewLink() const override;

    // The link at the index when it is a TZarvoConnection; nullptr otherwise.
    TZarvoConnection* Get(int index) const;
    // The index of the last link whose player name equals the name, both
    // compared in lower case; -1 when none.
    int IndexOfName(std::string_view name) const;
};

}  // namespace zarvo
