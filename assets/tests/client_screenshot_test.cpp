// The client as a player first sees it, on a display (xvfb-run) in a network
// namespace that has only loopback: the program's units start, its main
// window opens, a network thread with the program's gateways joins a
// loopback game host of the tests, and the host sends a map (hills, a pond,
// a wall with a door, a tree, a player drawn as the composite human body and
// a monster, each standing on the ground where the host places it) with an
// initiative order; a note fills the message window. Once
// the field has drawn the map, the window is grabbed into
// "<build>/test-output/client_first_view.png" and a few things of the
// picture are checked that fail without the data set: a ground that is not
// one flat colour (when the data set holds the ground model), the control
// panel's icons, letters in the message window. A second join gets its map
// while the field starts: the host answers at once, and the map is switched
// to while the render thread has made its context and not yet drawn (it is
// held there); the same picture is checked, in
// "<build>/test-output/client_map_while_starting.png".
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/client_init.h"
#include "client/field/field.h"
#include "client/field/main_form.h"
#include "client/field/tests/field_test_support.h"
#include "client/net/action_gateway_net.h"
#include "client/net/game_messages.h"
#include "client/net/message_types.h"
#include "client/net/net_gateway.h"
#include "client/net/net_message.h"
#include "client/net/network_thread.h"
#include "client/net/tests/message_image.h"
#include "client/net/tests/net_thread_peers.h"
#include "client/net/thing_messages.h"
#include "client/net/transport.h"
#include "client/world/living_creatures.h"
#include "client/world/root.h"
#include "client/world/shutdown_object.h"
#include "client/world/startup_services.h"
#include "client/world/terrain.h"
#include "client/world/terrain_bases.h"
#include "client/world/terrain_grid.h"
#include "client/world/terrain_transfer.h"
#include "client/world/thing.h"
#include "client/world/thing_record.h"
#include "client/world/walls.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/event.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/thread.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 30000;

// ============================================================================
// The host's map
// ============================================================================

// The ground of cell (x, y) of the first grid (x, y from -128): two hills, a
// pond and patches of four ground types.
TTerrainCellRecord GroundAt(int x, int y) {
    TTerrainCellRecord cell;
    auto hill = [&](float cx, float cy, float radius, float height) {
        const float d = std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy) / radius;
        return d < 1.0f ? height * 0.5f * (1.0f + std::cos(d * 3.14159265f)) : 0.0f;
    };
    cell.GroundLevel = hill(-12, 14, 10, 0.45f) + hill(14, 18, 8, 0.3f) - hill(8, -8, 6, 0.12f);
    cell.WaterLevel = std::hypot(x - 8.0f, y + 8.0f) < 5.5f ? -0.03f : kNoWater;
    cell.CellType = ((x + 128) / 6 + (y + 128) / 9) % 4;
    return cell;
}

// The 64 blocks of 32 x 32 cells of the first grid; with centreOnly the
// four around the origin, where the view looks (the rest stays level).
std::vector<Bytes> TerrainBlocks(bool centreOnly = false) {
    std::vector<Bytes> blocks;
    const int from = centreOnly ? 3 : 0;
    const int to = centreOnly ? 5 : 8;
    for (int bx = from; bx < to; ++bx)
        for (int by = from; by < to; ++by) {
            TMessageImage m(msgTerrainBlock, kTerrainBlockSize);
            m.I32(16, 0).I32(20, bx * 32).I32(24, by * 32).I32(16412, 0);
            for (int i = 0; i < 32; ++i)
                for (int j = 0; j < 32; ++j) {
                    const TTerrainCellRecord c = GroundAt(bx * 32 + i - 128, by * 32 + j - 128);
                    const std::size_t at = 28 + static_cast<std::size_t>(i) * 512 + static_cast<std::size_t>(j) * 16;
                    m.F32(at, c.GroundLevel).F32(at + 4, c.Lift).F32(at + 8, c.WaterLevel).I32(at + 12, c.CellType);
                }
            blocks.push_back(m);
        }
    return blocks;
}

Bytes Command(std::int32_t type, std::uint32_t parameter = 0) {
    return BuildCommandMessage(static_cast<std::uint32_t>(type), parameter);
}

