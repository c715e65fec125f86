#pragma once
// The built-in character window: for a creature, a grid of inventory cells
// with the creature's carried items lying in them as small 3D models, a
// decorated border and a close button; beside it the body picture window
// for placing equipment. The client opens it for a character sheet when
// the sheet plug-in has no draw entry, and beside a plug-in sheet too.
//
//   TInventoryPanel    the window of one creature; made on its first Show
//                      and kept in the map (hidden when closed)
//   TPlacementWindow   the body picture, one per map
//   TInventoryList     the map's windows (its InventoryList slot), which
//                      finds or makes the window of a creature
//   AttachInventoryList / InitInventoryWindows
//                      the map-created hook that makes the list and the
//                      placement window of every map ("uTallyleafControls")
//
// Inventory fields of a thing: a creature's grid is InventoryX columns by
// InventoryY rows (10 by 10 unless set); a carried item's cell is column
// InventoryX, row InventoryY, valid while InventoryPlaced is set. Cell
// (c, r) has its centre at (c x 0.05, r x 0.05) from the window's origin
// and is 0.05 square. The items' pick names are their map indexes, so the
// field's picking hits carried items in the window.
//
// Threads: Show and the close button run on the field's message thread or
// the main thread and change the windows under the world lock; drawing
// runs on the render thread, which holds the world lock while it draws the
// map's panels.

#include <cstdint>

#include "client/field/panel_controls.h"
#include "client/field/zpanel.h"
#include "client/world/panel_base.h"

namespace vn3d {
class TTextureClass;
}

namespace zarvo {

class TWorld;

// The windows' pictures, loaded from the program's "images\<name>.bmp": the
// cell background, the border atlas and the body beside the grid.
inline constexpr const char* kInventoryBackgroundTexture = "zv_InventoryBackground";
inline constexpr const char* kInventoryBorderTexture = "zv_InventoryBorder";
inline constexpr const char* kPlacementBodyTexture = "zv_InventoryMale";

// Cell geometry of the inventory grid, in view units.
inline constexpr float kInventoryCellSize = 0.05f;
// Grids larger than this many cells on a side are drawn and filled as this
// many: a creature's grid size comes from outside, and a wild value must
// not stall the render thread.
inline constexpr std::int32_t kMaxInventoryCells = 100;

// A creature's grid size, clamped to 0..kMaxInventoryCells.
std::int32_t InventoryColumns(const Thing& creature);
std::int32_t InventoryRows(const Thing& creature);

// The border's edge lines of a grid, relative to the window's origin.
struct TInventoryEdges {
    float LowX = 0;
    float HighX = 0;
    float LowY = 0;
    float HighY = 0;
};
TInventoryEdges InventoryEdges(std::int32_t columns, std::int32_t rows);

// ============================================================================
// TInventoryPanel
// ============================================================================
class TInventoryPanel : public TBaseInventoryPanel {
    ZARVO_THING_CLASS(TInventoryPanel)
public:
    // Empty chain, hidden, 0.25 x 0.25 at y -0.5; LocalOnly; keeps its
    // place on a map reset, does not sink and has no model of its own.
    void Create() override;

    // Only with a creature: pick name, the face at the position, the shown
    // children 0.1 nearer.
    void Render(std::int32_t pass) override;
    // Clicks on the window itself do nothing.
    void Click() override {}
    // The cells, the border, the close button's place and the carried items
    // (placing those that have no cell yet); nothing without a creature.
    void DrawSelf(bool picking) override;
    void ForgetThing(Thing* gone) override;

    // Puts the item in a free cell: the rows are scanned upwards and the
    // item moves to the first free cell of every row that has one, so it
    // ends in the highest row with a free cell, at that row's lowest free
    // column. In a full grid the item stays unplaced.
    void PlaceItem(Thing* item);
    // Closes the window, and the placement window when it shows the same
    // creature.
    void CloseClick();

    // Made on the first draw.
    TButtonPanel* CloseButton = nullptr;
    vn3d::TTextureClass* Background = nullptr;
    vn3d::TTextureClass* Border = nullptr;

private:
    void LoadTextures(TWorld* map);
    void DrawCells(TWorld* map, std::int32_t columns, std::int32_t rows);
    void DrawBorder(std::int32_t columns, std::int32_t rows);
    void PlaceCloseButton(TWorld* map, const TInventoryEdges& edges);
    void DrawItems(TWorld* map, bool picking);
};

// ============================================================================
// TPlacementWindow
// ============================================================================
class TPlacementWindow : public TZPanel {
    ZARVO_THING_CLASS(TPlacementWindow)
public:
    // TZPanel defaults, hidden.
    void Create() override;
    // Clicks on the picture do nothing.
    void Click() override {}
    // The body picture, 0.2 x 0.5 centred on the origin.
    void DrawSelf(bool picking) override;
    void ForgetThing(Thing* gone) override;

    vn3d::TTextureClass* Body = nullptr;
    // The creature whose equipment it shows.
    Thing* Creature = nullptr;
};

// ============================================================================
// TInventoryList
// ============================================================================
class TInventoryList : public TBaseInventoryList {
public:
    // Finds the creature's window (the first whose creature it is) or makes
    // one, added to the map and to the list; gives it the creature and
    // shows it. With placement the placement window shows the creature too,
    // at (-0.14, -0.27). Nothing for no creature.
    void Show(Thing* creature, bool withPlacement) override;
    // The window of the creature, or nothing.
    TInventoryPanel* FindWindow(const Thing* creature) const;

    TPlacementWindow* PlacementWindow = nullptr;
};

// The map-created hook: the hook it replaced, then the map's inventory
// list and its placement window (added to the map, invisible).
void AttachInventoryList(TWorld* map);
// Chains AttachInventoryList onto the map-created hook and lets go of freed
// windows (the list's placement window, a window's close button); call once, on the uTallyleafControls
// line of the start-up.
void InitInventoryWindows();

}  // namespace zarvo
