/*
 * Connects the field to an optional character-sheet library through one shared module record,
 * which holds the library, its entries, the exchanged data and the creature on show. Install
 * prepares the records, resolves the entries and fills the field's slots. OpenSheet then copies a
 * creature into the records and raises SheetOpen, SheetFrame runs the plug-in's draw entry on
 * them, and ApplySheet copies the edited fields back. The text lists own the memory behind the
 * list pointers the plug-in sees, so they must outlive its use of the data. Unlinking the stored
 * creature clears it, and a later ApplySheet then changes nothing.
 */
#include "client/field/sheet_plugin.h"

#include <GL/gl.h>

#include <QLibrary>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "client/field/interface_hooks.h"
#include "client/world/bitmap_fonts.h"
#include "client/world/root.h"
#include "client/world/rules_bases.h"
#include "client/world/startup_services.h"
#include "client/world/string_lists.h"
#include "client/world/thing.h"
#include "client/world/thing_list.h"
#include "client/world/world_gl_state.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/text.h"

namespace zarvo {

namespace {

// The control of a creature granted to this player by the host.
constexpr std::int32_t kControlGranted = 3;
// Texts the plug-in hands to the text routine are read up to this length,
// in case one lacks its terminating NUL.
constexpr std::size_t kMaxDrawnText = 4096;
constexpr int kListCount = 5;

// Everything the unit holds. Made on first use; InitSheetPlugin fills it.
struct TSheetModule {
    std::unique_ptr<QLibrary> Library;
    TallyleafProcEntry Proc = nullptr;
    TallyleafMouseEventEntry Mouse = nullptr;
    TallyleafKeyEventEntry Key = nullptr;
    SheetData Data{};
    SheetCallbacks Callbacks{};
    std::array<char, SHEET_NAME_CAPACITY> NameBuffer{};
    std::array<char, SHEET_NAME_CAPACITY> PlayerBuffer{};
    std::array<std::unique_ptr<TzvcListClass>, kListCount> Lists;
    // Cleared when the creature is freed (under the world lock).
    std::atomic<Thing*> Creature{nullptr};
    // Keeps two openers (message thread, main thread) from filling the
    // records at once.
    std::mutex OpenLock;
};

TSheetModule& Module() {
    static TSheetModule module;
    return module;
}

// The handler found in the slot at install time, or null; ForgetSheetCreature passes each call on
// to it.
TThingUnlinkedProc previousThingUnlinked = nullptr;

void IdleRoutine() {}
void Idle3Routine(std::int32_t, std::int32_t, std::int32_t) {}

// Copies at most capacity - 1 bytes of the text and zero-fills the rest.
template <std::size_t N>
void CopyText(std::array<char, N>& buffer, std::string_view text) {
    buffer.fill(0);
    // One byte is kept for the NUL that fill(0) left: with N = 1024, a text of 2000 bytes is cut
    // to 1023.
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(buffer.data(), text.data(), length);
}

// The text of a buffer the plug-in may have written: up to its first NUL,
// at most capacity - 1 bytes.
template <std::size_t N>
std::string BufferText(const std::array<char, N>& buffer) {
    // The search stops before the last byte, so a buffer whose NUL was overwritten is still not
    // read past its end: 1024 filled bytes give a text of 1023.
    const char* end = std::find(buffer.data(), buffer.data() + N - 1, '\0');
    return std::string(buffer.data(), end);
}

// Empty records: the name buffers and empty lists in place, so a plug-in
// that reads them before the first sheet finds valid texts and lists.
void ResetRecords(TSheetModule& m) {
    m.NameBuffer.fill(0);
    m.PlayerBuffer.fill(0);
    m.Data = SheetData{};
    m.Data.Size = static_cast<std::int32_t>(sizeof(SheetData));
    m.Data.Name = m.NameBuffer.data();
    m.Data.Player = m.PlayerBuffer.data();
    // The order must match the kSheet indices 0 to 4, because FillSheetData and SheetListOf reach
    // the same lists by number.
    SheetList* fields[kListCount] = {&m.Data.Attacks, &m.Data.Damage, &m.Data.Skills, &m.Data.Feats,
                                     &m.Data.CarriedItems};
    for (int i = 0; i < kListCount; ++i) {
        m.Lists[static_cast<std::size_t>(i)] = std::make_unique<TzvcListClass>();
        *fields[i] = m.Lists[static_cast<std::size_t>(i)]->Array();
    }
    m.Callbacks = SheetCallbacks{};
    m.Callbacks.Size = static_cast<std::int32_t>(sizeof(SheetCallbacks));
    m.Callbacks.DrawText = &SheetDrawText;
    m.Callbacks.DrawText2 = &SheetDrawText;
    m.Callbacks.Idle = &IdleRoutine;
    m.Callbacks.Idle3 = &Idle3Routine;
}

// Fills SheetData from the creature (world lock held).
void FillSheetData(TSheetModule& m, Thing& creature) {
    SheetData& d = m.Data;
    // Written again at each opening, since the plug-in gets a writable pointer to the record and
    // may have changed the field.
    d.Size = static_cast<std::int32_t>(sizeof(SheetData));
    d.Reserved1 = 0;
    CopyText(m.NameBuffer, creature.Name);
    CopyText(m.PlayerBuffer, creature.OwnerPlayerName);
    // The plug-in may have bent the pointers during an earlier sheet.
    d.Name = m.NameBuffer.data();
    d.Player = m.PlayerBuffer.data();
    d.FirstCall = 1;
    d.ArmourClass = creature.ArmourClass ? creature.ArmourClass->GetArmourClass() : 0;
    d.InitiativeRoll = creature.InitiativeRoll;
    d.HitPoints = creature.HitPoints;
    d.MaxHitPoints = creature.MaxHitPoints;
    d.Abilities[0] = creature.Strength;
    d.Abilities[1] = creature.Dexterity;
    d.Abilities[2] = creature.Constitution;
    d.Abilities[3] = creature.Intelligence;
    d.Abilities[4] = creature.Wisdom;
    d.Abilities[5] = creature.Charisma;
    d.Abilities[6] = creature.Fae;
    d.Speed = creature.Speed;

    // Refills one list and publishes it. ClearArray must come first so that AddText starts again
    // at item 0, and BuildArray last, because it is what puts the used items into the array. When
    // nothing is added, as for a creature without attacks, the first entry stays null and the list
    // reads as empty.
    auto fill = [&m](int index, SheetList& field, auto&& add) {
        TzvcListClass& list = *m.Lists[static_cast<std::size_t>(index)];
        list.ClearArray();
        add(list);
        list.BuildArray();
        field = list.Array();
    };
    fill(kSheetAttacks, d.Attacks, [&](TzvcListClass& list) {
        if (creature.Attacks) list.AddStrings(*creature.Attacks);
    });
    fill(kSheetDamage, d.Damage, [&](TzvcListClass& list) { list.AddText(creature.Damage); });
    fill(kSheetSkills, d.Skills, [&](TzvcListClass& list) {
        if (creature.Skills) list.AddText(creature.Skills->GetJoinedText());
    });
    fill(kSheetFeats, d.Feats, [&](TzvcListClass& list) {
        if (creature.Feats) list.AddText(creature.Feats->GetJoinedText());
    });
    d.Reserved2 = nullptr;
    fill(kSheetCarriedItems, d.CarriedItems, [&](TzvcListClass& list) {
        if (creature.CarriedItems) list.AddThingNames(*creature.CarriedItems);
    });
}

// Takes the world lock itself, so the callers here do not hold it. Without a map or an inventory
// list nothing happens.
void ShowInventory(Thing* creature) {
    TWorldLockGuard lock(WorldLock());
    TWorld* map = creature->GetWorld();
    if (map && map->InventoryList) map->InventoryList->Show(creature, true);
}

// Runs the earlier handler first, then clears the stored creature by compare-and-exchange: the
// pointer becomes null only if it holds the thing being unlinked, so other things leaving a map do
// not disturb an open sheet.
void ForgetSheetCreature(TWorld* map, Thing* thing) {
    if (previousThingUnlinked) previousThingUnlinked(map, thing);
    Thing* expected = thing;
    if (thing) Module().Creature.compare_exchange_strong(expected, nullptr);
}

void ForwardMouse(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    TSheetModule& m = Module();
    // The entry takes the window message's 32-bit values.
    if (m.Mouse) m.Mouse(message, static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam));
}

void ForwardKey(std::uintptr_t character) {
    TSheetModule& m = Module();
    if (m.Key) m.Key(static_cast<std::uint32_t>(character));
}

// Loads the library and looks its entries up; a missing library or entry
// leaves the entry empty.
void LoadLibraryAt(TSheetModule& m, const QString& fileName) {
    m.Library = std::make_unique<QLibrary>(fileName);
    if (!m.Library->load()) {
        // SheetLibraryLoaded tests just this pointer, so it must not stay set after a failed load.
        m.Library.reset();
        return;
    }
    m.Proc = reinterpret_cast<TallyleafProcEntry>(m.Library->resolve("TallyleafProc"));
    m.Mouse = reinterpret_cast<TallyleafMouseEventEntry>(m.Library->resolve("TallyleafMouseEvent"));
    m.Key = reinterpret_cast<TallyleafKeyEventEntry>(m.Library->resolve("TallyleafKeyEvent"));
}

void Install(const QString& fileName) {
    TSheetModule& m = Module();
    ResetRecords(m);
    m.Creature = nullptr;
    LoadLibraryAt(m, fileName);
    OpenSheetProc = &OpenSheet;
    if (m.Proc) {
        SheetDrawProc = &SheetFrame;
        SheetApplyProc = &ApplySheet;
    }
    if (m.Mouse) SheetMouseEventProc = &ForwardMouse;
    if (m.Key) SheetKeyEventProc = &ForwardKey;
    // A second installation must not store this function as its own predecessor, or
    // ForgetSheetCreature would call itself without end.
    if (OnThingUnlinked != &ForgetSheetCreature) {
        previousThingUnlinked = OnThingUnlinked;
        OnThingUnlinked = &ForgetSheetCreature;
    }
}

}  // namespace

