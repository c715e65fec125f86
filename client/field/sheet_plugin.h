#pragma once
// The client's side of the character-sheet plug-in: the library "Tallyleaf"
// is loaded from beside the executable at start-up and its entries looked
// up by name (sheet_records.h). Opening a creature's sheet fills SheetData
// from the creature; while the sheet is open the render thread hands every
// frame to the plug-in's draw entry with SheetData and SheetCallbacks, and
// the field window forwards mouse and character input to it. When the
// plug-in answers 2, the edited values are written back to the creature.
//
// Without a draw entry (the library delivered with the client has none, or
// no library at all) opening a sheet opens the built-in inventory window
// instead and no input reaches the library. Nothing is reported either way.
//
// The unit fills the field's slots (interface_hooks.h): OpenSheetProc
// always; SheetDrawProc and SheetApplyProc with a draw entry; the input
// procedures with their entries. SheetOpen is the field's sheet-open flag.
//
// Threads: OpenSheet runs on the field's message thread or the main
// thread; it fills the records before it sets SheetOpen, and nothing else
// writes them while the flag is set. The draw entry and ApplySheet run on
// the render thread, the input entries on the message thread. Reading and
// writing the creature take the world lock.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "client/field/sheet_records.h"

namespace zarvo {

class Thing;
class TStringList;
class TThingList;

// ============================================================================
// TzvcListClass: one list of texts handed to the plug-in
// ============================================================================
// Owns its items and their text buffers; the array lists the used items,
// chained through their Next fields. Items are kept for reuse when the
// array is cleared.
class TzvcListClass {
public:
    static constexpr int kEntries = SHEET_LIST_ENTRIES;
    static constexpr int kTextCapacity = SHEET_ITEM_TEXT_CAPACITY;

    // Ten items to start with.
    TzvcListClass();
    ~TzvcListClass();
    TzvcListClass(const TzvcListClass&) = delete;
    TzvcListClass& operator=(const TzvcListClass&) = delete;

    // Appends n empty items, each chained behind the previous last one.
    void Grow(int n);
    // The trimmed text (cut to 511 characters) goes into the next free
    // item; an empty text adds nothing. The list grows by ten items when
    // the free one is the last. Texts beyond the array's 50 entries are
    // not kept, since they would never reach the plug-in.
    void AddText(std::string_view text);
    void AddStrings(const TStringList& list);
    void AddThingNames(const TThingList& list);
    // Empties the array and the used count; the items stay for reuse.
    void ClearArray();
    // The array lists the used items (at most 50), each chained to the
    // next, the last one's Next null.
    void BuildArray();

    SheetList Array() { return array_.data(); }
    int Count() const { return static_cast<int>(items_.size()); }
    int UsedCount() const { return used_; }
    const SheetListItem* Item(int index) const;

private:
    struct TEntry {
        SheetListItem Item{};
        std::array<char, kTextCapacity> Buffer{};
    };
    std::vector<std::unique_ptr<TEntry>> items_;
    int used_ = 0;
    std::array<SheetListItem*, kEntries> array_{};
};

// ============================================================================
// The plug-in
// ============================================================================

// Start-up: prepares the records and lists, loads the library from the
// program folder ("Tallyleaf", the platform's library name) and fills the
// field's slots. Call once, before the main window exists.
void InitSheetPlugin();
// The same with the library at the given file (a missing file behaves as a
// missing library).
void InitSheetPluginFrom(const std::filesystem::path& library);
// Exit: empties the slots, closes any open sheet, frees the library and
// the lists.
void FinalizeSheetPlugin();

// Opens the creature's sheet: nothing while one is open; without a draw
// entry the built-in window (OpenBuiltInSheet); otherwise fills SheetData
// from the creature, shows the built-in window beside it and sets
// SheetOpen.
void OpenSheet(Thing* creature);
// The creature's inventory window with the placement window, in the host
// role always, on a player client only for a creature whose control this
// player was granted (BehaviourMode 3).
void OpenBuiltInSheet(Thing* creature);
// Writes name, initiative roll, hit points, maximum hit points, the seven
// abilities and speed from SheetData back to the open creature; nothing
// when the creature is gone.
void ApplySheet();
// One frame of an open sheet (render thread): the draw entry's result;
// the first-call flag is cleared after the call.
std::int32_t SheetFrame();
// The text routine lent to the plug-in: clears the depth buffer, switches
// lighting and texturing off and draws the text in white in font 0.
void SheetDrawText(float x, float y, const char* text);

// What the unit holds, for the field and for tests.
bool SheetLibraryLoaded();
bool HasSheetDrawEntry();
bool HasSheetMouseEntry();
bool HasSheetKeyEntry();
SheetData& SheetDataRecord();
SheetCallbacks& SheetCallbacksRecord();
// The creature whose sheet was opened last; nothing once it was freed.
Thing* SheetCreature();
// The attacks, damage, skills, feats and carried-items lists.
TzvcListClass* SheetListOf(int index);
inline constexpr int kSheetAttacks = 0;
inline constexpr int kSheetDamage = 1;
inline constexpr int kSheetSkills = 2;
inline constexpr int kSheetFeats = 3;
inline constexpr int kSheetCarriedItems = 4;

}  // namespace zarvo
