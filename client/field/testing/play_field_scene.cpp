/*
 * Builds a repeatable outdoor map, fills it with things and runs one field view over it without
 * threads. The constructor works in a fixed order: seed, map, ground, things, light, then
 * portraits and selection, since things read their height from the finished ground and the
 * portraits come from the list of placed things. Ground, things and walls each draw from a
 * generator of their own derived from the same seed, so a change to one layout leaves the other
 * two where they were. The view then ties a field and its renderer to that map and offers the
 * set-up, resize, mouse and motion steps for the caller to run in turn.
 */
#include "client/field/testing/play_field_scene.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "client/field/field.h"
#include "client/world/bitmap_fonts.h"
#include "client/world/field_view.h"
#include "client/world/living_creatures.h"
#include "client/world/root.h"
#include "client/world/terrain.h"
#include "client/world/terrain_transfer.h"
#include "client/world/walls.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/gl_state.h"
#include "engine/textures.h"
#include "platform/system_services.h"

namespace zarvo {

namespace {

// The mix of a 500-thing scene.
struct TKindShare {
    const char* ClassName;
    std::int32_t Count;
};
// The counts add up to kMixTotal, so each is a share of 500. The order matters too: SceneKinds
// corrects the entry at index 5, and the first creature kind supplies the scene's selected
// creature.
constexpr TKindShare kMix[] = {
    {"TPlayer", 30},     {"TNPC", 30},        {"TMonster", 50},    {"TPondFish", 8},      {"TButterfly01", 12},
    {"TTree01", 70},     {"TTree02", 50},     {"TTreeF", 30},      {"TShrub01", 50},      {"TGrass01", 60},
    {"TLilac01", 15},    {"TReed", 15},       {"TBoulder", 20},    {"TBaseItem", 20},     {"TMediumChest", 8},
    {"TLargeChest", 4},  {"TWeapon", 10},     {"TCampFire", 5},    {"TTorch", 3},         {"TWallWithRoof", 10},
};
constexpr std::int32_t kMixTotal = 500;

// Cells kept free of things at the map's edge.
constexpr std::int32_t kEdgeMargin = 6;

// Chooses which creatures get the composite human look in AddThings. A TMonster is not matched and
// keeps the look it was created with.
bool IsHuman(const std::string& className) { return className == "TPlayer" || className == "TNPC"; }

// A bump of the given radius (cells) and height at (cx, cy).
float Bump(float x, float y, float cx, float cy, float radius, float height) {
    // The distance is scaled so that the rim lies at 1. The raised cosine gives the full height at
    // the centre, half of it at half the radius and 0 at the rim, so a bump meets level ground
    // without a step.
    const float d = std::hypot(x - cx, y - cy) / radius;
    return d < 1.0f ? height * 0.5f * (1.0f + std::cos(d * 3.14159265f)) : 0.0f;
}

// Serves for hills and ponds alike. For a pond, Height is the depth that BuildGround subtracts.
struct THill {
    float X, Y, Radius, Height;
};

}  // namespace

// Scales the mix and keeps at least one of each kind. For 100 things TPlayer gives 30 * 100 / 500
// = 6, while TTorch gives 0.6 and rounds to 1. The rounded counts add up to 101, so TTree01 drops
// from 14 to 13 and the total is 100 again. With fewer things than kinds the minimum of one wins:
// asking for 10 gives 20.
std::vector<TSceneKind> SceneKinds(std::int32_t thingCount) {
    std::vector<TSceneKind> kinds;
    std::int32_t given = 0;
    for (const TKindShare& share : kMix) {
        const std::int32_t count =
            std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(1.0 * share.Count * thingCount / kMixTotal)));
        kinds.push_back({share.ClassName, count});
        given += count;
    }
    // The trees take up what rounding left over or took away.
    kinds[5].Count = std::max<std::int32_t>(1, kinds[5].Count + thingCount - given);
    return kinds;
}

// ============================================================================
// Scene
// ============================================================================

