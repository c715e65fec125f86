// The program's dispatcher on the network thread: the joined game's state
// is the thread's (its dispatch map, first-player mark, initiative counter,
// record context and file being received), the play field is the main
// window's, and the dispatcher is the game link's message procedure.
#include <memory>
#include <span>

#include "client/field/field.h"
#include "client/net/dispatcher.h"
#include "client/net/network_thread.h"

namespace zarvo {

namespace {

class TNetworkThreadContext : public TDispatchContext {
public:
    explicit TNetworkThreadContext(TNetworkThread& thread) : thread_(thread) {}

    TWorld* GetDispatchWorld() override { return thread_.GetDispatchWorld(); }
    void SetDispatchWorld(TWorld* map) override { thread_.SetDispatchWorld(map); }
    bool TakeFirstPlayerPending() override { return thread_.FirstPlayerPending.exchange(false); }
    std::int32_t LastInitiativeCounter() override { return thread_.LastInitiativeCounter.load(); }
    void SetLastInitiativeCounter(std::int32_t counter) override { thread_.LastInitiativeCounter.store(counter); }
    TLoadStreamObject* RecordLoadContext() override { return thread_.RecordLoadContext(); }
    int& TransferFile() override { return thread_.TransferFile; }
    std::u16string& TransferFileName() override { return thread_.TransferFileName; }
    void ShowNetMessage(const std::string& text) override { thread_.ShowNetMessage(text); }
    // The main window's field, the program's only one.
    TField* Field() override { return FieldList.Get(0); }

private:
    TNetworkThread& thread_;
};

std::unique_ptr<TNetDispatcher>& DispatcherInstance() {
    static std::unique_ptr<TNetDispatcher> dispatcher;
    return dispatcher;
}

// The game link's message procedure (network thread).
void DispatchOnNetworkThread(TConnection* link, std::span<const std::uint8_t> message) {
    TNetworkThread* thread = CurrentNetworkThread();
    TNetDispatcher* dispatcher = DispatcherInstance().get();
    if (!thread || !dispatcher) return;
    TNetworkThreadContext context(*thread);
    dispatcher->DispatchNetMessage(context, link, message);
}

}  // namespace

TNetDispatcher* NetDispatcher() { return DispatcherInstance().get(); }

void InitNetDispatcher() {
    if (!DispatcherInstance()) DispatcherInstance() = std::make_unique<TNetDispatcher>();
    DispatchNetMessageProc = &DispatchOnNetworkThread;
}

void FinalizeNetDispatcher() {
    if (DispatchNetMessageProc.load() == &DispatchOnNetworkThread) DispatchNetMessageProc = nullptr;
    DispatcherInstance().reset();
}

}  // namespace zarvo
