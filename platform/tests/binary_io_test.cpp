/*
 * Pins down the byte layout that BinaryWriter produces and the way BinaryReader behaves at the end
 * of its data. Most cases write or lay out a few bytes and read them back in the same order. A
 * read that does not fit gives zero or an empty result and leaves the reader failed, so a caller
 * may check ok() once after several reads.
 */
#include "platform/binary_io.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(BinaryIo, WritesLittleEndianAndReadsItBack) {
    BinaryWriter w;
    w.u8(0xAB);
    w.i16(-2);
    w.u32(0x01020304);
    w.i32(-7);
    w.f32(1.5f);
    w.f64(-0.25);
    w.u64(0x1122334455667788ull);
    // In 16 bits -2 is 0xFFFE, so its low byte FE comes first; 0x01020304 likewise starts with 04.
    const std::vector<std::uint8_t> head = {0xAB, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01};
    ASSERT_GE(w.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), w.data().begin()));

    BinaryReader r(w.data());
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.i16(), -2);
    EXPECT_EQ(r.u32(), 0x01020304u);
    EXPECT_EQ(r.i32(), -7);
    EXPECT_EQ(r.f32(), 1.5f);
    EXPECT_EQ(r.f64(), -0.25);
    EXPECT_EQ(r.u64(), 0x1122334455667788ull);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());
}

TEST(BinaryIo, RefusesToReadPastTheEndAndStaysFailed) {
    const std::uint8_t bytes[] = {1, 2, 3};
    BinaryReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.u16(), 0x0201);
    EXPECT_EQ(r.u32(), 0u);  // only one byte left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0);  // even a read that would fit fails from now on
    EXPECT_EQ(r.remaining(), 0u);

    BinaryReader s(bytes, sizeof bytes);
    std::uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(s.bytes(out, 4));
    EXPECT_EQ(out[0], 9) << "a failed copy writes nothing";
    EXPECT_FALSE(BinaryReader(bytes, 3).seek(4));
    EXPECT_TRUE(BinaryReader(bytes, 3).seek(3));
    EXPECT_TRUE(BinaryReader(bytes, 3).view(4).empty());
}

TEST(BinaryIo, HugeLengthsDoNotWrap) {
    const std::uint8_t bytes[] = {1, 2, 3, 4};
    BinaryReader r(bytes, sizeof bytes);
    r.u8();
    // With one byte already read, adding SIZE_MAX to the position would wrap round to 0 and look
    // in range.
    EXPECT_FALSE(r.skip(SIZE_MAX));
    EXPECT_FALSE(r.ok());
}

TEST(BinaryIo, SubReaderIsBoundedByItsBlock) {
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    BinaryReader r(bytes, sizeof bytes);
    // Taking the block moves r past bytes 1 and 2 at once, so r goes on at 3 whatever happens
    // inside the block.
    BinaryReader block = r.sub(2);
    EXPECT_EQ(block.u16(), 0x0201);
    EXPECT_EQ(block.u8(), 0);
    EXPECT_FALSE(block.ok());
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.u8(), 3);
    BinaryReader tooLong = r.sub(3);
    EXPECT_FALSE(tooLong.ok());
    EXPECT_FALSE(r.ok());
}

TEST(BinaryIo, ShortStringsClampTheirStoredLength) {
    BinaryWriter w;
    w.shortString("abcdef", 4);  // cut to the window
    w.u8(200);                   // a lying length byte...
    w.bytes("xyz!", 4);          // ...in a 4-byte window
    w.fixedString("name", 8);
    w.fixedString("toolong", 4);
    // A short string takes its length byte plus the whole window, 1 + 4, even when the text is
    // cut.
    ASSERT_EQ(w.size(), 5u + 5u + 8u + 4u);
    BinaryReader r(w.data());
    EXPECT_EQ(r.shortString(4), "abcd");
    EXPECT_EQ(r.shortString(4), "xyz!");
    EXPECT_EQ(r.fixedString(8), "name");
    EXPECT_EQ(r.fixedString(4), "too");
    EXPECT_TRUE(r.atEnd());
}

TEST(BinaryIo, PatchAndPad) {
    BinaryWriter w;
    w.u32(0);
    w.u8(7);
    w.patchI32(0, -1);
    // Four bytes from offset 3 would end at 7, but only 5 are written so far; after padTo(8) the
    // same patch would fit.
    w.patchU32(3, 5);  // would pass the end: ignored
    w.padTo(8);
    EXPECT_EQ(w.data(), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0}));
}

}  // namespace
}  // namespace platform
