// The PCX codec through the codec frame: the run-length lines it writes,
// the header fields it reads and refuses, DCX pages with their own
// palettes, and truncated pixel data.
#include "formats/tests/CodecFrameTestSupport.h"

#include "formats/codec/PcxCodec.h"

namespace {

using vl::test::CodecBytes;
using vl::test::PutLe;
using vl::test::TestImage;

// A PCX file made field by field; rows are plane lines already coded.
struct PcxFields {
    // The defaults describe an image 4 wide and 2 high with 8 bits in one plane. The maxima are
    // inclusive, so the width is xmax - xmin + 1. Tests change only the fields they are about.
    uint8_t manufacturer = 10;
    uint8_t version = 5;
    uint8_t encoding = 1;
    uint8_t bits = 8;
    uint16_t xmin = 0, ymin = 0, xmax = 3, ymax = 1;
    uint16_t xResolution = 300, yResolution = 300;
    uint8_t planes = 1;
    uint16_t lineBytes = 4;
    uint16_t paletteKind = 1;
    std::vector<uint8_t> colourMap; // 48 bytes at most
    CodecBytes data;
    // 256 entries of red, green, blue after a 12; none when empty.
    CodecBytes endPalette;
};

CodecBytes MakePcx(const PcxFields& f)
{
    // Follows the order of the header: the six words end at byte 16, the colour map fills 16 to
    // 63, the plane count is at 65, the line bytes at 66 and the palette kind at 68. No field is
    // checked against another, so contradictory headers can be made.
    CodecBytes out = {f.manufacturer, f.version, f.encoding, f.bits};
    for (uint16_t v : {f.xmin, f.ymin, f.xmax, f.ymax, f.xResolution, f.yResolution})
        PutLe(out, v, 2);
    CodecBytes map(48, 0);
    std::copy(f.colourMap.begin(), f.colourMap.end(), map.begin());
    out.insert(out.end(), map.begin(), map.end());
    out.push_back(0);
    out.push_back(f.planes);
    PutLe(out, f.lineBytes, 2);
    PutLe(out, f.paletteKind, 2);
    // Pixel data starts at byte 128 whatever the fields hold; the rest of the header is zero.
    out.resize(128, 0);
    out.insert(out.end(), f.data.begin(), f.data.end());
    // The marker 12 and 768 palette bytes make a closing block of 769 bytes, which has to be the
    // very end of the page.
    if (!f.endPalette.empty()) {
        out.push_back(12);
        out.insert(out.end(), f.endPalette.begin(), f.endPalette.end());
    }
    return out;
}

// 256 entries of one colour each, entry i = (i, base, 255 - i).
CodecBytes TintedPalette(uint8_t base)
{
    CodecBytes p;
    for (int i = 0; i < 256; ++i)
        p.insert(p.end(), {static_cast<uint8_t>(i), base, static_cast<uint8_t>(255 - i)});
    return p;
}

// A DCX file of the given pages.
CodecBytes MakeDcx(const std::vector<CodecBytes>& pages, std::vector<uint32_t> offsets = {})
{
    CodecBytes out;
    PutLe(out, kDcxMagic, 4);
    // The table has one more place than there are pages, for the 0 that ends it. With three pages
    // it takes 16 bytes, and the first page lies at 4 + 16 = 20.
    const uint32_t tableBytes = 4 * static_cast<uint32_t>(pages.size() + 1);
    uint32_t at = 4 + tableBytes;
    // Offsets given by the caller are written as they are, even if they point elsewhere; they need
    // pages + 1 values to keep the pages where the computed offsets would have them.
    if (offsets.empty()) {
        for (const CodecBytes& page : pages) {
            offsets.push_back(at);
            at += static_cast<uint32_t>(page.size());
        }
        offsets.push_back(0);
    }
    for (uint32_t offset : offsets)
        PutLe(out, offset, 4);
    for (const CodecBytes& page : pages)
        out.insert(out.end(), page.begin(), page.end());
    return out;
}

// Read and Save take files through the codec frame as a whole, from bytes to image and back, and
// hand out the status of the step that failed.
class PcxCodecTest : public vl::test::CodecEngineTest {
protected:
    // Opening decides about the header and allocates; pixels are read only if that went well. The
    // page counts from 0 and travels in untitledNumber. On a negative status the result is null
    // and the image is released by its owner.
    TestImage Read(const CodecBytes& bytes, int16_t* status, int16_t page = 0)
    {
        const std::string path = vl::test::WriteBytes(Path("in.pcx"), bytes);
        *status = kStatusOutOfMemory;
        const HFILE file = _lopen(path.c_str(), OF_READ);
        if (file == HFILE_ERROR)
            return nullptr;
        TestImage image(AllocateImageDescriptor());
        image->fileType = kFileTypePcx;
        image->codecHandle = file;
        image->untitledNumber = page;
        *status = OpenImageAndAllocate(image.get());
        if (*status >= 0)
            *status = ReadOpenedImage(image.get());
        // The handle was opened here and is closed here, on success and on failure alike.
        _lclose(file);
        return *status < 0 ? nullptr : std::move(image);
    }
    CodecBytes Save(ImageDescriptorRecord* image, int16_t* status, uint32_t options = 0)
    {
        return vl::test::SaveImageFile(image, Path("out.pcx"), options, status, kFileTypePcx);
    }
};

TEST(PcxLines, RunsCountsFillAndLoneHighBytes)
{
    struct Case {
        CodecBytes line;
        CodecBytes coded;
    } cases[] = {
        {{0x40, 0x40, 0x40}, {0xC3, 0x40, 0xC1, 0xFF}},
        {{0x40, 0x40, 0xFF}, {0xC2, 0x40, 0xC2, 0xFF}},
        {{0xC5, 0x01}, {0xC1, 0xC5, 0x01}},
        {{0x07}, {0x07, 0xC1, 0xFF}},
        {{0x01, 0x02, 0x03, 0x04}, {0x01, 0x02, 0x03, 0x04}},
        {CodecBytes(100, 0x33), {0xFF, 0x33, 0xE5, 0x33}},
        {CodecBytes(63, 0xFF), {0xFF, 0xFF, 0xC1, 0xFF}}, // no room for the fill in the run
    };
    // A byte from C0 up would read as a count, so even a lone C5 is written as C1 C5. A run holds
    // 63 at most: 100 equal bytes become FF for 63 and E5 for 37.
    for (const Case& c : cases) {
        // Room for the worst case: two bytes for each sample and for the fill.
        CodecBytes out(2 * (c.line.size() + 1));
        out.resize(EncodePcxLine(c.line.data(), c.line.size(), 1, out.data()));
        EXPECT_EQ(out, c.coded);
    }
    // Samples taken with a step (one plane of RGB rows).
    const CodecBytes rgb = {1, 9, 9, 1, 8, 8, 2, 7, 7};
    CodecBytes out(8);
    // A step of 3 picks the samples 1, 1 and 2 and never the bytes between them.
    out.resize(EncodePcxLine(rgb.data(), 3, 3, out.data()));
    EXPECT_EQ(out, (CodecBytes{0xC2, 1, 2, 0xC1, 0xFF}));
}

TEST_F(PcxCodecTest, HeaderFieldsGiveSizeDepthResolutionAndPalette)
{
    PcxFields f;
    f.xmin = 10;
    f.xmax = 13; // 4 wide
    f.ymin = 5;
    f.ymax = 6;  // 2 high
    // Decodes to 1, 2, 3, 3 and then four times C5, which shows that the byte after a count is
    // taken as a value even when it looks like a count.
    f.data = {1, 2, 0xC2, 3, 0xC4, 0xC5};
    f.endPalette = TintedPalette(77);
    int16_t status = 0;
    TestImage image = Read(MakePcx(f), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->type, kImageTypeIndexed);
    EXPECT_EQ(image->xResolution, 300);
    EXPECT_EQ(image->palette.count, 256);
    EXPECT_EQ(image->palette.entries[200][1], 77);
    EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), (CodecBytes{1, 2, 3, 3, 0xC5, 0xC5, 0xC5, 0xC5}));

    // A resolution that equals the size is taken for a screen size.
    f.xmin = f.ymin = 0;
    f.xmax = 639;
    f.ymax = 479;
    f.xResolution = 640;
    f.yResolution = 480;
    f.lineBytes = 640;
    f.data.clear();
    for (int i = 0; i < 480; ++i)
        {
        // Ten runs of 63 and one of 10 (CA) fill a line of 640.
        for (int k = 0; k < 10; ++k)
            f.data.insert(f.data.end(), {0xFF, 0}); // 630 bytes
        f.data.insert(f.data.end(), {0xCA, 0});    // and 10
    }
    TestImage screen = Read(MakePcx(f), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(screen->xResolution, 72);
    EXPECT_EQ(screen->yResolution, 72);

    // Sixteen colours from the header's map, one nibble a pixel.
    PcxFields n;
    n.bits = 4;
    n.lineBytes = 2;
    n.xmax = 2; // 3 wide: the last nibble is padding
    for (int i = 0; i < 16; ++i)
        n.colourMap.insert(n.colourMap.end(), {static_cast<uint8_t>(i * 16), 0, 1});
    // The high nibble comes first: 1F 20 gives 1, 15, 2 and a dropped 0. In the second row E0
    // needs the count C1 in front of it and gives 14 and 0.
    n.data = {0x1F, 0x20, 0xC1, 0xE0, 0x00};
    TestImage nibbles = Read(MakePcx(n), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(nibbles->depth, 8);
    EXPECT_EQ(nibbles->type, kImageTypeIndexed);
    EXPECT_EQ(nibbles->palette.count, 16);
    EXPECT_EQ(nibbles->palette.entries[15][0], 240);
    EXPECT_EQ(vl::test::PlanePixels(nibbles->planes[0]), (CodecBytes{1, 15, 2, 14, 0, 0}));
}

TEST_F(PcxCodecTest, MalformedHeadersAndPalettesAreRefused)
{
    PcxFields good;
    good.data = {1, 2, 3, 4, 5, 6, 7, 8};
    good.endPalette = TintedPalette(1);
    struct Case {
        const char* what;
        void (*change)(PcxFields&);
    } cases[] = {
        {"manufacturer", [](PcxFields& f) { f.manufacturer = 11; }},
        {"version 4", [](PcxFields& f) { f.version = 4; }},
        {"encoding", [](PcxFields& f) { f.encoding = 0; }},
        {"planes 2", [](PcxFields& f) { f.planes = 2; }},
        {"planes 4", [](PcxFields& f) { f.planes = 4; }},
        {"bits 2", [](PcxFields& f) { f.bits = 2; }},
        {"1 bit in 3 planes", [](PcxFields& f) { f.bits = 1; f.planes = 3; }},
        {"xmax below xmin", [](PcxFields& f) { f.xmin = 5; f.xmax = 3; }},
        {"ymax below ymin", [](PcxFields& f) { f.ymin = 5; f.ymax = 3; }},
        {"width at the limit", [](PcxFields& f) { f.xmax = 12287; f.lineBytes = 12288; }},
        {"short lines", [](PcxFields& f) { f.lineBytes = 3; }},
        {"palette marker", [](PcxFields& f) { f.endPalette.clear(); f.data.resize(800, 11); }},
        {"no palette", [](PcxFields& f) { f.endPalette.clear(); }},
    };
    for (const Case& c : cases) {
        PcxFields f = good;
        c.change(f);
        int16_t status = 0;
        EXPECT_EQ(Read(MakePcx(f), &status), nullptr) << c.what;
        EXPECT_EQ(status, -6015) << c.what;
    }
    const CodecBytes whole = MakePcx(good);
    // Each length is less than the 128 bytes of a header.
    for (size_t n : {size_t{0}, size_t{4}, size_t{127}}) {
        int16_t status = 0;
        EXPECT_EQ(Read(CodecBytes(whole.begin(), whole.begin() + n), &status), nullptr) << n;
        EXPECT_EQ(status, -6015) << n;
    }
    // Refusing a header only answers a status; nothing has been reported up to here.
    EXPECT_TRUE(vl::test::CodecReports().empty());

    // Pixels cut short fail once, while reading.
    PcxFields grey = good;
    // With kind 2 the file opens without a closing palette, so the failure comes from the pixels:
    // 5 of the 8 bytes are there. The error is reported as -6015, while the caller gets -12345.
    grey.paletteKind = 2;
    grey.endPalette.clear();
    grey.data.resize(5);
    int16_t status = 0;
    EXPECT_EQ(Read(MakePcx(grey), &status), nullptr);
    EXPECT_EQ(status, -12345);
    ASSERT_EQ(vl::test::CodecReports().size(), 1u);
    EXPECT_EQ(vl::test::CodecReports()[0].first, -6015);
}

TEST_F(PcxCodecTest, DcxPagesReadAtTheirOffsetsWithTheirOwnPalettes)
{
    std::vector<CodecBytes> pages;
    for (uint8_t k = 0; k < 3; ++k) {
        PcxFields f;
        f.data = {k, k, k, k, 9, 9, 9, 9};
        // The second byte of the palette names its page, 100 to 102, so a palette taken from the
        // end of the file would show 102 for each page.
        f.endPalette = TintedPalette(static_cast<uint8_t>(100 + k));
        pages.push_back(MakePcx(f));
    }
    const CodecBytes dcx = MakeDcx(pages);
    for (int16_t page = 0; page < 3; ++page) {
        int16_t status = 0;
        TestImage image = Read(dcx, &status, page);
        ASSERT_EQ(status, 0) << page;
        EXPECT_EQ(vl::test::PlanePixels(image->planes[0])[0], page);
        EXPECT_EQ(image->palette.entries[0][1], 100 + page) << "page " << page << " took another page's palette";
    }
    int16_t status = 0;
    EXPECT_EQ(Read(dcx, &status, 3), nullptr); // beyond the table's end
    EXPECT_EQ(status, -6015);
    // The 0 in second place ends the table, so page 2 is refused although a valid offset follows
    // it. Page 0, before the 0, still reads.
    const CodecBytes holed = MakeDcx(pages, {20, 0, 20 + static_cast<uint32_t>(pages[0].size()), 0});
    EXPECT_EQ(Read(holed, &status, 2), nullptr);
    EXPECT_EQ(status, -6015);
    TestImage first = Read(holed, &status, 0);
    EXPECT_EQ(status, 0);

    // The information reader takes the first page.
    const std::string path = vl::test::WriteBytes(Path("info.dcx"), dcx);
    const HFILE file = _lopen(path.c_str(), OF_READ);
    ImagePlaneDescriptor info;
    EXPECT_EQ(ReadPcxImageInfo(file, &info), 1);
    EXPECT_EQ(info.width, 4);
    _lclose(file);
}

TEST_F(PcxCodecTest, RunsCrossPlanesEndWithTheirRowAndStraddleTheReadBuffer)
{
    // Rows of three planes made code by code, the expected pixels beside
    // them: literal bytes and runs of 0 to 63 mixed, some runs crossing into
    // the next plane, some running past the row's end (the rest dropped),
    // and a run code placed across every 16 KB refill of the input and every
    // 4 KB one.
    struct Case {
        const char* name;
        uint16_t width;
        uint16_t lineBytes; // padding past the width is decoded and dropped
        uint16_t height;
    } cases[] = {
        {"wide rows", 1000, 1000, 200},
        {"padded odd rows", 333, 334, 600},
    };
    for (const Case& c : cases) {
        uint32_t seed = 7;
        auto next = [&seed](uint32_t n) {
            // A fixed seed and arithmetic that wraps at 32 bits make the same file on each run.
            // The upper bits are used for the result.
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        PcxFields f;
        f.planes = 3;
        f.xmax = static_cast<uint16_t>(c.width - 1);
        f.ymax = static_cast<uint16_t>(c.height - 1);
        f.lineBytes = c.lineBytes;
        CodecBytes expected(static_cast<size_t>(c.width) * c.height * 3);
        const uint32_t rowBytes = 3u * c.lineBytes;
        for (uint32_t y = 0; y < c.height; ++y) {
            CodecBytes line;
            while (line.size() < rowBytes) {
                // When the data is one byte short of a multiple of 4096, a run is forced, so that
                // its count ends one block and its value begins the next.
                const bool straddle = f.data.size() % 4096 == 4095;
                if (straddle || next(4) == 0) {
                    // A count of 0 is allowed: the two bytes are then read but add no pixel.
                    const uint8_t count = static_cast<uint8_t>(next(64));
                    const uint8_t value = static_cast<uint8_t>(next(256));
                    f.data.insert(f.data.end(), {static_cast<uint8_t>(0xC0 | count), value});
                    // A run started on the last byte of a row can add 62 bytes too many. They stay
                    // in `line`, which is new for each row, and never reach the expected pixels.
                    line.insert(line.end(), count, value);
                } else {
                    // Below C0, so that the byte cannot be read as a count.
                    const uint8_t value = static_cast<uint8_t>(next(0xC0));
                    f.data.push_back(value);
                    line.push_back(value);
                }
            }
            // Turns planes into pixels: sample k of pixel x lies at k * lineBytes + x. With 333
            // pixels in 334 bytes, the last byte of each plane line is left out.
            for (uint32_t x = 0; x < c.width; ++x)
                for (uint32_t k = 0; k < 3; ++k)
                    expected[(static_cast<size_t>(y) * c.width + x) * 3 + k] = line[k * c.lineBytes + x];
        }
        ASSERT_GT(f.data.size(), 3u * 16384) << c.name;
        int16_t status = 0;
        TestImage image = Read(MakePcx(f), &status);
        ASSERT_EQ(status, 0) << c.name;
        EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), expected) << c.name;
        // Cut inside the last row: the read fails.
        PcxFields cut = f;
        // The last code was needed to fill the last row, so a file without it must end too early.
        cut.data.resize(f.data.size() - 5);
        EXPECT_EQ(Read(MakePcx(cut), &status), nullptr) << c.name;
        EXPECT_LT(status, 0) << c.name;
    }
}

