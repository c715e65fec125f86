// Fuzz target: any bytes as the record of a scenery thing, an animal, a fish
// or a butterfly. The first three bytes choose the class, the record version
// and the context (coordinate convention, skipped base blocks); the rest is
// the record. A record shorter than its version needs must be refused and
// leave the thing's own fields as they were; a base name read is at most
// ten characters; anything read must write back into a buffer of its size.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "client/world/animals.h"
#include "client/world/scenery.h"
#include "client/world/thing_record.h"
#include "client/world/wildlife.h"

namespace {

zarvo::Thing* NewOfKind(int kind) {
    switch (kind) {
        case 0: return zarvo::NewThing<zarvo::TTree02>();
        case 1: return zarvo::NewThing<zarvo::TLilly>();
        case 2: return zarvo::NewThing<zarvo::TAnimal>();
        case 3: return zarvo::NewThing<zarvo::TPondFish>();
        default: return zarvo::NewThing<zarvo::TButterfly01>();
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
    for (const char* text : {"", "Tree", "Butterfly01", "two\r\nlines"}) context.StringTable.Add(text);

    std::unique_ptr<zarvo::Thing> thing(NewOfKind(kind));
    context.Things.Append(thing.get());
    thing->RecordId = 5;
    auto* scenery = dynamic_cast<zarvo::TTerrainObjectEx*>(thing.get());
    auto* fish = dynamic_cast<zarvo::TFish*>(thing.get());
    const std::string baseName = scenery ? scenery->BaseName : std::string();
    const float radius = fish ? fish->Radius : 0.0f;

    const bool fits = version >= 1 && record.size() >= static_cast<std::size_t>(thing->RecordSize(version));
    const bool loaded = thing->LoadFromRecord(record, context, version);
    if (loaded != fits) __builtin_trap();
    if (!loaded) {
        if (scenery && scenery->BaseName != baseName) __builtin_trap();
        if (fish && fish->Radius != radius) __builtin_trap();
        return 0;
    }
    if (scenery && scenery->BaseName.size() > zarvo::TTerrainObjectEx::kBaseNameCapacity) __builtin_trap();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(thing->RecordSize(version)), 0);
    if (!thing->SaveToRecord(out, context, version)) __builtin_trap();
    // The animal block's first four bytes are never written.
    if (dynamic_cast<zarvo::TAnimal*>(thing.get())) {
        const std::size_t block = version >= 3 ? 300 : 256;
        for (std::size_t i = block; i < block + 4; ++i)
            if (out[i] != 0) __builtin_trap();
    }
    return 0;
}
