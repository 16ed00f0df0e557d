// The structured-storage reader and writer: our files read back (mini and
// regular streams, nested storages, many entries, a FAT beyond the header's
// slots), a file made by gsf read by us and ours listed by gsf, and
// hostile files (cut short, looping chains, sectors beyond the file,
// streams longer than their chains, bad headers) refused without reading
// outside the file.
#include "formats/storage/CompoundFile.h"

#include <gtest/gtest.h>

#include "formats/storage/PropertySet.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Files.h"
#include "services/ByteOrder.h"
#include "services/Status.h"

namespace {

using CompoundBytes = std::vector<uint8_t>;

// These are the bytes the tests write and then make again to compare. 31 times 512 is a multiple
// of 256, so without the added i >> 9 every 512-byte sector would hold the same bytes and a reader
// taking sectors in the wrong order would still pass. With it, byte 0 is seed and byte 512 is seed
// + 1.
CompoundBytes CompoundPattern(size_t size, uint8_t seed)
{
    CompoundBytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + seed + (i >> 9));
    return bytes;
}

// CompoundSample writes a known file into the temporary folder and CompoundOpen opens a path with
// the reader. Tests keep their CompoundOpened as a local, so its handle is closed before the
// fixture and its folder go.
class CompoundFileTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder to write in.
    void SetUp() override { ASSERT_TRUE(temp_.Made()); }

    // A file with a small stream (mini sectors), a stream of three and a
    // bit sectors, and one in a storage.
    std::string CompoundSample(const std::string& name)
    {
        const std::string path = temp_.Path(name);
        CompoundFileWriter writer;
        EXPECT_TRUE(writer.Create(path.c_str()));
        // Parent 0 is the root entry. The numbers returned are the handles for Append, and a
        // storage's number serves as the parent of what goes inside it.
        const uint32_t small = writer.AddStream(0, "Small");
        const uint32_t large = writer.AddStream(0, "Large");
        const uint32_t storage = writer.AddStorage(0, "Inner");
        const uint32_t inner = writer.AddStream(storage, "Deep");
        // The sizes lie around the format's 4096-byte cutoff: 100 bytes go into mini sectors, 5000
        // bytes take ten regular sectors with the last one partly filled, and 4096 is the smallest
        // size kept in regular sectors, filling exactly eight.
        const CompoundBytes a = CompoundPattern(100, 1), b = CompoundPattern(5000, 2), c = CompoundPattern(4096, 3);
        EXPECT_TRUE(writer.Append(small, a.data(), a.size()));
        // In pieces, as a codec appends.
        EXPECT_TRUE(writer.Append(large, b.data(), 1000));
        // The first piece stopped below the cutoff and inside a sector (1000 = 512 + 488), so this
        // one must carry on from the middle of a sector and take the stream past 4096.
        EXPECT_TRUE(writer.Append(large, b.data() + 1000, 4000));
        EXPECT_TRUE(writer.Append(inner, c.data(), c.size()));
        EXPECT_TRUE(writer.Close());
        return path;
    }

    // Keeps the handle open as long as the reader that was opened on it, and closes it on each way
    // out of a test, a failed ASSERT included.
    struct CompoundOpened {
        HFILE file = HFILE_ERROR;
        CompoundFileReader reader;
        int16_t status = 0;
        ~CompoundOpened()
        {
            if (file != HFILE_ERROR)
                _lclose(file);
        }
    };
    // The result goes through a pointer because gtest's ASSERT macros need a function returning
    // void. Whether the reader took the file is left in status for the test to judge, as some
    // tests expect a refusal.
    void CompoundOpen(const std::string& path, CompoundOpened* opened)
    {
        opened->file = _lopen(path.c_str(), OF_READ);
        ASSERT_NE(opened->file, HFILE_ERROR);
        opened->status = opened->reader.Open(opened->file);
    }
    // The byte offset of the directory entry called `name` in the file.
    static size_t CompoundEntryAt(const CompoundBytes& file, const std::string& name)
    {
        // Byte 48 of the header holds the directory's first sector. The header fills the first 512
        // bytes, so sector n starts at (n + 1) * 512.
        const uint32_t directory = Le32(file.data() + 48);
        const size_t start = (directory + 1) * 512;
        // Entries are 128 bytes each. The walk covers up to eight sectors lying one after another
        // and does not follow the FAT, which is enough for the few entries of CompoundSample.
        for (size_t at = start; at + 128 <= file.size() && at < start + 512 * 8; at += 128) {
            std::string entry;
            // The length at byte 64 counts bytes of UTF-16 with the closing zero: "Large" has 12,
            // and 12 / 2 - 1 gives 5 characters. The low byte of each is enough for the ASCII
            // names used here.
            for (int i = 0; i < Le16(file.data() + at + 64) / 2 - 1; ++i)
                entry.push_back(static_cast<char>(file[at + 2 * i]));
            if (entry == name)
                return at;
        }
        // 0 can stand for "not found" because the header lies there, so no entry can.
        return 0;
    }

    vl::test::TempFolder temp_{"vlcompound."};
};

