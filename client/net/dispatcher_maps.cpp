// The dispatcher's steps for turns and initiative (the portrait list), maps
// (reset, update, switch, the map list, a new map, the terrain messages'
// progress) and time and weather.
//
// Sections:
//   helpers
//   turns and initiative
//   maps
//   time and weather
//   the step table
#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "client/field/field.h"
#include "client/field/main_control.h"
#include "client/net/dispatcher.h"
#include "client/net/dispatcher_steps.h"
#include "client/net/game_messages.h"
#include "client/net/message_types.h"
#include "client/world/action_gateway.h"
#include "client/world/panel_base.h"
#include "client/world/root.h"
#include "client/world/rules_bases.h"
#include "client/world/scene_bases.h"
#include "client/world/terrain_bases.h"
#include "client/world/terrain_transfer.h"
#include "client/world/thing.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/event.h"

namespace zarvo {

namespace {

// ============================================================================
// Helpers
// ============================================================================

constexpr TStepResult kApplied = TStepResult::Applied;
constexpr TStepResult kRefused = TStepResult::Refused;

// Blocks of 32 x 32 cells that make a 256 x 256 grid, less one: the
// progress of the last is 100 %.
constexpr double kTerrainBlockSteps = 63.0;

Thing* Find(const TStep& step, std::int32_t id) { return step.World ? step.World->FindByNetId(id) : nullptr; }

// W's portrait list, when its unit made one. Call with the world lock held.
TBasePortraitList* Portraits(const TStep& step) {
    return step.World ? dynamic_cast<TBasePortraitList*>(step.World->PortraitList) : nullptr;
}

// Every portrait of the list has no initiative total.
void ClearPortraitTotals(TBasePanel* list) {
    if (!list) return;
    list->ForEachChild([](TBasePanel* portrait) {
        if (portrait) portrait->InitiativeTotal = -1;
    });
}

// The thing joins the portrait list with its initiative total; a thing
// without a portrait picture is asked for, for its picture's name.
void AddToPortraits(TStep& step, Thing* thing, std::int32_t total) {
    if (TBasePortraitList* list = Portraits(step)) list->AddThing(thing);
    thing->InitiativeTotal = total;
    if (thing->AvatarFile.empty()) step.Answer(msgRequestThing, static_cast<std::uint32_t>(thing->NetworkId));
}

// The main window's caption shows the round: set on the GUI thread, which
// owns the window (and clears its handle before the window goes).
void ShowRoundInCaption(std::int32_t round) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    QMetaObject::invokeMethod(
        application,
        [round] {
            if (QWidget* window = MainWindowHandle.load())
                window->setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" - Round ") +
                                       QString::number(round));
        },
        Qt::QueuedConnection);
}

// The last resume of a map change. The field's paused threads leave their
// wait for the resume event only when they next run, and the next outermost
// pause resets that event: a pause that came before the render thread left
// its wait would never be answered and would wait out the field's pause
// time-out. So a map change is over once the field has drawn again (or its
// render thread has ended).
void ResumeAfterMapChange(TField* field) {
    if (!field) return;
    const bool drawing = field->Started && field->FrameLoopEntered && field->RenderThreadStarted();
    if (drawing) field->FrameDrawnEvent.Reset();
    field->ResumeField();
    if (!drawing || field->PauseCount != 0) return;
    platform::WaitForAny({field->FrameDrawnEvent, field->RenderThreadHandle.Ended(), field->ExitNowEvent},
                         static_cast<int>(std::min<std::uint32_t>(field->PauseTimeOut, 0x7FFFFFFF)));
}

// ============================================================================
// Turns and initiative
// ============================================================================

// 107: the round in the caption; the initiative list's current entry.
TStepResult Turn(TStep& step) {
    std::optional<TTurnMessage> m = ReadTurnMessage(step.Message);
    if (!m) return kRefused;
    ShowRoundInCaption(m->Round);
    TWorldLockGuard lock(WorldLock());
    Thing* thing = Find(step, m->Id);
    TBaseInitiativeList* initiative = step.World ? step.World->InitiativeList : nullptr;
    if (!thing || thing->NetworkId < 0 || !initiative) return kApplied;
    const int index = initiative->IndexOf(thing);
    if (index >= 0) initiative->CurrentIndex = index;
    return kApplied;
}

// 1007.
TStepResult InitiativeReset(TStep& step) {
    TWorldLockGuard lock(WorldLock());
    if (step.World) ClearPortraitTotals(step.World->PortraitList);
    return kApplied;
}

// 1008: an id that names no thing is ignored.
TStepResult InitiativeAdd(TStep& step) {
    std::optional<TInitiativeAddMessage> m = ReadInitiativeAddMessage(step.Message);
    if (!m) return kRefused;
    TWorldLockGuard lock(WorldLock());
    if (Thing* thing = Find(step, m->Id)) AddToPortraits(step, thing, m->Total);
    return kApplied;
}

