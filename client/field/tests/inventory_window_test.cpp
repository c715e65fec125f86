// The character window without drawing: the map-created hook, the window
// of each creature found or made by the list, showing and closing with the
// placement window, the grid placement of carried items, and windows that
// outlive their creature or placement window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/field/inventory_window.h"
#include "client/field/tests/sheet_fixture.h"
#include "client/world/world_lock.h"

namespace zarvo::testing {
namespace {

using InventoryWindowTest = SheetTest;

// ============================================================================
// The hook and the window's defaults
// ============================================================================

TEST_F(InventoryWindowTest, EveryMapGetsAListAndAHiddenPlacementWindow) {
    // A second map beside the fixture's own shows that each new map gets its own list and
    // placement window, not one shared by all.
    TWorld* second = NewPanelMap();
    for (TWorld* m : {map, second}) {
        auto* list = dynamic_cast<TInventoryList*>(m->InventoryList.get());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Map, m);
        EXPECT_EQ(list->Count(), 0);
        TPlacementWindow* placement = list->PlacementWindow;
        ASSERT_NE(placement, nullptr);
        // The index kept in the window has to agree with the one the map reports for it, so the
        // window is really entered in the map and not just pointed to by the list.
        EXPECT_EQ(m->IndexOfThing(placement), placement->MapIndex);
        EXPECT_EQ(placement->GetWorld(), m);
        EXPECT_FALSE(placement->Visible);
        EXPECT_FALSE(placement->OnGround);
        EXPECT_EQ(placement->Creature, nullptr);
        // The last unit of the hook chain names the map last.
        EXPECT_EQ(m->UnitName, "uTallyleafControls");
    }
    EXPECT_NE(Inventory().PlacementWindow, dynamic_cast<TInventoryList&>(*second->InventoryList).PlacementWindow);
}

// A panel that was only constructed has no creature, no child and is off the ground. The size,
// position and flags further down are read from a panel that Show has made for a creature.
TEST_F(InventoryWindowTest, AWindowIsALocalHiddenPanelBelowTheCentre) {
    TLiveMobile* creature = NewCreature("Aldo");
    auto* fresh = NewThing<TInventoryPanel>();
    EXPECT_FALSE(fresh->OnGround);
    EXPECT_EQ(fresh->FirstChild, nullptr);
    EXPECT_EQ(fresh->Creature, nullptr);
    // Nothing here has put this panel in a map, so the test still owns it and has to delete it.
    delete fresh;

    Inventory().Show(creature, false);
    TInventoryPanel* window = WindowOf(creature);
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(window->ViewWidth, 0.25f);
    EXPECT_FLOAT_EQ(window->ViewHeight, 0.25f);
    EXPECT_FLOAT_EQ(window->Position.x, 0.0f);
    // Half a unit down from the centre: y grows upwards, so a negative value lies below the
    // middle.
    EXPECT_FLOAT_EQ(window->Position.y, -0.5f);
    EXPECT_TRUE(window->LocalOnly);
    EXPECT_FALSE(window->Resettable);
    EXPECT_FLOAT_EQ(window->FallSpeed, 0.0f);
    EXPECT_EQ(window->Kind, kindPanel);
    EXPECT_EQ(map->IndexOfThing(window), window->MapIndex);
    // The map reset keeps it, not removed.
    map->ResetForMapState();
    EXPECT_EQ(map->IndexOfThing(window), window->MapIndex);
    EXPECT_FALSE(window->Removed);
    // The list still finds the same panel for the creature after the reset, so a later Show can
    // reuse it instead of making a second one.
    EXPECT_EQ(WindowOf(creature), window);
}

// ============================================================================
// Showing and closing
// ============================================================================

TEST_F(InventoryWindowTest, ShowingACreatureAgainReusesItsWindowAndOthersGetTheirOwn) {
    TLiveMobile* aldo = NewCreature("Aldo");
    TLiveMobile* bren = NewCreature("Bren");
    // Counted after both creatures exist, so the rise by one further down comes from the window
    // alone.
    const int things = map->ThingCount();

    Inventory().Show(aldo, false);
    TInventoryPanel* window = WindowOf(aldo);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Visible);
    EXPECT_TRUE(window->OnGround);
    EXPECT_EQ(map->ThingCount(), things + 1);

    // The second Show must find the window by its creature. Making another would raise both the
    // window count and the map's thing count.
    Inventory().Show(aldo, false);
    EXPECT_EQ(WindowCount(), 1);
    EXPECT_EQ(WindowOf(aldo), window);
    EXPECT_EQ(map->ThingCount(), things + 1);