// ============================================================================
// TzvcListClass
// ============================================================================

TzvcListClass::TzvcListClass() { Grow(10); }

TzvcListClass::~TzvcListClass() = default;

// Each entry has its own heap block, so the item and buffer addresses given to the plug-in stay
// valid when the vector reallocates.
void TzvcListClass::Grow(int n) {
    for (int i = 0; i < n; ++i) {
        auto entry = std::make_unique<TEntry>();
        entry->Item.Size = static_cast<std::int32_t>(sizeof(SheetListItem));
        entry->Item.Text = entry->Buffer.data();
        entry->Item.Capacity = kTextCapacity;
        if (!items_.empty()) items_.back()->Item.Next = &entry->Item;
        items_.push_back(std::move(entry));
    }
}

void TzvcListClass::AddText(std::string_view text) {
    const std::string trimmed = platform::Trim(text);
    if (trimmed.empty() || used_ >= kEntries) return;
    // Keeps a free item behind the one being filled. With 10 items and 9 used, 9 <= 9 holds and
    // the list grows to 20 before item 9 is filled; with 50 items and 49 used it grows to 60,
    // after which the entry limit stops further texts.
    if (Count() - 1 <= used_) Grow(10);
    TEntry& entry = *items_[static_cast<std::size_t>(used_)];
    entry.Buffer.fill(0);
    const std::size_t length = std::min<std::size_t>(trimmed.size(), kTextCapacity - 1);
    std::memcpy(entry.Buffer.data(), trimmed.data(), length);
    // The plug-in may have bent the pointer during an earlier sheet.
    entry.Item.Text = entry.Buffer.data();
    entry.Item.Reserved = 0;
    ++used_;
}

