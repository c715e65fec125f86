#pragma once
// The fixture of the lighting, weather, interactive-item and wall tests: the
// world core with the environment units started in their hook order, fixed
// dice, and one map with the test camera, initiative list and a terrain of
// one grid around the origin.

#include <gtest/gtest.h>

#include "client/world/interactive_items.h"
#include "client/world/tests/world_test_support.h"
#include "client/world/walls.h"
#include "client/world/weather.h"
#include "client/world/world_lighting.h"
#include "platform/system_services.h"

namespace zarvo::testing {

class EnvironmentTest : public WorldCoreTest {
protected:
    void SetUp() override {
        WorldCoreTest::SetUp();
        InitBasicObjects();
        InitWeatherEffects();
        InitWorldLighting();
        InitLightSources();
        map = NewMap();
        InstallServices(map);
        terrain = InstallTerrain(map);
        camera = static_cast<TTestCamera*>(map->Camera);
    }
    void TearDown() override {
        WorldCoreTest::TearDown();
        FinalizeBasicObjects();
    }

    TLightList& Lights() { return static_cast<TLightList&>(*map->LightList); }
    TSun& Sun() { return static_cast<TSun&>(*map->LightList->Sun); }
    TSky& Sky() { return static_cast<TSky&>(*map->LightList->Sky); }
    TAtmosphericFade& Fade() { return static_cast<TAtmosphericFade&>(*map->LightList->Fade); }
    TRain& Rain() { return static_cast<TRain&>(*map->Environment->Rain); }
    TSnow& Snow() { return static_cast<TSnow&>(*map->Environment->Snow); }

    platform::FakeSystemServices dice;
    platform::ScopedServices scopedDice{dice};
    TWorld* map = nullptr;
    TTestTerrain* terrain = nullptr;
    TTestCamera* camera = nullptr;
};

}  // namespace zarvo::testing
