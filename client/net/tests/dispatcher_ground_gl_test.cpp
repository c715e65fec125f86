// A received map through the dispatcher's map path, drawn as the play field
// draws it: a thread of the test stands in for the field's render thread
// (an offscreen GL context, the field's pause handshake and frame events,
// the render frame's scene) and, after every frame, notes what the frame
// showed. The host sends a new map (a hill of stepped cells, as received
// blocks leave them) and a tall pole on it, then ends the update: every
// frame after the switch, the first one included, shows the ground,
// smoothed, and the pole on it; none shows the pole without the ground.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/field/field.h"
#include "client/field/render_frame.h"
#include "client/net/game_messages.h"
#include "client/net/message_types.h"
#include "client/net/tests/dispatcher_fixture.h"
#include "client/net/tests/message_image.h"
#include "client/net/thing_messages.h"
#include "client/world/root.h"
#include "client/world/terrain.h"
#include "client/world/terrain_grid.h"
#include "client/world/terrain_transfer.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/gl_state.h"
#include "engine/textures.h"
#include "platform/event.h"
#include "platform/testing/offscreen_gl.h"

namespace zarvo::testing {
namespace {

// Only a failing test waits this long.
constexpr int kLongWaitMs = 60000;
constexpr int kFrameWidth = 160;
constexpr int kFrameHeight = 120;

// The pole the host places: thin and tall, so that its top stands against
// the sky whatever the ground does.
constexpr std::int32_t kPoleId = 301;
constexpr float kPoleHeight = 1.5f;

// The level of cell (x, y) of the first grid (x, y from -128): a hill whose
// cells, each flat at its own level, make a flight of steps until the
// ground is smoothed.
float HillAt(std::int32_t x, std::int32_t y) {
    const float d = std::hypot(static_cast<float>(x - 6), static_cast<float>(y - 6)) / 12.0f;
    return d < 1.0f ? 0.3f * (1.0f - d) : 0.0f;
}

Bytes Command(std::int32_t type) { return BuildCommandMessage(static_cast<std::uint32_t>(type), 0); }

// The 64 blocks of 32 x 32 cells of a 256 x 256 grid.
std::vector<Bytes> HillBlocks() {
    std::vector<Bytes> blocks;
    for (int bx = 0; bx < 8; ++bx)
        for (int by = 0; by < 8; ++by) {
            TMessageImage m(msgTerrainBlock, kTerrainBlockSize);
            m.I32(16, 0).I32(20, bx * 32).I32(24, by * 32);
            for (int i = 0; i < 32; ++i)
                for (int j = 0; j < 32; ++j) {
                    const std::size_t at = 28 + static_cast<std::size_t>(i) * 512 + static_cast<std::size_t>(j) * 16;
                    m.F32(at, HillAt(bx * 32 + i - 128, by * 32 + j - 128)).F32(at + 4, -1.0f).F32(at + 8, kNoWater);
                }
            blocks.push_back(m);
        }
    return blocks;
}

// What one frame showed.
struct TFrameSeen {
    TWorld* Map = nullptr;
    // The map's ground had been smoothed when the frame began: no region
    // waited for relaxation, and the hill's cells shared their corners.
    bool Smoothed = false;
    // The highest point of the pole in the frame shows, where only sky
    // would be without it, and so does the ground beside the pole's foot.
    bool PoleShown = false;
    bool GroundShown = false;
};

// Plays the field's render thread for the dispatcher: answers each pause as
// the render thread does (AnswerPause, then the wait for the resume), and
// draws a frame of the field's map after every resume and whenever asked,
// each followed by FrameDrawnEvent. Waits on: PauseRequestEvent,
// ExitNowEvent and its own frame request; takes the world lock only to look
// at the map.
class TFrameRecorder {
public:
    explicit TFrameRecorder(TField& field) : field_(field) {
        field_.Started = 1;
        field_.FrameLoopEntered = 1;
        field_.RenderThreadHandle.Start([this] { Run(); });
    }
    ~TFrameRecorder() {
        field_.ExitNowEvent.Set();
        field_.RenderThreadHandle.Join();
        field_.Started = 0;
    }

    bool Ready() { return ready_.Wait(kLongWaitMs) && glError_.empty(); }
    const std::string& Error() const { return glError_; }

