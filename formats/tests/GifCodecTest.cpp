// The GIF codec through the codec frame: what the options word records of
// files built with gifbuild, refused and truncated files, bilevel tables
// either way round, interlacing both ways, and the files we write as giftext
// and Pillow see them.
#include "formats/tests/CodecFrameTestSupport.h"

#include "formats/codec/GifCodec.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "prefs/PreferencesBlock.h"

namespace {

using vl::test::CodecBytes;
using vl::test::Quote;
using vl::test::RunCommand;
using vl::test::TestImage;

// The shell's command -v fails for a name it can't find, so a tool is probed for without being
// run.
bool HaveGifTool(const char* tool) { return RunCommand(std::string("command -v ") + tool); }

// A gifbuild description of a 4 x 2 image over a four-colour table; `image`
// goes into the image block before its raster, `after` after the image.
std::string GifbuildText(const std::string& image = "", const std::string& after = "")
{
    // The letters stand for table indices in the order of the rgb lines, a = 0 to d = 3, so the
    // raster reads as indices 0 1 2 3 over 3 2 1 0. `image` has to come before "image bits", since
    // the raster rows follow that line at once.
    return "screen width 4\nscreen height 2\nscreen map\n"
           "\trgb 0 0 0 is a\n\trgb 255 0 0 is b\n\trgb 0 255 0 is c\n\trgb 0 0 255 is d\nend\n"
           "image\n" +
           image + "image bits 4 by 2\nabcd\ndcba\n" + after;
}

// Bytes put before the first image of a file: after the screen descriptor
// and its table of `entries`.
CodecBytes InsertBeforeImage(CodecBytes gif, const CodecBytes& blocks, int entries = 4)
{
    // The first block starts after 6 bytes of signature and version, 7 of screen descriptor and 3
    // for each table entry: 13 + 3 * 4 = 25 for the default table. `gif` is a copy, so the
    // caller's file stays as it was.
    gif.insert(gif.begin() + 13 + 3 * entries, blocks.begin(), blocks.end());
    return gif;
}

// Each test makes a file with gifbuild or with our own writer, passes it through the codec frame
// by way of the test's directory, and checks pixels, options word, status and the error reports.
class GifCodecTest : public vl::test::CodecEngineTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, as the helpers below use its directory. A skip in SetUp
        // keeps the test body from running, and it covers the tests that only use our own writer
        // too.
        CodecEngineTest::SetUp();
        if (!HaveGifTool("gifbuild"))
            GTEST_SKIP() << "giflib-tools is not installed";
    }

    // Every call writes over the same fixture.txt and fixture.gif, so only the returned bytes
    // last. The check is an EXPECT because a fatal assertion can't be used in a function that
    // returns a value.
    CodecBytes Gifbuild(const std::string& text)
    {
        const std::string source = temp_->Write("fixture.txt", text);
        const std::string gif = Path("fixture.gif");
        EXPECT_TRUE(RunCommand("gifbuild " + Quote(source) + " > " + Quote(gif))) << text;
        return vl::test::ReadBytes(gif);
    }

    // The bytes go through in.gif, which the next call overwrites. Tests that expect a refusal
    // compare the result with null; the others assert status 0 before they look into the image.
    TestImage Read(const CodecBytes& bytes, int16_t* status)
    {
        return vl::test::ReadImageFile(vl::test::WriteBytes(Path("in.gif"), bytes), status, kFileTypeGif);
    }

    // Returns the bytes of the file written. The file also stays under `name`, where giftext or a
    // second read can find it until the next save under that name.
    CodecBytes Save(ImageDescriptorRecord* image, uint32_t options, int16_t* status, const std::string& name = "out.gif")
    {
        return vl::test::SaveImageFile(image, Path(name), options, status, kFileTypeGif);
    }

    std::string Giftext(const std::string& path)
    {
        std::string text;
        EXPECT_TRUE(RunCommand("giftext " + Quote(path), &text)) << text;
        return text;
    }
};