// A thing as the host describes it: its record message, its model and, when
// it stores more than the base block, its whole record.
std::vector<Bytes> ThingMessages(Thing& thing) {
    std::vector<Bytes> messages{BuildThingRecordMessage(thing)};
    if (!thing.ModelFile.empty()) messages.push_back(BuildSetModelMessage(thing));
    const std::int32_t size = thing.RecordSize(kThingRecordVersion);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(size), 0);
    TLoadStreamObject context;
    context.SkipBaseBlocks = 1;
    if (size > kBaseBlockSize && thing.SaveToRecord(record, context, kThingRecordVersion)) {
        Bytes message = BuildThingBinaryRecordHead(thing.NetworkId, record.size());
        message.insert(message.end(), record.begin(), record.end());
        messages.push_back(message);
    }
    return messages;
}

// The host's own copy of the map it sends: the same cells, settled as every
// side settles a map once it is complete (the corners shared between
// neighbours, each cell's floor their mean), so that the host places its
// things where the client's ground is. The map is the host's alone: it is
// not one of the root's maps, and no thread of the client sees it.
class THostMap {
public:
    THostMap() {
        world_.Width = 256;
        world_.Height = 256;
        terrain_ = new TTerrain(&world_);
        world_.Terrain.reset(terrain_);
        TWorldLockGuard lock(WorldLock());
        TMap* grid = terrain_->Grid(0);
        for (std::int32_t x = grid->MinX(); x < grid->MaxX(); ++x)
            for (std::int32_t y = grid->MinY(); y < grid->MaxY(); ++y)
                TakeCellRecord(*grid->CellAddress(x, y), GroundAt(x, y), true);
        terrain_->CellsChanged();
        terrain_->SetDirty();
        terrain_->CommitChanges();
        terrain_->RelaxAll();
        for (bool pending = true; pending;) {
            pending = false;
            terrain_->ForEachRegion([&](TBaseTerrainRegion* base) {
                auto* region = static_cast<TTerrainRegion*>(base);
                if (region->PendingRelax > 0 && region->TryRelaxStep()) pending = true;
            });
        }
    }

    // Where a thing stands on cell (x, y): the cell's floor plus the lift
    // that every thing stands at above it.
    float StandingHeight(int x, int y) { return terrain_->FloorHeightAt(x, y); }

    // A thing of the host, made by class name, standing on cell (x, y).
    std::unique_ptr<Thing> Place(const char* className, std::int32_t id, int x, int y) {
        std::unique_ptr<Thing> thing(Root->CreateByName(className));
        if (!thing) return thing;
        thing->NetworkId = id;
        thing->Position = {terrain_->GridToWorldX(x), StandingHeight(x, y), terrain_->GridToWorldZ(y)};
        return thing;
    }

private:
    TWorld world_;
    TTerrain* terrain_ = nullptr;
};

// A wall along x from cell (x0, y) to (x1, y), two cells high.
TWallSegment WallSegment(int fromColumn, int toColumn) {
    TWallSegment s;
    s.Point1 = {fromColumn * 0.1f, 0, 0};
    s.Point2 = {toColumn * 0.1f, 0, 0};
    s.Column1 = fromColumn;
    s.Column2 = toColumn;
    s.Normal = {0, 0, 1};
    s.TextureRepeat = static_cast<float>(toColumn - fromColumn) * 0.5f;
    return s;
}

// ============================================================================
// Fixture
// ============================================================================

class ClientScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a display (xvfb-run)";
        // The program folder is the build's, where the data set lies.
        platform::SetProgramFolderForTests(ZARVO_PROGRAM_FOLDER);
        std::string pattern = (fs::temp_directory_path() / "firstview_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        userRoot = pattern;
        if (const char* xdg = std::getenv("XDG_DATA_HOME")) savedXdg = xdg;
        setenv("XDG_DATA_HOME", userRoot.c_str(), 1);
        {
            platform::Settings settings;
            settings.WriteString("PlayerName", "Tess");
            settings.Flush();
        }
        InitClientUnits();
        started = true;
    }

    void TearDown() override {
        // A render thread held as it starts goes on.
        releaseRender.Set();
        if (form) form->close();
        if (thread) {
            ExitEvent->Set();
            thread->Join(kWaitMs);
        }
        thread.reset();
        if (hostFd >= 0) close(hostFd);
        form.reset();
        if (started) FinalizeClientUnits();
        platform::SetProgramFolderForTests({});
        if (savedXdg.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
        std::error_code ec;
        if (!userRoot.empty()) fs::remove_all(userRoot, ec);
    }

    // A network thread with the program's gateways, pointed at the loopback
    // host, joins its game; the field starts on the "joined" command. With
    // mapAtOnce the host answers the join with its map as it takes the
    // connection (once sendWhen is set, when given), so the map arrives
    // while the field starts; otherwise it sends nothing until SendMap.
    void Join(bool mapAtOnce = false, platform::Event* sendWhen = nullptr) {
        TNetworkSettings settings = LoopbackNetworkSettings(host, hostStream, lobby, lobbyStream);
        settings.ConnectTimeoutMs = kWaitMs;
        thread = std::make_unique<TNetworkThread>(*NetGateway(), *FoundGames(), *NetActionGateway(), *ExitEvent,
                                                  ShutdownObject.get(), settings);
        ASSERT_TRUE(thread->Start());
        ASSERT_TRUE(thread->Ready.Wait(kWaitMs));
        std::optional<Datagram> discovery = host.ReceiveType(msgDiscover, kWaitMs);
        ASSERT_TRUE(discovery.has_value());
        host.SendMessage(discovery->From, kDiscoverySequence, MakeMessage(msgGameAnnounce, 40));
        ASSERT_TRUE(RunEventsUntil([] { return FoundGames()->Count() > 0; }, kWaitMs));
        if (mapAtOnce) {
            std::vector<Bytes> map;
            // Only the ground around the view: a short map, as a host's
            // first answer can be.
            ASSERT_NO_FATAL_FAILURE(MapMessages(map, true));
            platform::Event hostDone{platform::EventReset::Manual};
            std::atomic<bool> allSent{false};
            platform::Thread hostThread([&] {
                hostFd = hostStream.Accept(kWaitMs);
                bool sent = hostFd >= 0 && (!sendWhen || sendWhen->Wait(kWaitMs));
                for (const Bytes& message : map)
                    sent = sent && send(hostFd, message.data(), message.size(), MSG_NOSIGNAL) ==
                                       static_cast<ssize_t>(message.size());
                allSent = sent;
                hostDone.Set();
            });
            NetGateway()->SelectGame(0);
            // The GUI thread serves the join (the field's start) meanwhile.
            const bool joined = RunEventsUntil(
                [&] { return hostDone.IsSet() && form->Field->Started != 0; }, kWaitMs);
            hostThread.Join();
            ASSERT_TRUE(joined);
            ASSERT_TRUE(allSent);
            return;
        }
        NetGateway()->SelectGame(0);
        ASSERT_TRUE(RunEventsUntil([this] { return form->Field->Started != 0; }, kWaitMs));
        hostFd = hostStream.Accept(kWaitMs);
        ASSERT_GE(hostFd, 0);
    }

    void Send(const Bytes& message) const {
        ASSERT_EQ(send(hostFd, message.data(), message.size(), MSG_NOSIGNAL), static_cast<ssize_t>(message.size()));
    }

    // The map of the game, as the host sends it.
    void SendMap() {
        std::vector<Bytes> map;
        ASSERT_NO_FATAL_FAILURE(MapMessages(map));
        for (const Bytes& message : map) Send(message);
    }

    // The messages of the map, in the order the host sends them; with
    // centreOnly the ground of the four blocks around the origin only.
    void MapMessages(std::vector<Bytes>& out, bool centreOnly = false) {
        const auto queue = [&out](const Bytes& message) { out.push_back(message); };
        queue(Command(msgMapUpdating));
        // The first grid, 256 x 256 cells centred on the world's origin, as
        // the blocks and the things' cells count them.
        queue(TMessageImage(msgMapProperties, kMapPropertiesSize)
                 .I32(20, 256)
                 .I32(24, 256)
                 .I32(28, 0)
                 .I32(32, 0)
                 .I32(36, -128)
                 .I32(40, -128));
        for (const Bytes& block : TerrainBlocks(centreOnly)) queue(block);

        std::vector<std::unique_ptr<Thing>> things;
        auto add = [&things](std::unique_ptr<Thing> thing) -> Thing& {
            things.push_back(std::move(thing));
            return *things.back();
        };
        // Every thing stands on its cell as the host places it.
        THostMap hostMap;
        // The player first: the camera comes to it.
        auto player = hostMap.Place("TPlayer", 101, 0, -4);
        ASSERT_NE(player, nullptr);
        player->Name = "Tess";
        static_cast<TLiveMobile&>(*player).ImageFlags = kImageHumanModel;
        static_cast<TLiveMobile&>(*player).BodyStyle = 2;
        add(std::move(player));
        auto monster = hostMap.Place("TMonster", 102, 4, 3);
        ASSERT_NE(monster, nullptr);
        monster->Name = "Orc";
        add(std::move(monster));
        auto tree = hostMap.Place("TTree02", 103, -6, 4);
        ASSERT_NE(tree, nullptr);
        add(std::move(tree));
        // A wall stands at the height of its first cell along its whole
        // length, so it runs over level ground, clear of the hill's foot.
        auto wall = hostMap.Place("TWallWithRoof", 104, -3, 8);
        ASSERT_NE(wall, nullptr);
        auto& w = static_cast<TWall&>(*wall);
        w.Segments = {WallSegment(0, 6), WallSegment(8, 14)};
        w.Height = 0.2f;
        w.TextureIndex = 0;
        add(std::move(wall));
        // The door in the gap between the wall's two stretches.
        auto door = hostMap.Place("TDoor", 105, 4, 8);
        ASSERT_NE(door, nullptr);
        add(std::move(door));

        for (const auto& thing : things)
            for (const Bytes& message : ThingMessages(*thing)) queue(message);
        queue(Command(msgMapUpdated));
        // Both creatures in the initiative order: the portrait list.
        queue(TMessageImage(msgInitiativeAdd, kInitiativeAddMessageSize).I32(16, 101).I32(20, 15));
        queue(TMessageImage(msgInitiativeAdd, kInitiativeAddMessageSize).I32(16, 102).I32(20, 9));
        queue(Command(msgInitiativeRebuild));
        // The host answers every request it gets from now on by its
        // sending; it reads nothing more.
    }

    // Once the field has switched from the map first shown to the received
    // one: a note in the message window, the player's creature selected,
    // then the view grabbed into the picture file of that name and checked.
    // The ground, the control panel's icons and the note's letters are all
    // of the received map.
    void ExpectTheReceivedMapShown(TField& field, TWorld* first, const std::string& picture);

    // Set by a render thread held as it starts, and what lets it go on.
    platform::Event renderReady{platform::EventReset::Manual};
    platform::Event releaseRender{platform::EventReset::Manual};

    // The client's main window at the size the pictures are judged at, shown
    // and active; answers its play field.
    TField& ShowMainForm() {
        form = std::make_unique<TMainForm>();
        form->resize(1024, 768);
        form->move(0, 0);
        form->show();
        form->activateWindow();
        return *form->Field;
    }

    std::unique_ptr<TMainForm> form;
    fs::path userRoot;
    std::string savedXdg;
    bool started = false;

    DatagramPeer host;
    TcpServer hostStream;
    DatagramPeer lobby{kLoopback};
    TcpServer lobbyStream;
    int hostFd = -1;
    std::unique_ptr<TNetworkThread> thread;
};