TEST_F(CompoundFileTest, OurFilesReadBack)
{
    CompoundOpened opened;
    CompoundOpen(CompoundSample("sample.cfb"), &opened);
    ASSERT_EQ(opened.status, 0);
    CompoundFileReader& r = opened.reader;
    // The lower-case "large" finds the stream made as "Large", so names must match without regard
    // to case. The last path goes through a storage.
    const std::pair<std::vector<std::string>, CompoundBytes> streams[] = {
        {{"Small"}, CompoundPattern(100, 1)},
        {{"large"}, CompoundPattern(5000, 2)},
        {{"Inner", "Deep"}, CompoundPattern(4096, 3)},
    };
    for (const auto& [names, expected] : streams) {
        const uint32_t entry = r.FindPath(names);
        ASSERT_TRUE(r.IsStream(entry)) << names.back();
        CompoundBytes back;
        ASSERT_TRUE(r.ReadAll(entry, &back, 1 << 20)) << names.back();
        EXPECT_EQ(back, expected) << names.back();
    }
    EXPECT_TRUE(r.IsStorage(r.Find(0, "Inner")));
    EXPECT_EQ(r.Find(0, "Missing"), kCompoundNoEntry);
    // Reads within a stream, across sector bounds, and none beyond its end.
    const uint32_t large = r.Find(0, "Large");
    uint8_t piece[600];
    // Bytes 300 to 899 cross the sector bound at 512.
    ASSERT_TRUE(r.Read(large, 300, piece, sizeof piece));
    const CompoundBytes whole = CompoundPattern(5000, 2);
    EXPECT_EQ(CompoundBytes(piece, piece + sizeof piece), CompoundBytes(whole.begin() + 300, whole.begin() + 900));
    // Offset 4999 plus 2 is 5001, one past the end: the read fails as a whole instead of giving
    // the one byte there is.
    EXPECT_FALSE(r.Read(large, 4999, piece, 2));
}

TEST_F(CompoundFileTest, ManyEntriesAndALargeFat)
{
    // 150 streams make a directory of many sectors and a tree of several
    // levels; 8 MB of stream needs more FAT sectors than the header holds.
    const std::string path = temp_.Path("many.cfb");
    {
        CompoundFileWriter writer;
        ASSERT_TRUE(writer.Create(path.c_str()));
        for (int i = 0; i < 150; ++i) {
            const uint32_t s = writer.AddStream(0, "Stream " + std::to_string(i));
            // Lengths run from 0 for the first stream to 5513. Up to i = 110 (4070 bytes) they
            // stay below the cutoff and from 111 (4107 bytes) they are regular streams; the empty
            // one must be accepted too.
            const CompoundBytes bytes = CompoundPattern(static_cast<size_t>(i) * 37, static_cast<uint8_t>(i));
            ASSERT_TRUE(writer.Append(s, bytes.data(), bytes.size()));
        }
        const uint32_t big = writer.AddStream(0, "Big");
        const CompoundBytes chunk = CompoundPattern(1 << 16, 9);
        // 128 chunks of 64 KB are 16384 sectors. A FAT sector holds 128 entries, so this stream
        // alone needs 128 FAT sectors, and the header has slots for 109.
        for (int i = 0; i < 128; ++i)
            ASSERT_TRUE(writer.Append(big, chunk.data(), chunk.size()));
        ASSERT_TRUE(writer.Close());
    }
    const CompoundBytes file = vl::test::ReadBytes(path);
    EXPECT_GT(Le32(file.data() + 44), 109u) << "FAT sectors";
    EXPECT_GT(Le32(file.data() + 72), 0u) << "DIFAT sectors";
    CompoundOpened opened;
    CompoundOpen(path, &opened);
    ASSERT_EQ(opened.status, 0);
    // Every seventh stream, from the empty one to number 147, takes in both mini and regular
    // streams.
    for (int i = 0; i < 150; i += 7) {
        CompoundBytes back;
        ASSERT_TRUE(opened.reader.ReadAll(opened.reader.Find(0, "Stream " + std::to_string(i)), &back, 1 << 20)) << i;
        EXPECT_EQ(back, CompoundPattern(static_cast<size_t>(i) * 37, static_cast<uint8_t>(i))) << i;
    }
    const uint32_t big = opened.reader.Find(0, "Big");
    EXPECT_EQ(opened.reader.StreamSize(big), 128u << 16);
    uint8_t piece[16];
    // The last chunk starts at 127 << 16, so this is byte 100 of the repeated chunk. Reaching it
    // means following the chain through FAT sectors listed outside the header.
    ASSERT_TRUE(opened.reader.Read(big, (127u << 16) + 100, piece, sizeof piece));
    EXPECT_EQ(piece[0], CompoundPattern(1 << 16, 9)[100]);

    // A second opinion from another reader, taken only where Python has the olefile module;
    // elsewhere the test ends without it.
    if (vl::test::RunCommand("/usr/bin/python3 -c 'import olefile'")) {
        std::string output;
        ASSERT_TRUE(vl::test::RunCommand("/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                                         "print(len(o.listdir()), o.get_size('Big'), o.openstream('Stream 20').read()[:3].hex())\" " +
                                             vl::test::Quote(path),
                                         &output))
            << output;
        const CompoundBytes s20 = CompoundPattern(20 * 37, 20);
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x", s20[0], s20[1], s20[2]);
        // 151 is the 150 numbered streams and "Big". The pattern with seed 20 begins 20, 51, 82,
        // so the last word is 143352.
        EXPECT_EQ(output, "151 8388608 " + std::string(hex) + "\n");
    }
}

