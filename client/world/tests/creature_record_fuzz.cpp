// Fuzz target: any bytes as the stored forms of a living creature. The
// first two bytes choose the record version and whether the base blocks are
// skipped; the rest is read as a thing record, then as both sheet records.
// Records shorter than they must be are refused; the others read without a
// crash and without reading past their end.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "client/world/attacks.h"
#include "client/world/conditions.h"
#include "client/world/living_creatures.h"
#include "client/world/thing_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::int32_t version = data[0] % 8;
    std::span<const std::uint8_t> bytes(data + 2, size - 2);

    zarvo::TLoadStreamObject context;
    context.SkipBaseBlocks = data[1] & 1;
    for (const char* text : {"", "Female", "two\r\nlines", "Elf", "+2 Misc"}) context.StringTable.Add(text);

    // The creature gets the rules objects it has in the program.
    zarvo::CreateAttacksObject = []() -> std::unique_ptr<zarvo::TBaseAttacksObject> {
        return std::make_unique<zarvo::TAttacksObject>();
    };
    zarvo::CreateModifierCollection = []() -> std::unique_ptr<zarvo::TBaseModifierCollection> {
        return std::make_unique<zarvo::TModifierCollection>();
    };
    std::unique_ptr<zarvo::TPlayer> creature(zarvo::NewThing<zarvo::TPlayer>());
    const bool fits = version >= 1 && bytes.size() >= static_cast<std::size_t>(creature->RecordSize(version));
    if (creature->LoadFromRecord(bytes, context, version) != fits) __builtin_trap();
    if (fits) {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(creature->RecordSize(version)), 0);
        if (!creature->SaveToRecord(out, context, version)) __builtin_trap();
    }

    const bool fitsA = bytes.size() >= zarvo::kSheetRecordASize;
    if (creature->ReadSheetRecordA(bytes) != fitsA) __builtin_trap();
    const bool fitsB = bytes.size() >= zarvo::kSheetRecordBSize;
    if (creature->ReadSheetRecordB(bytes) != fitsB) __builtin_trap();
    // What was read writes back into records of their sizes.
    std::vector<std::uint8_t> a(zarvo::kSheetRecordASize), b(zarvo::kSheetRecordBSize);
    if (!creature->WriteSheetRecordA(a) || !creature->WriteSheetRecordB(b)) __builtin_trap();
    return 0;
}