TEST_F(PcxCodecTest, WrittenFilesCarryTheirLayoutAndReadBackAsTheyWere)
{
    struct Case {
        int depth;
        int type;
        int width;
        int planes;
        int lineBytes;
        bool palette;
    } cases[] = {
        {1, kImageTypeBitmap, 13, 1, 2, false},
        {8, kImageTypeGrey, 3, 1, 4, true},
        {8, kImageTypeIndexed, 6, 1, 6, true},
        {24, kImageTypeRgb, 5, 3, 6, true},
    };
    for (const Case& c : cases) {
        const int height = 4;
        CodecBytes pixels = vl::test::PatternBytes(static_cast<size_t>(c.width) * height * (c.depth == 24 ? 3 : 1), 5);
        // One-bit images hold a byte for each pixel, either 0 or 255, so the pattern is reduced to
        // these two before it is compared with what comes back.
        if (c.depth == 1)
            for (uint8_t& p : pixels)
                p = p & 1 ? 255 : 0;
        TestImage image(vl::test::MakeImageWithPixels(c.depth, c.type, c.width, height, pixels, 150));
        if (c.type == kImageTypeIndexed) {
            image->palette.count = 256;
            for (int i = 0; i < 256; ++i)
                for (int k = 0; k < 3; ++k)
                    image->palette.entries[i][k] = static_cast<uint8_t>(i * (k + 3));
        }
        int16_t status = 0;
        const CodecBytes file = Save(image.get(), &status);
        ASSERT_EQ(status, 0) << c.depth;
        EXPECT_EQ(file[1], c.depth == 1 ? 3 : 5);
        EXPECT_EQ(file[3], c.depth == 1 ? 1 : 8);
        EXPECT_EQ(file[65], c.planes);
        EXPECT_EQ(vl::test::LeAt(file, 66, 2), static_cast<uint32_t>(c.lineBytes));
        EXPECT_EQ(vl::test::LeAt(file, 12, 2), 150u);
        if (c.palette) {
            ASSERT_GT(file.size(), 769u);
            // The closing block is found from the end, since the length of the coded pixels
            // varies. Both the grey and the RGB file carry a grey ramp there, so entry 200 is 200
            // in each colour.
            const size_t at = file.size() - 769;
            EXPECT_EQ(file[at], 12);
            const bool grey = c.type != kImageTypeIndexed;
            EXPECT_EQ(file[at + 1 + 3 * 200], grey ? 200 : static_cast<uint8_t>(200 * 3)) << c.depth;
            EXPECT_EQ(file[at + 1 + 3 * 200 + 1], grey ? 200 : static_cast<uint8_t>(200 * 4)) << c.depth;
        }
        TestImage back = Read(file, &status);
        ASSERT_EQ(status, 0) << c.depth;
        EXPECT_EQ(back->depth, c.depth);
        EXPECT_EQ(vl::test::PlanePixels(back->planes[0]), pixels) << c.depth;
    }
}

} // namespace
