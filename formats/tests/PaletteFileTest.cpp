// Palette files: the file the colour palette is saved into, byte for byte;
// loading our layout and the directory layout back into the colour palette
// and the active indexed image; and every way a file is refused.
#include "formats/PaletteFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/ColorPaletteEntries.h"
#include "model/UndoStore.h"
#include "platform/testsupport/FileAccess.h"
#include "platform/testsupport/TempFolder.h"
#include "services/ByteOrder.h"
#include "services/EngineServices.h"

namespace {

// One element for each call of the watcher, holding the raw 4-byte entries it was given. It is a
// global because the watcher is a plain function; SetUp empties it so that no test sees the sets
// of another.
std::vector<std::vector<uint8_t>> g_paletteFileSets;

// Copies the entries at once, so the record does not depend on the buffer after the call returns.
void PaletteFileWatch(const uint8_t* buffer, int count)
{
    g_paletteFileSets.emplace_back(buffer, buffer + 4 * count);
}

// A file that cannot be opened reads as an empty vector, so callers that expect content fail on
// the comparison.
std::vector<uint8_t> PaletteFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file, which lets a test use one path for several contents in turn.
void PaletteFileWrite(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file of our layout with the header words given and `entries` 4-byte
// colours (entry i is i, 255 - i, i / 2, 9).
std::vector<uint8_t> PaletteFileOurs(uint16_t word4, uint16_t count, int entries)
{
    // The size follows `entries`, while `count` only goes into the header. The two may disagree,
    // as in a header that claims 65535 colours in front of 300.
    std::vector<uint8_t> bytes(12 + 4 * static_cast<size_t>(entries));
    PutLe32(bytes.data(), kPaletteFileMagic);
    PutLe16(bytes.data() + 4, word4);
    PutLe16(bytes.data() + 6, count);
    // The last header word is 1, as in the file that SavePalette writes; colours start right after
    // it, at byte 12.
    PutLe32(bytes.data() + 8, 1);
    for (int i = 0; i < entries; ++i) {
        uint8_t* e = bytes.data() + 12 + 4 * i;
        e[0] = static_cast<uint8_t>(i);
        e[1] = static_cast<uint8_t>(255 - i);
        e[2] = static_cast<uint8_t>(i / 2);
        e[3] = 9;
    }
    return bytes;
}

// One 8-byte directory record in file order: count, kind, then the offset of the chunk from the
// start of the file. Kind 2 marks a palette chunk; the tests use 1 and 3 for chunks that must be
// passed over.
struct PaletteFileRecord {
    uint16_t count;
    uint16_t kind;
    uint32_t offset;
};

// A directory-layout file cut to `size` bytes; the chunk at offset o holds
// colours (o + i, i, 7) for its entries.
std::vector<uint8_t> PaletteFileDirectory(const std::vector<PaletteFileRecord>& records, size_t size)
{
    // The buffer is first made large enough for the whole directory, even if `size` is smaller, so
    // the record writes below stay inside it; the final resize does the cutting. Two records need
    // 22 bytes, and a size of 10 then ends the file right before the first record's offset.
    std::vector<uint8_t> bytes(std::max(size, 6 + 8 * records.size()));
    PutLe32(bytes.data(), kPaletteDirectoryMagic);
    PutLe16(bytes.data() + 4, static_cast<uint32_t>(records.size()));
    for (size_t r = 0; r < records.size(); ++r) {
        uint8_t* p = bytes.data() + 6 + 8 * r;
        PutLe16(p, records[r].count);
        PutLe16(p + 2, records[r].kind);
        PutLe32(p + 4, records[r].offset);
        // Stops at the first colour whose third byte would lie outside the file. A chunk past the
        // end is thus written in part, and one at 0xFFFFFFF0 not at all, while its record still
        // names the full count.
        for (uint32_t i = 0; i < records[r].count && records[r].offset + 3 * static_cast<size_t>(i) + 2 < size; ++i) {
            bytes[records[r].offset + 3 * i] = static_cast<uint8_t>(records[r].offset + i);
            bytes[records[r].offset + 3 * i + 1] = static_cast<uint8_t>(i);
            bytes[records[r].offset + 3 * i + 2] = 7;
        }
    }
    bytes.resize(size);
    return bytes;
}

// Gives each test a temporary folder, running engine memory, a silent error handler and a watcher
// on the colour palette. Tests that need an image call MakeActiveIndexedImage, and TearDown
// releases what it made.
class PaletteFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.Made());
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 128);
        ASSERT_TRUE(memory_->Started());
        // The refusal tests cause errors on purpose; this handler takes the reports and does
        // nothing with them.
        SetReportErrorCodeHandler([](int16_t, int16_t) {});
        g_paletteFileSets.clear();
        SetColorPaletteEntriesWatcherForTests(PaletteFileWatch);
    }
    void TearDown() override
    {
        SetColorPaletteEntriesWatcherForTests(nullptr);
        // The order matters: the window stops being the active one before its record is freed, the
        // image goes after the window that points to it, and the engine memory ends last because
        // both were made while it was running.
        SetActiveImageWindow(nullptr);
        if (window_ != nullptr)
            FreeImageWindowRecord(window_);
        if (image_ != nullptr)
            FreeImage(image_);
        SetReportErrorCodeHandler(nullptr);
        memory_.reset();
    }
    // The colour palette filled with (i, i ^ 0x5A, 255 - i, i & 3).
    static void FillColorPalette()
    {
        std::vector<uint8_t> entries(1024);
        for (int i = 0; i < 256; ++i) {
            entries[4 * i] = static_cast<uint8_t>(i);
            entries[4 * i + 1] = static_cast<uint8_t>(i ^ 0x5A);
            entries[4 * i + 2] = static_cast<uint8_t>(255 - i);
            entries[4 * i + 3] = static_cast<uint8_t>(i & 3);
        }
        SetColorPaletteEntries(entries.data(), 256);
        // Drops whatever the filling itself recorded, so that a test can expect exactly one set
        // from the load that follows.
        g_paletteFileSets.clear();
    }
    static int Load(const std::string& path)
    {
        // A new object for each load, so nothing carries over from an earlier path.
        PaletteFile file;
        file.SetPalettePath(FilePath(path.c_str()));
        return file.LoadPalette();
    }
    // An indexed 4 x 4 image of 256 grey palette entries in an active window.
    void MakeActiveIndexedImage()
    {
        image_ = MakeFilledImage(8, kImageTypeIndexed, 4, 4, 3);
        image_->palette.count = 256;
        // 7 is a marker: a refused file must leave it, a loaded palette must replace it, and undo
        // must bring it back.
        image_->palette.tag = 7;
        for (int i = 0; i < 256; ++i)
            image_->palette.entries[i][0] = image_->palette.entries[i][1] = image_->palette.entries[i][2] =
                static_cast<uint8_t>(i);
        window_ = AllocateImageWindowRecord();
        window_->image = image_;
        window_->viewMask = 0x81;
        SetActiveImageWindow(window_);
    }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    // Both stay null in tests without an image, and TearDown frees them only when set.
    ImageDescriptorRecord* image_ = nullptr;
    ImageWindowRecord* window_ = nullptr;
};