// The share of the pixels of a region that differ from the most common one
// of the region by more than a few levels.
double VariedShare(const QImage& image, const QRect& region) {
    std::map<QRgb, int> counts;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) ++counts[image.pixel(x, y) & 0xF0F0F0];
    int most = 0;
    for (const auto& [colour, count] : counts) most = std::max(most, count);
    const int total = region.width() * region.height();
    return total > 0 ? 1.0 - static_cast<double>(most) / total : 0.0;
}

// ============================================================================
// The first view
// ============================================================================

TEST_F(ClientScreenshotTest, TheJoinedGameShowsTexturedGroundPanelsAndReadableText) {
    TField& field = ShowMainForm();
    Join();
    ASSERT_FALSE(HasFatalFailure());
    // The map shown before the host sends its own: the field may switch to
    // the received map before SendMap returns.
    TWorld* first = field.ViewedWorld.load();
    SendMap();
    ASSERT_FALSE(HasFatalFailure());
    ExpectTheReceivedMapShown(field, first, "client_first_view.png");
}

// A host that answers the join with its map at once, which the client
// receives and switches to while the field starts: here while the render
// thread has taken the map first shown and made its context, and has not
// drawn yet (it is held there until the switch). The field shows the
// received map all the same.
TEST_F(ClientScreenshotTest, AMapSwitchedToWhileTheFieldStartsIsTheMapShown) {
    TField& field = ShowMainForm();
    // The main window's map, which the field shows until the host's comes.
    TWorld* first = Root->CurrentWorld;
    field.RenderReadyHook = [this] {
        renderReady.Set();
        releaseRender.Wait();
    };
    Join(true, &renderReady);
    ASSERT_FALSE(HasFatalFailure());
    const bool switched = RunEventsUntil(
        [&] {
            TWorldLockGuard lock(WorldLock());
            return Root->CurrentWorld != first;
        },
        kWaitMs);
    releaseRender.Set();
    ASSERT_TRUE(switched);
    ExpectTheReceivedMapShown(field, first, "client_map_while_starting.png");
}

