// Fuzz target: any bytes as the record of a wall, a closable item, an entry
// way or a trigger link. The first three bytes choose the class, the record
// version and the context (coordinate convention, skipped base blocks); the
// rest is the record. A wall whose counts do not fit its record must refuse
// it and keep its segments; anything read must write back into a buffer of
// its record size.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "client/world/interactive_items.h"
#include "client/world/thing_record.h"
#include "client/world/walls.h"

namespace {

zarvo::Thing* NewOfKind(int kind) {
    switch (kind) {
        case 0: return zarvo::NewThing<zarvo::TWallWithRoof>();
        case 1: return zarvo::NewThing<zarvo::TWallFrame>();
        case 2: return zarvo::NewThing<zarvo::TChest>();
        case 3: return zarvo::NewThing<zarvo::TDoor>();
        default: return zarvo::NewThing<zarvo::TTriggerLink>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int kind = data[0] % 5;
    const std::int32_t version = static_cast<std::int8_t>(data[1]);
    std::span<const std::uint8_t> record(data + 3, size - 3);

    zarvo::TLoadStreamObject context;
    context.CoordVersion = data[2] % 3;
    context.SkipBaseBlocks = (data[2] & 0x80) ? 1 : 0;
    for (const char* text : {"", "Gate", "OpenPortcullis", "two\r\nlines"}) context.StringTable.Add(text);

    std::unique_ptr<zarvo::Thing> thing(NewOfKind(kind));
    context.Things.Append(thing.get());
    thing->RecordId = 3;
    const bool loaded = thing->LoadFromRecord(record, context, version);
    if (auto* wall = dynamic_cast<zarvo::TWall*>(thing.get())) {
        // Segments come only with a record that holds all of them.
        const std::size_t segments = wall->Segments.size() + wall->RoofSegments.size();
        if (!loaded && segments != 0) __builtin_trap();
        if (loaded && static_cast<std::size_t>(wall->RecordSize(version)) > record.size()) __builtin_trap();
        // A second record never changes them.
        if (loaded && segments != 0) {
            wall->LoadFromRecord(record, context, version);
            if (wall->Segments.size() + wall->RoofSegments.size() != segments) __builtin_trap();
        }
    }
    if (loaded) {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(thing->RecordSize(version)), 0);
        if (!thing->SaveToRecord(out, context, version)) __builtin_trap();
    }
    return 0;
}
