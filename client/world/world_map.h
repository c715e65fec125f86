#pragma once
// TWorld: one map. It owns the array of things placed in it, the lists
// through which they are drawn, the selection, the texture table of its
// models and the slots of the per-map service objects (camera, initiative
// list, lights, terrain, weather, gizmos, path marker, generic flag,
// panels) that the map-created hooks fill.
//
// Threads: the field's motion thread calls Step, its render thread Render
// and RenderPick, its window thread the clicks and group moves, the network
// thread resets and environment changes. Each of these takes the world lock
// (world_lock.h) while it walks or changes the map, and no thing is freed
// while another thread may still use it: FreeThing first unlinks the thing
// from every list and slot that can reach it, and a thing that carries a
// busy mark is freed only once the mark is gone.
//
// Implemented in world_map.cpp (things, finding, step, selection, clicks,
// moves, reset, environment) and world_map_render.cpp (drawing, picking).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "client/world/panel_base.h"
#include "client/world/rules_bases.h"
#include "client/world/scene_bases.h"
#include "client/world/terrain_bases.h"
#include "client/world/thing.h"
#include "client/world/thing_list.h"

namespace vn3d {
class TBaseTextureTable;
class TTextureTable;
}

namespace zarvo {

// The field's pick point and viewport, for the panels' pick pass.
struct TPickPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    // x, y, width, height.
    std::int32_t Viewport[4] = {0, 0, 0, 0};
};

class TWorld {
public:
    TWorld();
    // Marks the map started (so the started hook sees every map once), frees
    // its things, then what it owns.
    ~TWorld();
    TWorld(const TWorld&) = delete;
    TWorld& operator=(const TWorld&) = delete;

    // ---- Things ---------------------------------------------------------------
    void AddThing(Thing* thing);
    // nullptr for an index outside 0..ThingCount-1.
    Thing* GetThing(int index) const;
    // Stores into a used slot; an index outside 0..ThingCount-1 does nothing.
    void SetThing(int index, Thing* thing);
    int IndexOfThing(const Thing* thing) const;
    // Frees every thing but the root's shared thing and empties the array.
    void FreeThings();
    // Creates a thing by class name and adds it; nothing for an unknown name.
    Thing* CreateThing(const std::string& className);
    // Takes the thing out of every list, slot and reference of this map (and
    // of the root) that can reach it, so it can be freed.
    void UnlinkThing(Thing* thing);
    // Takes the thing out of the array (the last slot shrinks it, any other
    // is left empty), unlinks it and frees it; a thing with a busy mark is
    // kept until the mark is gone (CollectRetiredThings).
    void FreeThing(Thing* thing);
    // Frees the things whose free was deferred and that are no longer busy.
    void CollectRetiredThings();
    int RetiredThingCount() const { return static_cast<int>(retired_.size()); }

    // ---- Finding ----------------------------------------------------------------
    Thing* FindByNetId(std::int32_t id) const;
    Thing* FindMobileAt(std::int32_t column, std::int32_t row, const Thing* after) const;
    Thing* FirstHovered() const;

    // ---- Frames -----------------------------------------------------------------
    void Step();
    void Render();
    void RenderPick(const TPickPoint& pick);
    void ReleaseGLResources();
    void MarkStarted();
    // "FPS: " and the mean of the two counters that are not being counted.
    std::string FrameRateText() const;
    // "[x, y]": the grid origin of the terrain's first grid.
    std::string GridOriginText() const;

    // ---- Selection and clicks -----------------------------------------------------
    // Hovered panels handle a click without the world lock held (their
    // handlers may wait on other threads), each kept alive by a busy mark;
    // call these without holding the lock.
    void HandleClick();
    std::int32_t ClickHovered();
    void SelectionChanged();
    void ClearSelection(std::int32_t mode);
    bool NothingSelected() const;
    void ClearHighlights();
    void SignalSelectedArrival();
    void ShowSelectedPath();
    void SnapSelectedToCells();
    void MoveSelectedAlongAxis(float distance);
    void MoveSelectedBy(float dx, float dy, float dz);

    // ---- State and environment ------------------------------------------------------
    void ResetForMapState();
    void SetHourOfDay(std::int32_t hour);
    void SetWeather(std::int32_t kind);
    void SetFogOfWar(std::uint8_t mode);
    void SetDrawAxes(std::uint8_t flag);
    void SetUnitName(const std::string& text) { UnitName = text; }