void TzvcListClass::AddStrings(const TStringList& list) {
    for (const std::string& text : list.Strings) AddText(text);
}

void TzvcListClass::AddThingNames(const TThingList& list) {
    for (Thing* thing : list.Items)
        if (thing) AddText(thing->Name);
}

void TzvcListClass::ClearArray() {
    array_.fill(nullptr);
    used_ = 0;
}

// With 3 used items the array holds items 0, 1 and 2 and then null, and their Next fields run from
// 0 to 1 to 2 to null. Rewriting Next cuts off the free items that Grow chained behind and
// replaces links the plug-in may have changed.
void TzvcListClass::BuildArray() {
    used_ = std::min(used_, kEntries);
    array_.fill(nullptr);
    for (int i = 0; i < used_; ++i) {
        SheetListItem* item = &items_[static_cast<std::size_t>(i)]->Item;
        array_[static_cast<std::size_t>(i)] = item;
        item->Next = i + 1 < used_ ? &items_[static_cast<std::size_t>(i + 1)]->Item : nullptr;
    }
}

// Bounded by the allocated items, not the used ones: on a new list Item(9) returns an empty item
// and Item(10) returns null.
const SheetListItem* TzvcListClass::Item(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return &items_[static_cast<std::size_t>(index)]->Item;
}

// ============================================================================
// Start-up and exit
// ============================================================================

void InitSheetPlugin() { Install(QString::fromStdString((ProgramFolder / "Tallyleaf").string())); }

void InitSheetPluginFrom(const std::filesystem::path& library) {
    Install(QString::fromStdString(library.string()));
}