TEST_F(PaletteFileTest, ASavedFileHoldsTheHeaderAndTheColourPalettesEntries)
{
    FillColorPalette();
    const std::string path = folder_.Path("saved.pal");
    PaletteFile file;
    file.SetPalettePath(FilePath(path.c_str()));
    EXPECT_EQ(file.IdentifyFile(), 0); // not there yet
    ASSERT_EQ(file.SavePalette(), 1);
    EXPECT_EQ(file.IdentifyFile(), 1);

    const std::vector<uint8_t> bytes = PaletteFileBytes(path);
    // 12 header bytes and 256 entries of 4 bytes: 12 + 1024 = 1036.
    ASSERT_EQ(bytes.size(), 1036u);
    const std::vector<uint8_t> header(bytes.begin(), bytes.begin() + 12);
    EXPECT_EQ(header, (std::vector<uint8_t>{0x21, 0x6C, 0x61, 0x50, 0x00, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00}));
    // The file is compared with what the colour palette gives back, not with the formula that
    // filled it.
    std::vector<uint8_t> palette(1024);
    GetColorPaletteEntries(palette.data(), 256);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 12, bytes.end()), palette);

    // Loading it back gives the colour palette the same 256 entries.
    ASSERT_EQ(Load(path), 1);
    ASSERT_EQ(g_paletteFileSets.size(), 1u);
    EXPECT_EQ(g_paletteFileSets[0], palette);
}

