#pragma once
// The stored record of a thing: the codec context and the sizes of the
// blocks. Thing::SaveToRecord and Thing::LoadFromRecord (thing_record.cpp)
// write and read the base block; every descendant that stores more appends
// its block at the offset its parent's RecordSize answers for the version.
//
// Encodings inside a record (little-endian, packed):
//   integers int32, floats IEEE 32-bit, flags one byte;
//   a text is an int32 index into the context's string table;
//   a reference to another thing is its NetworkId, -1 for none;
//   a comma list is the index of its items joined with ", ".

#include <cstdint>

#include "client/world/string_lists.h"
#include "client/world/thing_list.h"

namespace zarvo {

class Thing;

// The current record version; the gateway and the dispatcher use it.
inline constexpr std::int32_t kThingRecordVersion = 6;
// Size of the base block up to version 2, and from version 3.
inline constexpr std::int32_t kBaseBlockSizeV2 = 256;
inline constexpr std::int32_t kBaseBlockSize = 300;
// The item block (from version 4).
inline constexpr std::int32_t kItemBlockSize = 64;

class TLoadStreamObject {
public:
    TLoadStreamObject() = default;
    TLoadStreamObject(const TLoadStreamObject&) = delete;
    TLoadStreamObject& operator=(const TLoadStreamObject&) = delete;

    // The last thing of Things (scanning from the end) whose RecordId is
    // id, or nothing.
    Thing* FindByRecordId(std::int32_t id) const;

    // While set, the base and item blocks are neither written nor read.
    std::uint8_t SkipBaseBlocks = 0;
    // Receives every text written with this context and supplies the texts
    // read with it.
    TZarvoFileStringList StringTable;
    // The things that references in records can name (not owned).
    TThingList Things;
    // The x-axis convention of the records: the writer sets 2; below 2 the
    // reader mirrors x.
    std::int32_t CoordVersion = 0;
};

}  // namespace zarvo
