/*
 * Keeps a group's links in a vector of owning pointers and runs their recurring work under one
 * recursive lock. Links enter through Add, are driven by ProcessAll and FlushAll, and leave
 * through FreeLocked, which takes each one out of the vector and reports it to OnLinkFreed.
 * Freeing a link moves the later ones down, so an index stays right only while the lock is held.
 * The derived list narrows the links to TZarvoConnection and adds a search by player name.
 */
#include "client/net/connection_list.h"

#include "platform/text.h"

namespace zarvo {

// ============================================================================
// TConnectionList
// ============================================================================

TConnectionList::TConnectionList() { links_.reserve(kInitialCapacity); }

// OnLinkFreed still runs from here, because members outlive the destructor's body; whatever the
// callback uses must outlive the list.
TConnectionList::~TConnectionList() { FreeAll(); }

std::unique_ptr<TConnection> TConnectionList::NewLink() const { return std::make_unique<TConnection>(); }

TConnection* TConnectionList::Add(std::unique_ptr<TConnection> link) {
    if (!link) return nullptr;
    // A link joins its group's controller unless its owner gave it one.
    if (!link->EventController.load()) link->EventController.store(EventController);
    std::lock_guard lock(lock_);
    links_.push_back(std::move(link));
    return links_.back().get();
}

TConnection* TConnectionList::Get(int index) const {
    std::lock_guard lock(lock_);
    if (index < 0 || static_cast<std::size_t>(index) >= links_.size()) return nullptr;
    return links_[static_cast<std::size_t>(index)].get();
}

int TConnectionList::Count() const {
    std::lock_guard lock(lock_);
    return static_cast<int>(links_.size());
}

int TConnectionList::IndexOf(const TConnection* link) const {
    std::lock_guard lock(lock_);
    for (std::size_t i = 0; i < links_.size(); ++i)
        if (links_[i].get() == link) return static_cast<int>(i);
    return -1;
}

TConnection* TConnectionList::FindByPeerAddress(const sockaddr_in& sender) const {
    std::lock_guard lock(lock_);
    // Searching from the end lets the newest link win when several peers share one host address.
    for (std::size_t i = links_.size(); i-- > 0;)
        if (SameIPv4Host(links_[i]->PeerAddress, sender)) return links_[i].get();
    return nullptr;
}

bool TConnectionList::ProcessAll() {
    std::lock_guard lock(lock_);
    bool any = false;
    // Going down keeps an erase from disturbing the indexes still to come: when link 1 of 0, 1, 2
    // is freed, link 2 moves to 1, but the next index is 0.
    for (std::size_t i = links_.size(); i-- > 0;) {
        if (links_[i]->ProcessUDP()) any = true;
        if (links_[i]->IsClosed()) FreeLocked(i);
    }
    return any;
}

std::size_t TConnectionList::FlushAll() {
    std::lock_guard lock(lock_);
    std::size_t total = 0;
    for (auto& link : links_) total += link->FlushTCP();
    return total;
}

void TConnectionList::FreeAt(int index) {
    std::lock_guard lock(lock_);
    if (index < 0 || static_cast<std::size_t>(index) >= links_.size()) return;
    FreeLocked(static_cast<std::size_t>(index));
}

void TConnectionList::FreeAll() {
    std::lock_guard lock(lock_);
    while (!links_.empty()) FreeLocked(links_.size() - 1);
}

void TConnectionList::FreeLocked(std::size_t index) {
    // Moved out and erased first, so the callback finds a list without this link, while the object
    // itself lives until the function returns.
    std::unique_ptr<TConnection> link = std::move(links_[index]);
    links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(index));
    if (OnLinkFreed) OnLinkFreed(link.get());
}

void TConnectionList::ForEach(const std::function<void(TConnection&)>& fn) const {
    std::lock_guard lock(lock_);
    for (const auto& link : links_) fn(*link);
}

// ============================================================================
// TZarvoConnectionList
// ============================================================================

std::unique_ptr<TConnection> TZarvoConnectionList::NewLink() const { return std::make_unique<TZarvoConnection>(); }

TZarvoConnection* TZarvoConnectionList::Get(int index) const {
    return dynamic_cast<TZarvoConnection*>(TConnectionList::Get(index));
}

int TZarvoConnectionList::IndexOfName(std::string_view name) const {
    // Held across the whole loop so that the count and the indexes stay in step; Count and Get
    // take the same lock again, which works because it is recursive.
    std::lock_guard lock(Lock());
    const std::string wanted = platform::LowerAscii(name);
    for (int i = Count(); i-- > 0;) {
        TZarvoConnection* link = Get(i);
        if (link && platform::LowerAscii(link->PlayerName()) == wanted) return i;
    }
    return -1;
}

}  // namespace zarvo