TEST_F(GifCodecTest, OptionsRecordWhatTheFileHeldBesidesOnePlainImage)
{
    // A graphics control block: introducer and label, length 4, flags with the transparency bit,
    // two delay bytes, index 5 and the terminator. It is read as 0x105, bit 0x100 for transparency
    // with the index in the low byte.
    const CodecBytes gce = {0x21, 0xF9, 4, 0x01, 0, 0, 5, 0};
    // `image` and `after` are gifbuild text, while `before` is raw bytes, so that the blocks ahead
    // of the image can be set to the bit. In `expected`, bit 31 goes with each finding except
    // transparency and interlacing, and a lower bit tells which it was: a delay gives 0x80000000 |
    // 0x01000000.
    struct Case {
        const char* what;
        std::string image;
        std::string after;
        CodecBytes before;
        uint32_t expected;
    } cases[] = {
        {"plain", "", "", {}, 0},
        {"transparency 5", "", "", gce, 0x105},
        {"disposal", "", "", {0x21, 0xF9, 4, 0x08, 0, 0, 0, 0}, 0x84000000},
        {"user input", "", "", {0x21, 0xF9, 4, 0x02, 0, 0, 0, 0}, 0x82000000},
        {"delay", "", "", {0x21, 0xF9, 4, 0x00, 7, 0, 0, 0}, 0x81000000},
        {"comment", "", "", {0x21, 0xFE, 2, 'h', 'i', 0}, 0x80800000},
        {"plain text", "", "", [] {
             // A plain text block is a header of 12 bytes, then data sub-blocks up to a zero
             // length. Here the header is all ones and one sub-block of 2 bytes follows.
             CodecBytes b = {0x21, 0x01, 12};
             b.resize(b.size() + 12, 1);
             b.insert(b.end(), {2, 'h', 'i', 0});
             return b;
         }(), 0x80400000},
        {"application", "", "", [] {
             // 11 bytes of application name, one sub-block of 3 bytes (1, 0, 0) and the
             // terminator.
             CodecBytes b = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
             return b;
         }(), 0x80200000},
        {"other extension", "", "", {0x21, 0x42, 2, 'x', 'y', 0}, 0x88000000},
        {"local table", "image map\n\trgb 0 0 0 is a\n\trgb 9 9 9 is b\n\trgb 1 1 1 is c\n\trgb 2 2 2 is d\nend\n", "", {},
         0x90000000},
        {"interlaced", "image interlaced\n", "", {}, 0x200},
        {"second image", "", "image\nimage bits 4 by 2\nabcd\ndcba\n", {}, 0x80100000},
        // Extensions after the image are found by the scan after the rows.
        {"extensions after", "", "comment\nhello\nend\nplaintext\n0123456789AB\nend\nextension 42\nxy\nend\n", {},
         0x80800000 | 0x80400000 | 0x88000000},
    };
    for (const Case& c : cases) {
        CodecBytes gif = Gifbuild(GifbuildText(c.image, c.after));
        if (!c.before.empty())
            gif = InsertBeforeImage(gif, c.before);
        int16_t status = 0;
        TestImage image = Read(gif, &status);
        // Fatal, because the next line goes through the image pointer, which is null after a
        // refused read.
        ASSERT_EQ(status, 0) << c.what;
        // formatOptions is signed, and bit 31 makes most of these values negative; the cast
        // compares them as the unsigned words in the table.
        EXPECT_EQ(static_cast<uint32_t>(image->formatOptions), c.expected) << c.what;
    }
    // Another version of two digits and a lower-case letter.
    CodecBytes gif = Gifbuild(GifbuildText());
    // The version is bytes 3 to 5, after "GIF". It adds 0x20000000 to bit 31, while the image is
    // read as usual.
    std::memcpy(gif.data() + 3, "88b", 3);
    int16_t status = 0;
    TestImage image = Read(gif, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(static_cast<uint32_t>(image->formatOptions), 0xA0000000u);
    // Covers every read above: what the options word records isn't reported as an error.
    EXPECT_TRUE(vl::test::CodecReports().empty());
}

TEST_F(GifCodecTest, PixelsIndexTheFirstImagesOwnTableWhenItHasOne)
{
    // A file with a local table only: refused before, read now.
    CodecBytes gif = Gifbuild(GifbuildText("image map\n\trgb 10 0 0 is a\n\trgb 20 0 0 is b\n\trgb 30 0 0 is c\n"
                                           "\trgb 40 0 0 is d\nend\n"));
    // Bit 7 of byte 10 says that a global table follows. The flag and the 12 table bytes have to
    // go together: with the flag alone cleared, the table's bytes would stand where the first
    // block is expected.
    gif[10] &= 0x7F; // no global table: drop it
    gif.erase(gif.begin() + 13, gif.begin() + 13 + 12);
    int16_t status = 0;
    TestImage image = Read(gif, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(image->depth, 8);
    EXPECT_EQ(image->type, kImageTypeIndexed);
    // One byte a pixel: the raster's letters as indices, not changed by the missing global table.
    EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), (CodecBytes{0, 1, 2, 3, 3, 2, 1, 0}));
    // The red of d in the local table, so the palette came from the image's own block.
    EXPECT_EQ(image->palette.entries[3][0], 40);
    EXPECT_EQ(static_cast<uint32_t>(image->formatOptions), 0x90000000u);
}

