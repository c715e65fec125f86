#pragma once
// Shared set-up of the world-core tests: a program folder of their own, the
// engine's non-GL start-up, the world core with its root, a recording action
// gateway, and small implementations of the per-map services (camera,
// initiative list, path marker, flag, terrain, modifier collection, power
// list, panels) with just the behaviour the world core relies on, so tests
// can watch what the map and its things ask of them.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/world/panel_base.h"
#include "client/world/root.h"
#include "client/world/rules_bases.h"
#include "client/world/scene_bases.h"
#include "client/world/terrain_bases.h"
#include "client/world/testing/recording_action_gateway.h"
#include "client/world/thing.h"
#include "client/world/world_map.h"
#include "engine/model_records.h"

namespace zarvo::testing {

// ============================================================================
// Services of a map
// ============================================================================

// Keeps modifiers by name; adding an existing name without duplicates
// answers the existing entry.
class TNamedModifiers : public TBaseModifierCollection {
public:
    TBaseModifierObject* Get(int index) const override;
    std::string GetText() override;
    void Put(int index, std::unique_ptr<TBaseModifierObject> modifier) override;
    std::int32_t AddModifier(const std::string& name, const std::string& text, Thing* source, std::int32_t duration,
                             std::int32_t kind, std::uint8_t allowDuplicates) override;
    void CopyFrom(const TBaseModifierCollection& other) override;
    void RemoveByName(const std::string& name) override;
    std::int32_t IndexOfName(const std::string& name) const override;
    void Delete(int index) override;
    void Clear(bool all) override;

    std::vector<std::string> Names() const;
};

// Keeps the entries in the order added; the current entry is CurrentIndex.
class TOrderedInitiative : public TBaseInitiativeList {
public:
    std::int32_t Add(Thing* creature) override;
    void ExpireModifiers(Thing*, std::int32_t) override {}
    void Clear() override;
    void Remove(std::int32_t index) override { Delete(index); }
    void BeginTurn(std::int32_t, bool) override {}
    void SyncCurrentFromSelected() override {}
    void SelectCurrent() override {}
    void ActAll() override {}
    bool IsCurrent(Thing* creature) override { return creature && Get(CurrentIndex) == creature; }
    void NextTurn() override {}
    void PreviousTurn() override {}
    void Sort() override { ++SortCount; }

    int ClearCount = 0;
    int SortCount = 0;
};

// A camera that follows what it is told to and sees the ground points
// inside a rectangle.
class TTestCamera : public TBaseCamera {
    ZARVO_THING_CLASS(TTestCamera)
public:
    void InitDefaults() override;
    Thing* GetFollowed() override { return Followed; }
    void SetFieldOfView(float degrees) override { FieldOfView = degrees; }
    void Follow(Thing* thing) override { Followed = thing; }
    void SetZoomLevel(std::int32_t level) override { ZoomLevel = level; }
    void ApplyProjection(bool) override {}
    void ApplyViewTranslation() override {}
    void SetPickMatrix() override {}
    void BeginSelection(std::int32_t, std::uint32_t*) override {}
    void EaseToTarget() override {}
    std::int32_t PointVisible(const vn3d::TVector3& p) override { return GroundPointVisible(p.x, p.z); }
    std::int32_t GroundPointVisible(float x, float z) override;
    void UpdateFrustum() override { ++FrustumUpdates; }
    void ZoomIn() override {}
    void ZoomOut() override {}

    Thing* Followed = nullptr;
    float SeenMinX = -1e9f, SeenMaxX = 1e9f, SeenMinZ = -1e9f, SeenMaxZ = 1e9f;
    int FrustumUpdates = 0;
};

class TTestPathNode : public TBasePathNode {
    ZARVO_THING_CLASS(TTestPathNode)
public:
    void InitDefaults() override;
    Thing* GetMobile() override { return Shown; }
    void ShowPath(Thing* creature) override {
        Shown = creature;
        ++ShowCalls;
    }

    Thing* Shown = nullptr;
    int ShowCalls = 0;
};

class TTestFlag : public TBaseFlag {
    ZARVO_THING_CLASS(TTestFlag)
public:
    TGridCell FindFreeCell() override { return FreeCell; }
    TGridCell FreeCell{3, 4};
};

class TTestAxis : public TBaseAxis {
    ZARVO_THING_CLASS(TTestAxis)
public:
    void InitDefaults() override;
};

// A panel that counts its clicks and the events it receives.
class TTestPanel : public TBasePanel {
    ZARVO_THING_CLASS(TTestPanel)
public:
    void Click() override { ++Clicks; }
    void DrawSelf(bool) override;
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;

