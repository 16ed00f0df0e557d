// Media-file entries: thumbnails fitted and drawn through the display path
// (checked on the emulated screen), the hatched placeholder, discarded
// thumbnail blocks, and image entries identifying files by extension and
// header, hostile files included.
#include "formats/ImageEntry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "formats/MediaEntryFactory.h"
#include "formats/RefusedFile.h"
#include "formats/TemplateFileHeader.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "formats/tests/TiffTestSupport.h"
#include "imaging/image/CurrentFilePath.h"
#include "imaging/tests/DisplayTestScreen.h"
#include "platform/testsupport/ProgramResources.h"

namespace {

// An entry whose subclass supplies a solid thumbnail of a chosen size and
// depth, counting how often it was asked.
class MediaSolidThumbnailEntry : public MediaFile {
public:
    MediaSolidThumbnailEntry(int16_t width, int16_t height, int16_t depth, uint8_t value)
        : width_(width), height_(height), depth_(depth), value_(value)
    {
    }
    HGLOBAL GetThumbnailBits(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth) override
    {
        ++asked;
        const int16_t stride = static_cast<int16_t>(width_ * depth_ / 8);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, static_cast<size_t>(stride) * height_);
        auto* bits = static_cast<uint8_t*>(GlobalLock(block));
        for (int i = 0; i < stride * height_; ++i)
            bits[i] = depth_ == 24 && i % 3 != 0 ? 0 : value_; // red, or the grey value
        GlobalUnlock(block);
        *width = width_;
        *rowBytes = stride;
        *height = height_;
        *depth = depth_;
        return block;
    }
    int asked = 0;

private:
    int16_t width_, height_, depth_;
    uint8_t value_;
};

class MediaEntryTest : public vl::test::CodecEngineTest {
protected:
    void SetUp() override
    {
        CodecEngineTest::SetUp();
        resources_ = vl::test::LoadProgramResources();
        ASSERT_NE(resources_, nullptr);
        InitEngineServices(resources_, "Velluna", "");
    }
    void TearDown() override
    {
        InitEngineServices(nullptr, "Velluna", "");
        FreeLibrary(resources_);
        CodecEngineTest::TearDown();
    }
    std::string WriteBmp(const std::string& name, int width, int height, uint16_t bits)
    {
        vl::test::BmpFields f;
        f.width = width;
        f.height = height;
        f.bits = bits;
        if (bits <= 8)
            f.palette = vl::test::GreyRamp(1 << bits);
        const size_t stride = ((static_cast<size_t>(bits) * width + 7) / 8 + 3) / 4 * 4;
        f.rows = vl::test::PatternBytes(stride * height, 5);
        return vl::test::WriteBytes(Path(name), vl::test::MakeBmp(f));
    }
    HMODULE resources_ = nullptr;
};

bool MediaIsRed(COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) < 60; }
bool MediaIsWhite(COLORREF c) { return c == RGB(255, 255, 255); }

// ---- Thumbnails ------------------------------------------------------------------

TEST_F(MediaEntryTest, AWideThumbnailIsReducedAndCentredInTheRectangle)
{
    displaytest::Screen screen(32);
    MediaSolidThumbnailEntry entry(200, 100, 24, 255);
    RECT rect{0, 0, 100, 100};
    EXPECT_EQ(entry.DrawThumbnail(&screen.window, &rect), 0);
    // Reduced with step 512 to 100 x 50, drawn on rows 25 to 74.
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 25);
    EXPECT_EQ(rect.right, 100);
    EXPECT_EQ(rect.bottom, 75);
    for (int x : {0, 50, 99}) {
        EXPECT_TRUE(MediaIsWhite(screen.At(x, 24))) << x;
        EXPECT_TRUE(MediaIsRed(screen.At(x, 25))) << x;
        EXPECT_TRUE(MediaIsRed(screen.At(x, 74))) << x;
        EXPECT_TRUE(MediaIsWhite(screen.At(x, 75))) << x;
    }
    EXPECT_TRUE(MediaIsWhite(screen.At(100, 50)));
}