    // Draws one more frame and waits for it.
    bool DrawFrame() {
        field_.FrameDrawnEvent.Reset();
        frameRequest_.Set();
        return field_.FrameDrawnEvent.Wait(kLongWaitMs);
    }

    std::vector<TFrameSeen> Frames() const {
        std::lock_guard guard(lock_);
        return frames_;
    }

private:
    void Run() {
        platform::testing::OffscreenGL gl;
        if (!gl.Create(kFrameWidth, kFrameHeight)) {
            glError_ = gl.error().empty() ? "no GL context" : gl.error();
            ready_.Set();
            return;
        }
        vn3d::ResetDrawCaches();
        TFieldRenderer renderer(field_);
        renderer.SetUpGLState();
        ready_.Set();
        for (;;) {
            const int woke = platform::WaitForAny({field_.PauseRequestEvent, field_.ExitNowEvent, frameRequest_},
                                                  platform::kInfinite);
            if (woke == 0) {
                field_.WaitUntilResumedFrom(field_.AnswerPause());
                renderer.Map = field_.ViewedWorld;
                if (renderer.Map && renderer.Map->TextureTable)
                    vn3d::CurrentTextureTable = renderer.Map->TextureTable.get();
                glViewport(0, 0, kFrameWidth, kFrameHeight);
                ApplyViewportSize(renderer.Map, kFrameWidth, kFrameHeight);
            } else if (woke != 2) {
                break;
            }
            if (renderer.Map) {
                const TFrameSeen seen = Frame(gl, renderer);
                std::lock_guard guard(lock_);
                frames_.push_back(seen);
            }
            field_.FrameDrawnEvent.Set();
        }
        // The maps' display lists and textures belong to this context.
        {
            TWorldLockGuard lock(WorldLock());
            for (TWorld* map : Root->Maps.Items)
                if (map) map->ReleaseGLResources();
        }
        gl.Destroy();
    }

    static bool Smoothed(TWorld* map) {
        TWorldLockGuard lock(WorldLock());
        auto* terrain = dynamic_cast<TTerrain*>(map->Terrain.get());
        if (!terrain || terrain->GridCount() == 0) return false;
        bool pending = false;
        terrain->ForEachRegion([&](TBaseTerrainRegion* region) {
            pending = pending || static_cast<TTerrainRegion*>(region)->PendingRelax > 0;
        });
        // On the hill's slope neighbours stand at different levels; smoothed,
        // they meet at their shared corners.
        const TTerrainCell* c = terrain->CellAt(10, 6);
        const TTerrainCell* east = terrain->CellAt(11, 6);
        return !pending && c && east && c->GroundLevel != east->GroundLevel && c->Corners[1] == east->Corners[0];
    }

    // Where a point of the world lands in the frame, in pixels from the
    // bottom left, with the camera's projection and view.
    static std::optional<std::array<int, 2>> Project(TFieldRenderer& renderer, TWorld* map, vn3d::TVector3 p) {
        renderer.ApplyCameraView(map->Camera);
        GLdouble model[16], projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        GLdouble x = 0, y = 0, z = 0;
        if (!gluProject(p.x, p.y, p.z, model, projection, viewport, &x, &y, &z)) return std::nullopt;
        const int px = static_cast<int>(std::lround(x));
        const int py = static_cast<int>(std::lround(y));
        if (px < 0 || py < 0 || px >= kFrameWidth || py >= kFrameHeight || z < 0 || z > 1) return std::nullopt;
        return std::array<int, 2>{px, py};
    }