    int Clicks = 0;
    std::vector<std::int32_t> Events;
};

class TTestAttackPanel : public TBasePanelAttack {
    ZARVO_THING_CLASS(TTestAttackPanel)
public:
    void Click() override {}
    void DrawSelf(bool) override {}
    void SetAttacker(Thing* attacker) override {
        Attacker = attacker;
        ++SetAttackerCalls;
    }
    void SelectAttack(std::int32_t, const std::string&) override {}

    int SetAttackerCalls = 0;
};

// A thing that records the events it receives.
class TEventThing : public Thing {
    ZARVO_THING_CLASS(TEventThing)
public:
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override {
        Events.push_back({id, param});
        Senders.push_back(sender.Sender);
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> Events;
    std::vector<Thing*> Senders;
};

class TEventMobile : public TMobile {
    ZARVO_THING_CLASS(TEventMobile)
public:
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override {
        Events.push_back({id, param});
        Senders.push_back(sender.Sender);
        Arguments.push_back(sender);
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> Events;
    std::vector<Thing*> Senders;
    // The whole third argument of each event.
    std::vector<TEventSender> Arguments;
};

// Terrain: grids of 32 x 32 regions over given cells, with a floor per cell.
class TTestRegion : public TBaseTerrainRegion {
public:
    TTestRegion(std::int32_t x, std::int32_t y) : x_(x), y_(y) {}
    void DrawCells(bool) override {}
    std::int32_t GridX() const override { return x_; }
    std::int32_t GridY() const override { return y_; }
    bool IsVisible() const override { return Hidden == 0; }
    bool Contains(std::int32_t x, std::int32_t y) const override {
        return x >= x_ && x <= x_ + 32 && y >= y_ && y <= y_ + 32;
    }
    void Draw(bool) override {}
    void DrawThings(bool) override {}
    void DrawGrid() override {}
    void DrawPickBlock() override {}
    bool IsUniform() const override { return true; }
    void InvalidateLists() override {}
    void ReleaseGLResources() override {}
    void CopyBlock(std::span<std::uint8_t>) override {}
    void RelaxStep() override {}

private:
    std::int32_t x_, y_;
};

class TTestRegionList : public TBaseRegionList {
public:
    ~TTestRegionList() override { FreeAll(); }
    TBaseTerrainRegion* Get(int index) const override {
        return index >= 0 && index < Count() ? Items[static_cast<std::size_t>(index)] : nullptr;
    }
    void Put(int index, TBaseTerrainRegion* region) override {
        if (index >= 0 && index < Count()) Items[static_cast<std::size_t>(index)] = region;
    }
    void FreeAll() override {
        for (auto* r : Items) delete r;
        Items.clear();
    }
};

class TTestGrid : public TBaseMap {
public:
    TTestGrid(std::int32_t originX, std::int32_t originY, std::int32_t width, std::int32_t height);
    std::int32_t MaxX() const override { return originX_ + width_; }
    std::int32_t MaxY() const override { return originY_ + height_; }
    std::int32_t MinX() const override { return originX_; }
    std::int32_t MinY() const override { return originY_; }
    TTerrainCell* CellAddress(std::int32_t x, std::int32_t y) override;
    void SetStyle(std::int32_t) override {}
    bool IsInside(std::int32_t x, std::int32_t y) const override { return Contains(x, y); }
    bool IsOnLevel(std::int32_t, std::int32_t, float) override { return true; }
    void Draw(bool) override {}
    void DrawGrid() override {}
    void Flatten(std::int32_t, std::int32_t, std::int32_t, bool) override {}
    TBaseNavMeshNode* NodeAt(std::int32_t, std::int32_t) override { return nullptr; }
    std::int32_t NodeIndexAt(std::int32_t, std::int32_t) override { return -1; }
    void CullRegions() override {}
    void RebuildNavMesh() override {}
    bool Contains(std::int32_t x, std::int32_t y) const override {
        return x - originX_ >= 0 && x - originX_ < width_ && y - originY_ >= 0 && y - originY_ < height_;
    }

private:
    std::int32_t originX_, originY_, width_, height_;
    std::vector<TTerrainCell> cells_;
};

class TTestGridList : public TBaseMapList {
public:
    ~TTestGridList() override { FreeAll(); }
    TBaseMap* Get(int index) const override {
        return index >= 0 && index < Count() ? Items[static_cast<std::size_t>(index)] : nullptr;
    }
    void Put(int index, TBaseMap* grid) override {
        if (index >= 0 && index < Count()) Items[static_cast<std::size_t>(index)] = grid;
    }
    void FreeAll() override {
        for (auto* g : Items) delete g;
        Items.clear();
    }
};

class TTestTerrain : public TBaseTerrain {
public:
    // One grid of width x height cells from (originX, originY).
    TTestTerrain(std::int32_t originX, std::int32_t originY, std::int32_t width, std::int32_t height);

