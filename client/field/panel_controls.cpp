/*
 * Draws the small in-view controls and turns clicks and keys into state changes or handler calls.
 * A click or key reaches the control, which updates its text, the map's key focus or the shown
 * thing, and the next draw reads that state. Texts are written under the world lock, and the
 * OnClick and OnChange handlers are called after it is released. A list first gets its label and
 * rows from AddParts, then copies its item texts into the rows with ShowItemTexts.
 */
#include "client/field/panel_controls.h"

#include <GL/gl.h>

#include <algorithm>

#include "client/world/bitmap_fonts.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/text.h"

namespace zarvo {

namespace {

// Both control codes lie below kFirstTextCode, so KeyPress never takes them for text and they
// reach their own branches.
constexpr char kBackspace = 8;
constexpr char kEnter = 13;
// The lowest character code an entry takes as text.
constexpr unsigned char kFirstTextCode = 31;

}  // namespace

// ============================================================================
// TZAPanel
// ============================================================================

void TZAPanel::DrawSelf(bool picking) {
    // The pick area is centred on the label's position, while the text starts there and runs to
    // the right.
    if (picking) DrawPlainFan(GetWorld(), CentredRim(ViewWidth, ViewHeight));
    DrawText(Text, 1, 0.0f, 0.0f, 0.0f);
}

void TZAPanel::SetText(std::string_view text) {
    TWorldLockGuard lock(WorldLock());
    Text = text;
}

// ============================================================================
// TButtonPanel
// ============================================================================

void TButtonPanel::Create() {
    TZPanel::Create();
    ViewWidth = 0.05f;
    ViewHeight = 0.05f;
}

void TButtonPanel::Click() {
    // The world lock is not taken here, so a handler that touches shared state has to take it
    // itself.
    TZPanel::Click();
    // A copy: the handler may replace the event while it runs.
    if (auto handler = OnClick) handler(this);
}

void TButtonPanel::DrawSelf(bool) {
    TWorld* map = GetWorld();
    const TPanelTextureSetup setup{true, 25, {}};
    // Looked up while drawing and then kept; a lookup that gives nothing is repeated at the next
    // draw.
    if (!NormalTexture) NormalTexture = FindOrLoadPanelTexture(map, kButtonTexture, setup);
    if (!HighlightTexture) HighlightTexture = FindOrLoadPanelTexture(map, kButtonHoverTexture, setup);
    DrawTexturedFan(map, Hovered ? HighlightTexture : NormalTexture, CentredRim(ViewWidth, ViewHeight));
    // Each character counts as 0.02 wide, and half the total is the way left from the centre: six
    // characters give -(6 * 0.02 * 0.5) = -0.06.
    const float start = -(static_cast<float>(Text.size()) * 0.02f * 0.5f);
    DrawText(Text, 0, start, -0.03f, -0.01f);
}

void TButtonPanel::SetText(std::string_view text) {
    TWorldLockGuard lock(WorldLock());
    Text = text;
}

// ============================================================================
// TEditPanel
// ============================================================================

void TEditPanel::Create() {
    TZPanel::Create();
    ViewWidth = 0.03f;
    ViewHeight = 0.03f;
}

void TEditPanel::Click() {
    TZPanel::Click();
    TWorld* map = GetWorld();
    TWorldLockGuard lock(WorldLock());
    // Replaces the panel that held the focus before, without telling it.
    if (map) map->KeyFocusPanel = this;
}

void TEditPanel::DrawSelf(bool) {
    TWorld* map = GetWorld();
    if (!Background) Background = FindOrLoadPanelTexture(map, kEditTexture);
    DrawTexturedFan(map, Background, CentredRim(ViewWidth, ViewHeight));
    // The text begins just inside the left edge: at the default width of 0.03 that is x = -0.029.
    DrawText(Text, 0, -ViewWidth + 0.001f, -0.034f, -0.01f);
}

void TEditPanel::KeyPress(char character) {
    // A plain char may be signed; without the cast a code such as 0xE9 would compare as a negative
    // number and be refused as text.
    const auto code = static_cast<unsigned char>(character);
    bool toParent = false;
    {
        TWorldLockGuard lock(WorldLock());
        // MaxLength starts at 0, so an entry takes no typed text until its owner sets a limit. In
        // a full entry a text character matches none of the branches and is dropped.
        if (code >= kFirstTextCode && static_cast<std::int64_t>(Text.size()) < MaxLength) {
            Text.push_back(character);
        } else if (character == kBackspace) {
            if (!Text.empty()) Text.pop_back();
        } else if (character == kEnter) {
            // Enter is only noted here and passed on below, after the lock is released, so the
            // parent's KeyPress runs outside this lock.
            toParent = ParentPanel != nullptr;
        }
    }
    if (toParent) ParentPanel->KeyPress(character);
    if (auto handler = OnChange) handler(this);
}

// Neither checks MaxLength nor calls OnChange. After a text longer than the limit, typing adds
// nothing until Backspace has made it shorter than MaxLength.
void TEditPanel::SetText(std::string_view text) {
    TWorldLockGuard lock(WorldLock());
    Text = text;
}

std::string TEditPanel::GetText() const {
    TWorldLockGuard lock(WorldLock());
    return Text;
}

// ============================================================================
// TListPanelItem
// ============================================================================

void TListPanelItem::Create() {
    TZPanel::Create();
    ViewWidth = 0.2f;
    ViewHeight = 0.025f;
}

void TListPanelItem::Click() {
    TZPanel::Click();
    // A row without a parent, or with one that is not a list, ignores the click.
    if (auto* list = dynamic_cast<TListPanel*>(ParentPanel)) list->ItemClicked(this);
}

void TListPanelItem::DrawSelf(bool picking) {
    if (picking) {
        const float w = ViewWidth;
        const float h = ViewHeight;
        // The pick area reaches right of and above the row's position, short
        // of the list's right edge.
        const std::array<TFanVertex, 5> rim{{{-w, h}, {w - 0.05f, h}, {w - 0.05f, -h}, {-w, -h}, {-w, h}}};
        // With the default size (0.2, 0.025) the shifted area spans x 0 to 0.35 and y 0.025 to
        // 0.075. Its height of 0.05 equals the row spacing in AddParts, so neighbouring areas meet
        // without overlapping.
        glTranslatef(w, 2.0f * h, 0.0f);
        DrawPlainFan(GetWorld(), rim);
        // The shift has to be undone before the text is drawn, which starts at the row's own
        // position.
        glTranslatef(-w, -2.0f * h, 0.0f);
    }
    if (!Text.empty()) DrawText(Text, 1, -0.01f, 0.0f, 0.0f);
}

void TListPanelItem::SetText(std::string_view text) {
    TWorldLockGuard lock(WorldLock());
    Text = text;
}

// ============================================================================
// TListPanel
// ============================================================================

void TListPanel::Create() {
    TZPanel::Create();
    FirstChild = nullptr;
    ChildCount = 0;
    // OnGround works as the shown flag of the list: SetThing sets it together with ShownThing, and
    // ForgetThing clears both.
    OnGround = 0;
    Resettable = 0;
    FallSpeed = 0;
    ViewWidth = 0.2f;
    ViewHeight = 0.6f;
    LocalOnly = 1;
    SetX(0.75f);
    SetY(0.0f);
    SetZ(0.0f);
}

void TListPanel::AddParts(TWorld* map) {
    Title = NewThing<TZAPanel>();
    Title->SetX(-0.16f);
    Title->SetY(0.48f);
    AddPanelChild(map, this, Title);
    for (int i = 0; i < kRowCount; ++i) {
        auto* row = NewThing<TListPanelItem>();
        row->RowIndex = i;
        row->SetX(-0.16f);
        // Row 0 lies at 0.4 and row 19 at 0.4 - 0.95 = -0.55, still within the list's half-height
        // of 0.6.
        row->SetY(0.4f - 0.05f * static_cast<float>(i));
        AddPanelChild(map, this, row);
        Rows[static_cast<std::size_t>(i)] = row;
    }
}

void TListPanel::DrawSelf(bool) {
    TWorld* map = GetWorld();
    if (!Background) Background = FindOrLoadPanelTexture(map, kListTexture, {true, 50, {}});
    DrawTexturedFan(map, Background, CentredRim(0.2f, 0.6f));
}

void TListPanel::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    TZPanel::HandleEvent(id, param, sender);
    if (id != evSelectionChanged) return;
    TWorld* map = GetWorld();
    bool keep = false;
    {
        TWorldLockGuard lock(WorldLock());
        keep = map && ShownThing && map->SelectedCount == 1 && map->SelectedList.Get(0) == ShownThing;
    }
    // SetThing is virtual and takes the lock itself, so it is called after the block above has
    // released it.
    if (!keep) SetThing(nullptr);
}

