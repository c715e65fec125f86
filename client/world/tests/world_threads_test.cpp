// The world lock and the busy marks with several threads: the array grows
// while another thread steps the map, a model is replaced while another
// thread draws it, and a panel's click handler may wait on a thread that
// needs the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "client/world/tests/world_test_support.h"
#include "client/world/world_lock.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace zarvo::testing {
namespace {

// Generous: a sanitizer build on a loaded machine is slow, and a test only
// ever waits this long when it fails.
constexpr int kLongWaitMs = 30000;

class WorldThreadsTest : public WorldCoreTest {};

// The stepping thread runs as the motion thread does when its steps
// outlast their interval: it takes the world lock again as soon as a step
// has given it back. 3000 things are added while it runs, three of which
// grow the array; the other thread steps the map just before and just after
// each growth and after every tenth addition, and no addition waits for the
// lock through more than the step it found running.
TEST_F(WorldThreadsTest, TheArrayGrowsSafelyWhileAnotherThreadStepsTheMap) {
    TWorld* map = NewMap();
    // Hidden things fill the array up to near its first growth; a step
    // passes over them without ticking them.
    for (int i = 0; i < 1990; ++i) Add<Thing>(map)->Visible = 0;
    const std::thread::id adder = std::this_thread::get_id();
    std::atomic<bool> adding{true};
    // The things the map held at the last step.
    std::atomic<int> stepped{0};
    // Steps that ended while the addition under way waited for the lock.
    std::atomic<int> stepsWaitedThrough{0};
    platform::Event stepDone(platform::EventReset::Auto, false);
    platform::Thread motion([&] {
        while (adding.load()) {
            {
                TWorldLockGuard lock(WorldLock());
                map->Step();
                stepped = map->ThingCount();
                if (WorldLock().IsWaiting(adder)) ++stepsWaitedThrough;
            }
            stepDone.Set();
        }
    });
    // Waits until the other thread has stepped the map with all it holds.
    bool eachStepped = true;
    auto awaitStep = [&] {
        while (eachStepped && stepped.load() < map->ThingCount()) eachStepped = stepDone.Wait(kLongWaitMs);
    };
    int mostStepsWaitedThrough = 0;
    for (int i = 0; i < 3000 && eachStepped; ++i) {
        // Set up before it joins the map: from then on the motion thread
        // may tick it.
        Thing* thing = NewThing<Thing>();
        thing->MoveTarget.x = 1.0f;
        const bool grows = map->ThingCount() == map->ThingCapacity();
        if (grows) awaitStep();
        stepsWaitedThrough = 0;
        map->AddThing(thing);
        mostStepsWaitedThrough = std::max(mostStepsWaitedThrough, stepsWaitedThrough.load());
        if (grows || i % 10 == 0) awaitStep();
    }
    awaitStep();
    adding = false;
    ASSERT_TRUE(motion.Join());
    ASSERT_TRUE(eachStepped) << "the map was not stepped with " << map->ThingCount() << " things";
    EXPECT_LE(mostStepsWaitedThrough, 1);
    EXPECT_EQ(map->ThingCount(), 4990);
    EXPECT_EQ(map->ThingCapacity(), 5000);
    // The other thread moved every thing added, the last one too.
    int unmoved = 0;
    for (int i = 1990; i < map->ThingCount(); ++i)
        if (!(map->GetThing(i)->Position.x > 0.0f)) ++unmoved;
    EXPECT_EQ(unmoved, 0);
    EXPECT_GT(map->GetThing(4989)->Position.x, 0.0f);
}

TEST_F(WorldThreadsTest, AModelIsReplacedWhileAnotherThreadDrawsIt) {
    TModelShape low;
    TModelShape high;
    high.Max = {0.05f, 0.8f, 0.05f};
    WriteModelFile(models / "Low.cgm", low);
    WriteModelFile(models / "High.cgm", high);
    std::unique_ptr<Thing> thing(NewThing<Thing>());
    thing->SetModelFile("Low.cgm");

    std::atomic<bool> swapping{true};
    std::atomic<long> sum{0};
    platform::Event drawing(platform::EventReset::Manual, false);
    platform::Thread render([&] {
        while (swapping.load()) {
            // As a drawing thread does: a mark first, then the model.
            thing->BeginBusy();
            if (vn3d::TModelRecord* model = thing->CurrentModel()) {
                for (const auto& element : *model->Elements) sum += element->VertexCount();
                sum += static_cast<long>(model->BoundsMax.y * 10);
            }
            thing->EndBusy();
            drawing.Set();
        }
    });
    const bool drew = drawing.Wait(20000);
    for (int i = 0; i < 200 && drew; ++i) thing->SetModelFile(i % 2 ? "Low.cgm" : "High.cgm");
    swapping = false;
    ASSERT_TRUE(render.Join());
    ASSERT_TRUE(drew);
    EXPECT_GT(sum.load(), 0);
    EXPECT_FALSE(thing->IsBusy());
    EXPECT_FLOAT_EQ(thing->Bounds[4], 0.2f);
}

// A panel whose click handler waits for a thread that steps the map.
class TWaitingPanel : public TTestPanel {
    ZARVO_THING_CLASS(TWaitingPanel)
public:
    void Click() override {
        TTestPanel::Click();
        platform::Thread other([this] { GetWorld()->Step(); });
        Joined = other.Join(20000);
    }
    bool Joined = false;
};

TEST_F(WorldThreadsTest, APanelClickMayWaitOnAThreadThatNeedsTheWorld) {
    TWorld* map = NewMap();
    auto* panel = Add<TWaitingPanel>(map);
    panel->Hovered = 1;
    map->HandleClick();
    EXPECT_EQ(panel->Clicks, 1);
    EXPECT_TRUE(panel->Joined);
    EXPECT_FALSE(panel->IsBusy());
}

}  // namespace
}  // namespace zarvo::testing
