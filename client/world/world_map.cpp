// TWorld: the thing array, unlinking and freeing, finding, the per-frame
// step, selection, clicks, group moves, the map-state reset and the
// environment.
#include "client/world/world_map.h"

#include <algorithm>

#include "client/world/action_gateway.h"
#include "client/world/root.h"
#include "client/world/world_lock.h"
#include "engine/textures.h"
#include "platform/system_services.h"

namespace zarvo {

// Keeps a map's things in a slot array and runs the work done over it: ticking, searching,
// clicking, moving and resetting. Things enter through AddThing and leave through FreeThing, which
// clears the references to them before deleting them; busy ones wait in retired_ until Step
// collects them. A click writes the Selected flags, and SelectionChanged then rebuilds the
// selected list, the count, the region highlights and the path marker from those flags. Group
// moves read that list, so they act on the selection as SelectionChanged last built it. The
// recursive world lock lets these operations nest, but panel click handlers run without it.
TWorldProc SelectionChangedProc = nullptr;
TThingUnlinkedProc OnThingUnlinked = nullptr;

// Falls back to the current table both for a null map and for a map whose own table is already
// gone. The result is borrowed: a map's table stays owned by that map.
vn3d::TBaseTextureTable* TextureTableOf(TWorld* map) {
    if (map && map->TextureTable) return map->TextureTable.get();
    return vn3d::CurrentTextureTable;
}

namespace {

// Floating notifications disappear after this long.
constexpr std::uint32_t kNotificationLifeMs = 5000;
// How far they rise each step.
constexpr float kNotificationRise = 0.0015f;

// The slot comes in by reference so that it can be emptied in place. The slots have different
// pointer types, so each is cast to Thing before the comparison, which then compares the same base
// address on both sides.
template <class Slot>
void ClearIf(Slot*& slot, const Thing* thing) {
    if (slot && static_cast<const Thing*>(slot) == thing) slot = nullptr;
}

}  // namespace

TWorld::TWorld() {
    // Holds 1 when the root exists and its map list is still empty at this moment; without a root
    // it is 0.
    IsFirstMapFlag = (Root && Root->Maps.Count() == 0) ? 1 : 0;
    TextureTable = std::make_unique<vn3d::TTextureTable>();
    // Sizes the vector to its capacity with empty slots while thingCount_ stays 0. Things.size()
    // is therefore the capacity, not the number of things, and loops must stop at thingCount_.
    Things.assign(static_cast<std::size_t>(kInitialCapacity), nullptr);
}

TWorld::~TWorld() {
    if (!Started) MarkStarted();
    // Must run while the initiative list, inventory, terrain and hooks are still usable, because
    // FreeThings goes through all of them. Things that are busy at this point land in retired_,
    // which is why that list is emptied after this call and not before.
    FreeThings();
    // Whatever still carried a busy mark goes now: the field's threads have
    // stopped before a map is destroyed.
    for (Thing* thing : retired_) delete thing;
    retired_.clear();
    ObjectList.ClearList();
    PanelList.ClearList();
    EffectList.ClearList();
    SelectedList.ClearList();
    // The list is a raw pointer and may belong to someone else; with OwnsInitiativeList at 0 the
    // map just lets go of it.
    if (OwnsInitiativeList) delete InitiativeList;
    InitiativeList = nullptr;
    FieldStrings.reset();
    ScriptList.reset();
    FloatingNotifications.reset();
    InventoryList.reset();
    Environment.reset();
    LightList.reset();
    GenericFlag.reset();
    // The terrain's ground models use the texture table: it goes last.
    Terrain.reset();
    // The explicit order matters: members are destroyed in reverse order of declaration, and
    // TextureTable is declared after Terrain, so leaving both to the compiler would destroy the
    // table first.
    TextureTable.reset();
    ExtraInterface.reset();
}

// ============================================================================
// Things
// ============================================================================

void TWorld::AddThing(Thing* thing) {
    if (!thing) return;
    TWorldLockGuard lock(WorldLock());
    // A thing is in the array at most once.
    if (thing->OwnerMap == this && thing->MapIndex >= 0 && thing->MapIndex < thingCount_ &&
        Things[static_cast<std::size_t>(thing->MapIndex)] == thing)
        return;
    // Grows before the write, so slot thingCount_ exists: with 2000 of 2000 slots used, the array
    // becomes 3000 long and the new thing goes into slot 2000. Growing may move the storage, so a
    // span from ActiveSlots or an iterator taken earlier is no longer valid after an add.
    if (thingCount_ >= ThingCapacity()) Things.resize(static_cast<std::size_t>(ThingCapacity() + kGrowBy), nullptr);
    Things[static_cast<std::size_t>(thingCount_)] = thing;
    // The index is stored in the thing so that IndexOfThing can find it without a search. It is
    // also the pick name, so it has to match the slot.
    thing->MapIndex = thingCount_;
    thing->SetOwnerMap(this);
    ++thingCount_;
    // Local-only things stay out of the turn order, and the IndexOf test keeps a creature that is
    // already listed from getting a second entry.
    if (thing->IsMobile() && !thing->LocalOnly && InitiativeList && InitiativeList->IndexOf(thing) < 0)
        InitiativeList->Add(thing);
    // An id that is already set is kept; 0 means not numbered yet. The counter moves on only when
    // an id is handed out.
    if (Root && Root->NumberThings && thing->NetworkId == 0) thing->NetworkId = Root->NextNetworkId++;
    auto* item = dynamic_cast<TBaseItem*>(thing);
    if (dynamic_cast<TTerrainObject*>(thing) || (item && item->RegionBound)) {
        // A thing that is already attached keeps its region. The others start as region things
        // with no region chosen, so code that reads Region must expect null even when InRegion is
        // 1.
        if (!thing->RegionAttached) {
            thing->InRegion = 1;
            thing->Region = nullptr;
        }
    }
    ChangedFlag = 1;
}

// Null has two meanings here: the index is out of range, or the slot was emptied by FreeThing.
// Callers that loop up to ThingCount must test each result.
Thing* TWorld::GetThing(int index) const {
    if (index < 0 || index >= thingCount_) return nullptr;
    return Things[static_cast<std::size_t>(index)];
}

void TWorld::SetThing(int index, Thing* thing) {
    if (index < 0 || index >= thingCount_) return;
    TWorldLockGuard lock(WorldLock());
    Things[static_cast<std::size_t>(index)] = thing;
}

// Trusts the stored index only when that slot really holds the thing, since the index may be stale
// or belong to another map. Otherwise it searches the used slots one by one, and answers -1 when
// the thing is not in this map.
int TWorld::IndexOfThing(const Thing* thing) const {
    if (!thing) return -1;
    if (thing->MapIndex >= 0 && thing->MapIndex < thingCount_ &&
        Things[static_cast<std::size_t>(thing->MapIndex)] == thing)
        return thing->MapIndex;
    for (int i = 0; i < thingCount_; ++i)
        if (Things[static_cast<std::size_t>(i)] == thing) return i;
    return -1;
}

// Null when there is no root or the root creates nothing for the name; the array is then
// unchanged.
Thing* TWorld::CreateThing(const std::string& className) {
    Thing* thing = Root ? Root->CreateByName(className) : nullptr;
    if (thing) AddThing(thing);
    return thing;
}

// Drops references but leaves the thing's own array slot alone and deletes nothing; FreeThing
// empties the slot before it calls this. The thing must still be intact, since its carried items
// and the hook are handled at the end.
void TWorld::UnlinkThing(Thing* thing) {
    if (!thing) return;
    TWorldLockGuard lock(WorldLock());

    ObjectList.RemoveThing(thing);
    PanelList.RemoveThing(thing);
    EffectList.RemoveThing(thing);
    // The count follows the list only when the thing was really in it, and does not go below 0.
    if (SelectedList.RemoveThing(thing) > 0 && SelectedCount > 0) --SelectedCount;

    ClearIf(ActiveCreature, thing);
    ClearIf(ContextTarget, thing);
    ClearIf(KeyFocusPanel, thing);
    ClearIf(HeldThing, thing);
    ClearIf(GrabbedAxis, thing);
    ClearIf(AttackPanel, thing);
    ClearIf(ControlPanel, thing);
    ClearIf(ContextMenu, thing);
    ClearIf(PortraitList, thing);
    ClearIf(MessageWindow, thing);
    ClearIf(QueryWindow, thing);
    ClearIf(PathMarker, thing);
    ClearIf(Camera, thing);
    ClearIf(AxisX, thing);
    ClearIf(AxisY, thing);
    ClearIf(AxisZ, thing);

    // Runs after the slots were cleared: if the thing is the camera itself, Camera is null by now
    // and no call is made on it. The same holds for the path marker on the next line.
    if (Camera && Camera->GetFollowed() == thing) Camera->Follow(nullptr);
    if (PathMarker && PathMarker->GetMobile() == thing) PathMarker->ShowPath(nullptr);
    if (InitiativeList) {
        int index = InitiativeList->IndexOf(thing);
        if (index >= 0) InitiativeList->Remove(index);
        // Whatever the list does on removal, it keeps no reference.
        InitiativeList->RemoveThing(thing);
        InitiativeList->TurnTakers.RemoveThing(thing);
    }
    if (LightList) {
        LightList->RemoveThing(thing);
        for (TBaseLight** light : {&LightList->CurrentLight, &LightList->Sun, &LightList->Ambient, &LightList->Sky,
                                   &LightList->Fade})
            ClearIf(*light, thing);
        // Items in the light list are asked on their own, because a light may hold a reference to
        // the thing whether or not it sits in the array of a map searched below.
        for (Thing* light : LightList->Items)
            if (light) light->ForgetThing(thing);
    }
    if (Environment) {
        Environment->Effects.RemoveThing(thing);
        ClearIf(Environment->Rain, thing);
        ClearIf(Environment->Snow, thing);
        for (Thing* effect : Environment->Effects.Items)
            if (effect) effect->ForgetThing(thing);
    }
    if (InventoryList) InventoryList->RemoveThing(thing);
    if (GenericFlag) GenericFlag->ForgetThing(thing);
    if (Terrain) {
        Terrain->ForEachRegion([thing](TBaseTerrainRegion* region) {
            // A region's list is marked invalid only when the thing was really taken out of it, so
            // the other regions keep their valid lists.
            if (region->Things && region->Things->RemoveThing(thing) > 0) region->ThingsListValid = 0;
        });
    }
    thing->Region = nullptr;
    thing->RegionAttached = 0;

    // References held by other things: of this map, of the default world
    // (where list things live) and the items the thing carries.
    auto forget = [thing](TWorld* map) {
        if (!map) return;
        for (Thing* other : map->ActiveSlots())
            if (other && other != thing) other->ForgetThing(thing);
    };
    forget(this);
    // The comparison avoids a second walk over the same array when this map is the default world.
    if (Root && Root->DefaultWorld != this) forget(Root->DefaultWorld);
    // Carried items are not freed along with their carrier. Their back pointer is cleared, but
    // only where it still names this thing, so an item that has since moved to another container
    // keeps its new one.
    if (thing->CarriedItems) {
        for (Thing* item : thing->CarriedItems->Items)
            if (item && item->Container == thing) item->Container = nullptr;
    }

    if (Root) {
        Root->OwnedThings.RemoveThing(thing);
        Root->ThingListA.RemoveThing(thing);
        Root->ThingListB.RemoveThing(thing);
    }
    // Comes last, so handlers see a map that has dropped its references while the thing itself can
    // still be read.
    if (OnThingUnlinked) OnThingUnlinked(this, thing);
}

// Order is slot, references, then memory. With five things, freeing index 4 leaves a count of 4,
// while freeing index 2 leaves the count at 5 with a null in slot 2. Walks over the array must
// therefore expect empty slots.
void TWorld::FreeThing(Thing* thing) {
    if (!thing) return;
    TWorldLockGuard lock(WorldLock());
    // Out of the array: the last slot shrinks it, any other slot is emptied
    // so the map indexes (the pick names) of the others stay.
    int index = IndexOfThing(thing);
    if (index == thingCount_ - 1) {
        Things[static_cast<std::size_t>(--thingCount_)] = nullptr;
    } else if (index >= 0) {
        Things[static_cast<std::size_t>(index)] = nullptr;
    }
    UnlinkThing(thing);
    // A thread that holds a busy mark may still be drawing or animating the
    // thing: its free waits until the mark is gone.
    if (thing->IsBusy())
        retired_.push_back(thing);
    else
        delete thing;
}

// Keeps the things that are still busy for a later call and deletes the rest. Step calls this at
// the start of each pass, so a deferred free normally waits for the first step after the mark is
// gone.
void TWorld::CollectRetiredThings() {
    if (retired_.empty()) return;
    TWorldLockGuard lock(WorldLock());
    std::vector<Thing*> keep;
    for (Thing* thing : retired_) {
        if (thing->IsBusy())
            keep.push_back(thing);
        else
            delete thing;
    }
    retired_.swap(keep);
}

void TWorld::FreeThings() {
    TWorldLockGuard lock(WorldLock());
    Thing* shared = Root ? Root->SharedThing : nullptr;
    // Works from a copy, so the array is already empty when the hooks and destructors run, and
    // code they call finds no half-freed things in it. The shared thing leaves the array too but
    // is not deleted.
    std::vector<Thing*> things(Things.begin(), Things.begin() + thingCount_);
    std::fill(Things.begin(), Things.begin() + thingCount_, nullptr);
    thingCount_ = 0;
    // Every thing goes: the map's lists and slots are emptied at once
    // instead of thing by thing.
    ObjectList.ClearList();
    PanelList.ClearList();
    EffectList.ClearList();
    SelectedList.ClearList();
    SelectedCount = 0;
    ActiveCreature = nullptr;
    ContextTarget = nullptr;
    KeyFocusPanel = nullptr;
    HeldThing = nullptr;
    GrabbedAxis = nullptr;
    AttackPanel = nullptr;
    ControlPanel = nullptr;
    ContextMenu = nullptr;
    PortraitList = nullptr;
    MessageWindow = nullptr;
    QueryWindow = nullptr;
    PathMarker = nullptr;
    Camera = nullptr;
    AxisX = AxisY = AxisZ = nullptr;
    if (InitiativeList) {
        InitiativeList->ClearList();
        InitiativeList->TurnTakers.ClearList();
    }
    if (InventoryList) InventoryList->ClearList();
    if (Terrain) {
        Terrain->ForEachRegion([](TBaseTerrainRegion* region) {
            if (region->Things) region->Things->ClearList();
            region->ThingsListValid = 0;
        });
    }
    // Two passes: the hooks run for all the things before the first one is deleted, so a handler
    // can still follow a pointer from one thing of the map to another.
    for (Thing* thing : things) {
        if (!thing || thing == shared) continue;
        if (Root) {
            Root->OwnedThings.RemoveThing(thing);
            Root->ThingListA.RemoveThing(thing);
            Root->ThingListB.RemoveThing(thing);
        }
        if (OnThingUnlinked) OnThingUnlinked(this, thing);
    }
    for (Thing* thing : things) {
        if (!thing || thing == shared) continue;
        if (thing->IsBusy())
            retired_.push_back(thing);
        else
            delete thing;
    }
}

// ============================================================================
// Finding
// ============================================================================

Thing* TWorld::FindByNetId(std::int32_t id) const {
    // Searches from the end, so if two things carry the same id the one in the later slot wins.
    // Removed things are skipped even though they still occupy a slot.
    TWorldLockGuard lock(WorldLock());
    for (int i = thingCount_ - 1; i >= 0; --i) {
        Thing* thing = Things[static_cast<std::size_t>(i)];
        if (thing && !thing->Removed && thing->NetworkId == id) return thing;
    }
    return nullptr;
}

// Lists the creatures of a cell one per call: pass null first, then the previous result as after.
// Everything up to and including after is skipped, so the answer is null when after is no longer
// in the array.
Thing* TWorld::FindMobileAt(std::int32_t column, std::int32_t row, const Thing* after) const {
    TWorldLockGuard lock(WorldLock());
    bool counting = after == nullptr;
    for (Thing* thing : ActiveSlots()) {
        if (!thing) continue;
        if (!counting) {
            if (thing == after) counting = true;
            continue;
        }
        if (!thing->IsActive() || thing->LocalOnly || !thing->IsMobile()) continue;
        TGridCell cell = thing->GetGridCell();
        if (cell.Column == column && cell.Row == row) return thing;
    }
    return nullptr;
}

Thing* TWorld::FirstHovered() const {
    TWorldLockGuard lock(WorldLock());
    for (Thing* thing : ActiveSlots())
        if (thing && thing->Hovered) return thing;
    return nullptr;
}

// ============================================================================
// Step
// ============================================================================

void TWorld::MarkStarted() {
    // The flag is set before the hook runs, so a hook that steps the map does not start it a
    // second time.
    Started = 1;
    if (Root && Root->OnWorldStarted) Root->OnWorldStarted(this);
}

void TWorld::Step() {
    TWorldLockGuard lock(WorldLock());
    CollectRetiredThings();
    if (!Started) MarkStarted();
    // Indexes, re-checked each time: a tick may add things.
    for (int i = 0; i < thingCount_; ++i) {
        Thing* thing = Things[static_cast<std::size_t>(i)];
        // A busy thing misses this tick, because another thread may be working on it. The pointer
        // is not used again after Tick, so a tick may free its own thing.
        if (thing && !thing->IsBusy() && thing->IsActive()) thing->Tick();
    }
    if (FloatingNotifications) {
        const std::uint32_t now = platform::GetTickCount();
        // Runs backwards so that deleting entry i does not shift the entries still to be visited.
        for (int i = FloatingNotifications->Count() - 1; i >= 0; --i) {
            TFloatingNotification* entry = FloatingNotifications->Get(i);
            if (!entry) continue;
            // Unsigned subtraction gives the right age across the wrap of the tick counter:
            // created at 0xFFFFFF00 and read at 0x00000100, the age is 512 ms. An entry exactly
            // 5000 ms old still rises once more.
            if (now - entry->CreationTime > kNotificationLifeMs)
                FloatingNotifications->Delete(i);
            else
                entry->Y += kNotificationRise;
        }
    }
}

// ============================================================================
// Selection and clicks
// ============================================================================

void TWorld::HandleClick() {
    // The count is saved because ClickHovered answers 0 both when nothing changed and when a click
    // on empty ground cleared the selection. With two things selected, such a click gives 0 < 2,
    // and SelectionChanged runs.
    std::int32_t before = SelectedCount;
    std::int32_t result = ClickHovered();
    if (result >= 1 || SelectedCount < before) SelectionChanged();
}

std::int32_t TWorld::ClickHovered() {
    // Panels are collected under the lock and clicked after it is released. As the lock is
    // recursive, a caller that holds it would still hold it during the handlers, so this must be
    // called without it.
    std::vector<TBasePanel*> panels;
    {
        TWorldLockGuard lock(WorldLock());
        HeldThing = nullptr;
        GrabbedAxis = nullptr;
        // The axes are tried in the order Y, Z, X, and the first hovered one takes the click.
        // Returning here leaves the selection as it is, so the drag that follows moves the
        // selected things.
        for (TBaseAxis* axis : {AxisY, AxisZ, AxisX}) {
            if (axis && axis->Hovered) {
                GrabbedAxis = axis;
                return 0;
            }
        }
        for (Thing* thing : ActiveSlots()) {
            auto* panel = dynamic_cast<TBasePanel*>(thing);
            if (panel && panel->Hovered) {
                // The mark keeps the panel alive while it handles the click.
                panel->BeginBusy();
                panels.push_back(panel);
            }
        }
    }
    if (!panels.empty()) {
        // Click handlers may wait on other threads (a message to the main
        // window), so they run without the world lock.
        for (TBasePanel* panel : panels) {
            panel->Click();
            // Ends the mark taken during collection. If the handler freed its own panel, FreeThing
            // put it in retired_, so the pointer is still valid here.
            panel->EndBusy();
        }
        return 0;
    }

    TWorldLockGuard lock(WorldLock());
    for (Thing* thing : ActiveSlots()) {
        if (thing && thing->Hovered && dynamic_cast<TBasePathNode*>(thing)) {
            HeldThing = thing;
            return 0;
        }
    }
    ClearSelection(0);
    Thing* best = nullptr;
    for (Thing* thing : ActiveSlots()) {
        // Among the hovered things that pass this filter the lowest Kind wins, and on a tie the
        // one earlier in the array, because the comparison below is strict.
        if (!thing || !thing->Hovered || thing->Kind <= kindPathNode || thing->Kind >= 7) continue;
        if (!best || thing->Kind < best->Kind) best = thing;
    }
    if (!best) return 0;
    // Sets just the flag and the count. SelectedList is still the old one until SelectionChanged
    // rebuilds it, which HandleClick triggers through the result 1.
    best->Selected = 1;
    SelectedCount = 1;
    if (Camera) Camera->Follow(best);
    if (Root && Root->ActivateOnClick && best->IsMobile()) {
        if (IsHostRole() || best->BehaviourMode == 3) ActiveCreature = best;
    }
    return 1;
}

// The Selected flags are the source; the list and the count are derived from them. Code that
// changes flags directly must call this afterwards, or the group moves work on the old list.
void TWorld::SelectionChanged() {
    TWorldLockGuard lock(WorldLock());
    SelectedCount = 0;
    SelectedList.ClearList();
    if (Terrain) Terrain->ForEachRegion([](TBaseTerrainRegion* region) { region->Highlight = 0; });
    for (Thing* thing : ActiveSlots()) {
        if (!thing || !thing->Selected) continue;
        SelectedList.Append(thing);
        ++SelectedCount;
        if (thing->Region) thing->Region->Highlight = 1;
    }
    if (PathMarker) {
        // When a thing and the camera are selected together, the marker is left as it is. One
        // selected thing shows its path, and any other count hides the marker.
        const bool cameraAmongTwo = SelectedCount == 2 && Camera && SelectedList.Contains(Camera);
        if (SelectedCount == 1)
            PathMarker->ShowPath(SelectedList.Get(0));
        else if (!cameraAmongTwo)
            PathMarker->ShowPath(nullptr);
    }
    if (Root && Root->SelectionHandler) Root->SelectionHandler(InitiativeList);
    // Goes by index and reads the count anew each time, because a panel's handler may add things
    // and so move the array.
    for (int i = 0; i < thingCount_; ++i) {
        if (auto* panel = dynamic_cast<TBasePanel*>(Things[static_cast<std::size_t>(i)]))
            panel->HandleEvent(evSelectionChanged, 0, nullptr);
    }
    if (SelectionChangedProc) SelectionChangedProc(this);
}

void TWorld::ClearSelection(std::int32_t mode) {
    TWorldLockGuard lock(WorldLock());
    HeldThing = nullptr;
    // Any mode but 0 just lets go of the held thing and keeps the selection. Mode 0 clears flags
    // and count but not SelectedList, which SelectionChanged rebuilds.
    if (mode != 0) return;
    SelectedCount = 0;
    for (Thing* thing : ActiveSlots())
        if (thing) thing->Selected = 0;
    if (PathMarker) PathMarker->ShowPath(nullptr);
}

// A selection made up of the camera alone counts as nothing selected.
bool TWorld::NothingSelected() const {
    if (SelectedCount == 0) return true;
    return SelectedCount == 1 && Camera && Camera->Selected;
}

void TWorld::ClearHighlights() {
    TWorldLockGuard lock(WorldLock());
    for (Thing* thing : ActiveSlots())
        if (thing) thing->Hovered = 0;
    if (Terrain) Terrain->ForEachRegion([](TBaseTerrainRegion* region) { region->Highlight = 0; });
}

void TWorld::SignalSelectedArrival() {
    TWorldLockGuard lock(WorldLock());
    // A held thing is signalled alone, without telling the others on its cell.
    if (HeldThing) {
        HeldThing->HandleEvent(evMoved, 0, nullptr);
        return;
    }
    for (int i = 0; i < thingCount_; ++i) {
        Thing* selected = Things[static_cast<std::size_t>(i)];
        if (!selected || !selected->Selected) continue;
        selected->HandleEvent(evMoved, 0, nullptr);
        const TGridCell cell = selected->GetGridCell();
        for (int j = 0; j < thingCount_; ++j) {
            Thing* other = Things[static_cast<std::size_t>(j)];
            // Things that are selected themselves are not told of the arrival, so members of a
            // group that land on one cell do not signal each other.
            if (!other || other->Selected || !other->IsActive()) continue;
            if (other->GetGridCell() == cell) other->HandleEvent(evArrivedOnCell, 0, selected);
        }
    }
}

void TWorld::ShowSelectedPath() {
    TWorldLockGuard lock(WorldLock());
    if (!PathMarker) return;
    Thing* followed = PathMarker->GetMobile();
    const bool followsSelected = followed && SelectedList.Contains(followed);
    const bool cameraSelected = Camera && Camera->Selected;
    // Goes on only when the marker already follows a selected thing and that thing is selected
    // alone or together with the camera. Larger groups leave the marker untouched.
    if (!((SelectedCount == 1 && followsSelected) || (SelectedCount == 2 && followsSelected && cameraSelected)))
        return;
    Thing* target = nullptr;
    for (Thing* thing : SelectedList.Items) {
        if (thing && thing != Camera) {
            target = thing;
            break;
        }
    }
    // The old path is taken down first, so a creature that has used up its path ends with no
    // marker.
    PathMarker->ShowPath(nullptr);
    if (target && target->IsMobile() && target->HasPathLeft()) PathMarker->ShowPath(target);
}

void TWorld::SnapSelectedToCells() {
    TWorldLockGuard lock(WorldLock());
    for (Thing* thing : SelectedList.Items)
        if (thing && thing != Camera) thing->SnapToCellCentre();
}

// The caller holds the world lock and passes a thing that is not null.
void TWorld::MoveSelectedThing(Thing* thing, float dx, float dy, float dz, bool dropPath) {
    const TGridCell before = thing->GetGridCell();
    thing->SetX(thing->Position.x + dx);
    thing->SetY(thing->Position.y + dy);
    thing->SetZ(thing->Position.z + dz);
    const TGridCell after = thing->GetGridCell();
    if (!(after == before)) {
        if (Terrain) {
            if (TTerrainCell* cell = Terrain->CellAtHeight(after.Column, after.Row, thing->Position.y)) {
                float standing = cell->Floor + kStandingHeight;
                // Only lifts: with a standing level of 1.5, a thing at height 1.0 is raised to
                // 1.5, while one at 2.0 stays in the air. The test runs only on a change of cell,
                // so a move within a cell can lower a thing freely.
                if (standing > thing->Position.y) thing->SetY(standing);
            }
            if (thing->Conditions[condTerrainBits] & 3) Terrain->Invalidate(1, after.Column, after.Row);
        }
        if (thing->InRegion && thing->Region) thing->Region->ThingsListValid = 0;
    }
    if (dropPath && thing->HasPathLeft()) {
        thing->PathCount = 0;
        if (PathMarker && PathMarker->GetMobile() == thing) PathMarker->ShowPath(nullptr);
    }
}

void TWorld::MoveSelectedAlongAxis(float distance) {
    TWorldLockGuard lock(WorldLock());
    if (!GrabbedAxis) return;
    const vn3d::TVector3 direction = GrabbedAxis->Direction;
    // The distance is scaled by the axis direction: 2 along (0, 1, 0) gives dx 0, dy 2, dz 0.
    const float dx = distance * direction.x;
    const float dy = distance * direction.y;
    const float dz = distance * direction.z;
    if (HeldThing) {
        HeldThing->SetX(HeldThing->Position.x + dx);
        HeldThing->SetY(HeldThing->Position.y + dy);
        HeldThing->SetZ(HeldThing->Position.z + dz);
        return;
    }
    // Walks a copy of the list, so a change to SelectedList during the moves cannot break the
    // loop. Paths are kept here, whereas MoveSelectedBy drops them.
    for (Thing* thing : std::vector<Thing*>(SelectedList.Items))
        if (thing) MoveSelectedThing(thing, dx, dy, dz, false);
}

void TWorld::MoveSelectedBy(float dx, float dy, float dz) {
    TWorldLockGuard lock(WorldLock());
    if (HeldThing) {
        HeldThing->SetX(HeldThing->Position.x + dx);
        HeldThing->SetY(HeldThing->Position.y + dy);
        HeldThing->SetZ(HeldThing->Position.z + dz);
        return;
    }
    // Players move creatures by paths, not by dragging.
    Thing* first = SelectedList.Get(0);
    // The first entry of the list decides for the whole group.
    if (!IsHostRole() && first && first->IsMobile()) return;
    for (Thing* thing : std::vector<Thing*>(SelectedList.Items))
        if (thing) MoveSelectedThing(thing, dx, dy, dz, true);
}

// ============================================================================
// Reset and environment
// ============================================================================

void TWorld::ResetForMapState() {
    TWorldLockGuard lock(WorldLock());
    if (InitiativeList) InitiativeList->Clear();
    Thing* shared = Root ? Root->SharedThing : nullptr;
    // Only the trailing run of resettable things that others do not share
    // is freed; each is unlinked from everything before it goes.
    while (thingCount_ > 0) {
        Thing* last = Things[static_cast<std::size_t>(thingCount_ - 1)];
        if (!last || last == shared || !last->Resettable || last->LocalOnly) break;
        --thingCount_;
        Things[static_cast<std::size_t>(thingCount_)] = nullptr;
        FreeThing(last);
    }
    if (PathMarker) PathMarker->ShowPath(nullptr);
    for (int i = 0; i < thingCount_; ++i) {
        Thing* thing = Things[static_cast<std::size_t>(i)];
        if (!thing) continue;
        thing->ClearLinks();
        // Things that stay are marked removed rather than freed, so their slots and indexes
        // remain. Local-only things are spared unless they are resettable.
        if (!thing->LocalOnly || thing->Resettable) thing->SetRemoved(1);
    }
    if (ActionGateway) ActionGateway->SendResetMapState();
}

void TWorld::SetHourOfDay(std::int32_t hour) {
    TWorldLockGuard lock(WorldLock());
    HourOfDay = hour;
    if (LightList) {
        // The lights are walked through a copy, so a handler may change the light list.
        for (Thing* light : std::vector<Thing*>(LightList->Items))
            if (light) light->HandleEvent(evHourChanged, 0, nullptr);
    }
    if (Camera) Camera->UpdateFrustum();
    if (Terrain) Terrain->Invalidate(32, 0, 0);
}

void TWorld::SetWeather(std::int32_t kind) {
    TWorldLockGuard lock(WorldLock());
    // Stored even when the map has no environment, so the choice can still be read later.
    WeatherKind = kind;
    if (!Environment) return;
    // Kinds other than 1 and 2 choose nothing, which makes the loop below stop all the effects.
    // The same happens when the chosen effect does not exist.
    Thing* chosen = kind == 1 ? Environment->Rain : kind == 2 ? Environment->Snow : nullptr;
    for (Thing* effect : std::vector<Thing*>(Environment->Effects.Items))
        if (effect) effect->HandleEvent(effect == chosen ? evEffectStart : evEffectStop, 0, nullptr);
}

void TWorld::SetFogOfWar(std::uint8_t mode) {
    TWorldLockGuard lock(WorldLock());
    FogOfWar = mode;
    if (Terrain) Terrain->ForEachRegion([mode](TBaseTerrainRegion* region) { region->Hidden = mode; });
}

void TWorld::SetDrawAxes(std::uint8_t flag) {
    DrawAxes = flag;
    // Ends a drag in progress: MoveSelectedAlongAxis does nothing until a click grabs an axis
    // again.
    GrabbedAxis = nullptr;
}

}  // namespace zarvo
