#include "client/field/inventory_window.h"

#include <GL/gl.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "client/world/root.h"
#include "client/world/startup_services.h"
#include "client/world/world_gl_state.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/model_drawing.h"
#include "engine/model_records.h"
#include "engine/textures.h"
#include "platform/system_services.h"
#include "platform/text.h"

namespace zarvo {

namespace {

TWorldProc previousWorldCreated = nullptr;
TThingUnlinkedProc previousThingUnlinked = nullptr;

constexpr float kHalfCell = kInventoryCellSize * 0.5f;
// The border's strips are this wide and one tile this long.
constexpr float kBorderWidth = 0.0125f;
constexpr float kEdgeTileLength = 0.025f;
// Depths of the border: the edge strips in front of the corners, both in
// front of the cells.
constexpr float kEdgeDepth = -0.1f;
constexpr float kCornerDepth = -0.05f;
// The border picture is an atlas: the edge tile, then the corners of the
// low-X side, then those of the high-X side, across S; low-Y corners in
// the lower half of T, high-Y corners in the upper.
constexpr float kEdgeTileS = 0.328f;
constexpr float kLowCornerS = 0.578f;
constexpr float kHighCornerS = 0.828f;
// The windows' pictures are drawn through the background's alpha.
constexpr std::uint8_t kInventoryAlpha = 192;
constexpr std::int32_t kBorderAlphaThreshold = 1;
// Items are drawn this far in front of their cells.
constexpr float kItemDepth = -0.1f;

// The texture of a window picture in the map's texture table: found by its
// name, or added under the name followed by a random number 0..999 and
// loaded from the program's "images\<name>.bmp". The added name differs
// from the looked-up one, so each window loads a copy of its own; a
// missing picture leaves the texture empty and the face still draws.
struct TWindowTextureSetup {
    std::uint8_t Alpha = 255;
    bool AlphaFromBrightness = false;
    std::int32_t AlphaThreshold = 10000;
};
vn3d::TTextureClass* FindOrAddWindowTexture(TWorld* map, std::string_view name, const TWindowTextureSetup& setup) {
    if (!map || !map->TextureTable) return nullptr;
    vn3d::TTextureTable& table = *map->TextureTable;
    auto lock = table.Lock();
    if (vn3d::TTextureClass* found = table.FindByWideName(platform::Cp1252ToUtf16(name))) return found;
    const std::string added = std::string(name) + std::to_string(platform::Random(1000));
    vn3d::TTextureClass* texture = table.AddTexture(0, 0, platform::Cp1252ToUtf16(added));
    if (!texture) return nullptr;
    texture->Alpha = setup.Alpha;
    if (setup.AlphaFromBrightness) {
        texture->AlphaFromBrightness = 1;
        texture->AlphaThreshold = setup.AlphaThreshold;
    }
    texture->LoadTextureFile(FindProgramFile("images\\" + std::string(name) + ".bmp"));
    return texture;
}

void BindOrUnbind(vn3d::TTextureClass* texture) {
    if (texture)
        vn3d::BindTexture(texture);
    else
        vn3d::BindGLTexture(0);
}

// A quad from (x, y) over w x h at depth z, texture S s0..s1 and T t0..t1,
// its corners listed from S-low/T-low.
void CornerQuad(float x, float y, float w, float h, float z, float s0, float s1, float t0, float t1) {
    glTexCoord2f(s0, t0);
    glVertex3f(x, y, z);
    glTexCoord2f(s1, t0);
    glVertex3f(x + w, y, z);
    glTexCoord2f(s1, t1);
    glVertex3f(x + w, y + h, z);
    glTexCoord2f(s0, t1);
    glVertex3f(x, y + h, z);
}

// The tiles of a strip: the low-X and high-X strips run up from -0.0125
// in steps of 0.025 while below (rows - 1) x 0.05, the high-Y and low-Y
// strips right from -0.0125 in steps of 0.0125 while below
// (columns - 1) x 0.05. Counted in whole steps, so float steps cannot add
// or drop a tile at the end.
std::int32_t SideStripTiles(std::int32_t rows) { return std::max(0, 2 * (rows - 1) + 1); }
std::int32_t TopStripTiles(std::int32_t columns) { return std::max(0, 4 * (columns - 1) + 1); }

// Drops a placement window that is being freed from the map's list, and
// hides the close button of a window that is being freed: the button loses
// its parent and would otherwise stand alone in the view.
void ForgetInventoryThing(TWorld* map, Thing* thing) {
    if (previousThingUnlinked) previousThingUnlinked(map, thing);
    if (!map || !thing) return;
    if (auto* list = dynamic_cast<TInventoryList*>(map->InventoryList.get()))
        if (list->PlacementWindow == thing) list->PlacementWindow = nullptr;
    if (auto* window = dynamic_cast<TInventoryPanel*>(thing); window && window->CloseButton)
        window->CloseButton->OnGround = 0;
}

}  // namespace

std::int32_t InventoryColumns(const Thing& creature) { return std::clamp(creature.InventoryX, 0, kMaxInventoryCells); }

std::int32_t InventoryRows(const Thing& creature) { return std::clamp(creature.InventoryY, 0, kMaxInventoryCells); }

TInventoryEdges InventoryEdges(std::int32_t columns, std::int32_t rows) {
    TInventoryEdges e;
    e.LowX = -0.025f - 0.0125f + 0.005f;
    e.HighX = static_cast<float>(columns - 1) * kInventoryCellSize + 0.025f - 0.0125f - 0.005f;
    e.LowY = -0.05f + 0.005f;
    e.HighY = static_cast<float>(rows) * kInventoryCellSize - 0.025f - 0.005f;
    return e;
}

// ============================================================================
// TInventoryPanel
// ============================================================================

void TInventoryPanel::Create() {
    TBaseInventoryPanel::Create();
    FirstChild = nullptr;
    ChildCount = 0;
    NextSibling = nullptr;
    OnGround = 0;
    Resettable = 0;
    FallSpeed = 0;
    // Like every in-view panel it has no model: placement would otherwise
    // build the stand-in model for it.
    OwnsModel = 0;
    ViewWidth = 0.25f;
    ViewHeight = 0.25f;
    LocalOnly = 1;
    SetY(-0.5f);
}

void TInventoryPanel::Render(std::int32_t pass) {
    if (!Creature) return;
    RenderPanelTree(*this, pass);
}

void TInventoryPanel::DrawSelf(bool picking) {
    if (!Creature) return;
    TWorld* map = GetWorld();
    const std::int32_t columns = InventoryColumns(*Creature);
    const std::int32_t rows = InventoryRows(*Creature);
    LoadTextures(map);
    DrawCells(map, columns, rows);
    BindOrUnbind(Border);
    DrawBorder(columns, rows);
    PlaceCloseButton(map, InventoryEdges(columns, rows));
    DrawItems(map, picking);
}

void TInventoryPanel::ForgetThing(Thing* gone) {
    TBaseInventoryPanel::ForgetThing(gone);
    if (CloseButton == gone) CloseButton = nullptr;
}

void TInventoryPanel::LoadTextures(TWorld* map) {
    if (!Background) Background = FindOrAddWindowTexture(map, kInventoryBackgroundTexture, {kInventoryAlpha});
    if (!Border)
        Border = FindOrAddWindowTexture(map, kInventoryBorderTexture, {kInventoryAlpha, true, kBorderAlphaThreshold});
}

void TInventoryPanel::DrawCells(TWorld* map, std::int32_t columns, std::int32_t rows) {
    WorldLighting(map, false);
    WorldTexturing(map, true);
    BindOrUnbind(Background);
    for (std::int32_t c = 0; c < columns; ++c) {
        for (std::int32_t r = 0; r < rows; ++r) {
            const float x = static_cast<float>(c) * kInventoryCellSize;
            const float y = static_cast<float>(r) * kInventoryCellSize;
            glBegin(GL_TRIANGLE_FAN);
            glNormal3f(0.0f, 0.0f, 1.0f);
            glTexCoord2f(0.5f, 0.5f);
            glVertex3f(x, y, 0.0f);
            glTexCoord2f(1.0f, 0.0f);
            glVertex3f(x - kHalfCell, y - kHalfCell, 0.0f);
            glTexCoord2f(1.0f, 1.0f);
            glVertex3f(x + kHalfCell, y - kHalfCell, 0.0f);
            glTexCoord2f(0.0f, 1.0f);
            glVertex3f(x + kHalfCell, y + kHalfCell, 0.0f);
            glTexCoord2f(0.0f, 0.0f);
            glVertex3f(x - kHalfCell, y + kHalfCell, 0.0f);
            glTexCoord2f(1.0f, 0.0f);
            glVertex3f(x - kHalfCell, y - kHalfCell, 0.0f);
            glEnd();
        }
    }
}

void TInventoryPanel::DrawBorder(std::int32_t columns, std::int32_t rows) {
    const TInventoryEdges e = InventoryEdges(columns, rows);
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 0.0f, 1.0f);
    // The low-X and high-X strips: the edge tile upright.
    for (float x : {e.LowX, e.HighX + kBorderWidth}) {
        for (std::int32_t i = 0; i < SideStripTiles(rows); ++i) {
            const float y = -0.0125f + static_cast<float>(i) * kEdgeTileLength;
            CornerQuad(x, y, kBorderWidth, kEdgeTileLength, kEdgeDepth, 0.0f, kEdgeTileS, 0.0f, 1.0f);
        }
    }
    // The high-Y and low-Y strips: the edge tile turned on its side.
    for (float y : {e.HighY, e.LowY}) {
        for (std::int32_t i = 0; i < TopStripTiles(columns); ++i) {
            const float x = -0.0125f + static_cast<float>(i) * kBorderWidth;
            glTexCoord2f(kEdgeTileS, 0.0f);
            glVertex3f(x, y, kEdgeDepth);
            glTexCoord2f(kEdgeTileS, 1.0f);
            glVertex3f(x + kBorderWidth, y, kEdgeDepth);
            glTexCoord2f(0.0f, 1.0f);
            glVertex3f(x + kBorderWidth, y + kEdgeTileLength, kEdgeDepth);
            glTexCoord2f(0.0f, 0.0f);
            glVertex3f(x, y + kEdgeTileLength, kEdgeDepth);
        }
    }
    // The corners.
    CornerQuad(e.LowX, e.HighY - 0.0125f, 0.02f, 0.0375f, kCornerDepth, kEdgeTileS, kLowCornerS, 0.5f, 1.0f);
    CornerQuad(e.LowX, e.LowY, 0.02f, 0.0375f, kCornerDepth, kEdgeTileS, kLowCornerS, 0.0f, 0.5f);
    CornerQuad(e.HighX, e.HighY - 0.025f, 0.025f, 0.05f, kCornerDepth, kLowCornerS, kHighCornerS, 0.5f, 1.0f);
    CornerQuad(e.HighX, e.LowY, 0.025f, 0.0375f, kCornerDepth, kLowCornerS, kHighCornerS, 0.0f, 0.5f);
    glEnd();
}