// 1009.
TStepResult InitiativeRebuild(TStep& step) {
    TWorldLockGuard lock(WorldLock());
    if (TBasePortraitList* list = Portraits(step)) list->Rebuild();
    return kApplied;
}

// 1013: an order at least as new as the last accepted one refills the
// portrait list in its order; any order rebuilds it.
TStepResult InitiativeOrder(TStep& step) {
    std::optional<TInitiativeOrderMessage> m = ReadInitiativeOrderMessage(step.Message);
    if (!m) return kRefused;
    TWorldLockGuard lock(WorldLock());
    // The counter word is unsigned on the wire and compared as sent.
    if (static_cast<std::int64_t>(m->Counter) >= step.Context.LastInitiativeCounter()) {
        step.Context.SetLastInitiativeCounter(static_cast<std::int32_t>(m->Counter));
        if (step.World) {
            ClearPortraitTotals(step.World->PortraitList);
            if (step.World->PortraitList) step.World->PortraitList->ClearChildren();
        }
        for (const TIdPair& pair : m->Pairs)
            if (Thing* thing = Find(step, pair.First)) AddToPortraits(step, thing, pair.Second);
    }
    if (TBasePortraitList* list = Portraits(step)) list->Rebuild();
    return kApplied;
}

// ============================================================================
// Maps
// ============================================================================

// 109: the map's things reset while the field does not draw them.
TStepResult ResetMapState(TStep& step) {
    TField* field = step.Context.Field();
    if (field) field->PauseField();
    if (step.World) step.World->ResetForMapState();
    ResumeAfterMapChange(field);
    return kApplied;
}

// 1004, 1018: a map update begins; the grids' wall lines come again.
TStepResult MapUpdating(TStep& step) {
    step.Context.ShowNetMessage("Updating map...");
    step.Dispatcher.TerrainBlocks = 0;
    TWorldLockGuard lock(WorldLock());
    TBaseTerrain* terrain = step.World ? step.World->Terrain.get() : nullptr;
    if (!terrain || !terrain->Maps) return kApplied;
    for (TBaseMap* grid : terrain->Maps->Items)
        if (grid) grid->Segments.FreeItems();
    return kApplied;
}

// 1005, 1019: the received map is complete: its terrain is rebuilt and
// smoothed and, when the field shows another map, W becomes the map shown
// and reported.
TStepResult MapUpdated(TStep& step) {
    step.Context.ShowNetMessage("Map updated!");
    step.Dispatcher.TerrainBlocks = 0;
    TWorld* map = step.World;
    TField* field = step.Context.Field();
    if (field) field->PauseField();
    bool switching = false;
    {
        TWorldLockGuard lock(WorldLock());
        if (TBaseTerrain* terrain = map ? map->Terrain.get() : nullptr) {
            terrain->SetDirty();
            terrain->CommitChanges();
            // Received cells stand at their own levels until relaxation
            // shares their corners (drawn so, a hill shows as steps with the
            // sky between them). Smoothed here, while the field is paused,
            // the first frame that shows the map shows its ground as well as
            // its things, and ground already shown stays drawn through an
            // edit.
            terrain->RelaxAllNow();
        }
        switching = map && Root && Root->CurrentWorld != map;
    }
    if (switching) {
        if (field) field->PauseField();
        {
            TWorldLockGuard lock(WorldLock());
            Root->CurrentWorld = map;
            FirstWorld = map;
        }
        // Without the world lock: the switch waits for a frame being shown.
        if (field) field->SetViewedWorld(map);
        if (ActionGateway) ActionGateway->SetWorld(map);
        if (field) field->ResumeField();
    }
    ResumeAfterMapChange(field);
    return kApplied;
}

// 1015, 1016, 1017: the entries of the host's map list; the main window is
// told when the list is complete.
TStepResult MapListEntry(TStep& step) {
    std::optional<TMapListEntryMessage> m = ReadMapListEntryMessage(step.Message);
    if (!m) return kRefused;
    TMapListTable& table = step.Dispatcher.MapList;
    if (step.Type == msgMapListBegin) table.Begin();
    table.Append(m->Bytes);
    if (step.Type == msgMapListEnd) PostMainControl(mc_MapListDone);
    return kApplied;
}

// 1024: a new map for the messages that follow, and the requests that fill
// it.
TStepResult NewWorld(TStep& step) {
    if (Root) {
        if (TWorld* map = Root->NewWorld(0, 0)) step.Context.SetDispatchWorld(map);
    }
    step.Dispatcher.TerrainBlocks = 0;
    step.Answer(msgSyncRequestA, 0);
    step.Answer(msgSyncRequestB, 0);
    return kApplied;
}