TEST_F(MediaEntryTest, ASmallThumbnailIsDrawnUnscaledAndCentred)
{
    displaytest::Screen screen(32);
    MediaSolidThumbnailEntry entry(40, 20, 24, 255);
    RECT rect{10, 10, 110, 110};
    EXPECT_EQ(entry.DrawThumbnail(&screen.window, &rect), 0);
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.top, 50);
    EXPECT_EQ(rect.right, 80);
    EXPECT_EQ(rect.bottom, 70);
    EXPECT_TRUE(MediaIsRed(screen.At(40, 50)));
    EXPECT_TRUE(MediaIsRed(screen.At(79, 69)));
    EXPECT_TRUE(MediaIsWhite(screen.At(39, 50)));
    EXPECT_TRUE(MediaIsWhite(screen.At(80, 69)));
    EXPECT_TRUE(MediaIsWhite(screen.At(40, 70)));
}

TEST_F(MediaEntryTest, WithoutAThumbnailTheHatchedPlaceholderIsDrawn)
{
    displaytest::Screen screen(32);
    MediaFile entry;
    RECT rect{0, 0, 120, 80};
    EXPECT_EQ(entry.DrawThumbnail(&screen.window, &rect), 1);
    EXPECT_EQ(entry.GetThumbnailTried(), 1);
    int grey = 0, dark = 0, white = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            const COLORREF c = screen.At(x, y);
            if (c == RGB(192, 192, 192))
                ++grey;
            else if (MediaIsWhite(c))
                ++white;
            else if (GetRValue(c) < 100)
                ++dark;
        }
    // Hatch lines over the background, and the text in the middle.
    EXPECT_GT(grey, 400);
    EXPECT_GT(white, 2000);
    EXPECT_GT(dark, 20);
    char text[64] = {};
    EXPECT_GT(LoadResourceString(kEntryPlaceholderString, text, sizeof text), 0);
    // Nothing outside the rectangle.
    EXPECT_TRUE(MediaIsWhite(screen.At(125, 40)));
}

TEST_F(MediaEntryTest, ThePlaceholderOfAnImageEntryHasTheImagesShape)
{
    displaytest::Screen screen(32);
    ImageEntry entry;
    entry.SetWidth(200);
    entry.SetHeight(100);
    RECT rect{0, 0, 100, 100};
    EXPECT_EQ(entry.DrawThumbnail(&screen.window, &rect), 1);
    EXPECT_EQ(rect.top, 25);
    EXPECT_EQ(rect.bottom, 75);
    for (int x = 0; x < 100; ++x)
        EXPECT_TRUE(MediaIsWhite(screen.At(x, 20))) << x;
}

TEST_F(MediaEntryTest, ADiscardedThumbnailIsAskedForAgainOnlyAfterTheTriedFlagIsCleared)
{
    displaytest::Screen screen(32);
    MediaSolidThumbnailEntry entry(20, 20, 24, 255);
    RECT rect{0, 0, 50, 50};
    EXPECT_EQ(entry.DrawThumbnail(&screen.window, &rect), 0);
    rect = RECT{0, 0, 50, 50};
    EXPECT_EQ(entry.DrawThumbnail(&screen.window, &rect), 0);
    EXPECT_EQ(entry.asked, 1);
    EXPECT_EQ(entry.HasThumbnail(), 1);

    // The memory manager takes the block: the entry draws the placeholder
    // and does not ask again.
    ASSERT_NE(GlobalDiscard(entry.ThumbnailHandle()), nullptr);
    EXPECT_EQ(entry.HasThumbnail(), 0);
    rect = RECT{0, 0, 50, 50};
    EXPECT_EQ(entry.DrawThumbnail(&screen.window, &rect), 1);
    EXPECT_EQ(entry.asked, 1);

    entry.DiscardThumbnail();
    EXPECT_EQ(entry.GetThumbnailTried(), 0);
    rect = RECT{0, 0, 50, 50};
    EXPECT_EQ(entry.DrawThumbnail(&screen.window, &rect), 0);
    EXPECT_EQ(entry.asked, 2);
}