    TTerrainCell* CellAt(std::int32_t x, std::int32_t y) override;
    TTerrainCell* CellAtHeight(std::int32_t x, std::int32_t y, float) override { return CellAt(x, y); }
    TTerrainCell* CellAtHeightAny(std::int32_t x, std::int32_t y, float) override { return CellAt(x, y); }
    void ReleaseGLResources() override {}
    void SetStyle(std::int32_t) override {}
    TBaseMap* AddMap(std::int32_t, std::int32_t) override { return nullptr; }
    void SetDirty() override {}
    void Update() override {}
    void Draw(bool) override {}
    void DrawPickRegions() override {}
    void UpdateFogOfWar() override {}
    TBaseTerrainRegion* FindRegionAt(std::int32_t x, std::int32_t y) override;
    void CommitChanges() override {}
    std::int32_t CountThingsOfClassAt(const std::string&, std::int32_t, std::int32_t) override { return 0; }
    float FloorHeightAt(std::int32_t x, std::int32_t y) override;
    TBaseNavMeshNode* NodeAt(std::int32_t, std::int32_t) override { return nullptr; }
    TBaseNavMeshNode* NodeAtHeight(std::int32_t, std::int32_t, std::int32_t) override { return nullptr; }
    float GridToWorldX(std::int32_t x) override { return static_cast<float>(0.1 * x + 0.05); }
    float GridToWorldZ(std::int32_t y) override { return static_cast<float>(0.1 * y + 0.05); }
    void AttachThing(Thing* thing) override;
    void Dig(std::int32_t, std::int32_t) override {}
    void RequestRelax(std::int32_t, std::int32_t) override {}
    void Raise(std::int32_t, std::int32_t) override {}
    void RelaxAll() override {}
    void RelaxAllNow() override {}
    void Invalidate(std::int32_t flags, std::int32_t x, std::int32_t y) override {
        Invalidations.push_back({flags, x, y});
    }
    bool InsideAnyMap(std::int32_t x, std::int32_t y) override { return CellAt(x, y) != nullptr; }

    void SetFloor(std::int32_t x, std::int32_t y, float floor);

    struct Invalidation {
        std::int32_t Flags, X, Y;
    };
    std::vector<Invalidation> Invalidations;
};

// A power list that finds powers by lower-cased, trimmed name.
class TTestPowers : public TBasePowerList {
public:
    TBasePowerObject* Get(int index) const override;
    void Put(int index, std::unique_ptr<TBasePowerObject> power) override;
    void Clear() override { Items.clear(); }
    void Delete(int index) override;
    std::int32_t IndexOfName(const std::string& name) const override;

    TBasePowerObject& AddPower(const std::string& name, std::int32_t activation);
};

// ============================================================================
// Fixture
// ============================================================================

class WorldCoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A map made by the root (with the default world before it).
    TWorld* NewMap();
    // Adds a thing of class T to the map and answers it.
    template <class T>
    T* Add(TWorld* map) {
        T* thing = NewThing<T>();
        map->AddThing(thing);
        return thing;
    }
    // Installs the test services in a map: camera, initiative list, path
    // marker, generic flag, axes.
    void InstallServices(TWorld* map);
    // Installs a terrain of one grid around the origin.
    TTestTerrain* InstallTerrain(TWorld* map);

    std::filesystem::path root;
    std::filesystem::path program;
    std::filesystem::path models;
    ScopedRecordingGateway recording;
    TRecordingActionGateway& gateway = recording.gateway;
};

// ============================================================================
// Models
// ============================================================================

struct TModelShape {
    // The mesh is a box from min to max.
    vn3d::TVector3 Min{-0.05f, 0.0f, -0.05f};
    vn3d::TVector3 Max{0.05f, 0.2f, 0.05f};
    std::vector<std::string> Animations;
    // Extra elements: name and position.
    std::vector<std::pair<std::string, vn3d::TVector3>> Elements;
    // Property lines "name\tvalue" joined with CR LF.
    std::string Properties;
};

// A model in memory.
vn3d::TModelPtr MakeModel(const TModelShape& shape);
// Writes the model as a CGM file and answers its path.
std::filesystem::path WriteModelFile(const std::filesystem::path& path, const TModelShape& shape);

}  // namespace zarvo::testing
