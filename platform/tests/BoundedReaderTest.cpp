// The bounded little-endian reader: values in byte order, and a read past the
// end that fails the reader for good instead of reading outside the block.
#include "platform/win/BoundedReader.h"

#include <gtest/gtest.h>

using vl::platform::BoundedReader;

namespace {

TEST(BoundedReader, FieldsAreLittleEndian)
{
    const BYTE bytes[] = {
        0x7F,                   // U8
        0x34, 0x12,             // U16 0x1234
        0x78, 0x56, 0x34, 0x12, // U32 0x12345678
        0xFE, 0xFF,             // I16 -2
        0xFD, 0xFF, 0xFF, 0xFF, // I32 -3
        0x02, 0x00, 'h', 'i',   // Text "hi"
        0xAA, 0xBB,             // Bytes
    };
    BoundedReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.U8(), 0x7F);
    EXPECT_EQ(r.U16(), 0x1234);
    EXPECT_EQ(r.U32(), 0x12345678u);
    EXPECT_EQ(r.I16(), -2);
    EXPECT_EQ(r.I32(), -3);
    EXPECT_EQ(r.Text(), "hi");
    BYTE two[2] = {};
    EXPECT_TRUE(r.Bytes(two, 2));
    EXPECT_EQ(two[0], 0xAA);
    EXPECT_EQ(two[1], 0xBB);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_TRUE(r.ok());
}

TEST(BoundedReader, ReadingPastTheEndFailsForGood)
{
    const BYTE bytes[] = {1, 2, 3, 4, 5};
    struct Case {
        const char* what;
        size_t before; // bytes skipped first
        bool (*read)(BoundedReader&);
    };
    const Case cases[] = {
        {"U8 at the end", 5, [](BoundedReader& r) { return r.U8() == 0; }},
        {"U16 with one byte left", 4, [](BoundedReader& r) { return r.U16() == 0; }},
        {"U32 with three bytes left", 2, [](BoundedReader& r) { return r.U32() == 0; }},
        {"text longer than the rest", 0, [](BoundedReader& r) { return r.Text().empty(); }},
        {"skip past the end", 1, [](BoundedReader& r) { return !r.Skip(5); }},
        {"huge skip", 1, [](BoundedReader& r) { return !r.Skip(SIZE_MAX); }},
        {"bytes past the end", 3, [](BoundedReader& r) {
             BYTE out[4] = {9, 9, 9, 9};
             return !r.Bytes(out, 4) && out[0] == 0 && out[3] == 0;
         }},
    };
    for (const Case& c : cases) {
        BoundedReader r(bytes, sizeof bytes);
        ASSERT_TRUE(r.Skip(c.before)) << c.what;
        EXPECT_TRUE(c.read(r)) << c.what;
        EXPECT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.remaining(), 0u) << c.what;
        EXPECT_FALSE(r.AtEnd()) << c.what;
        // Once failed, even a read that would fit answers 0.
        EXPECT_EQ(r.U8(), 0) << c.what;
    }
}

} // namespace