TEST_F(MediaEntryTest, FittedThumbnailsFitNinetySixPixelsAndHalveGreyLevels)
{
    MediaSolidThumbnailEntry wide(200, 100, 24, 255);
    int16_t width = 0, rowBytes = 0, height = 0, depth = 0;
    HGLOBAL block = wide.GetFittedThumbnail(&width, &rowBytes, &height, &depth);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(width, 96);
    EXPECT_EQ(height, 48);
    EXPECT_EQ(rowBytes, 96 * 3);
    EXPECT_EQ(depth, 24);
    GlobalFree(block);

    MediaSolidThumbnailEntry grey(10, 10, 8, 200);
    block = grey.GetFittedThumbnail(&width, &rowBytes, &height, &depth);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(depth, 8);
    const auto* pixels = static_cast<const uint8_t*>(GlobalLock(block));
    EXPECT_EQ(pixels[0], 100);
    EXPECT_EQ(pixels[99], 100);
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST_F(MediaEntryTest, ThumbnailBitsSetByTheOwnerAreCopiedAndKept)
{
    MediaFile entry;
    std::vector<uint8_t> bits(6 * 2, 77);
    entry.SetThumbnailBits(bits.data(), 2, 6, 2, 24);
    bits.assign(bits.size(), 0);
    EXPECT_EQ(entry.HasThumbnail(), 1);
    int16_t width = 0, rowBytes = 0, height = 0, depth = 0;
    HGLOBAL block = entry.GetFittedThumbnail(&width, &rowBytes, &height, &depth);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<const uint8_t*>(GlobalLock(block))[0], 77);
    GlobalUnlock(block);
    GlobalFree(block);
    entry.ReleaseCaches();
    EXPECT_EQ(entry.HasThumbnail(), 0);
}