// 1006: the progress first, then the line of cells.
TStepResult TerrainRow(TStep& step) {
    const std::optional<std::int32_t> line = TerrainRowLine(step.Message);
    if (!line) return kRefused;
    ShowTerrainProgress(step, static_cast<std::int64_t>(std::nearbyint(*line * 100.0 / 255.0)));
    return ApplyReceivedTerrain(step);
}

// 1020, 1021: the block, then the progress by blocks received.
TStepResult TerrainBlock(TStep& step) {
    const bool hasTerrain = [&] {
        TWorldLockGuard lock(WorldLock());
        return step.World && step.World->Terrain;
    }();
    const TStepResult result = ApplyReceivedTerrain(step);
    if (result != kApplied || !hasTerrain) return result;
    const double percent = std::nearbyint(step.Dispatcher.TerrainBlocks * 100.0 / kTerrainBlockSteps);
    if (step.Dispatcher.TerrainBlocks < static_cast<std::int32_t>(kTerrainBlockSteps)) ++step.Dispatcher.TerrainBlocks;
    ShowTerrainProgress(step, static_cast<std::int64_t>(percent));
    return kApplied;
}

// ============================================================================
// Time and weather
// ============================================================================

// 112.
TStepResult HourOfDay(TStep& step) {
    std::optional<std::int32_t> hour = ReadHourOfDayMessage(step.Message);
    if (!hour) return kRefused;
    TWorldLockGuard lock(WorldLock());
    if (step.World) step.World->SetHourOfDay(*hour);
    return kApplied;
}

// 134: darkness, hour, weather, fog of war; until the first initiative order
// since joining, the lights jump to their colours.
TStepResult Environment(TStep& step) {
    std::optional<TEnvironmentMessage> m = ReadEnvironmentMessage(step.Message);
    if (!m) return kRefused;
    TWorldLockGuard lock(WorldLock());
    TWorld* map = step.World;
    if (!map) return kApplied;
    map->Dark = m->Dark;
    map->SetHourOfDay(m->Hour);
    map->SetWeather(m->WeatherKind);
    map->WeatherValue = m->WeatherValue;
    map->SetFogOfWar(m->FogOfWar);
    if (map->Camera) map->Camera->UpdateFrustum();
    if (step.Context.LastInitiativeCounter() == 0 && map->LightList) {
        for (Thing* light : std::vector<Thing*>(map->LightList->Items))
            if (light) light->HandleEvent(evSnapLights, 0, nullptr);
    }
    return kApplied;
}

}  // namespace

// ============================================================================
// Progress line
// ============================================================================

void ShowTerrainProgress(TStep& step, std::int64_t percent) {
    TField* field = step.Context.Field();
    TWorldLockGuard lock(WorldLock());
    TWorld* viewed = field ? field->ViewedWorld.load() : nullptr;
    // Before the field shows a map, the map it will show.
    if (!viewed && Root) viewed = Root->CurrentWorld;
    if (!viewed || !viewed->FieldStrings) return;
    TBaseFieldStrings& lines = *viewed->FieldStrings;
    const int last = lines.Count() - 1;
    if (last >= 0 && lines.Get(last).find("Terrain:") != std::string::npos) lines.Delete(last);
    lines.Add("Terrain: " + std::to_string(percent) + "%");
    lines.SetIndexIfSet(0);
}

// ============================================================================
// The step table
// ============================================================================

bool RunMapStep(TStep& step, TStepResult& result) {
    TStepResult (*run)(TStep&) = nullptr;
    switch (step.Type) {
        case msgTurn: run = Turn; break;
        case msgInitiativeReset: run = InitiativeReset; break;
        case msgInitiativeAdd: run = InitiativeAdd; break;
        case msgInitiativeRebuild: run = InitiativeRebuild; break;
        case msgInitiativeOrder: run = InitiativeOrder; break;
        case msgResetMapState: run = ResetMapState; break;
        case msgMapUpdating:
        case msgMapUpdateBegin: run = MapUpdating; break;
        case msgMapUpdated:
        case msgMapUpdateEnd: run = MapUpdated; break;
        case msgMapListBegin:
        case msgMapListEntry:
        case msgMapListEnd: run = MapListEntry; break;
        case msgNewWorld: run = NewWorld; break;
        case msgTerrainRow: run = TerrainRow; break;
        case msgTerrainBlock:
        case msgTerrainCell: run = TerrainBlock; break;
        case msgMapProperties: run = ApplyReceivedTerrain; break;
        case msgHourOfDay: run = HourOfDay; break;
        case msgEnvironment: run = Environment; break;
        default: return false;
    }
    result = run(step);
    return true;
}

}  // namespace zarvo