    Inventory().Show(bren, false);
    EXPECT_EQ(WindowCount(), 2);
    EXPECT_NE(WindowOf(bren), window);
    EXPECT_EQ(WindowOf(bren)->Creature, bren);

    // Nothing is shown for no creature (a freed creature's window is not
    // found by it either).
    Inventory().Show(nullptr, true);
    EXPECT_EQ(WindowCount(), 2);
    // The placement window was asked for with true, yet without a creature it stays hidden as
    // well.
    EXPECT_FALSE(Inventory().PlacementWindow->Visible);
}

// The list has a single placement window for all creatures. Show with false leaves it alone,
// neither visible nor tied to the creature; only true points it at the creature and makes it
// visible.
TEST_F(InventoryWindowTest, ThePlacementWindowShowsTheCreatureOnlyWhenAskedFor) {
    TLiveMobile* aldo = NewCreature("Aldo");
    TPlacementWindow* placement = Inventory().PlacementWindow;

    Inventory().Show(aldo, false);
    EXPECT_FALSE(placement->Visible);
    EXPECT_EQ(placement->Creature, nullptr);

    Inventory().Show(aldo, true);
    EXPECT_TRUE(placement->Visible);
    EXPECT_TRUE(placement->OnGround);
    EXPECT_EQ(placement->Creature, aldo);
    EXPECT_FLOAT_EQ(placement->Position.x, -0.14f);
    EXPECT_FLOAT_EQ(placement->Position.y, -0.27f);
}

TEST_F(InventoryWindowTest, ClosingAWindowClosesThePlacementWindowOnlyForTheSameCreature) {
    struct Case {
        const char* what;
        bool placementShowsSameCreature;
    };
    for (const Case& c : {Case{"same creature", true}, Case{"another creature", false}}) {
        SCOPED_TRACE(c.what);
        // Both cases run on the same map, and windows of the first case stay in the list. The
        // checks therefore look windows up by creature and do not count them.
        TLiveMobile* aldo = NewCreature("Aldo");
        TLiveMobile* bren = NewCreature("Bren");
        Inventory().Show(aldo, true);
        // This moves the one placement window from aldo to bren, so closing aldo's window
        // afterwards must leave it open.
        if (!c.placementShowsSameCreature) Inventory().Show(bren, true);
        TInventoryPanel* window = WindowOf(aldo);
        ASSERT_NE(window, nullptr);
        TPlacementWindow* placement = Inventory().PlacementWindow;

        window->CloseClick();
        EXPECT_FALSE(window->Visible);
        // The comparison with 0 turns the flag into a bool, so that it can be compared with the
        // negated case value.
        EXPECT_EQ(placement->Visible != 0, !c.placementShowsSameCreature);
        if (!c.placementShowsSameCreature) {
            EXPECT_TRUE(WindowOf(bren)->Visible);
        }

        // The next Show brings the same window back.
        Inventory().Show(aldo, true);
        // The same pointer as before shows that CloseClick only hides a window and keeps it in the
        // list.
        EXPECT_EQ(WindowOf(aldo), window);
        EXPECT_TRUE(window->Visible);
        // In the second case the placement window was showing bren until now; this Show takes it
        // back to aldo.
        EXPECT_TRUE(placement->Visible);
    }
}

TEST_F(InventoryWindowTest, ClosingDropsTheKeyboardFocusOfTheWindowsChildren) {
    TLiveMobile* aldo = NewCreature("Aldo");
    Inventory().Show(aldo, true);
    TInventoryPanel* window = WindowOf(aldo);
    auto* edit = NewThing<TEditPanel>();
    // The edit field has to hang below the window, since closing drops the focus for panels inside
    // the window being closed. A focus left there would point at a panel that is no longer shown.
    AddPanelChild(map, window, edit);
    map->KeyFocusPanel = edit;
    window->CloseClick();
    EXPECT_EQ(map->KeyFocusPanel, nullptr);
}

TEST_F(InventoryWindowTest, ClicksOnTheWindowsThemselvesDoNothing) {
    TLiveMobile* aldo = NewCreature("Aldo");
    Inventory().Show(aldo, true);
    TInventoryPanel* window = WindowOf(aldo);
    map->StatusText = "kept";
    window->Click();
    // With a hint set, a click that wrote hints to the status line would replace "kept" and be
    // noticed.
    Inventory().PlacementWindow->Hint = "a hint";
    Inventory().PlacementWindow->Click();
    EXPECT_EQ(map->StatusText, "kept");
    EXPECT_TRUE(window->Visible);
    EXPECT_TRUE(Inventory().PlacementWindow->Visible);
}

