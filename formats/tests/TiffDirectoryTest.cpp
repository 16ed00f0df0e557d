// The TIFF directory layer: which directory a kind and key find, tag values
// in both byte orders, walks that must end, and tags written into files
// (checked with libtiff's tiffdump).
#include "formats/tests/TiffTestSupport.h"

#include "formats/codec/TiffReader.h"

#include "formats/testsupport/CodecTestSupport.h"
#include "platform/testsupport/TempFolder.h"

namespace {

using vl::test::CodecBytes;
using vl::test::TiffFileHandle;
using vl::test::TiffTestFile;

// Builds small TIFF files in a temporary folder and looks their directories up again. Each
// directory carries its own width as a label, so a lookup shows which one it landed on.
class TiffDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp_.Made()); }
    std::string Path(const std::string& name) const { return temp_.Path(name); }

    // A directory whose first entry is NewSubfileType `kind` (or, for -1,
    // ImageWidth) and whose width tells which one it is.
    static void AddKindDirectory(TiffTestFile& tiff, int64_t kind, uint32_t width, int page = -1)
    {
        tiff.NewDirectory();
        // The kind has to be added before the width, because only a directory's first entry
        // decides its kind.
        if (kind >= 0)
            tiff.Long(kTiffTagNewSubfileType, {static_cast<uint32_t>(kind)});
        tiff.Long(kTiffTagImageWidth, {width});
        if (page >= 0)
            tiff.Short(kTiffTagPageNumber, {static_cast<uint32_t>(page), 0});
    }

    // Returns 0 when no directory matches or the tag is absent, so the labels used in these tests
    // must not be 0.
    static uint32_t WidthOf(HFILE file, uint32_t kind, int16_t key)
    {
        uint32_t width = 0;
        return FindTiffTagValue(file, kind, kTiffTagImageWidth, &width, 4, key) != 0 ? width : 0;
    }

    vl::test::TempFolder temp_{"vltiffdir."};
};

TEST_F(TiffDirectoryTest, KindsAndKeysFindTheirDirectories)
{
    TiffTestFile tiff;
    AddKindDirectory(tiff, 0, 100);  // main image: page count 1
    AddKindDirectory(tiff, 1, 101);  // thumbnail
    AddKindDirectory(tiff, 4, 102);  // plane 1
    AddKindDirectory(tiff, 2, 103);  // page count 2
    AddKindDirectory(tiff, 4, 104);  // plane 2
    AddKindDirectory(tiff, 2, 105);  // page count 3
    TiffFileHandle file(Path("kinds.tif"), tiff.Finish());

    EXPECT_EQ(WidthOf(file.get(), kTiffKindMain, 0), 100u);
    EXPECT_EQ(WidthOf(file.get(), kTiffKindReduced, 1), 101u);
    // The key picks the nth plane in file order: directories 2 and 4 are planes 1 and 2, and
    // asking for a third finds nothing.
    EXPECT_EQ(WidthOf(file.get(), kTiffKindPlane, 1), 102u);
    EXPECT_EQ(WidthOf(file.get(), kTiffKindPlane, 2), 104u);
    EXPECT_EQ(WidthOf(file.get(), kTiffKindPlane, 3), 0u);
    // Pages count every directory of kind 0 or 2: the third is the second page.
    EXPECT_EQ(WidthOf(file.get(), kTiffKindPage, 3), 105u);
    EXPECT_EQ(WidthOf(file.get(), kTiffKindPage, 2), 103u);
    EXPECT_EQ(WidthOf(file.get(), kTiffKindPage, 1), 0u) << "the first counted directory is of kind 0";

    uint16_t count = 0;
    uint32_t link = 0;
    ASSERT_EQ(FindTiffDirectory(file.get(), kTiffKindPlane, &count, &link, 2), 1);
    EXPECT_EQ(count, 2);
    // The lookup also leaves an offset behind for GetTiffFreeOffset. After a hit it is the start
    // of the directory found, here index 4, so it must be read before another lookup replaces it.
    EXPECT_EQ(GetTiffFreeOffset(), tiff.DirectoryOffset(4));
    // A directory is a 2-byte entry count, 12 bytes per entry and then the 4-byte next offset.
    // With two entries that field starts 26 bytes in.
    EXPECT_EQ(link, tiff.DirectoryOffset(3) + 2 + 12 * 2) << "the link is the previous directory's next field";
    ASSERT_EQ(FindTiffDirectory(file.get(), kTiffKindMain, &count, &link, 0), 1);
    // The first directory has no predecessor, so its link is the offset field in the file header,
    // at byte 4.
    EXPECT_EQ(link, 4u);
    EXPECT_EQ(FindTiffDirectory(file.get(), kTiffKindSecondPlane, &count, &link, 1), 0);
    EXPECT_EQ(link, tiff.DirectoryOffset(5) + 2 + 12 * 2) << "absent: the last next field";
    // After a miss the free offset is the end of the file. Together with the last next field, that
    // is what appending a directory needs.
    EXPECT_EQ(GetTiffFreeOffset(), vl::test::ReadBytes(Path("kinds.tif")).size());
}