TPlayFieldScene::TPlayFieldScene(const TPlayFieldSceneOptions& options) : options_(options) {
    // Comes before the map and its things are made, so that whatever they draw from the platform
    // services starts from the scene's seed.
    platform::Services().Seed(options.Seed);
    Map = Root->NewWorld(options.MapSize, options.MapSize);
    {
        // The guard ends with this block, before BuildGround takes the same lock itself.
        TWorldLockGuard lock(WorldLock());
        Root->CurrentWorld = Map;
    }
    BuildGround();
    AddThings();
    // Lights and fog by the hour, the colours taken at once as after the
    // host's snap.
    Map->SetHourOfDay(options.Hour);
    // The loop walks a copy of the list, so a handler that adds or removes lights cannot
    // invalidate the iteration. Empty entries are skipped.
    if (Map->LightList)
        for (Thing* light : std::vector<Thing*>(Map->LightList->Items))
            if (light) light->HandleEvent(evSnapLights, 0, nullptr);
    ShowPortraitsAndSelection();
}

void TPlayFieldScene::BuildGround() {
    std::mt19937 random(options_.Seed);
    const float half = static_cast<float>(options_.MapSize) * 0.5f;
    // Centres stay 10 cells inside the edge, so the map side has to be over 20 cells for this
    // range to have any width.
    std::uniform_real_distribution<float> place(-half + 10, half - 10);
    std::uniform_real_distribution<float> radius(8, 30);
    std::uniform_real_distribution<float> height(0.1f, 0.6f);
    // Sixteen hills and six ponds on a 256 x 256 map, fewer on a smaller
    // one; the middle, where the camera stands at first, stays level.
    const double share = static_cast<double>(options_.MapSize) * options_.MapSize / (256.0 * 256.0);
    // A bump is 0 from its radius outwards, so the extra 10 cells stay level around the middle. A
    // hill of radius 20 needs its centre more than 30 cells from (0, 0).
    auto awayFromMiddle = [](const THill& h) { return std::hypot(h.X, h.Y) > h.Radius + 10; };
    std::vector<THill> hills;
    // A 128 x 128 map has a share of 0.25 and gets 4 hills and 1 pond. The minimum of 3 applies on
    // still smaller maps.
    const int hillCount = std::max(3, static_cast<int>(16 * share));
    while (static_cast<int>(hills.size()) < hillCount) {
        // Braced initialisers are evaluated from left to right, so the draws happen in a defined
        // order and the same seed gives the same hills. A rejected hill has still used up its four
        // draws.
        const THill hill{place(random), place(random), radius(random), height(random)};
        if (awayFromMiddle(hill)) hills.push_back(hill);
    }
    std::vector<THill> ponds;
    const int pondCount = std::max(1, static_cast<int>(6 * share));
    while (static_cast<int>(ponds.size()) < pondCount) {
        // The factor brings the drawn 8 to 30 down to a pond radius between 6.4 and 13 cells.
        const THill pond{place(random), place(random), 4 + radius(random) * 0.3f, 0.15f};
        if (awayFromMiddle(pond)) ponds.push_back(pond);
    }

    auto* terrain = static_cast<TTerrain*>(Map->Terrain.get());
    {
        TWorldLockGuard lock(WorldLock());
        TMap* grid = terrain->Grid(0);
        // MaxX and MaxY are exclusive bounds here.
        for (std::int32_t x = grid->MinX(); x < grid->MaxX(); ++x) {
            for (std::int32_t y = grid->MinY(); y < grid->MaxY(); ++y) {
                const float fx = static_cast<float>(x);
                const float fy = static_cast<float>(y);
                TTerrainCellRecord record;
                record.WaterLevel = kNoWater;
                // Overlapping hills add up, and the ponds below are then cut out of that sum.
                for (const THill& h : hills) record.GroundLevel += Bump(fx, fy, h.X, h.Y, h.Radius, h.Height);
                for (const THill& p : ponds) {
                    const float dip = Bump(fx, fy, p.X, p.Y, p.Radius, p.Height);
                    record.GroundLevel -= dip;
                    // The threshold leaves the shallow outer rim dry. With a depth of 0.15 the dip
                    // passes 0.02 at about three quarters of the radius, and on level ground the
                    // bed sinks below the water at a dip of 0.03.
                    if (dip > 0.02f) record.WaterLevel = -0.03f;
                }
                // Patches of the ground tiles, 9 by 13 cells.
                static constexpr std::int32_t kTiles[] = {0, 0, 5, 6, 7, 8, 11, 0};
                // Adding 1000 keeps the dividend positive on maps of this size. Integer division
                // rounds towards zero, so without it the cells from -8 to 8 would form one patch
                // 17 cells wide. The unsigned products wrap, which is well defined.
                const std::uint32_t patch =
                    static_cast<std::uint32_t>((x + 1000) / 9) * 2654435761u ^ static_cast<std::uint32_t>((y + 1000) / 13) * 40503u;
                // Tile 0 fills three of the eight places and so turns up more often than the
                // others.
                record.CellType = kTiles[(patch >> 7) % 8];
                TakeCellRecord(*grid->CellAddress(x, y), record, true);
            }
        }
        terrain->CellsChanged();
    }
    // As when a received map is complete: culled again, then relaxed. The
    // relaxation is run here to its end rather than left to the terrain
    // thread, so the ground is settled before the first frame.
    terrain->SetDirty();
    terrain->CommitChanges();
    terrain->RelaxAll();
    TWorldLockGuard lock(WorldLock());
    // Each pass gives every region with relaxation pending one step. The loop ends after a pass in
    // which no step returned true.
    for (bool pending = true; pending;) {
        pending = false;
        terrain->ForEachRegion([&](TBaseTerrainRegion* base) {
            auto* region = static_cast<TTerrainRegion*>(base);
            if (region->PendingRelax > 0 && region->TryRelaxStep()) pending = true;
        });
    }
}