TEST_F(CompoundFileTest, FilesOfGsfAreReadAndOursListed)
{
    if (!vl::test::RunCommand("command -v gsf"))
        GTEST_SKIP() << "no gsf";
    const CompoundBytes one = CompoundPattern(300, 4), two = CompoundPattern(9000, 5);
    const std::string a = vl::test::WriteBytes(temp_.Path("alpha"), one);
    const std::string b = vl::test::WriteBytes(temp_.Path("beta"), two);
    const std::string made = temp_.Path("made.ole");
    // Running inside the folder lets gsf be given bare file names, which become the stream names
    // looked up below. 300 bytes make a mini stream and 9000 a regular one.
    ASSERT_TRUE(vl::test::RunCommand("cd " + vl::test::Quote(temp_.Root()) + " && gsf createole made.ole alpha beta"));
    CompoundOpened opened;
    CompoundOpen(made, &opened);
    ASSERT_EQ(opened.status, 0);
    CompoundBytes back;
    ASSERT_TRUE(opened.reader.ReadAll(opened.reader.Find(0, "alpha"), &back, 1 << 20));
    EXPECT_EQ(back, one);
    ASSERT_TRUE(opened.reader.ReadAll(opened.reader.Find(0, "beta"), &back, 1 << 20));
    EXPECT_EQ(back, two);

    std::string listing;
    ASSERT_TRUE(vl::test::RunCommand("gsf list " + vl::test::Quote(CompoundSample("ours.cfb")), &listing));
    for (const char* name : {"Small", "Large", "Inner"})
        EXPECT_NE(listing.find(name), std::string::npos) << listing;
    ASSERT_TRUE(vl::test::RunCommand("gsf cat " + vl::test::Quote(temp_.Path("ours.cfb")) + " Large > " +
                                     vl::test::Quote(temp_.Path("large.out"))));
    EXPECT_EQ(vl::test::ReadBytes(temp_.Path("large.out")), CompoundPattern(5000, 2));
}

