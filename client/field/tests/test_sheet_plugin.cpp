// The tests' character-sheet plug-in (see test_sheet_plugin.h). It links
// nothing of the client: everything it knows comes through the records.
#include "client/field/tests/test_sheet_plugin.h"

#include <cstring>

// C linkage keeps the entry names unmangled, so a loader can look them up as plain text; default
// visibility keeps them exported even in a library built with hidden symbols.
#define TEST_SHEET_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

TestSheetPluginBlock* Block() {
    // The initialiser runs once, on first use. After that each entry works on the same static
    // storage, and the address given to the tests holds as long as the library stays loaded.
    static TestSheetPluginBlock* block = [] {
        static TestSheetPluginBlock storage;
        std::memset(&storage, 0, sizeof storage);
        // Calls are numbered from 0, so the zero left by the fill would make the very first call
        // write the edits.
        storage.EditOnCall = -1;
        return &storage;
    }();
    return block;
}

#ifndef TEST_SHEET_NO_DRAW_ENTRY
// Copies a NUL-terminated text of a buffer of the given capacity, reading
// no further than the capacity.
void CopyBounded(char* to, std::size_t toSize, const char* from, std::size_t capacity) {
    std::memset(to, 0, toSize);
    if (!from) return;
    // The last byte of the zeroed target is kept for the NUL. With both sizes 64, at most 63 bytes
    // are looked at, so a source without a NUL still yields terminated text.
    const std::size_t length = strnlen(from, capacity < toSize ? capacity : toSize - 1);
    std::memcpy(to, from, length < toSize ? length : toSize - 1);
}

void ReadList(TestSheetList& out, SheetList list) {
    std::memset(&out, 0, sizeof out);
    // A null list stays all zero, while an empty one ends with both flags 1 and both counts 0, so
    // a test can tell them apart.
    if (!list) return;
    out.ItemSizesRight = 1;
    out.LastNextIsNull = 1;
    int count = 0;
    while (count < SHEET_LIST_ENTRIES && list[count]) {
        const SheetListItem* item = list[count];
        if (item->Size != static_cast<int32_t>(sizeof(SheetListItem)) || item->Capacity != SHEET_ITEM_TEXT_CAPACITY)
            out.ItemSizesRight = 0;
        CopyBounded(out.Texts[count], sizeof out.Texts[count], item->Text, SHEET_ITEM_TEXT_CAPACITY);
        ++count;
    }
    out.ArrayCount = count;
    if (count > 0) out.LastNextIsNull = list[count - 1]->Next == nullptr ? 1 : 0;
    int chain = 0;
    // The chain is counted apart from the array, so a disagreement between the two shows up in the
    // counts. The bound ends a chain that loops: with 50 entries the count stops at 201.
    for (const SheetListItem* item = list[0]; item && chain <= SHEET_LIST_ENTRIES * 4; item = item->Next) ++chain;
    out.ChainCount = chain;
}

// Takes copies, so what a test reads later is the state at the time of the call, untouched by
// edits. A missing record leaves the whole entry zero.
void Record(const SheetData* data, const SheetCallbacks* callbacks, TestSheetCall& call) {
    std::memset(&call, 0, sizeof call);
    if (!data || !callbacks) return;
    call.DataSize = data->Size;
    call.CallbacksSize = callbacks->Size;
    call.FirstCall = data->FirstCall;
    call.Reserved1 = data->Reserved1;
    call.Reserved2IsNull = data->Reserved2 == nullptr ? 1 : 0;
    call.CallbacksSet = callbacks->DrawText && callbacks->DrawText == callbacks->DrawText2 && callbacks->Idle &&
                                callbacks->Idle3
                            ? 1
                            : 0;
    CopyBounded(call.Name, sizeof call.Name, data->Name, SHEET_NAME_CAPACITY);
    CopyBounded(call.Player, sizeof call.Player, data->Player, SHEET_NAME_CAPACITY);
    call.ArmourClass = data->ArmourClass;
    call.InitiativeRoll = data->InitiativeRoll;
    call.HitPoints = data->HitPoints;
    call.MaxHitPoints = data->MaxHitPoints;
    std::memcpy(call.Abilities, data->Abilities, sizeof call.Abilities);
    call.Speed = data->Speed;
    const SheetList lists[TEST_SHEET_LISTS] = {data->Attacks, data->Damage, data->Skills, data->Feats,
                                               data->CarriedItems};
    for (int i = 0; i < TEST_SHEET_LISTS; ++i) ReadList(call.Lists[i], lists[i]);
}

void Edit(SheetData* data, const TestSheetPluginBlock& b) {
    if (b.EditNameUnterminated) {
        std::memset(data->Name, 'E', SHEET_NAME_CAPACITY);
    } else {
        std::memset(data->Name, 0, SHEET_NAME_CAPACITY);
        // At most one byte less than the capacity is copied over the zero fill, so this branch
        // leaves a terminated name.
        std::memcpy(data->Name, b.EditName, strnlen(b.EditName, SHEET_NAME_CAPACITY - 1));
    }
    // The player name is not written back; the plug-in may still change it.
    std::memcpy(data->Player, "edited", 7);
    data->ArmourClass = -99;
    data->InitiativeRoll = b.EditInitiativeRoll;
    data->HitPoints = b.EditHitPoints;
    data->MaxHitPoints = b.EditMaxHitPoints;
    std::memcpy(data->Abilities, b.EditAbilities, sizeof data->Abilities);
    data->Speed = b.EditSpeed;
}
#endif

}  // namespace

TEST_SHEET_EXPORT TestSheetPluginBlock* TestSheetPluginState() { return Block(); }

#ifndef TEST_SHEET_NO_DRAW_ENTRY
// Recording comes before the edits, so Seen holds what the client passed in and not what this call
// wrote.
TEST_SHEET_EXPORT int32_t TallyleafProc(SheetData* data, SheetCallbacks* callbacks) {
    TestSheetPluginBlock& b = *Block();
    // The number is taken before counting up: with EditOnCall 3 and Results[3] set, the fourth
    // call edits and gives that answer, and Calls then reads 4. Calls past the last slot are still
    // counted, but neither recorded nor given an answer other than 0.
    const int32_t call = b.Calls++;
    if (call < TEST_SHEET_MAX_CALLS) Record(data, callbacks, b.Seen[call]);
    if (b.DrawString[0] && callbacks && callbacks->DrawText) callbacks->DrawText(b.DrawX, b.DrawY, b.DrawString);
    if (callbacks && callbacks->Idle) callbacks->Idle();
    if (callbacks && callbacks->Idle3) callbacks->Idle3(1, 2, 3);
    if (call == b.EditOnCall && data) Edit(data, b);
    return call < TEST_SHEET_MAX_CALLS ? b.Results[call] : 0;
}
#endif

#ifndef TEST_SHEET_NO_INPUT_ENTRIES
TEST_SHEET_EXPORT void TallyleafMouseEvent(uint32_t message, uint32_t wParam, uint32_t lParam) {
    TestSheetPluginBlock& b = *Block();
    // The counter goes on past the array, so a test sees the true number of events while only the
    // first 32 are kept.
    if (b.MouseEvents < TEST_SHEET_MAX_EVENTS) b.Mouse[b.MouseEvents] = {message, wParam, lParam};
    ++b.MouseEvents;
}

TEST_SHEET_EXPORT void TallyleafKeyEvent(uint32_t charCode) {
    TestSheetPluginBlock& b = *Block();
    if (b.KeyEvents < TEST_SHEET_MAX_EVENTS) b.Keys[b.KeyEvents] = charCode;
    ++b.KeyEvents;
}
#endif