void TInventoryPanel::PlaceCloseButton(TWorld* map, const TInventoryEdges& edges) {
    if (!CloseButton) {
        auto* button = NewThing<TButtonPanel>();
        button->ViewWidth = 0.012f;
        button->ViewHeight = 0.025f;
        button->Text = "X";
        button->Caption = "Close this window";
        // The window is reached through the button's parent, which is
        // cleared when the window is freed.
        button->OnClick = [](TButtonPanel* clicked) {
            if (auto* window = dynamic_cast<TInventoryPanel*>(clicked ? clicked->ParentPanel : nullptr))
                window->CloseClick();
        };
        AddPanelChild(map, this, button);
        CloseButton = button;
    }
    CloseButton->SetX(edges.HighX + 0.0375f);
    CloseButton->SetY(edges.HighY);
}

void TInventoryPanel::DrawItems(TWorld* map, bool picking) {
    WorldLighting(map, true);
    WorldTexturing(map, true);
    if (!Creature->IsMobile() || !Creature->CarriedItems) return;
    // A copy: placing an item never changes the list, but a drawn model
    // may call back into code that does.
    const std::vector<Thing*> items = Creature->CarriedItems->Items;
    for (Thing* item : items) {
        if (!item) continue;
        item->BeginBusy();
        vn3d::TModelRecord* model = item->CurrentModel();
        if (model) {
            if (item->InventoryScale == 0.0f) {
                const float width = model->BoundsMax.x - model->BoundsMin.x;
                const float depth = model->BoundsMax.z - model->BoundsMin.z;
                float largest = std::max(width, depth);
                if (largest == 0.0f) largest = 1.0f;
                item->InventoryScale = kInventoryCellSize / largest;
            }
            if (!item->InventoryPlaced) PlaceItem(item);
            glPushMatrix();
            glTranslatef(static_cast<float>(item->InventoryX) * kInventoryCellSize,
                         static_cast<float>(item->InventoryY) * kInventoryCellSize, kItemDepth);
            glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
            if (picking) glLoadName(static_cast<GLuint>(item->MapIndex));
            if (item->InventoryScale != 1.0f)
                glScalef(item->InventoryScale, item->InventoryScale, item->InventoryScale);
            vn3d::DrawModelDefault(model);
            glPopMatrix();
        }
        item->EndBusy();
    }
}

