// Fuzz target: any bytes as a stream of game messages (cut by their
// headers' lengths) for the inbound dispatcher, applied to a small map of a
// client world started as the program starts it. No message may crash the
// dispatcher or the world, read past its end, or leave a file transfer's
// descriptor or temporary file behind once it is discarded.
//
// The client's units start once, in folders of their own; every input gets
// a fresh map (and every map its messages make is freed afterwards).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "client/client_init.h"
#include "client/net/connection.h"
#include "client/net/dispatcher.h"
#include "client/net/net_message.h"
#include "client/world/action_gateway.h"
#include "client/world/root.h"
#include "client/world/thing_record.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/paths.h"
#include "platform/settings.h"

namespace {

namespace fs = std::filesystem;
using namespace zarvo;

// The most messages taken from one input.
constexpr int kMaxMessages = 64;

void Check(bool ok) {
    if (!ok) std::abort();
}

class TFuzzClient {
public:
    TFuzzClient() {
        std::string pattern = (fs::temp_directory_path() / "dispatcher_fuzz_XXXXXX").string();
        Check(mkdtemp(pattern.data()) != nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "program" / "Models");
        fs::create_directories(root_ / "data");
        platform::Settings::UseFolder(root_ / "settings");
        platform::SetProgramFolderForTests(root_ / "program");
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        InitClientUnits();
        GameMode = kPlayerRole;
        Root->NewWorld(32, 32);
        Root->NumberThings = 0;
        // Path requests would outlive the maps freed after each input.
        Root->RequestPathProc = nullptr;
        baseMaps_ = Root->Maps.Count();
        shown_ = Root->CurrentWorld;
        firstWorld_ = FirstWorld;
        gatewayWorld_ = ActionGateway ? ActionGateway->GetWorld() : nullptr;
    }

    ~TFuzzClient() {
        FinalizeClientUnits();
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        fs::remove_all(root_, ec);
    }

    // The maps an input made go, and what pointed at them points back.
    void FreeInputMaps() {
        Root->RequestPathProc = nullptr;
        while (Root->Maps.Count() > baseMaps_) {
            TWorld* map = nullptr;
            {
                TWorldLockGuard lock(WorldLock());
                map = Root->Maps.Items.back();
                Root->Maps.Items.pop_back();
                if (Root->CurrentWorld == map) Root->CurrentWorld = shown_;
                if (FirstWorld == map) FirstWorld = firstWorld_;
            }
            if (ActionGateway && ActionGateway->GetWorld() == map) ActionGateway->SetWorld(gatewayWorld_);
            if (OnWorldDestroyed) OnWorldDestroyed(map);
            TWorldLockGuard lock(WorldLock());
            delete map;
        }
    }

private:
    fs::path root_;
    int baseMaps_ = 0;
    TWorld* shown_ = nullptr;
    TWorld* firstWorld_ = nullptr;
    TWorld* gatewayWorld_ = nullptr;
};

TFuzzClient& Client() {
    static TFuzzClient client;
    return client;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzClient& client = Client();
    {
        TLoadStreamObject loadContext;
        loadContext.SkipBaseBlocks = 1;
        TStandaloneDispatchContext context;
        context.World = Root->NewWorld(0, 0);
        context.LoadContext = &loadContext;
        context.FirstPlayerPending = size > 0 && (data[0] & 1) != 0;
        TZarvoConnection link;
        TNetDispatcher dispatcher;

        std::span<const std::uint8_t> rest(data, size);
        for (int n = 0; n < kMaxMessages && !rest.empty(); ++n) {
            std::size_t length = rest.size();
            if (rest.size() >= kNetHeaderSize) {
                const std::uint32_t claimed = ReadMessageU32(rest, 8);
                if (claimed >= kNetHeaderSize && claimed <= rest.size()) length = claimed;
            }
            dispatcher.DispatchNetMessage(context, &link, rest.first(length));
            rest = rest.subspan(length);
        }
        // A transfer left open is discarded with its temporary file.
        dispatcher.DiscardTransfer(context);
        Check(context.File == -1);
        Check(dispatcher.Transfer.Kind == TNetDispatcher::TTransferKind::None);
        Check(dispatcher.MapList.Count() <= TMapListTable::kCapacity);
    }
    client.FreeInputMaps();
    return 0;
}