TEST_F(GifCodecTest, MalformedHeadersAndBlocksAreRefusedBeforeAnythingIsRead)
{
    const CodecBytes good = Gifbuild(GifbuildText());
    // 36, the offset just past the code size byte. The image descriptor's 10 bytes are the
    // separator and 9 bytes of fields.
    const size_t dataStart = 13 + 12 + 10 + 1; // screen, table, image descriptor, code size
    struct Case {
        const char* what;
        // Where `bytes` overwrite the good file. Offset 10 holds the table flag, and 25 is the
        // first block, so the width is at 25 + 5, behind the separator, left and top; the height
        // follows two bytes later. The version case differs from a valid one only in its
        // upper-case letter.
        size_t offset;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"signature", 0, {'J'}},
        {"version", 3, {'8', '9', 'A'}},
        {"no tables", 10, {0x01}},
        {"block kind", 25, {0x3B}},
        {"code size 0", dataStart - 1, {0}},
        {"code size 9", dataStart - 1, {9}},
        {"width 0", 25 + 5, {0, 0}},
        {"height 0", 25 + 7, {0, 0}},
    };
    for (const Case& c : cases) {
        CodecBytes gif = good;
        // Overwrites in place, so the length and all other offsets stay, and each file has just
        // one thing wrong.
        std::copy(c.bytes.begin(), c.bytes.end(), gif.begin() + c.offset);
        int16_t status = 0;
        EXPECT_EQ(Read(gif, &status), nullptr) << c.what;
        EXPECT_EQ(status, -6015) << c.what;
    }
    // Each is put in front of a good image, so the block itself has to cause the refusal. The
    // fixed lengths are 4 for a control block, 12 for plain text and 11 for an application.
    const CodecBytes badExtensions[] = {
        {0x21, 0xF9, 3, 1, 0, 0, 0},          // control block of 3 bytes
        {0x21, 0xF9, 4, 1, 0, 0, 5, 9},       // no terminator after it
        {0x21, 0x01, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, // plain text of 11
        {0x21, 0xFF, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // application of 10
    };
    for (const CodecBytes& blocks : badExtensions) {
        int16_t status = 0;
        EXPECT_EQ(Read(InsertBeforeImage(good, blocks), &status), nullptr);
        EXPECT_EQ(status, -6015);
    }
    // Cut anywhere before the image data: refused at the open.
    for (size_t n = 0; n < dataStart; ++n) {
        int16_t status = 0;
        // n runs from 0, the empty file, to 35, which has the whole image descriptor but not the
        // code size byte.
        EXPECT_EQ(Read(CodecBytes(good.begin(), good.begin() + n), &status), nullptr) << n;
        EXPECT_EQ(status, -6015) << n;
    }
    // A refusal at the open gives a status and no report, unlike the failure among the rows in the
    // next test.
    EXPECT_TRUE(vl::test::CodecReports().empty());
}

TEST_F(GifCodecTest, ATruncatedLastRowStillOpensAndAnEarlierCutFailsOnce)
{
    const int width = 40, height = 30;
    // Hardly compressible pixels keep the file's size close to the image's, so that a cut in the
    // file can be matched to a place in the picture.
    const CodecBytes pixels = vl::test::PatternBytes(static_cast<size_t>(width) * height, 3);
    TestImage source(vl::test::MakeImageWithPixels(8, kImageTypeGrey, width, height, pixels));
    int16_t status = 0;
    const CodecBytes file = Save(source.get(), 0, &status);
    ASSERT_EQ(status, 0);

    // Noise barely compresses: the last row is in the last 40-odd data
    // bytes. Cutting the trailer, the terminator and a few data bytes
    // (with the sub-block's length left as it was) loses part of it.
    TestImage lastRow = Read(CodecBytes(file.begin(), file.end() - 6), &status);
    ASSERT_EQ(status, 0);
    const CodecBytes read = vl::test::PlanePixels(lastRow->planes[0]);
    // Compares the first 29 rows, 1160 pixels, and leaves the last one out, as part of its data is
    // gone.
    EXPECT_TRUE(std::equal(read.begin(), read.end() - width, pixels.begin()));
    EXPECT_TRUE(vl::test::CodecReports().empty());

    // Half the file takes the cut well into the rows, after an open that finds all its headers in
    // order.
    TestImage early = Read(CodecBytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2)), &status);
    EXPECT_EQ(early, nullptr);
    // The caller gets -12345, and the cause, -6015, is in the single report. Code that looks only
    // at the status can't tell what went wrong.
    EXPECT_EQ(status, -12345);
    // Fatal, since the next line indexes the first report.
    ASSERT_EQ(vl::test::CodecReports().size(), 1u);
    EXPECT_EQ(vl::test::CodecReports()[0].first, -6015);
}

