// Fuzz target: any bytes as a thing record. The first three bytes choose the
// class (plain thing, living thing, item), the record version and the
// context's coordinate convention; the rest is the record. A record shorter
// than its version needs must be refused; any other must read without a
// crash and without reading past its end.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "client/world/thing.h"
#include "client/world/thing_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int kind = data[0] % 3;
    const std::int32_t version = static_cast<std::int8_t>(data[1]);
    std::span<const std::uint8_t> record(data + 3, size - 3);

    zarvo::TLoadStreamObject context;
    context.CoordVersion = data[2] % 3;
    for (const char* text : {"", "Sword", "two\r\nlines", "Models\\none", "10 Base, +2 Misc"})
        context.StringTable.Add(text);

    std::unique_ptr<zarvo::Thing> thing(kind == 0   ? zarvo::NewThing<zarvo::Thing>()
                                        : kind == 1 ? static_cast<zarvo::Thing*>(zarvo::NewThing<zarvo::TMobile>())
                                                    : zarvo::NewThing<zarvo::TBaseItem>());
    context.Things.Append(thing.get());
    thing->RecordId = 7;
    const bool fits = version >= 1 && record.size() >= static_cast<std::size_t>(thing->RecordSize(version));
    const bool loaded = thing->LoadFromRecord(record, context, version);
    if (loaded != fits) __builtin_trap();
    // A record that was read can be written back into a buffer of its size.
    if (loaded) {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(thing->RecordSize(version)), 0);
        if (!thing->SaveToRecord(out, context, version)) __builtin_trap();
    }
    // The containers a record names may loop; walks over them end.
    (void)thing->CellDistance(thing.get());
    return 0;
}