TEST_F(TiffDirectoryTest, KindComesFromTheFirstEntryOnly)
{
    TiffTestFile tiff;
    // ImageWidth first: kind 0, whatever follows.
    tiff.NewDirectory();
    tiff.Long(kTiffTagImageWidth, {7});
    tiff.Long(kTiffTagNewSubfileType, {1});
    // SubfileType 2 is a reduced image.
    tiff.NewDirectory();
    // The older SubfileType numbers its kinds differently: its 2 must be found as the same reduced
    // kind that NewSubfileType marks with 1.
    tiff.Short(kTiffTagSubfileType, {2});
    tiff.Long(kTiffTagImageWidth, {8});
    TiffFileHandle file(Path("first.tif"), tiff.Finish());
    EXPECT_EQ(WidthOf(file.get(), kTiffKindMain, 0), 7u);
    EXPECT_EQ(WidthOf(file.get(), kTiffKindReduced, 1), 8u);

    // A first entry with a count other than 1, or NewSubfileType as SHORT,
    // ends the search.
    for (const auto& [type, count] : {std::pair<uint16_t, uint32_t>{kTiffLong, 2}, {kTiffShort, 1}}) {
        TiffTestFile bad;
        bad.NewDirectory();
        bad.RawEntry(kTiffTagNewSubfileType, type, count, 0);
        // The width is valid, so a result of 0 shows that the directory was not taken as kind 0,
        // as one starting with ImageWidth would be.
        bad.Long(kTiffTagImageWidth, {9});
        TiffFileHandle badFile(Path("bad.tif"), bad.Finish());
        EXPECT_EQ(WidthOf(badFile.get(), kTiffKindMain, 0), 0u) << "type " << type << " count " << count;
    }
}

TEST_F(TiffDirectoryTest, ValuesReadRightInBothByteOrders)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        TiffTestFile tiff(big);
        tiff.NewDirectory();
        tiff.Short(kTiffTagImageWidth, {300});
        tiff.Short(kTiffTagBitsPerSample, {4, 8});       // two inline SHORTs
        tiff.Short(kTiffTagPageNumber, {3, 9});
        tiff.Rational(kTiffTagXResolution, 150, 2);
        tiff.Short(kTiffTagColorMap, {1, 2, 3, 4, 5, 0xABCD});
        TiffFileHandle file(Path("order.tif"), tiff.Finish());

        // A SHORT read into a 4-byte buffer reads as the same number.
        uint8_t four[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        // The return value is the 2 bytes the tag holds, not the 4 of the buffer. The 0xEE filler
        // must still be cleared from the upper half, or the 4-byte read below would not give 300.
        EXPECT_EQ(FindTiffTagValue(file.get(), kTiffKindMain, kTiffTagImageWidth, four, 4, 0), 2);
        EXPECT_EQ(vl::test::LeAt(CodecBytes(four, four + 4), 0, 4), 300u);

        uint16_t pair[2] = {};
        // Two SHORTs share the 4-byte value field and must be swapped one by one. Swapping the
        // field as a single 32-bit number would exchange 3 and 9.
        EXPECT_EQ(FindTiffTagValue(file.get(), kTiffKindMain, kTiffTagPageNumber, pair, 4, 0), 4);
        EXPECT_EQ(pair[0], 3);
        EXPECT_EQ(pair[1], 9);
        EXPECT_EQ(FindTiffTagValue(file.get(), kTiffKindMain, kTiffTagBitsPerSample, pair, 4, 0), 4);
        EXPECT_EQ(pair[0], 4);
        EXPECT_EQ(pair[1], 8);

        uint32_t rational[2] = {};
        EXPECT_EQ(FindTiffTagValue(file.get(), kTiffKindMain, kTiffTagXResolution, rational, 8, 0), 8);
        EXPECT_EQ(rational[0], 150u);
        EXPECT_EQ(rational[1], 2u);

        // Out of line: per element, and no further than the buffer.
        uint16_t map[6] = {};
        // Six SHORTs take 12 bytes, too many for the 4-byte value field, so the entry holds an
        // offset to them instead.
        EXPECT_EQ(FindTiffTagValue(file.get(), kTiffKindMain, kTiffTagColorMap, map, 12, 0), 12);
        EXPECT_EQ(map[1], 2);
        EXPECT_EQ(map[5], 0xABCD);
        uint16_t part[3] = {0, 0, 0x7777};
        // A 4-byte buffer takes the first two elements, and the 0x7777 in the third must survive.
        EXPECT_EQ(FindTiffTagValue(file.get(), kTiffKindMain, kTiffTagColorMap, part, 4, 0), 4);
        EXPECT_EQ(part[2], 0x7777);

        TiffEntry entry;
        ASSERT_EQ(FindTiffTagInDirectory(file.get(), kTiffKindMain, kTiffTagColorMap, &entry, 0), 1);
        EXPECT_EQ(entry.count, 6u);
        uint16_t all[6] = {};
        ASSERT_EQ(ReadTiffEntryArray(file.get(), entry, all, sizeof all), 1);
        EXPECT_EQ(all[0], 1);
        // The array needs 12 bytes. Unlike FindTiffTagValue, which cuts the value to fit, this
        // call fails as a whole.
        EXPECT_EQ(ReadTiffEntryArray(file.get(), entry, all, 10), 0) << "a buffer too small is refused";

        std::vector<TiffEntry> entries;
        // The result covers the 2-byte count and five 12-byte entries, 62 bytes, without the next
        // offset that follows them.
        EXPECT_EQ(ReadTiffIfd(file.get(), tiff.DirectoryOffset(0), &entries), 2 + 12 * 5);
        ASSERT_EQ(entries.size(), 5u);
        // Index 2 is PageNumber because the entries stay in the order they were added, which here
        // is not the order of their tag numbers.
        EXPECT_EQ(entries[2].ShortAt(0), 3);
        EXPECT_EQ(entries[2].ShortAt(1), 9);
        // Offset 0 asks for the first directory from the header. A result of 0 marks the end of
        // the chain.
        EXPECT_EQ(GetNextTiffIfdOffset(file.get(), 0), tiff.DirectoryOffset(0));
        EXPECT_EQ(GetNextTiffIfdOffset(file.get(), tiff.DirectoryOffset(0)), 0);
        EXPECT_EQ(IsTiffBigEndian(), big);
    }
}

