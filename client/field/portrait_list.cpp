/*
 * Keeps a scrollable column of creature portraits for a map, in turn order. AttachMainList gives a
 * new map its list, AddThing collects creatures and pairs each with a portrait, and Rebuild sorts
 * them and sets their places, so it has to follow additions or changed initiative. The scroll
 * buttons change the list's scroll target, Tick moves the offset towards it, and Render shifts the
 * column by that offset. Creature and portrait point at each other through ListEntry and Creature,
 * and the ForgetThing methods drop pointers to things that go away.
 */
#include "client/field/portrait_list.h"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "client/field/field.h"
#include "client/world/bitmap_fonts.h"
#include "client/world/root.h"
#include "client/world/scene_bases.h"
#include "client/world/startup_services.h"
#include "client/world/world_gl_state.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/gl_state.h"
#include "engine/textures.h"
#include "platform/text.h"

namespace zarvo {

namespace {

// The hook that was installed before this unit's own; AttachMainList passes each new map on to it.
TWorldProc previousWorldCreated = nullptr;

// Places of the list and its buttons, in the view's coordinates.
constexpr float kListX = -0.95f;
constexpr float kListY = 0.8f;
constexpr float kListHeight = 0.2f;
// Faces are drawn upward from their position, so the upper button covers y 0.965 to 1.0025 and the
// lower one -0.996 to -0.9585.
constexpr float kUpButtonY = 0.965f;
constexpr float kDownButtonY = -0.996f;
constexpr float kButtonHeight = 0.0375f;
constexpr float kButtonWidth = 0.15f;
// A click moves the scroll target by this much.
constexpr float kScrollClickStep = 1.0f;
// Closer than this, a target step lands on the target: ten steps of 0.1 in
// floats do not sum to exactly 1.
constexpr float kScrollLanding = 1e-4f;

// A width that is the given share of the view's height, measured in pixels.
void SquareWidth(TZPanel& panel, float share) {
    // Read once, so the test and the division use the same value. In a view of 1024 x 768 a share
    // of 0.15 gives 768 * 0.15 / 1024 = 0.1125; with a width of 0 the panel keeps the width it
    // had.
    const std::int32_t width = ViewportWidth;
    if (width > 0) panel.ViewWidth = static_cast<float>(ViewportHeight.load()) * share / static_cast<float>(width);
}

// A quad from the origin to (w, h) with the texture upright on it.
void DrawTexturedQuad(float w, float h) {
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(w, 0.0f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(w, h, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(0.0f, h, 0.0f);
    glEnd();
}

TListScrollButton* NewScrollButton(TWorld* map, const char* name, const char* image, float y, const char* caption) {
    auto* button = NewPanel<TListScrollButton>(map);
    // Name and path have to be set before the first draw, which uses them as the texture's table
    // name and its picture file.
    button->ButtonName = name;
    button->ImagePath = image;
    button->SetX(kListX);
    button->SetY(y);
    button->Caption = caption;
    // Stays hidden until Rebuild finds more entries than fit without scrolling.
    button->SetVisible(0);
    if (map) map->AddThing(button);
    return button;
}

// The creature's portrait, when it has one.
TPortraitPanel* PortraitOf(const Thing* creature) {
    // Gives null as well when the creature has no list entry or the entry is some other kind of
    // thing.
    return creature ? dynamic_cast<TPortraitPanel*>(creature->ListEntry) : nullptr;
}

// Shows or hides a button, telling only of a change.
void ShowButton(TListScrollButton* button, bool shown) {
    if (button && (button->Visible != 0) != shown) button->SetVisible(shown ? 1 : 0);
}

}  // namespace

// ============================================================================
// TMainList
// ============================================================================

void TMainList::Create() {
    TZPanel::Create();
    SetVisible(1);
    ScrollOffset = 0;
    ViewHeight = kListHeight;
    SetX(kListX);
    SetY(kListY);
}

void TMainList::AddParts(TWorld* map) {
    // The buttons are things of the map and not children of the list, so the shift in Render does
    // not move them and clearing the children does not drop them.
    UpButton = NewScrollButton(map, "UpScrollBtn", kScrollButtonPictures[0], kUpButtonY, "Scroll Up");
    DownButton = NewScrollButton(map, "DownScrollBtn", kScrollButtonPictures[1], kDownButtonY, "Scroll Down");
}

void TMainList::AddThing(Thing* creature) {
    if (!creature) return;
    TWorldLockGuard lock(WorldLock());
    // Adding a creature a second time leaves a single entry.
    if (!Entries.Contains(creature)) Entries.Append(creature);
    TPortraitPanel* portrait = PortraitOf(creature);
    if (!portrait) {
        portrait = NewThing<TPortraitPanel>();
        portrait->Creature = creature;
        // The new portrait gets its place in the column only at the next Rebuild.
        AddPanelChild(GetWorld(), this, portrait);
        creature->ListEntry = portrait;
    } else if (!IsDirectChild(portrait)) {
        // The portrait may have stood in a child chain before; its old link is cut so that it does
        // not bring former siblings along.
        portrait->NextSibling = nullptr;
        AddChild(portrait);
    }
}

void TMainList::Rebuild() {
    TWorldLockGuard lock(WorldLock());
    // The old links are cut first, because the portraits are chained again below in sorted order.
    ForEachChild([](TBasePanel* child) { child->NextSibling = nullptr; });
    // The base method is named explicitly: this class's own ClearChildren would empty Entries too
    // and leave nothing to rebuild.
    TZPanel::ClearChildren();
    if (Entries.Count() == 0) {
        ShowButton(UpButton, false);
        ShowButton(DownButton, false);
        return;
    }
    const bool scrolling = Entries.Count() > kPortraitsWithoutScrolling;
    ShowButton(UpButton, scrolling);
    ShowButton(DownButton, scrolling);

    // The host sends its turn order as initiative totals: lowest first.
    std::stable_sort(Entries.Items.begin(), Entries.Items.end(), [](const Thing* a, const Thing* b) {
        if (a->InitiativeTotal != b->InitiativeTotal) return a->InitiativeTotal < b->InitiativeTotal;
        // Equal totals put the lower dexterity first, and full ties keep their order. Totals and
        // dexterities of 12/14, 12/10 and 7/16 come out as 7/16, 12/10, 12/14.
        return a->Dexterity < b->Dexterity;
    });

    int row = 0;
    TWorld* map = GetWorld();
    for (Thing* creature : Entries.Items) {
        TPortraitPanel* portrait = PortraitOf(creature);
        if (!portrait) {
            // An entry whose portrait went with its map gets a new one.
            portrait = NewThing<TPortraitPanel>();
            portrait->Creature = creature;
            if (map) map->AddThing(portrait);
            creature->ListEntry = portrait;
        }
        portrait->SetX(0.0f);
        // Row 0 lies at the list's own position and each further row one portrait height lower, so
        // the portraits touch without gaps.
        portrait->SetY(-kPortraitSize * static_cast<float>(row));
        portrait->NextSibling = nullptr;
        AddChild(portrait);
        ++row;
    }
}

// The creatures keep their ListEntry, so one that is added again gets its former portrait back
// through AddThing.
void TMainList::ClearChildren() {
    TWorldLockGuard lock(WorldLock());
    TZPanel::ClearChildren();
    Entries.ClearList();
}

void TMainList::Render(std::int32_t pass) {
    WorldTexturing(GetWorld(), true);
    // A positive offset moves the column up and brings lower portraits into view, which is why the
    // Down button raises it.
    glTranslatef(0.0f, ScrollOffset, 0.0f);
    TZPanel::Render(pass);
    glTranslatef(0.0f, -ScrollOffset, 0.0f);
}

void TMainList::Tick() {
    TZPanel::Tick();
    TWorldLockGuard lock(WorldLock());
    // Hovering moves the offset itself, one step per tick, and leaves ScrollTarget alone; a
    // running animation still ends at its target.
    if (UpButton && UpButton->Hovered) ScrollOffset -= kHoverScrollStep;
    if (DownButton && DownButton->Hovered) ScrollOffset += kHoverScrollStep;
    if (!ScrollAnimating) return;
    if (ScrollTarget > ScrollOffset) {
        ScrollOffset += kTargetScrollStep;
        // Reaching the target, or coming within the landing margin, sets the offset to exactly the
        // target, so rounding errors do not build up over many clicks.
        if (ScrollOffset >= ScrollTarget - kScrollLanding) {
            ScrollOffset = ScrollTarget;
            ScrollAnimating = 0;
        }
    }
    // If the first half has just landed, offset and target are equal and this half is skipped; it
    // cannot have passed the target, so a tick animates in one direction at most.
    if (ScrollTarget < ScrollOffset) {
        ScrollOffset -= kTargetScrollStep;
        if (ScrollOffset <= ScrollTarget + kScrollLanding) {
            ScrollOffset = ScrollTarget;
            ScrollAnimating = 0;
        }
    }
}

void TMainList::ForgetThing(Thing* gone) {
    TZPanel::ForgetThing(gone);
    if (!gone) return;
    if (Entries.RemoveThing(gone) > 0) {
        // A gone creature's portrait leaves the column at once.
        auto* portrait = dynamic_cast<TPortraitPanel*>(gone->ListEntry);
        if (portrait && IsDirectChild(portrait)) portrait->DetachFromParent();
    }
    if (UpButton == gone) UpButton = nullptr;
    if (DownButton == gone) DownButton = nullptr;
}

std::vector<Thing*> TMainList::EntriesInOrder() const {
    // The caller gets a copy, in the order of the last Rebuild with creatures added since then at
    // the end.
    TWorldLockGuard lock(WorldLock());
    return Entries.Items;
}

TMainList* PortraitListOf(const TWorld* map) { return map ? dynamic_cast<TMainList*>(map->PortraitList) : nullptr; }

// ============================================================================
// TPortraitPanel
// ============================================================================

void TPortraitPanel::Create() {
    TZPanel::Create();
    ViewWidth = kPortraitSize;
    ViewHeight = kPortraitSize;
    SquareWidth(*this, kPortraitSize);
}

void TPortraitPanel::UpdateLayout() {
    TZPanel::UpdateLayout();
    // The width depends on the view's proportions, so it is worked out again with each layout to
    // keep the portrait square in pixels.
    SquareWidth(*this, kPortraitSize);
}

// Code that asks a portrait for its index gets that of its creature; a portrait without a creature
// answers with its own.
std::int32_t TPortraitPanel::GetIndex() { return Creature ? Creature->MapIndex : MapIndex; }

void TPortraitPanel::Click() {
    TWorldLockGuard lock(WorldLock());
    if (Creature) Creature->SelectExclusive(1);
}

void TPortraitPanel::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    TZPanel::HandleEvent(id, param, sender);
    if (id != evDoubleClickHovered) return;
    // Marked as handled before the checks below, so the double click counts as taken even when
    // there is no camera or creature to follow.
    if (sender.Handled) *sender.Handled = 1;
    TWorldLockGuard lock(WorldLock());
    TWorld* map = GetWorld();
    if (!map || !map->Camera || !Creature) return;
    // The camera eases toward what it follows only with the free camera on.
    const std::uint8_t freeCamera = Root ? Root->FreeCamera : 0;
    if (Root) Root->FreeCamera = 1;
    map->Camera->Follow(Creature);
    // The flag belongs to the shared root, so it is put back as soon as Follow has returned.
    if (Root) Root->FreeCamera = freeCamera;
}

void TPortraitPanel::DrawSelf(bool picking) {
    TWorld* map = GetWorld();
    const float w = ViewWidth;
    const float h = ViewHeight;
    if (picking) {
        DrawPlainQuad(map, 0.0f, 0.0f, w, h);
        return;
    }

    // The lookup runs only until the creature has its texture. Creatures with the same avatar file
    // share one table entry.
    if (Creature && !Creature->AvatarFile.empty() && !Creature->AvatarTexture && map && map->TextureTable) {
        vn3d::TTextureTable& table = *map->TextureTable;
        const std::u16string wide = platform::Cp1252ToUtf16(Creature->AvatarFile);
        // Held across both the search and the adding, so no other holder of this lock can add the
        // same name in between.
        auto tableLock = table.Lock();
        vn3d::TTextureClass* texture = table.FindByWideName(wide);
        if (!texture) {
            texture = table.AddTexture(0, 0, wide);
            if (texture) texture->LoadTextureFile(FindAvatarFile(Creature->AvatarFile));
        }
        Creature->AvatarTexture = texture;
    }

    vn3d::TBaseTextureClass* avatar = Creature ? Creature->AvatarTexture : nullptr;
    WorldLighting(map, false);
    if (avatar) {
        vn3d::BindTexture(avatar);
        WorldTexturing(map, true);
    } else {
        // Without an avatar the portrait is still drawn, as a plain untextured quad.
        WorldTexturing(map, false);
    }
    DrawTexturedQuad(w, h);

    if (Creature && map && map->InitiativeList && map->InitiativeList->IsCurrent(Creature)) {
        // Texturing goes off so that the outline shows in pure green instead of being mixed with
        // the avatar picture.
        WorldTexturing(map, false);
        glColor3ub(0, 255, 0);
        glBegin(GL_LINE_STRIP);
        glVertex3f(0.0f, 0.0f, -0.1f);
        glVertex3f(w, 0.0f, -0.1f);
        glVertex3f(w, h, -0.1f);
        glVertex3f(0.0f, h, -0.1f);
        // A line strip does not close by itself, so the first corner is repeated.
        glVertex3f(0.0f, 0.0f, -0.1f);
        glEnd();
        // The colour is lasting GL state; left green, it would tint what is drawn next.
        glColor3ub(255, 255, 255);
    }
    if (Hovered && Creature) DrawText(Creature->Name, 0, w, 0.0f, 0.0f);
}

void TPortraitPanel::ForgetThing(Thing* gone) {
    TZPanel::ForgetThing(gone);
    if (gone && Creature == gone) Creature = nullptr;
}

// ============================================================================
// TListScrollButton
// ============================================================================

void TListScrollButton::Create() {
    TZPanel::Create();
    ViewHeight = kButtonHeight;
    ViewWidth = kButtonWidth;
    SquareWidth(*this, kButtonWidth);
}

void TListScrollButton::UpdateLayout() {
    TZPanel::UpdateLayout();
    SquareWidth(*this, kButtonWidth);
}

void TListScrollButton::Click() {
    TZPanel::Click();
    TWorldLockGuard lock(WorldLock());
    // The list is found through the map, as the button is not its child; before the map has its
    // list, a click moves nothing.
    TMainList* list = PortraitListOf(GetWorld());
    if (!list) return;
    // Clicks add up on the target, not on the current offset: three quick clicks on Down raise it
    // by 3, and Tick then covers the whole way.
    list->ScrollTarget += IsUpButton() ? -kScrollClickStep : kScrollClickStep;
    list->ScrollAnimating = 1;
}

void TListScrollButton::DrawSelf(bool picking) {
    TWorld* map = GetWorld();
    if (!TextureTried && map && map->TextureTable) {
        // Set before loading, so a picture that cannot be loaded is tried once and not at every
        // draw. Without a map or texture table the attempt stays open.
        TextureTried = true;
        vn3d::TTextureTable& table = *map->TextureTable;
        auto tableLock = table.Lock();
        Texture = table.AddTexture(0, 0, platform::Cp1252ToUtf16(ButtonName));
        if (Texture) Texture->LoadTextureFile(FindProgramFile(ImagePath));
    }
    if (Texture)
        vn3d::BindTexture(Texture);
    else
        vn3d::BindGLTexture(0);
    WorldLighting(map, false);
    WorldTexturing(map, !picking);
    DrawTexturedQuad(ViewWidth, ViewHeight);
}

// ============================================================================
// Unit start
// ============================================================================

void AttachMainList(TWorld* map) {
    // The earlier hook comes before the checks, so it also runs for the default world, which gets
    // no list here.
    if (previousWorldCreated) previousWorldCreated(map);
    if (!map || map->IsDefaultWorld) return;
    map->SetUnitName("uMainList");
    auto* list = NewPanel<TMainList>(map);
    map->AddThing(list);
    TWorldLockGuard lock(WorldLock());
    // Stored last, when the list and its buttons are already in the map; PortraitListOf finds the
    // list from here on.
    map->PortraitList = list;
}

void InitMainList() {
    // Without this test a second call in a row would store AttachMainList as its own predecessor,
    // and the next new map would make it call itself without end.
    if (OnWorldCreated != &AttachMainList) previousWorldCreated = ChainWorldCreated(&AttachMainList);
}

}  // namespace zarvo