TEST_F(GifCodecTest, BilevelTablesReadEitherWayRoundAndOddWidthsKeepTheirRows)
{
    // Width 10: the rows of a file are not whole bytes.
    const char* raster = "abbbbbbbba\nbaaaaaaaab\naabbaabbaa\n";
    for (bool whiteFirst : {false, true}) {
        // The order of the rgb lines gives the indices: white first makes b 0 and a 1. The raster
        // keeps its letters, so the two files hold opposite indices for the same picture.
        const std::string map = whiteFirst ? "\trgb 255 255 255 is b\n\trgb 0 0 0 is a\n" : "\trgb 0 0 0 is a\n\trgb 255 255 255 is b\n";
        const CodecBytes gif =
            Gifbuild("screen width 10\nscreen height 3\nscreen map\n" + map + "end\nimage\nimage bits 10 by 3\n" + raster);
        int16_t status = 0;
        TestImage image = Read(gif, &status);
        ASSERT_EQ(status, 0) << whiteFirst;
        EXPECT_EQ(image->depth, 1);
        // A bilevel plane comes out as one byte a pixel, 0 or 255. The raster has a newline after
        // each 10 letters, so pixel i is at i + i / 10: pixel 10 is raster[11].
        const CodecBytes pixels = vl::test::PlanePixels(image->planes[0]);
        // a is black, b white, whatever their indices.
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ(pixels[i], raster[i + i / 10] == 'a' ? 0 : 255) << whiteFirst << " pixel " << i;
    }
}