// A chain that comes back on itself, or longer than the walk allows, ends
// as not found instead of looping.
TEST_F(TiffDirectoryTest, WalksEndOnCyclesAndLongChains)
{
    TiffTestFile cyclic;
    AddKindDirectory(cyclic, 1, 5);
    AddKindDirectory(cyclic, 1, 6);
    // Points the second directory back at the first. Both are reduced images, so a search for the
    // main image gets no match that would end the walk early.
    cyclic.NextOffset(cyclic.DirectoryOffset(0));
    TiffFileHandle file(Path("cycle.tif"), cyclic.Finish());
    EXPECT_EQ(WidthOf(file.get(), kTiffKindMain, 0), 0u);
    EXPECT_EQ(CountTiffPages(file.get()), 0);

    TiffTestFile longChain;
    for (int i = 0; i < kMaxTiffDirectories + 5; ++i)
        AddKindDirectory(longChain, 1, 10);
    // The wanted directory does exist, but it lies behind more directories than a walk will visit,
    // so the lookup below reports it as absent.
    AddKindDirectory(longChain, 0, 11);
    TiffFileHandle longFile(Path("long.tif"), longChain.Finish());
    EXPECT_EQ(WidthOf(longFile.get(), kTiffKindMain, 0), 0u);
}

TEST_F(TiffDirectoryTest, SetTagWritesInlineThenMovesTheDirectory)
{
    const std::string path = Path("written.tif");
    {
        // The file starts out empty, so the first SetTiffTag has to create the header and the main
        // directory as well as the tag. The block closes the handle before the bytes are read
        // back.
        TiffFileHandle file(path, {});
        ASSERT_NE(file.get(), HFILE_ERROR);
        // The length counts the closing zero. Four bytes just fit into the entry's value field.
        ASSERT_EQ(SetTiffTag(file.get(), kTiffKindMain, kTiffTagSoftware, "abc", 4, 0), 1);
    }
    CodecBytes bytes = vl::test::ReadBytes(path);
    // Header, then the directory: 254, 273, 279, 305 in tag order.
    ASSERT_EQ(bytes.size(), 8u + 2 + 4 * 12 + 4);
    EXPECT_EQ(vl::test::LeAt(bytes, 4, 4), 8u);
    EXPECT_EQ(vl::test::LeAt(bytes, 8, 2), 4u);
    // The entries start at 10, after the 8-byte header and the 2-byte count, and Software is the
    // fourth, at byte 46. Within an entry the tag is at 0, the count at 4 and the value at 8.
    const size_t software = 10 + 3 * 12;
    EXPECT_EQ(vl::test::LeAt(bytes, software, 2), 305u);
    EXPECT_EQ(vl::test::LeAt(bytes, software + 4, 4), 4u);
    EXPECT_EQ(std::string(bytes.begin() + software + 8, bytes.begin() + software + 12), std::string("abc\0", 4));

    {
        TiffFileHandle file(path);
        // Six bytes no longer fit inline, so the text needs a place of its own in the file.
        ASSERT_EQ(SetTiffTag(file.get(), kTiffKindMain, kTiffTagSoftware, "hello", 6, 0), 1);
    }
    bytes = vl::test::ReadBytes(path);
    // The text where the directory stood, the directory right after it.
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 14), std::string("hello\0", 6));
    // The header now points to 14, which is 8 plus the 6 bytes of text.
    EXPECT_EQ(vl::test::LeAt(bytes, 4, 4), 14u);
    // The value field of the fourth entry, at byte 60, now holds the text's offset instead of the
    // text.
    EXPECT_EQ(vl::test::LeAt(bytes, 14 + 2 + 3 * 12 + 8, 4), 8u);

    // The skip comes after the byte checks, so those run even where tiffdump is missing.
    if (!vl::test::RunCommand("command -v tiffdump"))
        GTEST_SKIP() << "tiffdump is not installed (libtiff-tools)";
    std::string dump;
    ASSERT_TRUE(vl::test::RunCommand("tiffdump " + vl::test::Quote(path) + " 2>&1", &dump));
    EXPECT_NE(dump.find("Software (305) ASCII (2) 6<hello\\0>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("offset 14 (0xe)"), std::string::npos) << dump;
}

TEST_F(TiffDirectoryTest, SetTagMakesPagesAndRefusesWhatItCannotWrite)
{
    const std::string path = Path("pages.tif");
    TiffFileHandle file(path, {});
    const uint32_t width = 640;
    ASSERT_EQ(SetTiffTag(file.get(), kTiffKindMain, kTiffTagImageWidth, &width, 4, 0), 1);
    const uint32_t planeWidth = 641;
    // No plane directory exists yet, so this write adds one with key 1, and the main image must
    // keep its own width.
    ASSERT_EQ(SetTiffTag(file.get(), kTiffKindPlane, kTiffTagImageWidth, &planeWidth, 4, 1), 1);
    EXPECT_EQ(WidthOf(file.get(), kTiffKindMain, 0), 640u);
    EXPECT_EQ(WidthOf(file.get(), kTiffKindPlane, 1), 641u);
    uint16_t page[2] = {};
    // The new plane directory was given a PageNumber holding its key. The return value of 2 shows
    // that a single SHORT was stored, not the usual pair.
    EXPECT_EQ(FindTiffTagValue(file.get(), kTiffKindPlane, kTiffTagPageNumber, page, 4, 1), 2);
    EXPECT_EQ(page[0], 1);

    // Updating in place keeps the count and the value's place.
    const uint32_t resolution[2] = {300, 1};
    ASSERT_EQ(SetTiffTag(file.get(), kTiffKindPlane, kTiffTagXResolution, resolution, 8, 1), 1);
    const uint32_t other[2] = {600, 1};
    ASSERT_EQ(SetTiffTag(file.get(), kTiffKindPlane, kTiffTagXResolution, other, 8, 1), 1);
    uint32_t back[2] = {};
    EXPECT_EQ(FindTiffTagValue(file.get(), kTiffKindPlane, kTiffTagXResolution, back, 8, 1), 8);
    EXPECT_EQ(back[0], 600u);

    EXPECT_EQ(SetTiffTag(file.get(), kTiffKindMain, 40000, "x", 1, 0), 0) << "a tag outside the table";

    // A big-endian file is read, never edited.
    TiffTestFile big(true);
    AddKindDirectory(big, 0, 12);
    const CodecBytes original = big.Finish();
    TiffFileHandle bigFile(Path("big.tif"), original);
    EXPECT_EQ(SetTiffTag(bigFile.get(), kTiffKindMain, kTiffTagSoftware, "abc", 4, 0), 0);
    // Comparing the whole file shows that the refused call changed no byte, neither in the
    // directory nor by appending.
    EXPECT_EQ(vl::test::ReadBytes(Path("big.tif")), original);
}

} // namespace