// Places each thing on a random cell at floor height. On a 256-cell map the cells run from -122 to
// 121. Several things may share a cell.
void TPlayFieldScene::AddThings() {
    std::mt19937 random(options_.Seed * 7 + 1);
    const std::int32_t low = -options_.MapSize / 2 + kEdgeMargin;
    const std::int32_t high = options_.MapSize / 2 - kEdgeMargin - 1;
    std::uniform_int_distribution<std::int32_t> cell(low, high);
    TBaseTerrain* terrain = Map->Terrain.get();
    std::int32_t humans = 0;
    std::int32_t walls = 0;
    for (const TSceneKind& kind : SceneKinds(options_.ThingCount)) {
        // Walls need more room to one side, so only their count is kept here and AddWalls places
        // them last.
        if (kind.ClassName == "TWallWithRoof") {
            walls = kind.Count;
            continue;
        }
        for (std::int32_t i = 0; i < kind.Count; ++i) {
            Thing* thing = Map->CreateThing(kind.ClassName);
            // A thing that could not be created is skipped before its cell is drawn, so Things can
            // hold fewer entries than were asked for.
            if (!thing) continue;
            const std::int32_t column = cell(random);
            const std::int32_t row = cell(random);
            {
                TWorldLockGuard lock(WorldLock());
                thing->OnGround = 1;
                // The leading letter of the class name is dropped: the first TTree01 is named
                // "Tree01 1".
                thing->Name = kind.ClassName.substr(1) + " " + std::to_string(i + 1);
                thing->SetX(terrain->GridToWorldX(column));
                thing->SetZ(terrain->GridToWorldZ(row));
                thing->SetY(terrain->FloorHeightAt(column, row));
                if (auto* creature = dynamic_cast<TLiveMobile*>(thing); creature && IsHuman(kind.ClassName)) {
                    // The counter runs on across both human kinds, and each feature cycles with
                    // its own length, starting at 1. The eleventh human, with humans at 10, is
                    // male with body style 2, face style 1 and hair pattern 5.
                    creature->ImageFlags = kImageHumanModel;
                    creature->Gender = humans % 2 ? "Female" : "Male";
                    creature->BodyStyle = humans % 9 + 1;
                    creature->FaceStyle = humans % 5 + 1;
                    creature->FacePattern = humans % 4 + 1;
                    creature->HairStyle = humans % 5 + 1;
                    creature->HairPattern = humans % 6 + 1;
                    ++humans;
                }
            }
            Things.push_back(thing);
        }
    }
    AddWalls(walls);
}