void ClientScreenshotTest::ExpectTheReceivedMapShown(TField& field, TWorld* first, const std::string& picture) {
    // The map arrives and the field switches to it.
    TWorld* shown = nullptr;
    ASSERT_TRUE(RunEventsUntil(
        [&] {
            TWorldLockGuard lock(WorldLock());
            TWorld* map = field.ViewedWorld.load();
            if (!map || map == first) return false;
            Thing* door = map->FindByNetId(105);
            if (!door || door->GetWorld() != map) return false;
            shown = map;
            return true;
        },
        kWaitMs));
    // A note of the game shows its text in the message window.
    {
        TWorldLockGuard lock(WorldLock());
        TBaseMessageWindow* window = shown->MessageWindow;
        ASSERT_NE(window, nullptr);
        window->Text.Add("Welcome to the valley, Tess.");
        window->Text.Add("An orc waits by the pond.");
        window->TextChanged();
        window->ShowWindow();
        // Moved aside, onto the open ground at the lower right, so that the
        // figure in the middle shows whole.
        window->SetX(window->Position.x + 0.55f);
        window->SetY(window->Position.y - 0.75f);
        // The player's creature is selected, so the control panel shows its
        // actions.
        if (Thing* player = shown->FindByNetId(101)) player->SelectExclusive(true);
    }
    // The player has closed the lobby window the program opened at start.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != form.get() && top->isVisible()) top->hide();
    // Every thing stands on the ground where the host placed it: at the
    // floor of its cell plus the lift, once the client has settled the
    // received ground as the host settled its own.
    EXPECT_TRUE(RunEventsUntil(
        [&] {
            TWorldLockGuard lock(WorldLock());
            for (std::int32_t id = 101; id <= 105; ++id) {
                const Thing* thing = shown->FindByNetId(id);
                if (!thing) return false;
                const TGridCell cell = thing->GetGridCell();
                if (std::fabs(thing->Position.y - shown->Terrain->FloorHeightAt(cell.Column, cell.Row)) > 0.002f)
                    return false;
            }
            return true;
        },
        kWaitMs));
    // Frames after everything arrived.
    for (int i = 0; i < 10; ++i) {
        field.FrameDrawnEvent.Reset();
        ASSERT_TRUE(field.WaitServingGui(field.FrameDrawnEvent, kWaitMs));
    }

    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    QWidget* view = field.WindowContainer();
    ASSERT_NE(view, nullptr);
    const QPoint origin = view->mapToGlobal(QPoint(0, 0));
    const QImage shot =
        screen->grabWindow(0, origin.x(), origin.y(), view->width(), view->height()).toImage().convertToFormat(
            QImage::Format_RGB32);
    const fs::path folder = fs::path(ZARVO_TEST_OUTPUT_FOLDER);
    fs::create_directories(folder);
    ASSERT_TRUE(shot.save(QString::fromStdString((folder / picture).string())));
    const int w = shot.width(), h = shot.height();
    ASSERT_GT(w, 200);
    ASSERT_GT(h, 200);

    // The ground in the middle of the view is textured, not one flat
    // colour, once the data set holds the ground model.
    if (platform::ResolvePath(ZARVO_PROGRAM_FOLDER, kGroundModelFiles[0])) {
        EXPECT_GT(VariedShare(shot, QRect(w / 4, h / 2, w / 2, h / 4)), 0.2);
    }
    // The control panel (lower right, over a black bar) shows its icons.
    const QRect bar(static_cast<int>(w * 0.85), static_cast<int>(h * 0.95) - 40, static_cast<int>(w * 0.15) - 1, 40);
    EXPECT_GT(VariedShare(shot, bar), 0.2);
    // The message window's lines are drawn in the dark red of its font on
    // its light face. Only red next to that face counts: the name labels'
    // red bars and the monster's red marker are in the view
    // too, and alone they make a few hundred red pixels.
    auto lightFace = [&](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        return c.red() > 190 && c.green() > 170 && c.blue() > 130 && c.red() - c.blue() >= 15 &&
               c.red() - c.blue() <= 90;
    };
    int red = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() <= 120 || c.green() >= 60 || c.blue() >= 60) continue;
            bool onFace = false;
            for (int dx = -3; dx <= 3 && !onFace; ++dx) onFace = lightFace(std::clamp(x + dx, 0, w - 1), y);
            if (onFace) ++red;
        }
    EXPECT_GT(red, 100);
}

}  // namespace
}  // namespace zarvo::testing