    // ---- Fields, in declaration order -------------------------------------------------
    std::string UnitName;
    std::uint8_t DrawAxes = 0;
    std::uint8_t FogOfWar = 0;
    std::int32_t SelectedCount = 0;
    std::int32_t HourOfDay = 7;
    std::int32_t WeatherKind = 0;
    std::uint8_t Started = 0;
    // ThingCapacity slots; the first ThingCount are in use.
    std::vector<Thing*> Things;
    std::uint8_t OwnsInitiativeList = 1;
    TBasePanelAttack* AttackPanel = nullptr;
    // Released with the map; nothing in the client sets it.
    std::shared_ptr<void> ExtraInterface;
    TBaseCamera* Camera = nullptr;
    TBasePanel* ControlPanel = nullptr;
    Thing* ActiveCreature = nullptr;
    std::uint8_t ShowHitPoints = 0;
    std::uint8_t ChangedFlag = 0;
    std::uint32_t HoldTime = 0;
    std::uint8_t ShowAllLabels = 0;
    TThingList ObjectList;
    TThingList PanelList;
    TThingList EffectList;
    std::uint8_t ShowReach = 0;
    std::string Name;
    TBasePanel* ContextMenu = nullptr;
    std::unique_ptr<TBaseFieldStrings> FieldStrings;
    TBasePanel* KeyFocusPanel = nullptr;
    // Made by a map-created hook, not added to the things; owned.
    std::unique_ptr<TBaseFlag> GenericFlag;
    std::int32_t MapNumber = 0;
    TBaseInitiativeList* InitiativeList = nullptr;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::unique_ptr<TBaseInventoryList> InventoryList;
    std::uint8_t IsFirstMapFlag = 0;
    std::unique_ptr<TBaseLightList> LightList;
    TBasePanel* PortraitList = nullptr;
    TBaseMessageWindow* MessageWindow = nullptr;
    TBaseMessageWindow* QueryWindow = nullptr;
    std::unique_ptr<TBaseFloatingNotificationList> FloatingNotifications;
    TBasePathNode* PathMarker = nullptr;
    Thing* ContextTarget = nullptr;
    std::unique_ptr<TBaseScriptList> ScriptList;
    TThingList SelectedList;
    TBaseAxis* GrabbedAxis = nullptr;
    Thing* HeldThing = nullptr;
    std::string StatusText;
    std::uint8_t Dark = 0;
    std::uint8_t IsDefaultWorld = 0;
    std::unique_ptr<TBaseTerrain> Terrain;
    std::unique_ptr<vn3d::TTextureTable> TextureTable;
    std::uint8_t PointerOverMenu = 0;
    std::int32_t WeatherValue = 0;
    std::unique_ptr<TBaseWorldEnvironment> Environment;
    TBaseAxis* AxisX = nullptr;
    TBaseAxis* AxisY = nullptr;
    TBaseAxis* AxisZ = nullptr;

    std::int32_t ThingCount() const { return thingCount_; }
    std::int32_t ThingCapacity() const { return static_cast<std::int32_t>(Things.size()); }

    // The things in use, in array order.
    std::span<Thing* const> ActiveSlots() const {
        return {Things.data(), static_cast<std::size_t>(thingCount_)};
    }

    // Step size of the thing array.
    static constexpr std::int32_t kInitialCapacity = 2000;
    static constexpr std::int32_t kGrowBy = 1000;

private:
    // Moves a selected thing and applies the ground test, terrain
    // invalidation and region list reset when its cell changed.
    void MoveSelectedThing(Thing* thing, float dx, float dy, float dz, bool dropPath);
    // The host draws removed-but-visible things too; players only active ones.
    bool SkipForDrawing(Thing* thing) const;
    // Fog of war hides the things of hidden regions.
    bool HiddenByFog(const Thing* thing) const;
    // Labels: active things on the ground, selected unless all labels are
    // shown, near the camera.
    bool LabelWanted(Thing* thing, bool pick) const;
    void DrawFrameRate();

    std::int32_t thingCount_ = 0;
    // Freed things that still carried a busy mark.
    std::vector<Thing*> retired_;
};

// The root's list of maps; it does not free them.
class TWorldList {
public:
    int Count() const { return static_cast<int>(Items.size()); }
    TWorld* Get(int index) const {
        return index >= 0 && index < Count() ? Items[static_cast<std::size_t>(index)] : nullptr;
    }
    std::vector<TWorld*> Items;
};

// The texture table that models loaded for things of the map take their
// textures into: the map's own, or the current one for a thing of no map.
// Models are read on several threads while the render thread makes the
// viewed map's table current, so a loader names the table rather than
// relying on which one happens to be current.
vn3d::TBaseTextureTable* TextureTableOf(TWorld* map);

// Called at the end of TWorld::SelectionChanged when set.
using TWorldProc = void (*)(TWorld* map);
extern TWorldProc SelectionChangedProc;

// Called with a map and a thing that is about to be freed, after the map
// dropped its own references, so other units can drop theirs. Units chain
// it like OnWorldCreated: save the previous value, install their handler,
// and call the saved one first.
using TThingUnlinkedProc = void (*)(TWorld* map, Thing* thing);
extern TThingUnlinkedProc OnThingUnlinked;

}  // namespace zarvo