void TPlayFieldScene::AddWalls(int count) {
    std::mt19937 random(options_.Seed * 11 + 3);
    const std::int32_t low = -options_.MapSize / 2 + kEdgeMargin;
    // The wider margin leaves room for the wall's 14 columns. On a 256-cell map the last start is
    // column 106, so the wall ends at 120.
    const std::int32_t high = options_.MapSize / 2 - kEdgeMargin - 16;
    std::uniform_int_distribution<std::int32_t> cell(low, high);
    TBaseTerrain* terrain = Map->Terrain.get();
    // A wall along x from column `from` to `to` of its own row.
    auto segment = [](std::int32_t from, std::int32_t to) {
        TWallSegment s;
        s.Point1 = {static_cast<float>(from) * 0.1f, 0, 0};
        s.Point2 = {static_cast<float>(to) * 0.1f, 0, 0};
        s.Column1 = from;
        s.Column2 = to;
        s.Normal = {0, 0, 1};
        // The texture repeats once per two columns, so a segment of 6 columns shows it three
        // times.
        s.TextureRepeat = static_cast<float>(to - from) * 0.5f;
        return s;
    };
    for (int i = 0; i < count; ++i) {
        auto* wall = dynamic_cast<TWall*>(Map->CreateThing("TWallWithRoof"));
        if (!wall) continue;
        const std::int32_t column = cell(random);
        const std::int32_t row = cell(random);
        {
            TWorldLockGuard lock(WorldLock());
            wall->OnGround = 1;
            wall->SetX(terrain->GridToWorldX(column));
            wall->SetZ(terrain->GridToWorldZ(row));
            wall->SetY(terrain->FloorHeightAt(column, row));
            // Two segments of 6 columns with an opening of 2 columns between them.
            wall->Segments = {segment(0, 6), segment(8, 14)};
            wall->Height = 0.2f;
            wall->SetTextureIndex(i % TWallControlObject::kTextureCount);
        }
        Things.push_back(wall);
    }
}

void TPlayFieldScene::ShowPortraitsAndSelection() {
    std::vector<Thing*> creatures;
    for (Thing* thing : Things)
        if (dynamic_cast<TLiveMobile*>(thing)) creatures.push_back(thing);
    // A scene without creatures leaves Selected null and the portrait list untouched.
    if (creatures.empty()) return;
    // The first creature stands in front of the camera's default place.
    Selected = creatures.front();
    {
        TWorldLockGuard lock(WorldLock());
        TBaseTerrain* terrain = Map->Terrain.get();
        // Moves the creature from its random cell to column 0, row 4, inside the level middle. The
        // height has to be read again for the new cell.
        Selected->SetX(terrain->GridToWorldX(0));
        Selected->SetZ(terrain->GridToWorldZ(4));
        Selected->SetY(terrain->FloorHeightAt(0, 4));
    }
    if (auto* portraits = dynamic_cast<TBasePortraitList*>(Map->PortraitList)) {
        TWorldLockGuard lock(WorldLock());
        for (std::int32_t i = 0; i < options_.Portraits && i < static_cast<std::int32_t>(creatures.size()); ++i)
            portraits->AddThing(creatures[static_cast<std::size_t>(i)]);
        portraits->Rebuild();
    }
    Selected->SelectExclusive(true);
}

// ============================================================================
// View
// ============================================================================

TPlayFieldView::TPlayFieldView(TWorld* map) : renderer(field) {
    // The field and the renderer each keep the map pointer, so both must be set to the same map.
    // Resize and MotionPass read the renderer's.
    field.ViewedWorld = map;
    renderer.Map = map;
}

// Counterpart of the font set-up in SetUpContext.
TPlayFieldView::~TPlayFieldView() { FreeBitmapFonts(); }

void TPlayFieldView::SetUpContext() {
    // Must come first: cached state from an earlier context would make later drawing code take
    // settings as already made in this one.
    vn3d::ResetDrawCaches();
    InitBitmapFonts();
    renderer.SetUpGLState();
    // The current table is a plain pointer into the map, which keeps ownership, so the map has to
    // outlive its use.
    if (renderer.Map && renderer.Map->TextureTable) vn3d::CurrentTextureTable = renderer.Map->TextureTable.get();
}

void TPlayFieldView::Resize(int width, int height) {
    glViewport(0, 0, width, height);
    ApplyViewportSize(renderer.Map, width, height);
}

void TPlayFieldView::MoveMouse(int x, int y) {
    // FieldMouse is shared state outside the view, while the moved flag belongs to this view's
    // field.
    FieldMouse.X = x;
    FieldMouse.Y = y;
    field.MouseMoved = 1;
}

// The scroll state and the exception count are members of the view, so they last from one pass to
// the next.
void TPlayFieldView::MotionPass() { field.MotionPass(renderer.Map, scroll, stepExceptions); }

}  // namespace zarvo
