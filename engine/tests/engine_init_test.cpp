#include "engine/engine_init.h"

#include <gtest/gtest.h>

#include "engine/element_clipboard.h"
#include "engine/modifier_overlays.h"
#include "engine/modifiers.h"
#include "engine/textures.h"
#include "engine/vector_math.h"

namespace vn3d {
namespace {

// After start-up every piece of the unit state is in place; a second call
// changes nothing, and start-up after shut-down makes it again.
TEST(EngineInit, MakesTheUnitStateOnce) {
    engine::Init();
    ASSERT_NE(DefaultTextureTable, nullptr);
    EXPECT_EQ(CurrentTextureTable, DefaultTextureTable);
    EXPECT_EQ(dynamic_cast<TTextureTable*>(DefaultTextureTable), nullptr);
    EXPECT_EQ(LastBoundTexture, -1);
    EXPECT_EQ(ElementClipboardFormat, "st_DXFProcCBF");
    EXPECT_EQ(SinDeg(90), 1);
    EXPECT_EQ(CosDeg(180), -1);
    TModelPtr model{NewModel()};
    EXPECT_NE(dynamic_cast<TModifierList*>(ModifierListFactory(model.get()).get()), nullptr);
    EXPECT_EQ(SkinOverlayDrawer, &DrawSkinOverlay);

    TBaseTextureTable* table = DefaultTextureTable;
    engine::Init();
    EXPECT_EQ(DefaultTextureTable, table);
    engine::Done();
    EXPECT_EQ(DefaultTextureTable, nullptr);
    EXPECT_EQ(CurrentTextureTable, nullptr);
    engine::Init();
    EXPECT_NE(DefaultTextureTable, nullptr);
}

}  // namespace
}  // namespace vn3d