// ============================================================================
// Placing items
// ============================================================================

struct TCell {
    // Both count from 0, and the highest Row is filled first. In a list of expected cells, -1 in
    // both stands for an item that finds no place.
    std::int32_t Column, Row;
    // Lets EXPECT_EQ compare column and row in one step.
    bool operator==(const TCell&) const = default;
};

// Rows are tried from rows - 1 down to 0, and columns from 0 up within each row. With (0, 9) and
// (2, 9) taken in a 10 x 10 grid, three new items go to (1, 9), (3, 9) and (4, 9).
TEST_F(InventoryWindowTest, ItemsGoToTheLowestFreeColumnOfTheHighestRowWithAFreeCell) {
    struct Case {
        const char* what;
        std::int32_t columns, rows;
        // Cells already taken by placed items.
        std::vector<TCell> taken;
        // Where the next three items go; {-1, -1} = left unplaced.
        std::vector<TCell> expected;
    };
    // In the 2 x 2 case three of four cells are taken, so the first new item gets (0, 0) and the
    // other two stay unplaced. A size of zero or less gives no cells at all, even if the other
    // size is positive.
    const std::vector<Case> cases = {
        {"empty 10 x 10", 10, 10, {}, {{0, 9}, {1, 9}, {2, 9}}},
        {"a gap in the top row", 10, 10, {{0, 9}, {2, 9}}, {{1, 9}, {3, 9}, {4, 9}}},
        {"top row full", 3, 3, {{0, 2}, {1, 2}, {2, 2}}, {{0, 1}, {1, 1}, {2, 1}}},
        {"one cell left, low down", 2, 2, {{0, 1}, {1, 1}, {1, 0}}, {{0, 0}, {-1, -1}, {-1, -1}}},
        {"a full grid", 2, 1, {{0, 0}, {1, 0}}, {{-1, -1}, {-1, -1}, {-1, -1}}},
        {"no grid", 0, 0, {}, {{-1, -1}, {-1, -1}, {-1, -1}}},
        {"negative sizes", -3, 5, {}, {{-1, -1}, {-1, -1}, {-1, -1}}},
        {"10 columns, 4 rows", 10, 4, {}, {{0, 3}, {1, 3}, {2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLiveMobile* creature = NewCreature("Carrier");
        // On a creature InventoryX and InventoryY are the size of its grid; on an item the same
        // fields are the cell it lies in.
        creature->InventoryX = c.columns;
        creature->InventoryY = c.rows;
        for (const TCell& cell : c.taken) {
            Thing* item = Carry(creature, "taken");
            // The flag is set by hand, so the cell counts as taken without PlaceItem having chosen
            // it.
            item->InventoryPlaced = 1;
            item->InventoryX = cell.Column;
            item->InventoryY = cell.Row;
        }
        Inventory().Show(creature, false);
        TInventoryPanel* window = WindowOf(creature);
        for (const TCell& expected : c.expected) {
            Thing* item = Carry(creature, "new");
            // Each item stays with the creature once placed, so its cell is taken when the next
            // one is placed.
            window->PlaceItem(item);
            if (expected.Column < 0) {
                // The flag alone tells whether an item is placed. The coordinates stay at (10,
                // 10), which lies outside a 10 x 10 grid, whose last cell is (9, 9).
                EXPECT_FALSE(item->InventoryPlaced);
                // It keeps its stored cell.
                EXPECT_EQ((TCell{item->InventoryX, item->InventoryY}), (TCell{10, 10}));
            } else {
                EXPECT_TRUE(item->InventoryPlaced);
                EXPECT_EQ((TCell{item->InventoryX, item->InventoryY}), expected);
            }
        }
    }
}

TEST_F(InventoryWindowTest, OnlyPlacedItemsOfThisCreatureTakeACell) {
    TLiveMobile* aldo = NewCreature("Aldo");
    TLiveMobile* bren = NewCreature("Bren");
    aldo->InventoryX = 2;
    aldo->InventoryY = 1;
    // An unplaced item of aldo's whose stored cell is (0, 0), and a placed
    // item of bren's at (1, 0): neither takes aldo's cells.
    Thing* unplaced = Carry(aldo, "loose");
    // The grid has just the cells (0, 0) and (1, 0). If this stored cell counted although the item
    // is not placed, the new item would land in (1, 0).
    unplaced->InventoryX = 0;
    unplaced->InventoryY = 0;
    Thing* others = Carry(bren, "others");
    others->InventoryPlaced = 1;
    others->InventoryX = 1;
    others->InventoryY = 0;
    Inventory().Show(aldo, false);
    Thing* item = Carry(aldo, "new");
    WindowOf(aldo)->PlaceItem(item);
    EXPECT_EQ((TCell{item->InventoryX, item->InventoryY}), (TCell{0, 0}));
}

TEST_F(InventoryWindowTest, AWildGridSizeIsFilledAsTheLargestGrid) {
    TLiveMobile* creature = NewCreature("Giant");
    // Two billion still fits in 32 bits, but the product of both sizes does not. Columns and rows
    // are therefore each cut to kMaxInventoryCells before the grid is searched.
    creature->InventoryX = 2000000000;
    creature->InventoryY = 2000000000;
    EXPECT_EQ(InventoryColumns(*creature), kMaxInventoryCells);
    EXPECT_EQ(InventoryRows(*creature), kMaxInventoryCells);
    Inventory().Show(creature, false);
    Thing* item = Carry(creature, "ring");
    WindowOf(creature)->PlaceItem(item);
    // Rows count from 0, so the top row of the cut grid is kMaxInventoryCells - 1.
    EXPECT_EQ((TCell{item->InventoryX, item->InventoryY}), (TCell{0, kMaxInventoryCells - 1}));
}

TEST(InventoryEdges, FollowTheGridSize) {
    struct Case {
        std::int32_t columns, rows;
        float lowX, highX, lowY, highY;
    };
    // The low edges stay fixed and the high edges move by 0.05 per cell. From 1 to 10 columns
    // HighX grows by 9 x 0.05 = 0.45, from 0.0075 to 0.4575; from 4 to 10 rows HighY grows by 0.3,
    // from 0.17 to 0.47.
    for (const Case& c : {Case{10, 10, -0.0325f, 0.4575f, -0.045f, 0.47f},
                          Case{10, 4, -0.0325f, 0.4575f, -0.045f, 0.17f},
                          Case{1, 1, -0.0325f, 0.0075f, -0.045f, 0.02f}}) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        const TInventoryEdges e = InventoryEdges(c.columns, c.rows);
        // Steps of 0.05 have no exact float value, so the edges are compared with a small
        // tolerance.
        EXPECT_NEAR(e.LowX, c.lowX, 1e-6f);
        EXPECT_NEAR(e.HighX, c.highX, 1e-6f);
        EXPECT_NEAR(e.LowY, c.lowY, 1e-6f);
        EXPECT_NEAR(e.HighY, c.highY, 1e-6f);
    }
}

// ============================================================================
// Freed things
// ============================================================================

TEST_F(InventoryWindowTest, AFreedCreatureLeavesItsWindowsEmpty) {
    TLiveMobile* aldo = NewCreature("Aldo");
    Inventory().Show(aldo, true);
    TInventoryPanel* window = WindowOf(aldo);
    // Freeing the creature must clear the pointer in both windows, or they would keep the address
    // of a freed object. The windows themselves stay.
    map->FreeThing(aldo);
    EXPECT_EQ(window->Creature, nullptr);
    EXPECT_EQ(Inventory().PlacementWindow->Creature, nullptr);
    // A later creature gets a window of its own.
    TLiveMobile* bren = NewCreature("Bren");
    Inventory().Show(bren, true);
    // The ownerless window is not handed to the next creature. As its pointer was cleared, it
    // could not match even if bren were created at aldo's old address.
    EXPECT_NE(WindowOf(bren), window);
    EXPECT_EQ(WindowCount(), 2);
}

TEST_F(InventoryWindowTest, FreedWindowsLeaveTheList) {
    TLiveMobile* aldo = NewCreature("Aldo");
    Inventory().Show(aldo, true);
    // Here the window is freed while its creature lives on, so the list has to drop its entry by
    // itself.
    map->FreeThing(WindowOf(aldo));
    EXPECT_EQ(WindowCount(), 0);
    map->FreeThing(Inventory().PlacementWindow);
    // The list's own pointer becomes null, so from here on Show has to check it even when the
    // placement window is asked for.
    EXPECT_EQ(Inventory().PlacementWindow, nullptr);
    // Showing goes on without the placement window.
    Inventory().Show(aldo, true);
    ASSERT_NE(WindowOf(aldo), nullptr);
    EXPECT_TRUE(WindowOf(aldo)->Visible);
}

}  // namespace
}  // namespace zarvo::testing
