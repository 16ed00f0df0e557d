// The PSD codec through the codec frame: the bytes it writes, each mode
// read back, the sections it walks or passes over, packed rows, and the
// files it refuses.
#include "formats/tests/CodecFrameTestSupport.h"

#include "formats/codec/PsdCodec.h"

#include <functional>

namespace {

using vl::test::CodecBytes;
using vl::test::TestImage;

// Appends the low `bytes` bytes of the value, most significant first: 1005 in 2 bytes becomes 0x03
// 0xED. Higher bits are dropped without notice, and `bytes` must not exceed 4, as a wider shift of
// a 32-bit value is undefined.
void PsdPutBe(CodecBytes& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The reverse of PsdPutBe. Reading through at() makes a file that is too short throw, which fails
// the test instead of reading past the buffer.
uint32_t PsdBeAt(const CodecBytes& b, size_t offset, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | b.at(offset + i);
    return v;
}

// A resolution block of the image resources section.
CodecBytes PsdResolutionBlock(uint16_t x, uint16_t y, uint16_t unit)
{
    // The block header takes 12 bytes: signature, block number, an empty name padded to two bytes,
    // and the length 16 of the data. With that data the block is 28 bytes, the section length the
    // writer's tests count on.
    CodecBytes r = {'8', 'B', 'I', 'M'};
    PsdPutBe(r, 1005, 2);
    PsdPutBe(r, 0, 2);
    PsdPutBe(r, 16, 4);
    for (uint16_t v : {x, y}) {
        // Resolutions are 16.16 fixed point, so the whole number goes in the upper half: 200 is
        // stored as 0x00C80000.
        PsdPutBe(r, static_cast<uint32_t>(v) << 16, 4);
        PsdPutBe(r, unit, 2);
        PsdPutBe(r, unit, 2);
    }
    return r;
}

// A PSD file made field by field; `data` follows the compression word.
struct PsdFields {
    // The bytes '8BPS'. The defaults describe a valid raw grey image of 3 x 2 with its six
    // samples, so a test changes only the fields it is about.
    uint32_t signature = 0x38425053;
    uint16_t version = 1;
    uint16_t channels = 1;
    uint32_t height = 2;
    uint32_t width = 3;
    uint16_t depth = 8;
    uint16_t mode = 1;
    CodecBytes colourData;
    CodecBytes resources = PsdResolutionBlock(200, 100, 1);
    CodecBytes layers;
    uint16_t compression = 0;
    CodecBytes data = {1, 2, 3, 4, 5, 6};
};

// Header fields are written as given, even if they contradict the data, while section lengths are
// taken from the actual contents. The default file is 74 bytes: 26 of header, 4 for the empty
// colour data, 32 for the resources, 4 for the empty layers, 2 for the compression word and 6
// samples.
CodecBytes MakePsd(const PsdFields& f)
{
    CodecBytes out;
    PsdPutBe(out, f.signature, 4);
    PsdPutBe(out, f.version, 2);
    PsdPutBe(out, 0, 4); // reserved
    PsdPutBe(out, 0, 2);
    PsdPutBe(out, f.channels, 2);
    PsdPutBe(out, f.height, 4);
    PsdPutBe(out, f.width, 4);
    PsdPutBe(out, f.depth, 2);
    PsdPutBe(out, f.mode, 2);
    // The order is fixed by the format, and an empty section still writes its zero length.
    for (const CodecBytes* section : {&f.colourData, &f.resources, &f.layers}) {
        PsdPutBe(out, static_cast<uint32_t>(section->size()), 4);
        out.insert(out.end(), section->begin(), section->end());
    }
    PsdPutBe(out, f.compression, 2);
    out.insert(out.end(), f.data.begin(), f.data.end());
    return out;
}

// Read leaves its input in in.psd and Save its output in out.psd, so a test can open the same file
// again by path after either call.
class PsdCodecTest : public vl::test::CodecEngineTest {
protected:
    TestImage Read(const CodecBytes& bytes, int16_t* status)
    {
        return vl::test::ReadImageFile(vl::test::WriteBytes(Path("in.psd"), bytes), status, kFileTypePsd);
    }
    CodecBytes Save(ImageDescriptorRecord* image, int16_t* status)
    {
        return vl::test::SaveImageFile(image, Path("out.psd"), 0, status, kFileTypePsd);
    }
};

TEST_F(PsdCodecTest, RgbIsWrittenAsHeaderResolutionAndThreePlanes)
{
    CodecBytes pixels;
    // The channels cover separate ranges (0 to 39, 100 to 139, 200 to 239), so a swapped plane or
    // a shifted sample cannot match by chance.
    for (int i = 0; i < 40; ++i)
        pixels.insert(pixels.end(),
                      {static_cast<uint8_t>(i), static_cast<uint8_t>(100 + i), static_cast<uint8_t>(200 + i)});
    TestImage image(vl::test::MakeImageWithPixels(24, kImageTypeRgb, 10, 4, pixels, 150));
    int16_t status = 0;
    const CodecBytes file = Save(image.get(), &status);
    ASSERT_EQ(status, 0);

    CodecBytes expected = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3};
    PsdPutBe(expected, 4, 4);
    PsdPutBe(expected, 10, 4);
    PsdPutBe(expected, 8, 2);
    PsdPutBe(expected, 3, 2);
    PsdPutBe(expected, 0, 4);  // colour mode data
    PsdPutBe(expected, 28, 4); // resources
    const CodecBytes resolution = PsdResolutionBlock(150, 150, 1);
    expected.insert(expected.end(), resolution.begin(), resolution.end());
    PsdPutBe(expected, 0, 4); // layers
    PsdPutBe(expected, 0, 2); // raw
    // Memory holds the samples interleaved by pixel; the file holds all the red ones, then the
    // green, then the blue.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 40; ++i)
            expected.push_back(pixels[static_cast<size_t>(i) * 3 + c]);
    EXPECT_EQ(file.size(), 26u + 4 + 4 + 28 + 4 + 2 + 120);
    EXPECT_EQ(file, expected);

    TestImage back = vl::test::ReadImageFile(Path("out.psd"), &status, kFileTypePsd);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(back->xResolution, 150);
    EXPECT_EQ(vl::test::PlanePixels(back->planes[0]), pixels);
}

TEST_F(PsdCodecTest, EveryModeRoundTrips)
{
    struct Case {
        int depth;
        int type;
        uint16_t mode;
        uint32_t colourBytes;
    } cases[] = {
        {1, kImageTypeBitmap, 0, 0},
        {8, kImageTypeGrey, 1, 0},
        {8, kImageTypeIndexed, 2, 768},
        {24, kImageTypeRgb, 3, 0},
    };
    // Not a multiple of 8, so a bitmap row ends in a partly used byte.
    const int width = 13;
    const int height = 70; // more than one band
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const size_t samples = static_cast<size_t>(width) * height * (c.depth == 24 ? 3 : 1);
        CodecBytes pixels = vl::test::PatternBytes(samples, c.mode);
        if (c.depth == 1)
            for (uint8_t& p : pixels)
                p = p & 1 ? 255 : 0;
        TestImage image(vl::test::MakeImageWithPixels(c.depth, c.type, width, height, pixels));
        ASSERT_TRUE(image);
        if (c.type == kImageTypeIndexed) {
            // The factor differs per colour, so mixed-up components show. Larger values wrap to a
            // byte: entry 200 has 200 * 3 + 7 = 607 as its blue, stored as 95.
            image->palette.count = 256;
            for (int i = 0; i < 256; ++i)
                for (int k = 0; k < 3; ++k)
                    image->palette.entries[i][k] = static_cast<uint8_t>(i * (k + 1) + 7);
        }
        int16_t status = 0;
        const CodecBytes file = Save(image.get(), &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(PsdBeAt(file, 22, 2), c.depth == 1 ? 1u : 8u);
        EXPECT_EQ(PsdBeAt(file, 24, 2), c.mode);
        EXPECT_EQ(PsdBeAt(file, 26, 4), c.colourBytes);
        // Offset of the first sample: the header, then each section with its 4-byte length, then
        // the compression word. That is 68 without colour data and 836 with a palette.
        const size_t data = 26 + 4 + c.colourBytes + 4 + 28 + 4 + 2;
        // The palette is stored by plane, 256 reds before the greens and blues; 30 is the first
        // byte after the section's length.
        if (c.colourBytes == 768) {
            EXPECT_EQ(file[30 + 5], 5 * 1 + 7);       // red of entry 5
            EXPECT_EQ(file[30 + 256 + 5], 5 * 2 + 7); // green
            EXPECT_EQ(file[30 + 512 + 5], 5 * 3 + 7); // blue
        }
        if (c.depth == 1) {
            // A set bit is black in the file: white pixels are written as 0.
            const uint8_t first = file.at(data);
            EXPECT_EQ((first & 0x80) != 0, pixels[0] == 0);
        }
        // 13 one-bit pixels take 2 bytes. The size check also shows that rows are written raw with
        // no further padding: the bitmap file is 68 + 2 * 70 = 208 bytes.
        const size_t channelRow = c.depth == 1 ? 2 : width;
        EXPECT_EQ(file.size(), data + channelRow * height * (c.depth == 24 ? 3 : 1));

        TestImage back = vl::test::ReadImageFile(Path("out.psd"), &status, kFileTypePsd);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(back->depth, c.depth);
        EXPECT_EQ(back->type, c.type);
        EXPECT_TRUE(vl::test::PlanePixels(back->planes[0]) == pixels);
        if (c.type == kImageTypeIndexed) {
            EXPECT_EQ(back->palette.count, 256);
            EXPECT_EQ(back->palette.entries[200][2], static_cast<uint8_t>(200 * 3 + 7));
        }
    }
}

TEST_F(PsdCodecTest, SectionsArePassedOverByTheirLengths)
{
    int16_t status = 0;
    // Resolution saved with centimetres as the shown unit: the value is per inch.
    PsdFields cm;
    // A reader that wrongly converted from centimetres would return 100 and 50 for these values,
    // or some other changed pair.
    cm.resources = PsdResolutionBlock(254, 127, 2);
    TestImage a = Read(MakePsd(cm), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(a->xResolution, 254);
    EXPECT_EQ(a->yResolution, 127);

    // No resolution block among others with odd names and data; colour
    // data in a grey file; a layer section.
    PsdFields other;
    // The name's length byte and three letters make an even 4 bytes and need no padding, but the 3
    // data bytes are followed by one pad byte that their length does not count.
    other.resources = {'8', 'B', 'I', 'M', 0x04, 0x04, 3, 'a', 'b', 'c', 0, 0, 0, 3, 9, 9, 9, 0};
    other.colourData = {1, 2, 3, 4, 5};
    other.layers = CodecBytes(11, 0xEE);
    TestImage b = Read(MakePsd(other), &status);
    ASSERT_EQ(status, 0);
    // 72 is what the reader supplies when no block gives a resolution.
    EXPECT_EQ(b->xResolution, 72);
    EXPECT_EQ(b->yResolution, 72);
    EXPECT_EQ(vl::test::PlanePixels(b->planes[0]), (CodecBytes{1, 2, 3, 4, 5, 6}));

    // An RGB file with an alpha channel reads from its first three planes.
    PsdFields alpha;
    alpha.mode = 3;
    alpha.channels = 4;
    alpha.width = 2;
    alpha.height = 1;
    // Four planes of two samples each; pixel 0 takes the first sample of the first three planes,
    // 10, 20, 30, and the plane with 40 and 41 is ignored.
    alpha.data = {10, 11, 20, 21, 30, 31, 40, 41};
    TestImage c = Read(MakePsd(alpha), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(c->depth, 24);
    EXPECT_EQ(vl::test::PlanePixels(c->planes[0]), (CodecBytes{10, 20, 30, 11, 21, 31}));
}

TEST_F(PsdCodecTest, PackedRowsAreUnpackedRowByRow)
{
    PsdFields f;
    f.compression = 1;
    f.width = 4;
    f.height = 2;
    // Row 0: a literal of 2 and a run of 2; row 1: a run of 4.
    const CodecBytes row0 = {1, 7, 8, 0xFF, 9};
    // A count byte n from 0 up copies the next n + 1 bytes; a negative one repeats the next byte 1
    // - n times. So 0xFF, which is -1, gives two 9s above, and 0xFD, which is -3, gives four 5s.
    const CodecBytes row1 = {0xFD, 5};
    f.data.clear();
    // The packed lengths of all rows come first, two bytes each, here 5 and 2; the rows follow
    // without gaps.
    PsdPutBe(f.data, static_cast<uint32_t>(row0.size()), 2);
    PsdPutBe(f.data, static_cast<uint32_t>(row1.size()), 2);
    f.data.insert(f.data.end(), row0.begin(), row0.end());
    f.data.insert(f.data.end(), row1.begin(), row1.end());
    int16_t status = 0;
    TestImage image = Read(MakePsd(f), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), (CodecBytes{7, 8, 9, 9, 5, 5, 5, 5}));

    // -128 repeats its byte 129 times.
    uint8_t row[129];
    const uint8_t packed[] = {0x80, 4};
    EXPECT_TRUE(UnpackPsdRow(packed, 2, row, 129));
    EXPECT_EQ(row[128], 4);
    // A run that does not fit the row is refused, not clipped.
    EXPECT_FALSE(UnpackPsdRow(packed, 2, row, 128));
}

TEST_F(PsdCodecTest, MalformedFilesAreRefused)
{
    // Takes the row length table as raw bytes. The image stays 3 x 2, so a correct packed row is a
    // run of three such as 0xFE, 1.
    const auto packed = [](PsdFields& f, const CodecBytes& lengths, const CodecBytes& rows) {
        f.compression = 1;
        f.data = lengths;
        f.data.insert(f.data.end(), rows.begin(), rows.end());
    };
    // Faults of the header and sections refuse the open (and identification);
    // faults in the pixel data are found when the rows are read, reported
    // once and answered as already reported.
    constexpr int16_t kOpen = -6015;
    constexpr int16_t kRows = -12345;
    struct Case {
        const char* what;
        std::function<void(PsdFields&)> change;
        int16_t status;
        // The cut is made on the finished file, so the stored lengths still promise the missing
        // bytes. Cutting 52 of the default 74 leaves 22, less than the header; with 40 bytes of
        // colour data, cutting 60 of 114 leaves 54, though that section ends at 70.
        size_t cut = 0; // bytes taken off the end
    } cases[] = {
        {"signature", [](PsdFields& f) { f.signature = 0x38425054; }, kOpen},
        {"version 2", [](PsdFields& f) { f.version = 2; }, kOpen},
        {"mode 4", [](PsdFields& f) { f.mode = 4; }, kOpen},
        {"mode 9", [](PsdFields& f) { f.mode = 9; }, kOpen},
        {"16-bit depth", [](PsdFields& f) { f.depth = 16; }, kOpen},
        {"bitmap of 8 bits", [](PsdFields& f) { f.mode = 0; }, kOpen},
        {"compression 2", [](PsdFields& f) { f.compression = 2; }, kOpen},
        {"no channels", [](PsdFields& f) { f.channels = 0; }, kOpen},
        {"RGB of one channel", [](PsdFields& f) { f.mode = 3; }, kOpen},
        {"width beyond the limit", [](PsdFields& f) { f.width = 65536 + 3; }, kOpen},
        {"height at the limit", [](PsdFields& f) { f.height = 12288; }, kOpen},
        {"width 0", [](PsdFields& f) { f.width = 0; }, kOpen},
        {"resource past its section", [](PsdFields& f) { f.resources.resize(20); }, kOpen},
        {"colour data past the file", [](PsdFields& f) { f.colourData.resize(40); }, kOpen, 60},
        {"truncated header", [](PsdFields&) {}, kOpen, 52},
        {"packed row longer than its buffer",
         [&](PsdFields& f) { packed(f, {0, 7, 0, 2}, {0xFE, 1, 0, 0, 0, 0, 0, 0xFE, 2}); }, kOpen},
        {"row lengths truncated", [&](PsdFields& f) { packed(f, {0, 2, 0}, {}); }, kOpen},
        {"truncated pixels", [](PsdFields&) {}, kRows, 1},
        {"packed row too short", [&](PsdFields& f) { packed(f, {0, 2, 0, 2}, {0xFF, 1, 0xFE, 2}); }, kRows},
        {"packed run past its row", [&](PsdFields& f) { packed(f, {0, 2, 0, 2}, {0xFC, 1, 0xFE, 2}); }, kRows},
        {"packed literal past its data", [&](PsdFields& f) { packed(f, {0, 2, 0, 2}, {0x02, 1, 0xFE, 2}); }, kRows},
        {"packed data truncated", [&](PsdFields& f) { packed(f, {0, 2, 0, 2}, {0xFE, 1, 0xFE}); }, kRows},
    };
    for (const Case& c : cases) {
        // Fresh fields for each case, so that each fault is tried alone.
        PsdFields f;
        c.change(f);
        CodecBytes bytes = MakePsd(f);
        bytes.resize(bytes.size() - std::min(c.cut, bytes.size()));
        // Reports outlive a read, so they are emptied here for the count below to cover this case
        // only.
        vl::test::CodecReports().clear();
        int16_t status = 0;
        TestImage image = Read(bytes, &status);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_FALSE(image) << c.what;
        if (c.status == kRows) {
            EXPECT_EQ(vl::test::CodecReports().size(), 1u) << c.what;
        }
        ImagePlaneDescriptor info;
        const HFILE file = _lopen(Path("in.psd").c_str(), OF_READ);
        ASSERT_NE(file, HFILE_ERROR);
        // Identification looks at the header, sections and row lengths but not at the samples, so
        // files with faulty rows still pass it.
        EXPECT_EQ(ReadPsdImageInfo(file, &info), c.status == kRows ? 1 : 0) << c.what;
        _lclose(file);
    }
}

TEST_F(PsdCodecTest, AFullDiskFailsTheSaveWithAWriteFailure)
{
    TestImage image(MakeFilledImage(24, kImageTypeRgb, 64, 64, 9));
    // On Linux this device opens normally and fails every write for lack of space, so the error
    // arises in the save itself.
    const HFILE full = _lopen("/dev/full", OF_WRITE);
    if (full == HFILE_ERROR)
        GTEST_SKIP() << "no /dev/full";
    // The save takes the format, options and open handle from the image record, so they are set by
    // hand here. The handle remains the test's to close.
    image->fileType = kFileTypePsd;
    image->formatOptions = 0;
    image->codecHandle = full;
    EXPECT_EQ(SaveImageByType(image.get(), nullptr, kSaveImageAsIs), -7003);
    _lclose(full);
}

} // namespace