void TListPanel::ForgetThing(Thing* gone) {
    TZPanel::ForgetThing(gone);
    if (!gone) return;
    if (ShownThing == gone) {
        ShownThing = nullptr;
        OnGround = 0;
    }
    // The label and rows are things of the map and can go before the list does; the emptied
    // pointers are what the other methods test for.
    if (Title == gone) Title = nullptr;
    for (TListPanelItem*& row : Rows)
        if (row == gone) row = nullptr;
}

void TListPanel::ItemClicked(TListPanelItem*) {}

void TListPanel::SetThing(Thing* thing) {
    TWorldLockGuard lock(WorldLock());
    ShownThing = thing;
    OnGround = thing ? 1 : 0;
}

void TListPanel::SetTitle(std::string_view text) {
    if (Title) Title->SetText(text);
}

std::array<std::string, TListPanel::kRowCount> TListPanel::RowTexts() const {
    TWorldLockGuard lock(WorldLock());
    std::array<std::string, kRowCount> texts;
    for (int i = 0; i < kRowCount; ++i)
        if (const TListPanelItem* row = Rows[static_cast<std::size_t>(i)]) texts[static_cast<std::size_t>(i)] = row->Text;
    return texts;
}

void TListPanel::SortItemTexts() {
    // The stable sort keeps texts that differ only in letter case in their former order. Rows hold
    // copies, so a new order shows only after ShowItemTexts.
    std::stable_sort(ItemTexts.Strings.begin(), ItemTexts.Strings.end(),
                     [](const std::string& a, const std::string& b) { return platform::CompareTextAscii(a, b) < 0; });
}

void TListPanel::ShowItemTexts() {
    TWorldLockGuard lock(WorldLock());
    for (int i = 0; i < kRowCount; ++i)
        if (TListPanelItem* row = Rows[static_cast<std::size_t>(i)]) row->Text = ItemTexts.Get(i);
}

}  // namespace zarvo
