#pragma once
// Shared set-up of the scene-object tests: the world core with the
// scene-object unit started, a map made by the root (so it has its camera,
// axes, initiative list, generic flag and path marker), fixed dice, and a
// few collaborator doubles (a light list, a message window, a terrain whose
// cells have navigation nodes, creatures that record the scripts they run).

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/world/axis_markers.h"
#include "client/world/camera.h"
#include "client/world/initiative_list.h"
#include "client/world/scene_objects.h"
#include "client/world/tests/world_test_support.h"
#include "platform/system_services.h"

namespace zarvo::testing {

// A light with the fields the camera reads.
class TTestLight : public TBaseLight {
    ZARVO_THING_CLASS(TTestLight)
public:
    void SetLevel(std::int32_t level) override { Level = level; }
    void Apply() override {}
};

// A light list that switches nothing.
class TTestLightList : public TBaseLightList {
public:
    void DisableLight2() override {}
    void DisableLighting() override {}
    void DisableTexturing() override {}
    void EnableLight2() override {}
    void EnableLighting() override {}
    void EnableTexturing() override {}
};

// A message window that records what it was asked to do.
class TTestMessageWindow : public TBaseMessageWindow {
    ZARVO_THING_CLASS(TTestMessageWindow)
public:
    void Click() override {}
    void DrawSelf(bool) override {}
    void CancelClick() override {}
    void OkClick() override {}
    void ShowWindow() override { Shown.push_back(Text.Strings); }
    void TextChanged() override { ++TextChanges; }

    // The text at each ShowWindow.
    std::vector<std::vector<std::string>> Shown;
    int TextChanges = 0;
};

class TTestNavNode : public TBaseNavMeshNode {
public:
    void ComputeBounds() override {}
    bool HasLink(TBaseNavMeshNode*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) const override {
        return false;
    }
    bool IsVisible() override { return true; }
    bool HasLinkTo(TBaseNavMeshNode*) const override { return false; }
};

// The test terrain with one navigation node per asked cell.
class TNodeTerrain : public TTestTerrain {
public:
    TNodeTerrain() : TTestTerrain(-64, -64, 128, 128) {}
    TBaseNavMeshNode* NodeAt(std::int32_t x, std::int32_t y) override;

    std::vector<std::unique_ptr<TTestNavNode>> Nodes;
    std::vector<TGridCell> NodeCells;
};

// A mobile creature that records the script texts its triggers run.
class TScriptedMobile : public TMobile {
    ZARVO_THING_CLASS(TScriptedMobile)
public:
    void RunScriptText(const std::string& text) override { Scripts.push_back(text); }
    bool ActOnTurn() override {
        ++Acts;
        return ActAnswer ? *ActAnswer : TMobile::ActOnTurn();
    }

    std::vector<std::string> Scripts;
    int Acts = 0;
    // When set, ActOnTurn answers this instead of running the turn.
    std::optional<bool> ActAnswer;
};

class SceneTest : public WorldCoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The map's camera as the scene unit made it.
    TCamera* CameraOf(TWorld* of) const { return dynamic_cast<TCamera*>(of->Camera); }
    TInitiativeList* InitiativeOf(TWorld* of) const { return dynamic_cast<TInitiativeList*>(of->InitiativeList); }
    TPathNode* MarkerOf(TWorld* of) const { return dynamic_cast<TPathNode*>(of->PathMarker); }

    // Installs a power list with one power per trigger used by the turns:
    // each script's text is the trigger's name.
    void InstallTriggerPowers();

    std::optional<platform::FakeSystemServices> services;
    std::optional<platform::ScopedServices> scoped;
    TWorld* map = nullptr;
    TCamera* camera = nullptr;
};

}  // namespace zarvo::testing