TEST_F(MediaEntryTest, AnImageEntryBuildsItsThumbnailFromTheOpenedImage)
{
    displaytest::Screen screen(32);
    ImageEntry entry(WriteBmp("built.bmp", 300, 150, 24).c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    RECT rect{0, 0, 200, 200};
    EXPECT_EQ(entry.DrawThumbnailOrBuild(&screen.window, &rect, 1), 0);
    // The catalog's thumbnail is at most 96 pixels on its longer side.
    EXPECT_EQ(rect.right - rect.left, 96);
    EXPECT_EQ(rect.bottom - rect.top, 48);
    EXPECT_EQ(entry.HasThumbnail(), 1);
}

// The thumbnail of a 1-bit picture of two colours shows those colours.
TEST_F(MediaEntryTest, ATwoColourOneBitPicturesThumbnailShowsItsColours)
{
    displaytest::Screen screen(32);
    vl::test::BmpFields f;
    f.width = 192;
    f.height = 96;
    f.bits = 1;
    f.palette = {{255, 255, 0}, {30, 60, 220}};
    for (int y = 0; y < 96; ++y)
        for (int k = 0; k < 24; ++k)
            f.rows.push_back(k < 12 ? 0x00 : 0xFF); // the left half the first colour
    ImageEntry entry(vl::test::WriteBytes(Path("two.bmp"), vl::test::MakeBmp(f)).c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    RECT rect{0, 0, 200, 200};
    EXPECT_EQ(entry.DrawThumbnailOrBuild(&screen.window, &rect, 1), 0);
    ASSERT_EQ(rect.right - rect.left, 96);
    const int middle = (rect.top + rect.bottom) / 2;
    EXPECT_EQ(screen.At(rect.left + 10, middle), RGB(255, 255, 0));
    EXPECT_EQ(screen.At(rect.right - 10, middle), RGB(30, 60, 220));
}

TEST_F(MediaEntryTest, AttachedBlocksAreTheEntrysToFree)
{
    MediaFile entry;
    HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, 8);
    entry.SetAttachedBlock(first);
    HGLOBAL second = GlobalAlloc(GMEM_MOVEABLE, 8);
    entry.SetAttachedBlock(second);
    EXPECT_EQ(GlobalFlags(first), static_cast<UINT>(GMEM_INVALID_HANDLE));
    EXPECT_EQ(entry.GetAttachedBlock(), second);
}

// ---- Identification ----------------------------------------------------------------

TEST_F(MediaEntryTest, ExtensionsNameTheirFileTypes)
{
    struct Case {
        const char* name;
        int16_t code;
    };
    const Case cases[] = {
        {"a.tif", kFileTypeTiff},   {"a.PCD", kFileTypePhotoCd}, {"a.jpg", kFileTypeJpeg}, {"a.gif", kFileTypeGif},
        {"a.Bmp", kFileTypeBmp},    {"a.dib", kFileTypeBmp},     {"a.pcx", kFileTypePcx},  {"a.pcc", kFileTypePcx},
        {"a.pct", kFileTypePict},   {"a.xwd", kFileTypeXwd},     {"a.ct", kFileTypeCt},    {"a.psd", kFileTypePsd},
        {"a.fpx", kFileTypeFlashPix}, {"a.tga", kFileTypeTga},   {"a.pnt", kFileTypePnt},
        // Four letters, none, a leading dot, an unknown one: no code.
        {"photo.jpeg", kFileTypeUnknown}, {"noextension", kFileTypeUnknown}, {".bmp", kFileTypeUnknown},
        {"a.xyz", kFileTypeUnknown},      {"a.", kFileTypeUnknown},          {"dir.bmp/name", kFileTypeUnknown},
    };
    for (const Case& c : cases) {
        ImageEntry entry((std::string("/tmp/") + c.name).c_str());
        entry.SetTypeFromExtension();
        EXPECT_EQ(entry.GetFileType(), c.code) << c.name;
    }
}

TEST_F(MediaEntryTest, AFileIsIdentifiedByItsHeaderWhateverItsName)
{
    for (const char* name : {"real.bmp", "wrong.gif", "photo.jpeg", "plain"}) {
        ImageEntry entry(WriteBmp(name, 7, 5, 24).c_str());
        EXPECT_EQ(entry.IdentifyFile(), 1) << name;
        EXPECT_EQ(entry.GetFileType(), kFileTypeBmp) << name;
        EXPECT_EQ(entry.GetWidth(), 7);
        EXPECT_EQ(entry.GetHeight(), 5);
        EXPECT_EQ(entry.GetBitsPerPixel(), 24);
        EXPECT_EQ(entry.GetHorizontalResolution(), 72);
        EXPECT_STREQ(CurrentFilePath(), Path(name).c_str());
    }
}

// A format whose information reader describes any file as an image of the
// depth and width set here.
int16_t g_mediaFakeDepth = 24;
int16_t g_mediaFakeWidth = 1;
int MediaFakeInfoReader(ImageDescriptorRecord* image, int)
{
    image->planes[0].depth = g_mediaFakeDepth;
    image->planes[0].width = g_mediaFakeWidth;
    image->planes[0].height = 10;
    image->formatOptions = 0x55;
    return 1;
}

TEST_F(MediaEntryTest, ImagesTooWideToEditAreIdentifiedWithoutACode)
{
    const ImageInfoReader previous = SetImageInfoReader(kFileTypeTga, MediaFakeInfoReader);
    struct Case {
        int16_t depth, width, code;
    };
    const Case cases[] = {
        {24, 12288, kFileTypeUnknown}, {24, 12287, kFileTypeTga}, {8, 12288, kFileTypeUnknown},
        {1, 12288, kFileTypeTga},      {1, 32767, kFileTypeUnknown},
    };
    const std::string path = vl::test::WriteBytes(Path("wide.tga"), {1, 2, 3});
    for (const Case& c : cases) {
        g_mediaFakeDepth = c.depth;
        g_mediaFakeWidth = c.width;
        ImageEntry entry(path.c_str());
        EXPECT_EQ(entry.IdentifyFile(), 1) << c.depth << " " << c.width;
        EXPECT_EQ(entry.GetFileType(), c.code) << c.depth << " " << c.width;
        EXPECT_EQ(entry.GetWidth(), c.width);
        EXPECT_EQ(entry.GetBitsPerPixel(), c.depth);
        EXPECT_EQ(entry.GetFileOptions(), c.code == kFileTypeUnknown ? 0 : 0x55);
    }
    SetImageInfoReader(kFileTypeTga, previous);
    // Without its reader the same file is not identified.
    ImageEntry entry(path.c_str());
    EXPECT_EQ(entry.IdentifyFile(), 0);
}

TEST_F(MediaEntryTest, UnreadableAndHostileFilesAreNotIdentified)
{
    vl::test::BmpFields f;
    f.width = 4;
    f.height = 4;
    f.rows = vl::test::PatternBytes(16 * 4, 3);
    const vl::test::CodecBytes good = vl::test::MakeBmp(f);
    vl::test::CodecBytes huge = good;
    huge[18] = 0xFF, huge[19] = 0xFF, huge[20] = 0xFF, huge[21] = 0x7F; // width 2^31 - 1
    vl::test::CodecBytes negative = good;
    negative[18] = 0x00, negative[19] = 0x00, negative[20] = 0x00, negative[21] = 0x80;
    const std::vector<std::pair<const char*, vl::test::CodecBytes>> files = {
        {"empty.bmp", {}},
        {"truncated.bmp", vl::test::CodecBytes(good.begin(), good.begin() + 30)},
        {"headeronly.bmp", vl::test::CodecBytes(good.begin(), good.begin() + 54)},
        {"garbage.gif", vl::test::PatternBytes(4000, 9)},
        {"huge.bmp", huge},
        {"negative.bmp", negative},
    };
    for (const auto& [name, bytes] : files) {
        ImageEntry entry(vl::test::WriteBytes(Path(name), bytes).c_str());
        EXPECT_EQ(entry.IdentifyFile(), 0) << name;
        EXPECT_EQ(entry.GetFileType(), kFileTypeUnknown) << name;
    }
    ImageEntry missing(Path("missing.bmp").c_str());
    EXPECT_EQ(missing.IdentifyFile(), 0);
    EXPECT_EQ(missing.GetFileType(), kFileTypeUnknown);
    EXPECT_TRUE(vl::test::CodecReports().empty());
}

namespace {

// The bytes this process has read so far (the kernel's count).
uint64_t BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

} // namespace

// A file of zeros (what some file systems leave after a crash), a link to a
// device and a pipe are refused at once: only regular files are opened, and
// the readers walk a bounded part of a file (the PICT probe once walked the
// whole file two bytes a read; a link to /dev/zero or a pipe never ended).
TEST_F(MediaEntryTest, ZerosDevicesAndPipesAreRefusedAtOnce)
{
    const std::string zeros = Path("zeros.pct");
    {
        std::ofstream make(zeros);
    }
    ASSERT_EQ(::truncate(zeros.c_str(), 100 << 20), 0); // 100 MiB of zeros, sparse
    ASSERT_EQ(::symlink(zeros.c_str(), Path("zeros").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", Path("zero-device.pct").c_str()), 0);
    ASSERT_EQ(::mkfifo(Path("pipe.pct").c_str(), 0600), 0);
    // A wait that never ends fails the test instead of holding it.
    ::alarm(60);
    for (const char* name : {"zeros.pct", "zeros", "zero-device.pct", "pipe.pct"}) {
        const uint64_t before = BytesReadSoFar();
        ImageEntry entry(Path(name).c_str());
        EXPECT_EQ(entry.IdentifyFile(), 0) << name;
        EXPECT_EQ(entry.GetFileType(), kFileTypeUnknown) << name;
        EXPECT_LT(BytesReadSoFar() - before, 4u << 20) << name;
    }
    ::alarm(0);
    EXPECT_TRUE(vl::test::CodecReports().empty());
}

TEST_F(MediaEntryTest, PlainEntriesIdentifyAnyFileThatOpens)
{
    MediaFile entry;
    entry.SetFileName(WriteBmp("any.bmp", 2, 2, 24).c_str());
    EXPECT_EQ(entry.IdentifyFile(), 1);
    EXPECT_EQ(entry.GetFileSize(), static_cast<DWORD>(vl::test::ReadBytes(Path("any.bmp")).size()));
    entry.SetFileName(Path("none").c_str());
    EXPECT_EQ(entry.IdentifyFile(), 0);
    EXPECT_EQ(entry.GetKind(), kEntryKindPalette);
    EXPECT_EQ(ImageEntry().GetKind(), kEntryKindImage);
    EXPECT_EQ(ImageFileEntry().GetKind(), kEntryKindPhotoPage);
}

TEST_F(MediaEntryTest, ImageEntriesFitRectanglesToTheImagesShape)
{
    ImageEntry entry;
    entry.SetWidth(300);
    entry.SetHeight(100);
    RECT rect{10, 10, 100, 100};
    entry.FitRectToImage(&rect);
    EXPECT_EQ(rect.bottom, 40);
    EXPECT_EQ(rect.right, 100);
    entry.SetWidth(50);
    entry.SetHeight(100);
    rect = RECT{0, 0, 90, 90};
    entry.FitRectToImage(&rect);
    EXPECT_EQ(rect.right, 45);
    EXPECT_EQ(rect.bottom, 90);
}

TEST_F(MediaEntryTest, PhotoPageFilesAreKnownByTheirTemplateHeader)
{
    vl::test::CodecBytes header(338, 0);
    std::memcpy(header.data(), ".ITMPLATE", 10);
    header[10] = 2;
    header[11] = 0x80; // written as a template: the top bit does not count
    vl::test::CodecBytes page = header;
    // The thumbnail: 2 x 1 pixels, 24 bits.
    for (uint8_t b : {2, 0, 1, 0, 24, 0, 10, 20, 30, 40, 50, 60})
        page.push_back(b);
    ImageFileEntry entry(vl::test::WriteBytes(Path("page.sst"), page).c_str());
    EXPECT_EQ(entry.IdentifyFile(), 1);
    int16_t width = 0, rowBytes = 0, height = 0, depth = 0;
    HGLOBAL bits = entry.GetThumbnailBits(&width, &rowBytes, &height, &depth);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(rowBytes, 6);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(static_cast<const uint8_t*>(GlobalLock(bits))[5], 60);
    GlobalUnlock(bits);
    GlobalFree(bits);

    vl::test::CodecBytes version3 = header;
    version3[10] = 3;
    ImageFileEntry other(vl::test::WriteBytes(Path("v3.sst"), version3).c_str());
    EXPECT_EQ(other.IdentifyFile(), 0);
    ImageFileEntry shortFile(vl::test::WriteBytes(Path("short.sst"), {header.begin(), header.begin() + 337}).c_str());
    EXPECT_EQ(shortFile.IdentifyFile(), 0);
    // A thumbnail cut short gives none.
    ImageFileEntry cut(vl::test::WriteBytes(Path("cut.sst"), {page.begin(), page.end() - 1}).c_str());
    EXPECT_EQ(cut.GetThumbnailBits(&width, &rowBytes, &height, &depth), nullptr);
}

// Lets the heap make `successes` more allocations, every later one failing,
// for as long as it lives.
struct MediaAllocationBudget {
    explicit MediaAllocationBudget(long successes) { vl::platform::FailAllocationsAfter(successes); }
    ~MediaAllocationBudget() { vl::platform::FailAllocationsAfter(-1); }
};

// The thumbnail's sizes come from the file: a header naming more pixels
// than the file holds is refused before any memory is taken for them, so a
// made-up template in the library cannot make the grid take a gigabyte.
TEST_F(MediaEntryTest, ATemplateThumbnailLongerThanItsFileTakesNoMemory)
{
    vl::test::CodecBytes header(338, 0);
    std::memcpy(header.data(), ".ITMPLATE", 10);
    header[10] = 2;
    struct Case {
        const char* name;
        int16_t width, height, bits;
        size_t pixelBytes; // the bytes of pixels the file really holds
        bool whole;        // whether they are all the header names
    };
    const Case cases[] = {
        {"huge.sst", 10922, 32767, 24, 0, false},  // 32766 x 32767 bytes named, none there
        {"tall.sst", 1, 32767, 8, 100, false},     // a column of 32767 grey pixels, 100 there
        {"one-short.sst", 96, 96, 24, 96 * 96 * 3 - 1, false},
        {"whole.sst", 96, 64, 24, 96 * 64 * 3, true},
        {"trailing.sst", 2, 2, 8, 4 + 500, true},  // the panels' records follow the pixels
    };
    for (const Case& c : cases) {
        vl::test::CodecBytes file = header;
        for (int16_t field : {c.width, c.height, c.bits}) {
            file.push_back(static_cast<uint8_t>(field & 0xFF));
            file.push_back(static_cast<uint8_t>((field >> 8) & 0xFF));
        }
        file.resize(file.size() + c.pixelBytes, 0x5A);
        const std::string path = vl::test::WriteBytes(Path(c.name), file);
        const HFILE handle = _lopen(path.c_str(), 0);
        ASSERT_NE(handle, HFILE_ERROR) << c.name;
        int16_t width = 0, rowBytes = 0, height = 0, depth = 0;
        HGLOBAL bits = nullptr;
        bool spareLeft = false;
        {
            // One allocation allowed: the reader may take it only for pixels
            // the file has; the probe after it shows whether it did.
            MediaAllocationBudget budget(1);
            bits = ReadTemplateThumbnail(handle, &width, &rowBytes, &height, &depth);
            HGLOBAL probe = GlobalAlloc(GMEM_MOVEABLE, 1);
            spareLeft = probe != nullptr;
            if (probe != nullptr)
                GlobalFree(probe);
        }
        _lclose(handle);
        if (c.whole) {
            ASSERT_NE(bits, nullptr) << c.name;
            EXPECT_FALSE(spareLeft) << c.name;
            EXPECT_EQ(width, c.width) << c.name;
            EXPECT_EQ(height, c.height) << c.name;
            EXPECT_EQ(GlobalSize(bits), static_cast<size_t>(rowBytes) * height) << c.name;
            EXPECT_EQ(static_cast<const uint8_t*>(GlobalLock(bits))[0], 0x5A) << c.name;
            GlobalUnlock(bits);
            GlobalFree(bits);
        } else {
            EXPECT_EQ(bits, nullptr) << c.name;
            EXPECT_TRUE(spareLeft) << c.name << ": memory was taken for pixels the file does not hold";
        }
    }

    // In the library's grid such a template shows the placeholder.
    displaytest::Screen screen(32);
    ImageFileEntry entry(Path("huge.sst").c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    RECT rect{0, 0, 96, 96};
    EXPECT_EQ(entry.DrawThumbnail(&screen.window, &rect), 1);
}

} // namespace

namespace {

TEST_F(MediaEntryTest, APictureBeyondTheSideLimitIsRefusedWithAMessageNamingTheLimit)
{
    // A 20000 x 2 grey TIFF: its header reads, its width reaches the limit.
    vl::test::TiffTestFile tiff;
    const uint32_t at = tiff.AddData(vl::test::CodecBytes(40000, 0x80));
    tiff.NewDirectory();
    vl::test::TiffImageTags(tiff, 20000, 2, 1, 8, 1, at, 40000);
    const std::string wide = vl::test::WriteBytes(Path("wide.tif"), tiff.Finish());
    EXPECT_EQ(CreateMediaEntryForPath(wide.c_str()), nullptr);
    const std::string message = RefusedFileMessage(wide.c_str());
    EXPECT_NE(message.find("20000 x 2 pixels"), std::string::npos) << message;
    EXPECT_NE(message.find("12287"), std::string::npos) << message;

    // A file that is no picture at all gets the plain reason, and a picture
    // within the limit opens.
    const std::string junk = vl::test::WriteBytes(Path("junk.tif"), vl::test::CodecBytes(64, 7));
    EXPECT_EQ(CreateMediaEntryForPath(junk.c_str()), nullptr);
    EXPECT_EQ(RefusedFileMessage(junk.c_str()).find("20000"), std::string::npos);
    std::unique_ptr<MediaFile> small(CreateMediaEntryForPath(WriteBmp("small.bmp", 4, 4, 24).c_str()));
    EXPECT_NE(small, nullptr);
}

} // namespace