void TInventoryPanel::PlaceItem(Thing* item) {
    if (!item || !Creature || !Creature->CarriedItems) return;
    const std::int32_t columns = InventoryColumns(*Creature);
    const std::int32_t rows = InventoryRows(*Creature);
    const auto occupied = [this, item](std::int32_t column, std::int32_t row) {
        for (Thing* other : Creature->CarriedItems->Items)
            if (other && other != item && other->InventoryPlaced && other->InventoryX == column &&
                other->InventoryY == row)
                return true;
        return false;
    };
    for (std::int32_t row = 0; row < rows; ++row) {
        for (std::int32_t column = 0; column < columns; ++column) {
            if (occupied(column, row)) continue;
            item->InventoryPlaced = 1;
            item->InventoryX = column;
            item->InventoryY = row;
            break;
        }
    }
}

void TInventoryPanel::CloseClick() {
    Close();
    TWorld* map = GetWorld();
    TWorldLockGuard lock(WorldLock());
    auto* list = map ? dynamic_cast<TInventoryList*>(map->InventoryList.get()) : nullptr;
    TPlacementWindow* placement = list ? list->PlacementWindow : nullptr;
    if (placement && placement->Creature == Creature) placement->Close();
}

// ============================================================================
// TPlacementWindow
// ============================================================================