TEST_F(GifCodecTest, InterlacedFilesReadAsTheirProgressiveTwins)
{
    // Interlaced rows are stored in four passes: every 8th from 0, every 8th from 4, every 4th
    // from 2 and every 2nd from 1. Six rows come as 0, 4, 2, 1, 3, 5, and a height of 1 leaves the
    // last three passes empty.
    for (const auto& [depth, type, width, height] : {std::tuple{8, kImageTypeGrey, 37, 29}, std::tuple{1, kImageTypeBitmap, 21, 17},
                                                    std::tuple{8, kImageTypeGrey, 5, 1}, std::tuple{8, kImageTypeGrey, 3, 6}}) {
        CodecBytes pixels = vl::test::PatternBytes(static_cast<size_t>(width) * height, 9);
        // Brought down to the two values a bilevel plane can give back, so the comparison with
        // `pixels` below can be exact.
        if (depth == 1)
            for (uint8_t& p : pixels)
                p = p & 1 ? 255 : 0;
        TestImage source(vl::test::MakeImageWithPixels(depth, type, width, height, pixels));
        int16_t status = 0;
        const CodecBytes plain = Save(source.get(), 0, &status, "plain.gif");
        ASSERT_EQ(status, 0);
        const CodecBytes interlaced = Save(source.get(), kGifOptionInterlaced, &status, "interlaced.gif");
        ASSERT_EQ(status, 0);
        // Holds at 5 x 1 too, where the row order is the same and the interlace flag makes the
        // difference.
        EXPECT_NE(plain, interlaced);
        TestImage a = Read(plain, &status);
        ASSERT_EQ(status, 0);
        TestImage b = Read(interlaced, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(b->formatOptions, static_cast<int32_t>(kGifOptionInterlaced));
        EXPECT_EQ(vl::test::PlanePixels(a->planes[0]), vl::test::PlanePixels(b->planes[0])) << width << "x" << height;
        // Bilevel files keep the picture's width, not its whole bytes.
        ASSERT_EQ(b->width, width);
        // Comparing the twins isn't enough, as both could be wrong in the same way; this ties them
        // to the source.
        EXPECT_EQ(vl::test::PlanePixels(b->planes[0]), pixels) << width << "x" << height;
    }
}

TEST_F(GifCodecTest, WrittenHeadersCarryVersionControlBlockInterlaceAndThePicturesWidth)
{
    if (!HaveGifTool("giftext"))
        GTEST_SKIP() << "giftext is not installed";
    const CodecBytes bits = {0, 255, 255, 0, 0, 255, 0, 255, 255, 0, 255, 0, 0, 255, 0, 255, 255, 0, 0, 255};
    TestImage bilevel(vl::test::MakeImageWithPixels(1, kImageTypeBitmap, 10, 2, bits));
    int16_t status = 0;
    CodecBytes file = Save(bilevel.get(), 0, &status);
    ASSERT_EQ(status, 0);
    std::string text = Giftext(Path("out.gif"));
    // Without a control block nothing in the file needs the later version, so the header stays at
    // 87a.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
    EXPECT_NE(text.find("Width = 10, Height = 2"), std::string::npos) << text;
    EXPECT_EQ(text.find("graphics control"), std::string::npos) << text;
    EXPECT_NE(text.find("Non Interlaced"), std::string::npos) << text;

    // The low byte goes into the control block as given, even though 5 lies beyond the two entries
    // of a bilevel table.
    file = Save(bilevel.get(), kGifOptionTransparent | kGifOptionInterlaced | 5, &status);
    ASSERT_EQ(status, 0);
    text = Giftext(Path("out.gif"));
    // The control block belongs to the 89a format, so asking for transparency changes the version
    // as well.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
    EXPECT_NE(text.find("Transparent Index: 5"), std::string::npos) << text;
    EXPECT_NE(text.find("Image is Interlaced"), std::string::npos) << text;
    EXPECT_NE(text.find("GIF file terminated normally"), std::string::npos) << text;
}

TEST_F(GifCodecTest, TablesWrittenAndTheTransparentIndexFollowingTheBackground)
{
    const CodecBytes pixels = {0, 1, 2, 3, 250, 251};
    BYTE background[4] = {200, 10, 10, 0};
    // The background colour and index are shared state outside the image. They have to be set
    // before the saves, which use the index for grey and bilevel images and the colour for indexed
    // ones.
    SetBackgroundColor(background);
    SetBackgroundIndex(0x93);

    TestImage grey(vl::test::MakeImageWithPixels(8, kImageTypeGrey, 3, 2, pixels));
    int16_t status = 0;
    CodecBytes file = Save(grey.get(), kGifOptionTransparent | kGifOptionTransparentBackground, &status);
    ASSERT_EQ(status, 0);
    // 0xF7 is 1 111 0 111 in binary: a global table, 8 bits of colour resolution and a size field
    // of 7, for 2^(7 + 1) = 256 entries.
    EXPECT_EQ(file[10], 0xF7);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(file[13 + i * 3] == i && file[14 + i * 3] == i && file[15 + i * 3] == i) << i;
    // The control block follows the 13 header bytes and the 768 of the table. Its byte 6 is the
    // transparent index, after introducer, label, length, flags and two delay bytes.
    EXPECT_EQ(file[13 + 768 + 6], 0x93); // the background index

    TestImage indexed(vl::test::MakeImageWithPixels(8, kImageTypeIndexed, 3, 2, pixels));
    indexed->palette = ImagePalette{};
    // Four entries in use, yet the index is again looked for after 768 bytes: the table is written
    // with 256 entries whatever the count.
    indexed->palette.count = 4;
    // Entry 3 is the background colour itself. Entries 1 and 2 are 10 away from it in each
    // channel, near enough to show up a search that stops too early.
    const uint8_t colours[4][3] = {{0, 0, 0}, {190, 0, 0}, {210, 20, 20}, {200, 10, 10}};
    std::memcpy(indexed->palette.entries, colours, sizeof colours);
    // 0x400 is also a reduction bit for the frame: the image keeps its own
    // palette all the same.
    file = Save(indexed.get(), kGifOptionTransparent | kGifOptionTransparentBackground, &status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(std::equal(&colours[0][0], &colours[0][0] + 12, file.begin() + 13));
    EXPECT_EQ(file[13 + 768 + 6], 3); // nearest to 200, 10, 10

    TestImage bilevel(vl::test::MakeImageWithPixels(1, kImageTypeBitmap, 3, 2, {0, 255, 0, 255, 0, 255}));
    file = Save(bilevel.get(), kGifOptionTransparent | kGifOptionTransparentBackground, &status);
    ASSERT_EQ(status, 0);
    // 0x80 is a global table with a size field of 0, so 2 entries.
    EXPECT_EQ(file[10], 0x80);
    EXPECT_EQ(CodecBytes(file.begin() + 13, file.begin() + 19), (CodecBytes{0, 0, 0, 255, 255, 255}));
    // The table takes 6 bytes, which puts the control block at 13 + 6 = 19. The background index
    // 0x93 is 1001 0011 in binary, and its top bit picks entry 1, white.
    EXPECT_EQ(file[19 + 6], 1); // bit 7 of the background index
}

TEST_F(GifCodecTest, ColourImagesAreReducedEvenWithoutReductionBits)
{
    // Red, green, blue, white, black and a mid grey.
    const CodecBytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 153, 153, 153};
    // No option asks for a reduction, but a GIF holds at most 256 colours, so the save has to
    // reduce the 24-bit image by itself. 0x15 is only a transparent index here.
    for (uint32_t options : {0u, kGifOptionTransparent | 0x15u, kGifOptionInterlaced}) {
        TestImage image(vl::test::MakeImageWithPixels(24, kImageTypeRgb, 3, 2, rgb));
        int16_t status = 0;
        Save(image.get(), options, &status);
        ASSERT_EQ(status, 0) << options;
        TestImage back = vl::test::ReadImageFile(Path("out.gif"), &status, kFileTypeGif);
        ASSERT_EQ(status, 0) << options;
        EXPECT_EQ(back->type, kImageTypeIndexed);
        // Colours, not greys: each within a step of the web palette (the
        // reduction dithers).
        const CodecBytes read = vl::test::ImageAsRgb(*back);
        // Fatal, so that the loop can't run past the end of a shorter result.
        ASSERT_EQ(read.size(), rgb.size());
        // The web palette's levels are 51 apart, and each value in the picture is one of them, 153
        // being 3 * 51. Dithering may therefore move a channel by one level and no more.
        for (size_t i = 0; i < rgb.size(); ++i)
            EXPECT_LE(std::abs(read[i] - rgb[i]), 51) << options << " byte " << i;
    }
}

TEST_F(GifCodecTest, TheInformationReaderDescribesAFileWhileAnotherWaitsToBeRead)
{
    const std::string path = vl::test::WriteBytes(Path("info.gif"), Gifbuild(GifbuildText("image interlaced\n")));
    const std::string other = vl::test::WriteBytes(
        Path("other.gif"), Gifbuild("screen width 3\nscreen height 1\nscreen map\n\trgb 0 0 0 is a\n\trgb 7 7 7 is b\n"
                                    "\trgb 9 9 9 is c\n\trgb 1 1 1 is d\nend\nimage\nimage bits 3 by 1\ncba\n"));
    // The read of one file is open, waiting for its rows.
    const HFILE pending = _lopen(other.c_str(), OF_READ);
    ASSERT_NE(pending, HFILE_ERROR);
    TestImage image(AllocateImageDescriptor());
    image->fileType = kFileTypeGif;
    // The image reads from this handle, which has to stay open until ReadOpenedImage is done.
    image->codecHandle = pending;
    // Takes in the headers only. The rows are left for ReadOpenedImage below, and the information
    // reader runs in between, when anything it changed in the codec's state would spoil them.
    ASSERT_EQ(OpenImageAndAllocate(image.get()), 0);

    const HFILE file = _lopen(path.c_str(), OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    ImagePlaneDescriptor info;
    // This reader returns 1 for success and 0 for failure, the other way round from the status
    // codes of the reads.
    EXPECT_EQ(ReadGifImageInfo(file, &info), 1);
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.depth, 8);
    EXPECT_EQ(info.type, kImageTypeIndexed);
    _lclose(file);
    // A valid signature and nothing after it, so the screen descriptor can't be read.
    const std::string bad = vl::test::WriteBytes(Path("bad.gif"), CodecBytes{'G', 'I', 'F', '8', '9', 'a'});
    const HFILE badFile = _lopen(bad.c_str(), OF_READ);
    EXPECT_EQ(ReadGifImageInfo(badFile, &info), 0);
    _lclose(badFile);

    ASSERT_EQ(ReadOpenedImage(image.get()), 0);
    _lclose(pending);
    // The raster cba is indices 2, 1, 0 of the second file's own table: 9, 7 and 0. The first
    // file's table would give other colours.
    EXPECT_EQ(vl::test::ImageAsRgb(*image), (CodecBytes{9, 9, 9, 7, 7, 7, 0, 0, 0}));
}

} // namespace