TEST_F(PaletteFileTest, TheDirectoryLayoutTakesTheLargestPaletteChunk)
{
    const std::string path = folder_.Path("chunks.pal");
    // Three chunks are of kind 2, and the one at 500 ties with the one at 1400 for size. The chunk
    // at 1400 ends at 1400 + 768 = 2168, inside the 2200 bytes, so only the order of the records
    // decides between them.
    PaletteFileWrite(path, PaletteFileDirectory({{16, 2, 100}, {256, 2, 500}, {256, 2, 1400}, {40, 3, 60}}, 2200));
    ASSERT_EQ(Load(path), 1);
    ASSERT_EQ(g_paletteFileSets.size(), 1u);
    const std::vector<uint8_t>& set = g_paletteFileSets[0];
    ASSERT_EQ(set.size(), 1024u);
    for (int i : {0, 1, 100, 255}) {
        SCOPED_TRACE(i);
        // The first byte tells the chunks apart: entry 0 is 500 mod 256 = 244 from the chunk at
        // 500, but would be 120 from the one at 1400. The 3-byte colours gain a fourth byte of 0.
        EXPECT_EQ(set[4 * i], static_cast<uint8_t>(500 + i)); // the chunk at 500, the first of the two largest
        EXPECT_EQ(set[4 * i + 1], static_cast<uint8_t>(i));
        EXPECT_EQ(set[4 * i + 2], 7);
        EXPECT_EQ(set[4 * i + 3], 0);
    }
}

TEST_F(PaletteFileTest, FilesWithoutAUsablePaletteAreRefusedAndChangeNothing)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The header still promises 256 entries, but the last byte of the last one is gone.
    std::vector<uint8_t> shortOurs = PaletteFileOurs(256, 256, 256);
    shortOurs.resize(shortOurs.size() - 1);
    std::vector<uint8_t> wrongMagic = PaletteFileOurs(256, 256, 256);
    wrongMagic[0] = 0x22;
    // Where a case is about a count or a kind, the file is otherwise complete, so nothing else can
    // cause the refusal: 257 entries are all present, and the 300 colours at 100 end at 1000 of
    // 1100 bytes. The chunk past the end would need 100 + 768 = 868 bytes and has 500.
    const Case cases[] = {
        {"word at 4 not 256 (then not the directory layout)", PaletteFileOurs(255, 256, 256)},
        {"no entries", PaletteFileOurs(256, 0, 0)},
        {"257 entries", PaletteFileOurs(256, 257, 257)},
        {"65535 entries", PaletteFileOurs(256, 65535, 300)},
        {"one byte short", shortOurs},
        {"wrong magic", wrongMagic},
        {"empty", {}},
        {"directory without a palette chunk", PaletteFileDirectory({{16, 1, 100}, {256, 3, 200}}, 1000)},
        {"directory without records", PaletteFileDirectory({}, 6)},
        {"directory chunk of 300 entries", PaletteFileDirectory({{300, 2, 100}}, 1100)},
        {"directory chunk of 0 entries", PaletteFileDirectory({{0, 2, 100}}, 200)},
        {"directory chunk past the end", PaletteFileDirectory({{256, 2, 100}}, 500)},
        {"directory chunk at a huge offset", PaletteFileDirectory({{16, 2, 0xFFFFFFF0u}}, 100)},
        {"directory cut inside its records", PaletteFileDirectory({{16, 2, 100}, {16, 2, 200}}, 10)},
    };
    // An active indexed image is present so that a refused file which still reached it would be
    // noticed.
    MakeActiveIndexedImage();
    const ImagePalette before = image_->palette;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_.Path("refused.pal");
        PaletteFileWrite(path, c.bytes);
        EXPECT_EQ(Load(path), 0);
        // The record is not emptied between cases, so a set made by one case also fails the cases
        // after it.
        EXPECT_TRUE(g_paletteFileSets.empty());
        EXPECT_EQ(image_->palette.tag, before.tag);
        EXPECT_EQ(image_->palette.entries[1][0], before.entries[1][0]);
    }
    EXPECT_EQ(Load(folder_.Path("missing.pal")), 0);
}