// The flag and the slots go first, so the field has no sheet procedure left to call; then the
// entries, whose code may leave memory with the library; and last the records and lists.
void FinalizeSheetPlugin() {
    TSheetModule& m = Module();
    SheetOpen = 0;
    OpenSheetProc = nullptr;
    SheetDrawProc = nullptr;
    SheetApplyProc = nullptr;
    SheetMouseEventProc = nullptr;
    SheetKeyEventProc = nullptr;
    if (OnThingUnlinked == &ForgetSheetCreature) OnThingUnlinked = previousThingUnlinked;
    previousThingUnlinked = nullptr;
    m.Proc = nullptr;
    m.Mouse = nullptr;
    m.Key = nullptr;
    // Deleting a QLibrary leaves the library loaded, so it has to be unloaded explicitly.
    if (m.Library) m.Library->unload();
    m.Library.reset();
    m.Creature = nullptr;
    // The records point into the lists: they go together.
    m.Data = SheetData{};
    for (auto& list : m.Lists) list.reset();
}

// ============================================================================
// Sheets
// ============================================================================

void OpenSheet(Thing* creature) {
    if (!creature) return;
    TSheetModule& m = Module();
    std::lock_guard<std::mutex> opening(m.OpenLock);
    // Tested under the lock: an opener that had to wait sees the flag set by the first one and
    // leaves the filled records alone.
    if (SheetOpen) return;
    if (!m.Proc) {
        OpenBuiltInSheet(creature);
        return;
    }
    {
        TWorldLockGuard lock(WorldLock());
        m.Creature = creature;
        FillSheetData(m, *creature);
    }
    ShowInventory(creature);
    SheetOpen = 1;
}

void OpenBuiltInSheet(Thing* creature) {
    if (!creature) return;
    if (!IsHostRole() && creature->BehaviourMode != kControlGranted) return;
    ShowInventory(creature);
}

void ApplySheet() {
    TSheetModule& m = Module();
    TWorldLockGuard lock(WorldLock());
    // Read after taking the world lock, because unlinking clears the pointer under that lock; the
    // creature found here then stays valid during the writes.
    Thing* creature = m.Creature.load();
    if (!creature) return;
    const SheetData& d = m.Data;
    // Taken from the client's own buffer and not through d.Name, which the plug-in can redirect.
    // The player name, armour class and lists are not written back.
    creature->Name = BufferText(m.NameBuffer);
    creature->SetInitiativeRoll(d.InitiativeRoll);
    creature->SetHitPoints(d.HitPoints);
    creature->MaxHitPoints = d.MaxHitPoints;
    creature->Strength = d.Abilities[0];
    creature->Dexterity = d.Abilities[1];
    creature->Constitution = d.Abilities[2];
    creature->Intelligence = d.Abilities[3];
    creature->Wisdom = d.Abilities[4];
    creature->Charisma = d.Abilities[5];
    creature->Fae = d.Abilities[6];
    creature->SetSpeed(d.Speed);
}

std::int32_t SheetFrame() {
    TSheetModule& m = Module();
    if (!m.Proc) return SHEET_CLOSE;
    const std::int32_t result = m.Proc(&m.Data, &m.Callbacks);
    // FillSheetData sets the flag to 1 again at the next opening.
    m.Data.FirstCall = 0;
    return result;
}

void SheetDrawText(float x, float y, const char* text) {
    // Without this, nearer parts of the scene already drawn could hide the text in the depth test.
    glClear(GL_DEPTH_BUFFER_BIT);
    TWorld* map = Root ? Root->CurrentWorld : nullptr;
    WorldLighting(map, false);
    WorldTexturing(map, false);
    glColor3f(1.0f, 1.0f, 1.0f);
    if (!text) return;
    DrawText(std::string_view(text, strnlen(text, kMaxDrawnText)), 0, x, y, 0.0f);
}

// ============================================================================
// State
// ============================================================================

bool SheetLibraryLoaded() { return Module().Library != nullptr; }
bool HasSheetDrawEntry() { return Module().Proc != nullptr; }
bool HasSheetMouseEntry() { return Module().Mouse != nullptr; }
bool HasSheetKeyEntry() { return Module().Key != nullptr; }
SheetData& SheetDataRecord() { return Module().Data; }
SheetCallbacks& SheetCallbacksRecord() { return Module().Callbacks; }
Thing* SheetCreature() { return Module().Creature.load(); }

// Also null before installation and after FinalizeSheetPlugin, when the lists do not exist.
TzvcListClass* SheetListOf(int index) {
    if (index < 0 || index >= kListCount) return nullptr;
    return Module().Lists[static_cast<std::size_t>(index)].get();
}

}  // namespace zarvo