TEST_F(CompoundFileTest, HostileFilesAreRefused)
{
    const CompoundBytes good = vl::test::ReadBytes(CompoundSample("good.cfb"));
    // Makes sure that the cuts to 300 and 1536 bytes below really shorten the file.
    ASSERT_GT(good.size(), 2048u);
    const size_t large = CompoundEntryAt(good, "Large");
    const size_t small = CompoundEntryAt(good, "Small");
    ASSERT_NE(large, 0u);
    ASSERT_NE(small, 0u);
    const uint32_t largeStart = Le32(good.data() + large + 116);
    const uint32_t fatSector = Le32(good.data() + 76);
    // The file offset of a sector's FAT entry. It looks in the first FAT sector only, whose number
    // is in the header at byte 76, so it holds for sectors 0 to 127.
    auto fatEntry = [&](uint32_t sector) { return (fatSector + 1) * 512 + 4 * sector; };

    // Each change is made to a fresh copy of the good file. The two read flags count only where
    // opens is true.
    struct Case {
        const char* what;
        std::function<void(CompoundBytes&)> change;
        bool opens;       // Open succeeds
        bool largeReads;  // and "Large" still reads
        bool smallReads;
    };
    // Damage to the header, FAT or directory must stop Open. Damage to one stream's chain, start
    // or size lets the file open and fails that stream alone, while the other still reads.
    const Case cases[] = {
        {"signature", [](CompoundBytes& f) { f[0] = 0; }, false, false, false},
        {"byte order", [](CompoundBytes& f) { f[28] = 0; }, false, false, false},
        {"sector shift", [](CompoundBytes& f) { PutLe16(f.data() + 30, 16); }, false, false, false},
        {"cut inside the header", [](CompoundBytes& f) { f.resize(300); }, false, false, false},
        {"cut after the data", [](CompoundBytes& f) { f.resize(512 * 3); }, false, false, false},
        {"FAT sector beyond the file", [](CompoundBytes& f) { PutLe32(f.data() + 76, 0x00FFFFFF); }, false, false, false},
        {"FAT sector count huge", [](CompoundBytes& f) { PutLe32(f.data() + 44, 0x7FFFFFFF); }, false, false, false},
        {"directory loops",
         [&](CompoundBytes& f) {
             const uint32_t directory = Le32(f.data() + 48);
             // The first directory sector names itself as the next, so a walk without a bound
             // would not end.
             PutLe32(f.data() + fatEntry(directory), directory);
         },
         false, false, false},
        {"stream chain loops", [&](CompoundBytes& f) { PutLe32(f.data() + fatEntry(largeStart + 1), largeStart); },
         true, false, true},
        {"stream sector beyond the file", [&](CompoundBytes& f) { PutLe32(f.data() + fatEntry(largeStart), 0x00FFFFF0); },
         true, false, true},
        {"stream longer than its chain", [&](CompoundBytes& f) { PutLe32(f.data() + large + 120, 0x40000000); }, true,
         false, true},
        {"mini stream sector beyond the mini stream", [&](CompoundBytes& f) { PutLe32(f.data() + small + 116, 5000); },
         true, true, false},
        {"sibling beyond the directory", [&](CompoundBytes& f) { PutLe32(f.data() + small + 68, 4000); }, false, false,
         false},
        {"name length odd", [&](CompoundBytes& f) { PutLe16(f.data() + small + 64, 9); }, false, false, false},
        {"entry type unknown", [&](CompoundBytes& f) { f[small + 66] = 9; }, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompoundBytes bad = good;
        c.change(bad);
        // The same file is written again each turn; the handle of the turn before was closed when
        // its CompoundOpened left scope.
        const std::string path = vl::test::WriteBytes(temp_.Path("bad.cfb"), bad);
        CompoundOpened opened;
        CompoundOpen(path, &opened);
        EXPECT_EQ(opened.status, c.opens ? 0 : kStatusNotSupported);
        if (opened.status != 0)
            continue;
        CompoundBytes back;
        EXPECT_EQ(opened.reader.ReadAll(opened.reader.Find(0, "Large"), &back, 1 << 20), c.largeReads);
        EXPECT_EQ(opened.reader.ReadAll(opened.reader.Find(0, "Small"), &back, 1 << 20), c.smallReads);
    }
}

TEST_F(CompoundFileTest, PropertySetsReadBackAndRefuseBadOffsets)
{
    PropertySetWriter writer;
    writer.AddUi4(3, 77);
    writer.AddBlob(0x02000002, {1, 2, 3, 4, 5});
    writer.AddDib(17, {9, 8, 7});
    const uint8_t format[16] = {1};
    const CompoundBytes bytes = writer.Bytes(format);
    std::map<uint32_t, PropertyValue> values;
    ASSERT_TRUE(ReadPropertySet(bytes, &values));
    EXPECT_EQ(values[3].number, 77u);
    EXPECT_EQ(values[0x02000002].data, (CompoundBytes{1, 2, 3, 4, 5}));
    // The DIB is stored as clipboard data: a format tag of -1, then 8, which is CF_DIB, then the
    // bytes given.
    EXPECT_EQ(values[17].data, (CompoundBytes{0xFF, 0xFF, 0xFF, 0xFF, 8, 0, 0, 0, 9, 8, 7}));

    CompoundBytes bad = bytes;
    PutLe32(bad.data() + 44, 0xFFFFFFF0); // section beyond the stream
    EXPECT_FALSE(ReadPropertySet(bad, &values));
    bad = bytes;
    // The section starts at 48 with its size, and its property count follows 4 bytes later.
    PutLe32(bad.data() + 48 + 4, 0x10000000); // too many properties
    EXPECT_FALSE(ReadPropertySet(bad, &values));
    bad = bytes;
    // A blob's count beyond the section.
    const uint32_t blobAt = Le32(bad.data() + 48 + 8 + 8 + 4);
    // The value begins with a 4-byte type, so its count is at + 4.
    PutLe32(bad.data() + 48 + blobAt + 4, 0xFFFFFFF0);
    EXPECT_FALSE(ReadPropertySet(bad, &values));
    // One byte short of the 48 that come before the first section.
    EXPECT_FALSE(ReadPropertySet(CompoundBytes(47, 0), &values));
}

} // namespace