void TPlacementWindow::Create() {
    TZPanel::Create();
    OnGround = 0;
}

void TPlacementWindow::DrawSelf(bool) {
    TWorld* map = GetWorld();
    if (!Body) Body = FindOrAddWindowTexture(map, kPlacementBodyTexture, {});
    const TFanVertex rim[] = {
        {-0.1f, -0.25f, 0.0f, 0.0f}, {0.1f, -0.25f, 1.0f, 0.0f}, {0.1f, 0.25f, 1.0f, 1.0f},
        {-0.1f, 0.25f, 0.0f, 1.0f},  {-0.1f, -0.25f, 0.0f, 0.0f},
    };
    DrawTexturedFan(map, Body, rim);
}

void TPlacementWindow::ForgetThing(Thing* gone) {
    TZPanel::ForgetThing(gone);
    if (Creature == gone) Creature = nullptr;
}

// ============================================================================
// TInventoryList
// ============================================================================

TInventoryPanel* TInventoryList::FindWindow(const Thing* creature) const {
    for (Thing* thing : Items) {
        auto* window = dynamic_cast<TInventoryPanel*>(thing);
        if (window && window->Creature == creature) return window;
    }
    return nullptr;
}

void TInventoryList::Show(Thing* creature, bool withPlacement) {
    // A window without a creature draws nothing; and a search for nothing
    // would find a window whose creature was freed.
    if (!creature) return;
    TWorldLockGuard lock(WorldLock());
    TInventoryPanel* window = FindWindow(creature);
    if (!window) {
        window = NewThing<TInventoryPanel>();
        if (Map) Map->AddThing(window);
        Append(window);
    }
    window->Creature = creature;
    window->SetVisible(1);
    window->OnGround = 1;
    if (withPlacement && PlacementWindow) {
        PlacementWindow->SetVisible(1);
        PlacementWindow->OnGround = 1;
        PlacementWindow->SetX(-0.14f);
        PlacementWindow->SetY(-0.27f);
        PlacementWindow->Creature = creature;
    }
}

// ============================================================================
// Start-up
// ============================================================================

void AttachInventoryList(TWorld* map) {
    if (previousWorldCreated) previousWorldCreated(map);
    if (!map) return;
    map->SetUnitName("uTallyleafControls");
    auto list = std::make_unique<TInventoryList>();
    list->Map = map;
    auto* placement = NewPanel<TPlacementWindow>(map);
    map->AddThing(placement);
    placement->SetVisible(0);
    list->PlacementWindow = placement;
    TWorldLockGuard lock(WorldLock());
    map->InventoryList = std::move(list);
}

void InitInventoryWindows() {
    if (OnWorldCreated != &AttachInventoryList) previousWorldCreated = ChainWorldCreated(&AttachInventoryList);
    if (OnThingUnlinked != &ForgetInventoryThing) {
        previousThingUnlinked = OnThingUnlinked;
        OnThingUnlinked = &ForgetInventoryThing;
    }
}

}  // namespace zarvo