    TFrameSeen Frame(platform::testing::OffscreenGL& gl, TFieldRenderer& renderer) {
        TFrameSeen seen;
        seen.Map = renderer.Map;
        seen.Smoothed = Smoothed(renderer.Map);
        renderer.DrawScene();
        glFinish();
        vn3d::TVector3 foot;
        {
            TWorldLockGuard lock(WorldLock());
            Thing* pole = renderer.Map->FindByNetId(kPoleId);
            if (!pole) return seen;
            foot = pole->Position;
        }
        // The frame shows plain sky wherever nothing is drawn; its top left
        // corner is sky in every frame.
        const auto sky = gl.ReadPixel(0, kFrameHeight - 1);
        auto notSky = [&](const std::optional<std::array<int, 2>>& at) {
            if (!at) return false;
            const auto pixel = gl.ReadPixel((*at)[0], (*at)[1]);
            int most = 0;
            for (int i = 0; i < 3; ++i) most = std::max(most, std::abs(pixel[i] - sky[i]));
            return most > 40;
        };
        // The highest point of the pole inside the frame stands against the
        // sky, wherever the ground lies.
        std::optional<std::array<int, 2>> top;
        for (float h = 0.1f; h <= kPoleHeight; h += 0.02f)
            if (auto at = Project(renderer, renderer.Map, {foot.x, foot.y + h, foot.z})) top = at;
        seen.PoleShown = notSky(top);
        // The ground a step to the side of the pole's foot.
        seen.GroundShown = notSky(Project(renderer, renderer.Map, {foot.x + 0.15f, foot.y, foot.z}));
        return seen;
    }

    TField& field_;
    platform::Event ready_{platform::EventReset::Manual};
    platform::Event frameRequest_{platform::EventReset::Auto};
    std::string glError_;
    mutable std::mutex lock_;
    std::vector<TFrameSeen> frames_;
};

class DispatcherGroundGLTest : public DispatcherTest {
protected:
    // The pole as the host describes it: its record and its model.
    std::vector<Bytes> PoleMessages() {
        TModelShape shape;
        shape.Min = {-0.03f, 0.0f, -0.03f};
        shape.Max = {0.03f, kPoleHeight, 0.03f};
        WriteModelFile(program / "Models" / "Pole.cgm", shape);
        std::unique_ptr<Thing> pole(Root->CreateByName("TTerrainObject"));
        EXPECT_NE(pole, nullptr);
        if (!pole) return {};
        pole->NetworkId = kPoleId;
        pole->Name = "Pole";
        pole->ModelFile = "Pole";
        // In front of the camera of a new map, on the hill's foot.
        pole->Position = {0.0f, 0.051f, 0.4f};
        return {BuildThingRecordMessage(*pole), BuildSetModelMessage(*pole)};
    }
};

TEST_F(DispatcherGroundGLTest, NoFrameAfterTheSwitchShowsTheNewMapsThingsWithoutItsGround) {
    TField field;
    field.ViewedWorld = shown;
    context.PlayField = &field;
    TFrameRecorder recorder(field);
    ASSERT_TRUE(recorder.Ready()) << recorder.Error();

    // A new map for the messages that follow, filled as the host fills it.
    Dispatch(Command(msgNewWorld));
    TWorld* received = context.World;
    ASSERT_NE(received, shown);
    Dispatch(Command(msgMapUpdating));
    Dispatch(TMessageImage(msgMapProperties, kMapPropertiesSize)
                 .I32(20, 256)
                 .I32(24, 256)
                 .I32(36, -128)
                 .I32(40, -128));
    for (const Bytes& block : HillBlocks()) Dispatch(block);
    for (const Bytes& message : PoleMessages()) Dispatch(message);
    {
        TWorldLockGuard lock(WorldLock());
        ASSERT_NE(received->FindByNetId(kPoleId), nullptr);
    }
    ASSERT_TRUE(recorder.Frames().empty());

    // The update ends: the field switches to the received map, and the
    // dispatcher goes on once the field has drawn it.
    Dispatch(Command(msgMapUpdated));
    ASSERT_EQ(Root->CurrentWorld, received);
    ASSERT_EQ(recorder.Frames().size(), 1u);
    // More frames, until the terrain thread has nothing left to do.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(recorder.DrawFrame());
    ASSERT_TRUE(Root->TerrainIdleEvent.Wait(kLongWaitMs));
    ASSERT_TRUE(recorder.DrawFrame());

    const std::vector<TFrameSeen> frames = recorder.Frames();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(frames[i].Map, received);
        // The ground is smoothed before the field first draws the map.
        EXPECT_TRUE(frames[i].Smoothed);
        EXPECT_TRUE(frames[i].PoleShown);
        EXPECT_TRUE(frames[i].GroundShown);
    }
}

}  // namespace
}  // namespace zarvo::testing