TEST_F(PaletteFileTest, AReadOnlyFileLoads)
{
    const std::string path = folder_.Path("readonly.pal");
    PaletteFileWrite(path, PaletteFileOurs(256, 16, 16));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // The super-user may write anything: the check runs as nobody then.
    const bool root = geteuid() == 0;
    if (root) {
        // Nobody must be able to enter the temporary folder to reach the file, so it is opened up
        // while still the super-user.
        ASSERT_EQ(chmod(folder_.Root().c_str(), 0755), 0);
        ASSERT_EQ(seteuid(65534), 0);
    }
    PaletteFile file;
    file.SetPalettePath(FilePath(path.c_str()));
    const int ready = file.IdentifyFile();
    const int loaded = file.LoadPalette();
    // The results are already held in variables, so the user id is restored before a failing check
    // can leave the test.
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    EXPECT_EQ(ready, 0); // it does not open for writing
    EXPECT_EQ(loaded, 1);
    ASSERT_EQ(g_paletteFileSets.size(), 1u);
    // Only the 16 entries in the file are set, 16 x 4 = 64 bytes, with no filling up to 256. Entry
    // 15 has 255 - 15 = 240 as its second byte.
    EXPECT_EQ(g_paletteFileSets[0].size(), 64u);
    EXPECT_EQ(g_paletteFileSets[0][4 * 15 + 1], 240);
}

TEST_F(PaletteFileTest, AFailedSaveDeletesTheFileItMadeButNoFileThatWasThere)
{
    FillColorPalette();
    const std::string path = folder_.Path("failed.pal");
    // Writes past 100 bytes fail: the header goes in, the entries do not.
    auto limited = std::make_unique<vl::test::FileSizeLimit>(100);
    ASSERT_TRUE(limited->Active());
    PaletteFile made;
    made.SetPalettePath(FilePath(path.c_str()));
    const int madeSaved = made.SavePalette();
    // Looked up right after the save, while the limit still holds. The 12 header bytes fit under
    // 100, but the 1024 bytes of entries do not, so a file had been started and must be gone
    // again.
    const bool madeKept = std::filesystem::exists(path);

    const std::string existing = folder_.Path("existing.pal");
    // These 3 bytes fit under the limit, so the file is really there before the save fails on it.
    // Only its existence is checked afterwards, not its contents.
    PaletteFileWrite(existing, {1, 2, 3});
    PaletteFile there;
    there.SetPalettePath(FilePath(existing.c_str()));
    const int thereSaved = there.SavePalette();
    limited.reset();

    EXPECT_EQ(madeSaved, 0);
    EXPECT_FALSE(madeKept);
    EXPECT_EQ(thereSaved, 0);
    EXPECT_TRUE(std::filesystem::exists(existing));
}

TEST_F(PaletteFileTest, ASaveOverAFileThatMayNotBeWrittenLeavesTheFile)
{
    FillColorPalette();
    const std::string path = folder_.Path("locked.pal");
    PaletteFileWrite(path, PaletteFileOurs(256, 16, 16));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // The folder may be written, so the file could be deleted.
    ASSERT_EQ(chmod(folder_.Root().c_str(), 0777), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    PaletteFile file;
    file.SetPalettePath(FilePath(path.c_str()));
    const int saved = file.SavePalette();
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    EXPECT_EQ(saved, 0);
    // All 76 bytes, 12 of header and 16 entries of 4, must be as they were written.
    EXPECT_EQ(PaletteFileBytes(path), PaletteFileOurs(256, 16, 16));
}

TEST_F(PaletteFileTest, ALoadedPaletteReachesTheIndexedImageAsOneUndoableChange)
{
    MakeActiveIndexedImage();
    const std::string path = folder_.Path("image.pal");
    PaletteFileWrite(path, PaletteFileOurs(256, 256, 256));
    ASSERT_EQ(Load(path), 1);
    EXPECT_NE(image_->palette.tag, 7);
    EXPECT_EQ(image_->paletteChanged, 1);
    for (int i : {0, 77, 255}) {
        EXPECT_EQ(image_->palette.entries[i][0], static_cast<uint8_t>(i));
        EXPECT_EQ(image_->palette.entries[i][1], static_cast<uint8_t>(255 - i));
        EXPECT_EQ(image_->palette.entries[i][2], static_cast<uint8_t>(i / 2));
    }
    ShortRect area;
    // A single step back must undo the entries, the tag and the changed flag together. For entry
    // 77 the second byte goes from the loaded 255 - 77 = 178 back to the grey 77.
    ASSERT_EQ(SwitchUndoVersion(image_, &area, kUndoToOlder), 0);
    EXPECT_EQ(image_->palette.tag, 7);
    EXPECT_EQ(image_->paletteChanged, 0);
    for (int i : {0, 77, 255})
        EXPECT_EQ(image_->palette.entries[i][1], static_cast<uint8_t>(i));
}

} // namespace
