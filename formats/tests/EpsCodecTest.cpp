// The EPS and DCS writer and the EPS reader: which kind of output an image
// gets and how the frame hands it over, the layout of what is written (the
// bounding box, hexadecimal lines, the one line end before binary rows),
// DCS plate files and their references, EPS files with a preview, our files
// read back exactly, and files our reader refuses.
#include "formats/tests/EpsTestSupport.h"

#include <filesystem>
#include <set>

#include "formats/ImageEntry.h"
#include "formats/codec/FormatOptionBits.h"
#include "formats/save/SaveTargets.h"

namespace {

using vl::test::BytesText;
using vl::test::CodecBytes;
using vl::test::TestImage;

// EpsImage makes the pictures to be saved. OpenEps runs only the opening step on a record the test
// owns, so the test can see what a refused file left in it, where the tests that want pixels read
// the whole file instead.
class EpsCodecTest : public vl::test::EpsEngineTest {
protected:
    TestImage EpsImage(int depth, int type, int width, int height, uint32_t seed, uint16_t resolution = 72)
    {
        // Pixels are given as whole bytes: three for RGB, four for CMYK and one for the rest,
        // 1-bit images included.
        const int channels = depth == 24 ? 3 : (depth == 32 ? 4 : 1);
        CodecBytes pixels = vl::test::PatternBytes(static_cast<size_t>(width) * height * channels, seed);
        // A 1-bit image can hold only black and white, so the pattern is cut at 128 to bytes of 0
        // or 255. Other values could not come back equal.
        if (depth == 1)
            for (uint8_t& p : pixels)
                p = p & 0x80 ? 255 : 0;
        TestImage image(vl::test::MakeImageWithPixels(depth, type, width, height, pixels, resolution));
        // Green runs through all 256 values, so no two palette entries are alike and a wrong index
        // shows. Red wraps round: entry 100 is 44, 100, 155.
        if (image && type == kImageTypeIndexed) {
            for (int i = 0; i < 256; ++i) {
                image->palette.entries[i][0] = static_cast<uint8_t>(i * 3);
                image->palette.entries[i][1] = static_cast<uint8_t>(i);
                image->palette.entries[i][2] = static_cast<uint8_t>(255 - i);
            }
            image->palette.count = 256;
        }
        return image;
    }

    // Opens the file as EPS; the status of the open, the image record kept
    // for a look at what it adopted.
    int16_t OpenEps(const std::string& path, ImageDescriptorRecord* image, int16_t fileType = kFileTypeEps)
    {
        const HFILE file = _lopen(path.c_str(), OF_READ);
        EXPECT_NE(file, HFILE_ERROR);
        // The type set here, not the file's name, tells OpenImageByType which reader to try, so a
        // test can offer an EPS file as DCS.
        image->fileType = fileType;
        image->codecHandle = file;
        const int16_t status = OpenImageByType(image);
        // The open is given up while the handle is still valid, and only then is the file closed.
        // This is done after a refusal too.
        AbandonOpenedImage();
        _lclose(file);
        return status;
    }
};

// ---- Which output ------------------------------------------------------------------

TEST_F(EpsCodecTest, TheKindFollowsTheSettingsTheDepthTheTypeAndTheCompositeBits)
{
    // The first four fields are what goes in and the last four what must come out. Settings 1 and
    // 128 go by the image: 1-bit, grey, colour (indexed counts as colour) and CMYK. 129 to 132 fix
    // the kind whatever the image is. 9 goes by the option bits, and 0x1000 wins when 0x2000 is
    // set as well. The layouts 1, 7 and 15 have one bit for each channel.
    struct Case {
        int16_t settingsKind;
        int16_t depth;
        int16_t type;
        uint32_t options;
        int16_t kind;
        int16_t pageDepth;
        int16_t layout;
        int32_t conversion;
    } cases[] = {
        {1, 1, kImageTypeBitmap, 0, 1, 1, 1, 528},
        {1, 8, kImageTypeGrey, 0, 2, 8, 1, 0},
        {1, 8, kImageTypeIndexed, 0, 4, 24, 7, 0},
        {1, 24, kImageTypeRgb, 0, 4, 24, 7, 0},
        {1, 32, kImageTypeFourChannel, 0, 8, 32, 15, 0},
        {128, 1, kImageTypeBitmap, 0, 256, 1, 1, 528},
        {128, 8, kImageTypeGrey, 0, 512, 8, 1, 0},
        {128, 8, kImageTypeIndexed, 0, 1024, 24, 7, 0},
        {128, 24, kImageTypeRgb, 0, 1024, 24, 7, 0},
        {128, 32, kImageTypeFourChannel, 0, 2048, 32, 15, 0},
        {129, 24, kImageTypeRgb, 0, 256, 1, 1, 528},
        {129, 8, kImageTypeIndexed, 0, 256, 1, 1, 528},
        {130, 24, kImageTypeRgb, 0, 512, 8, 1, 0},
        {130, 8, kImageTypeIndexed, 0, 512, 8, 1, 0},
        {131, 8, kImageTypeGrey, 0, 1024, 24, 7, 0},
        {132, 24, kImageTypeRgb, 0, 2048, 32, 15, 0},
        {9, 32, kImageTypeFourChannel, 0, 16, 32, 15, 0},
        {9, 24, kImageTypeRgb, 0x1000, 32, 8, 1, 2048},
        {9, 32, kImageTypeFourChannel, 0x3000, 32, 8, 1, 2048},
        {9, 24, kImageTypeRgb, 0x2000, 64, 32, 15, 0},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.settingsKind) + "/" + std::to_string(c.depth) + "/" +
                                 std::to_string(c.type) + "/" + std::to_string(c.options);
        // An indexed image has the depth of a grey one, so the choice needs to be told which it
        // is.
        const int16_t kind = ChooseEpsOutputKind(c.settingsKind, c.depth, c.type == kImageTypeIndexed, c.options);
        EXPECT_EQ(kind, c.kind) << what;
        ImageCodecContext context;
        context.image.width = 300;
        context.image.height = 150;
        context.image.depth = c.depth;
        context.image.type = c.type;
        // 300 dpi differs from the 72 of the composites, so their scaling shows in the page: 300 *
        // 72 / 300 = 72 wide and 150 * 72 / 300 = 36 high.
        context.image.xResolution = context.image.yResolution = 300;
        SetEpsPages(&context, kind);
        EXPECT_EQ(context.pageCount, 1) << what;
        EXPECT_EQ(context.pages[0].depth, c.pageDepth) << what;
        EXPECT_EQ(context.pageLayouts[0], c.layout) << what;
        EXPECT_EQ(context.pageTransferOptions[0], c.conversion) << what;
        const bool composite = kind == kEpsKindDcsGreyComposite || kind == kEpsKindDcsCmykComposite;
        // Composites stand at 72 dpi.
        EXPECT_EQ(context.pages[0].width, composite ? 72 : 300) << what;
        EXPECT_EQ(context.pages[0].height, composite ? 36 : 150) << what;
        EXPECT_EQ(context.pages[0].xResolution, composite ? 72 : 300) << what;
        // Rows are rounded up to whole bytes and no further: 300 pixels of 1 bit take 38 bytes, of
        // 24 bits 900.
        EXPECT_EQ(context.pages[0].rowBytes, (c.pageDepth * context.pages[0].width + 7) / 8) << what;
    }
}

TEST_F(EpsCodecTest, SeparationsAreFourInkPagesAndBitmapsFollowTheHalftoneType)
{
    ImageCodecContext context;
    context.image.width = 10;
    context.image.height = 10;
    context.image.depth = 32;
    context.image.type = kImageTypeFourChannel;
    // Setting 133 asks for separations, which are four pages of one image where the kinds above
    // give one.
    SetEpsPages(&context, ChooseEpsOutputKind(133, 32, false, 0));
    ASSERT_EQ(context.pageCount, 4);
    for (int ink = 0; ink < 4; ++ink) {
        // Each page keeps the full CMYK depth and type; only the layout bit, 1, 2, 4 or 8, says
        // which ink the page is for.
        EXPECT_EQ(context.pages[ink].depth, 32);
        EXPECT_EQ(context.pages[ink].type, kImageTypeFourChannel);
        EXPECT_EQ(context.pageLayouts[ink], 1 << ink);
        EXPECT_EQ(context.pageTransferOptions[ink], 0);
    }

    // Each word is 512 plus one bit picked by the halftone type: 16, 32, 64 and 128 for types 0 to
    // 3, then 65536, 131072 and 262144 for 4 to 6. Type 7 is past the end and gets the word of
    // type 0.
    const int32_t words[] = {528, 544, 576, 640, 66048, 131584, 262656, 528};
    for (int16_t halftone = 0; halftone < 8; ++halftone) {
        ImageCodecContext bitmap;
        bitmap.image.width = bitmap.image.height = 8;
        // The image is in colour, yet the page is a bitmap, so the halftone word applies.
        bitmap.image.depth = 24;
        bitmap.output.halftoneType = halftone;
        SetEpsPages(&bitmap, kEpsKindPrintBitmap);
        EXPECT_EQ(bitmap.pageTransferOptions[0], words[halftone]) << halftone;
    }
}

TEST_F(EpsCodecTest, TheBaseNameRunsToTheLastDotSoPlateNamesMatchTheFilesMade)
{
    // The dot stays on the base name so that a plate letter or an extension can be put straight
    // after it: "a.b.tif" gives "a.b." and then "a.b.C". A name without a dot gets one, even an
    // empty name.
    const struct {
        const char* name;
        const char* base;
    } cases[] = {{"a.b.tif", "a.b."}, {"plain.DCS", "plain."}, {"noext", "noext."}, {"", "."}};
    for (const auto& c : cases) {
        char base[300];
        EpsBaseName(c.name, base, sizeof base);
        EXPECT_STREQ(base, c.base) << c.name;
    }
    char base[300];
    // The buffer has room for 299 characters, so it is the function's own limit that cuts the
    // name, and the dot is still added after the cut.
    EpsBaseName(std::string(400, 'n').c_str(), base, sizeof base);
    EXPECT_EQ(std::strlen(base), 256u); // 255 characters and the dot
}

// ---- Layout -------------------------------------------------------------------------

TEST_F(EpsCodecTest, TheBoundingBoxCountsPointsInFullWidthArithmetic)
{
    // The box is pixels * 72 / resolution * scale / 100 with the fraction dropped. 700 pixels at
    // 144 dpi and 150 percent are 350 * 1.5 = 525 points, and the height of 2 gives 1.5, written
    // as 1. 3000 * 72 is 216000, which would not fit in 16 bits.
    struct Case {
        int width;
        uint16_t resolution;
        int16_t scale;
        const char* box;
    } cases[] = {
        {1000, 72, 100, "%%BoundingBox: 0 0 1000 2\r\n"},
        {1000, 300, 50, "%%BoundingBox: 0 0 120 0\r\n"},
        {3000, 72, 100, "%%BoundingBox: 0 0 3000 2\r\n"},
        {700, 144, 150, "%%BoundingBox: 0 0 525 1\r\n"},
    };
    for (const Case& c : cases) {
        // The scale comes from the shared output settings, not from the image or the call, so it
        // has to be set before the save.
        GetOutputSettings()->outputScaleX = c.scale;
        GetOutputSettings()->outputScaleY = c.scale;
        TestImage image = EpsImage(8, kImageTypeGrey, c.width, 2, 3, c.resolution);
        ASSERT_TRUE(image);
        int16_t status = 0;
        const std::string text = BytesText(SaveEps(image.get(), Path("box.eps"), 0, &status));
        ASSERT_EQ(status, 0);
        EXPECT_NE(text.find(c.box), std::string::npos) << c.width << " px: " << text.substr(0, 120);
    }
}

TEST_F(EpsCodecTest, TheCommentsNameTheFileTheCreatorTheDateAndTheImageData)
{
    TestImage image = EpsImage(24, kImageTypeRgb, 17, 5, 9);
    int16_t status = 0;
    const std::string text = BytesText(SaveEps(image.get(), Path("look.at.me.TIF"), 0, &status));
    ASSERT_EQ(status, 0);
    // The tests' clock stands still, so the date line can be worked out here and compared in full.
    const time_t when = vl::test::EpsFixedClock();
    struct tm local {};
    char date[32] = "";
    localtime_r(&when, &local);
    asctime_r(&local, date);
    // asctime_r ends its text with a line feed, and taking 24 characters leaves it out. The title
    // keeps the name up to its last dot and gets the extension of the kind written.
    const std::string expected = std::string("%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 17 5\r\n") +
                                 "%%Creator: Velluna\r\n%%Title: look.at.me.EPS\r\n%%CreationDate: " +
                                 std::string(date, 24) + "\r\n";
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    // The fields are width, height, bits, channels, extra channels, bytes in a channel row, the
    // form of the data (2 for hexadecimal, 1 for binary) and the line the data follows. The one
    // extra channel is the grey version written after red, green and blue.
    EXPECT_NE(text.find("%ImageData: 17 5 8 3 1 17 2 \"beginimage\"\r\n"), std::string::npos);
    EXPECT_EQ(text.find("%%DocumentProcessColors"), std::string::npos); // RGB names no inks
}

TEST_F(EpsCodecTest, HexLinesHoldAtMost80DigitsAndEveryChannelRowEndsItsLine)
{
    const int width = 100; // 200 digits a channel row: lines of 80, 80 and 40
    const int height = 3;
    TestImage image = EpsImage(24, kImageTypeRgb, width, height, 21);
    int16_t status = 0;
    const std::string text = BytesText(SaveEps(image.get(), Path("hex.eps"), 0, &status));
    ASSERT_EQ(status, 0);
    const size_t begin = text.find("\nbeginimage\n");
    ASSERT_NE(begin, std::string::npos);
    // The data starts right after the line feed of this line; from here the position moves on by
    // exactly what was expected, so a stray byte anywhere fails the next comparison.
    size_t at = begin + std::strlen("\nbeginimage\n");
    const CodecBytes pixels = vl::test::PlanePixels(image->planes[0]);
    static const char* kHex = "0123456789ABCDEF";
    for (int y = 0; y < height; ++y)
        for (int channel = 0; channel < 4; ++channel) {
            // Each image row is written as four rows: red, green, blue and then grey.
            std::string row;
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
                // The grey weights add up to 256, so the shift by 8 keeps the range: white stays
                // 255 and black 0.
                const uint8_t v = channel < 3 ? p[channel] : static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8);
                row += kHex[v >> 4];
                row += kHex[v & 15];
            }
            // The last piece has only 40 digits, and its line still ends there: the next channel
            // does not fill it up.
            const std::string expected = row.substr(0, 80) + "\r\n" + row.substr(80, 80) + "\r\n" + row.substr(160) + "\r\n";
            ASSERT_EQ(text.substr(at, expected.size()), expected) << "row " << y << " channel " << channel;
            at += expected.size();
        }
    // The PostScript goes on straight after the last row's line end, with no blank line between.
    EXPECT_EQ(text.substr(at, 10), "grestore\r\n");

    // A row of exactly 40 bytes ends with one line end, not two.
    TestImage narrow = EpsImage(8, kImageTypeGrey, 40, 2, 4);
    const std::string narrowText = BytesText(SaveEps(narrow.get(), Path("narrow.eps"), 0, &status));
    // 12 is the length of the marker with its two line feeds.
    const size_t data = narrowText.find("\nbeginimage\n") + 12;
    EXPECT_EQ(narrowText.substr(data + 80, 2), "\r\n");
    // The second row starts at 82, after 80 digits and a line end. Another line end, written
    // because the line was full, would stand here before grestore.
    EXPECT_EQ(narrowText.substr(data + 82 + 80, 12), "\r\ngrestore\r\n");
}

TEST_F(EpsCodecTest, BinaryRowsFollowExactlyOneLineEnd)
{
    const int width = 13;
    const int height = 7;
    TestImage image = EpsImage(32, kImageTypeFourChannel, width, height, 5);
    int16_t status = 0;
    const std::string text = BytesText(SaveEps(image.get(), Path("bin.eps"), kEpsOptionBinary, &status));
    ASSERT_EQ(status, 0);
    // Here the form is 1 and a channel row is 13 bytes. The extra channel is grey again, after the
    // four inks.
    EXPECT_NE(text.find("%ImageData: 13 7 8 4 1 13 1 \"beginimage\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("/readdata {readstring pop} bind def\r\n"), std::string::npos);
    // The word must be followed by a single line feed. readstring takes the bytes right after the
    // blank that ends the word, so a second line-end character would be read as the first sample
    // and shift the whole picture.
    const size_t begin = text.find("} bind def\r\nbeginimage\n");
    ASSERT_NE(begin, std::string::npos);
    const size_t data = begin + std::strlen("} bind def\r\nbeginimage\n");
    const size_t dataBytes = static_cast<size_t>(width) * height * 5; // C, M, Y, K and grey rows
    // Keeps the loop below from reading past the text if the file came out short.
    ASSERT_GE(text.size(), data + dataBytes);
    const CodecBytes pixels = vl::test::PlanePixels(image->planes[0]);
    // Each image row takes five stored rows, so ink k of row y starts at (y * 5 + k) * width. The
    // grey row is stepped over here, not compared.
    for (int y = 0; y < height; ++y)
        for (int ink = 0; ink < 4; ++ink)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(static_cast<uint8_t>(text[data + (static_cast<size_t>(y) * 5 + ink) * width + x]),
                          pixels[(static_cast<size_t>(y) * width + x) * 4 + ink]);
    EXPECT_EQ(text.substr(data + dataBytes, 10), "grestore\r\n");
}

// ---- Reading back ----------------------------------------------------------------------

TEST_F(EpsCodecTest, OurFilesReadBackExactly)
{
    // readDepth is 24 for the indexed image because its colours are written through the palette
    // and it comes back as RGB. The others keep their depth.
    struct Case {
        int depth;
        int type;
        int readDepth;
    } cases[] = {{1, kImageTypeBitmap, 1}, {8, kImageTypeGrey, 8}, {24, kImageTypeRgb, 24},
                 {8, kImageTypeIndexed, 24}, {32, kImageTypeFourChannel, 32}};
    for (const Case& c : cases)
        for (const bool binary : {false, true}) {
            const std::string what = std::to_string(c.depth) + "/" + std::to_string(c.type) + (binary ? " binary" : " hex");
            // A width of 61 is no multiple of 8, so a 1-bit row takes 8 bytes with three bits
            // unused, and those must not turn into pixels.
            TestImage image = EpsImage(c.depth, c.type, 61, 140, static_cast<uint32_t>(c.depth + c.type));
            ASSERT_TRUE(image);
            const std::string path = Path("back.eps");
            int16_t status = 0;
            SaveEps(image.get(), path, binary ? kEpsOptionBinary : 0, &status);
            ASSERT_EQ(status, 0) << what;
            TestImage back = vl::test::ReadImageFile(path, &status, kFileTypeEps);
            ASSERT_EQ(status, 0) << what;
            ASSERT_EQ(back->planes[0].depth, c.readDepth) << what;
            EXPECT_EQ(back->planes[0].width, 61) << what;
            EXPECT_EQ(back->planes[0].height, 140) << what;
            // The image was made at 72 dpi and comes back at 75: its own resolution does not
            // survive the round trip.
            EXPECT_EQ(back->planes[0].xResolution, 75) << what;
            if (c.type == kImageTypeIndexed)
                EXPECT_TRUE(vl::test::PlanePixels(back->planes[0]) == vl::test::ImageAsRgb(*image)) << what;
            else
                EXPECT_TRUE(vl::test::PlanePixels(back->planes[0]) == vl::test::PlanePixels(image->planes[0])) << what;

            // The information reader sees the same image in the first 4 KB.
            const HFILE file = _lopen(path.c_str(), OF_READ);
            ImagePlaneDescriptor info;
            // 1 means the file was recognised. The information must agree with what the full
            // reader gave above, the fixed 75 dpi included.
            EXPECT_EQ(ReadEpsImageInfo(file, &info), 1) << what;
            _lclose(file);
            EXPECT_EQ(info.width, 61) << what;
            EXPECT_EQ(info.depth, c.readDepth) << what;
            EXPECT_EQ(info.yResolution, 75) << what;
        }
}

TEST_F(EpsCodecTest, HandWrittenFilesReadWithLineFeedsLowerCaseDigitsAndBlanks)
{
    // Blank lines stand before the signature and among the digits, there is no space after the
    // box's colon, and a comment lies between the image data line and "go". In the second row a
    // blank splits each byte's two digits.
    const std::string text = "\n\n%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox:0 0 4 2\n%%Title: x\n\n"
                             "%ImageData: 4 2 8 1 0 4 2 \"go\"\n% anything\ngo\n00 1a 2B ff\n\n\t4 4 5 5 6 6 7 7\n";
    const std::string path = Path("hand.eps");
    vl::test::WriteBytes(path, vl::test::ToBytes(text));
    int16_t status = 0;
    TestImage back = vl::test::ReadImageFile(path, &status, kFileTypeEps);
    ASSERT_EQ(status, 0);
    // "4 4" makes the one byte 0x44: digits pair up across blanks.
    EXPECT_EQ(vl::test::PlanePixels(back->planes[0]), (CodecBytes{0x00, 0x1A, 0x2B, 0xFF, 0x44, 0x55, 0x66, 0x77}));
}

TEST_F(EpsCodecTest, FilesWeDoNotTakeAreRefusedWithNothingAdopted)
{
    // The pieces make a file of 4 by 2 grey pixels that is accepted, so a case can change one
    // thing and the refusal comes from that.
    const std::string box = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 4 2\n";
    const std::string tail = "go\n0011223344556677\n";
    const auto data = [](const std::string& fields) { return "%ImageData: " + fields + " \"go\"\n"; };
    std::string fillers19;
    std::string fillers20;
    for (int i = 0; i < 20; ++i)
        (i < 19 ? fillers19 : fillers20) += "% filler\n";
    // The loop put 19 lines in one text and the last line in the other; joined here they make 20.
    fillers20 = fillers19 + fillers20;
    // The rows mark the edges of what is taken. Up to 19 lines may stand between the box and the
    // image data, empty ones not counted. Row bytes are for one channel, so 12 is wrong for 4
    // pixels in 3 channels, and 9 pixels of 1 bit need 2 bytes, not 1. Cut to 16 bits, 65540 would
    // be 4, 65538 would be 2, 65544 would be 8 and 65537 would be 1; 4294967300 is 4 past 32 bits.
    struct Case {
        const char* name;
        std::string text;
        int16_t status;
    } cases[] = {
        {"ours", box + data("4 2 8 1 0 4 2") + tail, 0},
        {"19 lines between", box + fillers19 + data("4 2 8 1 0 4 2") + tail, 0},
        {"empty lines do not count", box + std::string(40, '\n') + data("4 2 8 1 0 4 2") + tail, 0},
        {"20 lines between", box + fillers20 + data("4 2 8 1 0 4 2") + tail, kStatusFileEnded},
        {"not PostScript", "%!PS\n%%BoundingBox: 0 0 4 2\n" + data("4 2 8 1 0 4 2") + tail, kStatusFileEnded},
        {"no bounding box", "%!PS-Adobe-3.0\n" + data("4 2 8 1 0 4 2") + tail, kStatusFileEnded},
        {"no image data", box + tail, kStatusFileEnded},
        {"no begin-data line", box + data("4 2 8 1 0 4 2") + "0011223344556677\n", kStatusFileEnded},
        {"fields missing", box + "%ImageData: 4 2 8\n" + tail, kStatusFileEnded},
        {"2 bits", box + data("4 2 2 1 0 1 2") + tail, kStatusFileEnded},
        {"2 channels", box + data("4 2 8 2 0 4 2") + tail, kStatusFileEnded},
        {"1 bit in 3 channels", box + data("4 2 1 3 0 1 2") + tail, kStatusFileEnded},
        {"no width", box + data("0 2 8 1 0 0 2") + tail, kStatusFileEnded},
        {"negative height", box + data("4 -2 8 1 0 4 2") + tail, kStatusFileEnded},
        {"too wide", box + data("12288 2 8 1 0 12288 2") + tail, kStatusFileEnded},
        {"too wide in 16 bits", box + data("-32768 2 1 1 0 4096 2") + tail, kStatusFileEnded},
        {"row bytes not the layout's", box + data("4 2 8 3 0 12 2") + tail, kStatusFileEnded},
        {"packed row bytes not the layout's", box + data("9 2 1 1 0 1 2") + tail, kStatusFileEnded},
        {"negative extra", box + data("4 2 8 1 -1 4 2") + tail, kStatusFileEnded},
        {"a word longer than a line", box + "%ImageData: 4 2 8 1 0 4 2 \"" + std::string(400, 'w') + "\"\n" + tail,
         kStatusFileEnded},
        // Numbers past 16 bits are the file's own; cut to 16 bits they
        // would make a picture of another size that reads.
        {"a width past 16 bits", box + data("65540 2 8 1 0 4 2") + tail, kStatusFileEnded},
        {"a height past 16 bits", box + data("4 65538 8 1 0 4 2") + tail, kStatusFileEnded},
        {"bits past 16 bits", box + data("4 2 65544 1 0 4 2") + tail, kStatusFileEnded},
        {"a channel count past 16 bits", box + data("4 2 8 65537 0 4 2") + tail, kStatusFileEnded},
        {"row bytes past 16 bits", box + data("4 2 8 1 0 65540 2") + tail, kStatusFileEnded},
        {"a width past 32 bits", box + data("4294967300 2 8 1 0 4 2") + tail, kStatusFileEnded},
    };
    for (const Case& c : cases) {
        const std::string path = Path("refused.eps");
        vl::test::WriteBytes(path, vl::test::ToBytes(c.text));
        TestImage image(AllocateImageDescriptor());
        // A mark to recognise later: a refused open must leave it, and the empty plane, as they
        // were.
        image->formatOptions = 0x55;
        EXPECT_EQ(OpenEps(path, image.get()), c.status) << c.name;
        if (c.status != 0) {
            EXPECT_EQ(image->planes[0].width, 0) << c.name;
            EXPECT_EQ(image->formatOptions, 0x55) << c.name;
        }
    }

    // The information reader refuses those numbers as the reader does.
    for (const char* fields : {"65540 2 8 1 0 4 2", "4 65538 8 1 0 4 2", "4 2 65544 1 0 4 2", "4 2 8 65537 0 4 2",
                               "4 2 8 1 0 65540 2", "4294967300 2 8 1 0 4 2"}) {
        const std::string path =
            vl::test::WriteBytes(Path("refused-info.eps"), vl::test::ToBytes(box + data(fields) + tail));
        const HFILE file = _lopen(path.c_str(), OF_READ);
        ImagePlaneDescriptor info;
        // 0 is the refusal. The two readers must agree, or a file could be listed with a size it
        // cannot be opened at.
        EXPECT_EQ(ReadEpsImageInfo(file, &info), 0) << fields;
        _lclose(file);
    }
}

TEST_F(EpsCodecTest, DataEndingEarlyOrNotHexadecimalGiveMinus2FromTheRows)
{
    // 4 by 2 pixels in three channels and one extra, so an image row is four groups of 4 bytes in
    // hexadecimal.
    const std::string head = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 4 2\n%ImageData: 4 2 8 3 1 4 2 \"go\"\ngo\n";
    // The first three faults all lie in the extra channel of the last row. The picture itself is
    // complete by then, yet the read must fail, so the extra rows have to be present and well
    // formed too.
    const struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"a row short", "00112233 44556677 8899AABB CCDDEEFF\n00112233 44556677 8899AABB\n"},
        {"half a byte", "00112233 44556677 8899AABB CCDDEEFF\n00112233 44556677 8899AABB CCDDEEF"},
        {"not a digit", "00112233 44556677 8899AABB CCDDEEFF\n00112233 44556677 8899AABB CCDDEEFG\n"},
        {"binary short", ""},
    };
    for (const auto& c : cases) {
        std::string text = head + c.data;
        if (std::string(c.name) == "binary short")
            text = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 4 2\n%ImageData: 4 2 8 1 0 4 1 \"go\"\ngo\n\x01\x02\x03\x04\x05";
        const std::string path = Path("short.eps");
        vl::test::WriteBytes(path, vl::test::ToBytes(text));

        // The callbacks themselves.
        const HFILE file = _lopen(path.c_str(), OF_READ);
        ImageCodecContext context;
        context.file = file;
        // Opening and beginning the page succeed, since they do not report on the data; the fault
        // only shows when rows are asked for.
        ASSERT_EQ(EpsReaderOpen(&context), 0) << c.name;
        ASSERT_EQ(EpsReaderBeginPage(&context), 0) << c.name;
        // The size of a row is known only after the open has filled in the page. The buffer holds
        // both rows, as the band below asks for them at once.
        std::vector<uint8_t> rows(static_cast<size_t>(context.pages[0].rowBytes) * 2);
        context.rows = rows.data();
        context.bandStart = 0;
        context.bandRows = 2;
        EXPECT_EQ(EpsReaderReadRows(&context), kStatusFileEnded) << c.name;
        // The page and the reader are closed after the failed read as well, and the file handle
        // last, since it belongs to the test.
        EpsReaderEndPage(&context);
        EpsReaderClose(&context);
        _lclose(file);

        // Through the frame: reported once, and no image.
        vl::test::CodecReports().clear();
        int16_t status = 0;
        TestImage back = vl::test::ReadImageFile(path, &status, kFileTypeEps);
        EXPECT_FALSE(back) << c.name;
        // The caller gets this status in place of the reader's own, which tells it not to report
        // the failure a second time. The count below checks that there was exactly one report.
        EXPECT_EQ(status, kStatusAlreadyReported) << c.name;
        EXPECT_EQ(vl::test::CodecReports().size(), 1u) << c.name;
    }
}

TEST_F(EpsCodecTest, DcsFilesAreNeverReadAndAHeaderPointingNowhereIsRefused)
{
    TestImage image = EpsImage(8, kImageTypeGrey, 9, 4, 2);
    int16_t status = 0;
    const std::string path = Path("ours.eps");
    SaveEps(image.get(), path, 0, &status);
    ASSERT_EQ(status, 0);
    TestImage record(AllocateImageDescriptor());
    // The file is a good EPS, so it is the type asked for that is refused.
    EXPECT_EQ(OpenEps(path, record.get(), kFileTypeDcs), kStatusFileEnded);
    const HFILE file = _lopen(path.c_str(), OF_READ);
    EXPECT_EQ(ReadDcsImageInfo(file, nullptr), 0);
    _lclose(file);

    // This is the 30-byte header of an EPS with a preview. Bytes 4 to 7 hold the offset of the
    // PostScript, low byte first, here 0x7FFFFFFF.
    CodecBytes header(30, 0);
    const CodecBytes magic = {0xC5, 0xD0, 0xD3, 0xC6};
    std::copy(magic.begin(), magic.end(), header.begin());
    header[4] = 0xFF;
    header[5] = 0xFF;
    header[6] = 0xFF;
    header[7] = 0x7F; // far beyond the end
    CodecBytes bytes = header;
    const CodecBytes eps = vl::test::ReadBytes(path);
    // A whole good EPS follows the header, so a reader that ignored the offset and went on from
    // there would find one.
    bytes.insert(bytes.end(), eps.begin(), eps.end());
    vl::test::WriteBytes(Path("nowhere.eps"), bytes);
    EXPECT_EQ(OpenEps(Path("nowhere.eps"), record.get()), kStatusFileEnded);
}

TEST_F(EpsCodecTest, TheInformationReaderLooksOnlyAtTheFirst4096Bytes)
{
    // 15 bytes here and 15 lines of 302 bytes put the image data line at byte 4545, past the first
    // 4096.
    std::string text = "%!PS-Adobe-3.0\n";
    for (int i = 0; i < 15; ++i)
        text += "%" + std::string(300, 'c') + "\n";
    text += "%ImageData: 4 2 8 1 0 4 2 \"go\"\ngo\n0011223344556677\n";
    const std::string path = Path("late.eps");
    vl::test::WriteBytes(path, vl::test::ToBytes(text));
    const HFILE file = _lopen(path.c_str(), OF_READ);
    EXPECT_EQ(ReadEpsImageInfo(file, nullptr), 0);
    _lclose(file);
}

TEST_F(EpsCodecTest, AnEntryIdentifiesOurEpsByItsContents)
{
    TestImage image = EpsImage(24, kImageTypeRgb, 33, 12, 6);
    int16_t status = 0;
    // Named as something else: the fallback order finds it by its contents.
    for (const char* name : {"named.eps", "named.dat"}) {
        SaveEps(image.get(), Path(name), 0, &status);
        ASSERT_EQ(status, 0);
        ImageEntry entry(Path(name).c_str());
        // Both names must give the same answer, so an unfamiliar extension does not stop the file
        // from being recognised.
        ASSERT_EQ(entry.IdentifyFile(), 1) << name;
        EXPECT_EQ(entry.GetFileType(), kFileTypeEps) << name;
        EXPECT_EQ(entry.GetWidth(), 33) << name;
    }
}

// ---- DCS and previews ---------------------------------------------------------------------

TEST_F(EpsCodecTest, ADcsSaveWritesFiveFilesWhoseReferencesMatchTheirNames)
{
    const int width = 23;
    const int height = 70;
    TestImage image = EpsImage(32, kImageTypeFourChannel, width, height, 77);
    ASSERT_TRUE(image);
    // No option bits means no composite in the main file and plates in hexadecimal.
    image->formatOptions = 0;
    // The extension given is replaced: the main file gets DCS and each plate its ink's letter, all
    // on the base "a.b.".
    ASSERT_EQ(SaveImageAs(image.get(), kFileTypeDcs, Path("a.b.TIF").c_str(), 5005), 1);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp_->Path("")))
        if (entry.is_regular_file())
            names.insert(entry.path().filename().string());
    // The whole folder is compared, so a file left over from the save would fail here as well as a
    // missing one.
    EXPECT_EQ(names, (std::set<std::string>{"a.b.DCS", "a.b.C", "a.b.M", "a.b.Y", "a.b.K"}));

    const std::string main = BytesText(vl::test::ReadBytes(Path("a.b.DCS")));
    EXPECT_NE(main.find("%%Title: a.b.DCS\r\n"), std::string::npos);
    EXPECT_NE(main.find("%%DocumentProcessColors: Cyan Magenta Yellow Black\r\n"), std::string::npos);
    const char* inks[] = {"Cyan", "Magenta", "Yellow", "Black"};
    const char* letters[] = {"C", "M", "Y", "K"};
    for (int ink = 0; ink < 4; ++ink) {
        // The reference names the plate without a folder, so it must match the name of the file
        // just found beside the main one.
        const std::string reference = std::string("%%") + inks[ink] + "Plate: a.b." + letters[ink] + "\r\n";
        EXPECT_NE(main.find(reference), std::string::npos) << reference;
    }
    // Without a composite the main file is its comments.
    const std::string ending = "%%EndComments\r\n";
    EXPECT_EQ(main.substr(main.size() - ending.size()), ending);

    const CodecBytes pixels = vl::test::PlanePixels(image->planes[0]);
    for (int ink = 0; ink < 4; ++ink) {
        const std::string plate = Path(std::string("a.b.") + letters[ink]);
        const std::string text = BytesText(vl::test::ReadBytes(plate));
        EXPECT_NE(text.find(std::string("%%Title: a.b.") + letters[ink] + "\r\n"), std::string::npos);
        int16_t status = 0;
        // A plate is a complete EPS file of one grey channel, so the EPS reader can take it.
        TestImage back = vl::test::ReadImageFile(plate, &status, kFileTypeEps);
        ASSERT_EQ(status, 0) << letters[ink];
        ASSERT_EQ(back->planes[0].depth, 8);
        const CodecBytes grey = vl::test::PlanePixels(back->planes[0]);
        for (size_t i = 0; i < grey.size(); ++i)
            ASSERT_EQ(grey[i], 255 - pixels[i * 4 + ink]) << letters[ink] << " pixel " << i;
    }
}

TEST_F(EpsCodecTest, DcsCompositesFollowTheCommentsAt72Dpi)
{
    for (const uint32_t composite : {0x1000u, 0x2000u}) {
        // 90 rows at 300 dpi make 90 * 72 / 300 = 21.6, so the expected height of 21 shows that
        // the fraction is dropped, as it is from the width.
        TestImage image = EpsImage(32, kImageTypeFourChannel, 120, 90, 8, 300);
        image->formatOptions = static_cast<int32_t>(composite);
        const std::string name = composite == 0x1000 ? "grey.TIF" : "cmyk.TIF";
        ASSERT_EQ(SaveImageAs(image.get(), kFileTypeDcs, Path(name).c_str(), 5005), 1);
        const std::string main = BytesText(vl::test::ReadBytes(Path(name.substr(0, name.size() - 3) + "DCS")));
        // The searches below start here, so they look at the composite's own code and not at the
        // comments of the main file.
        const size_t comments = main.find("%%EndComments\r\n");
        ASSERT_NE(comments, std::string::npos);
        EXPECT_NE(main.find("/iw 28 def", comments), std::string::npos) << composite; // 120 x 72 / 300
        EXPECT_NE(main.find("/ih 21 def", comments), std::string::npos) << composite;
        EXPECT_NE(main.find("/xres 72 def /yres 72 def", comments), std::string::npos) << composite;
        EXPECT_NE(main.find(composite == 0x1000 ? "image\r\n} bind def" : "colorimage\r\n} bind def", comments),
                  std::string::npos)
            << composite;
        // The composite goes on under the main file's header and does not bring a second one.
        EXPECT_EQ(main.find("%!PS-Adobe", comments), std::string::npos) << composite;
    }
}

TEST_F(EpsCodecTest, AnEpsWithAPreviewIsReadFromTheOffsetInItsHeader)
{
    TestImage image = EpsImage(24, kImageTypeRgb, 31, 22, 12);
    // The option is taken from the image's own record, so it has to be set before the save.
    image->formatOptions = static_cast<int32_t>(kEpsOptionPreview);
    ASSERT_EQ(SaveImageAs(image.get(), kFileTypeEps, Path("framed.TIF").c_str(), 5005), 1);
    const std::string path = Path("framed.EPS");
    const CodecBytes file = vl::test::ReadBytes(path);
    ASSERT_GT(file.size(), kDosEpsHeaderSize);
    // The fields of this header are read low byte first: the magic at 0, the start and length of
    // the PostScript at 4 and 8, those of the preview at 20 and 24.
    EXPECT_EQ(vl::test::LeAt(file, 0, 4), kDosEpsMagic);
    EXPECT_EQ(vl::test::LeAt(file, 4, 4), kDosEpsHeaderSize);
    const uint32_t postScript = vl::test::LeAt(file, 8, 4);
    const uint32_t previewStart = vl::test::LeAt(file, 20, 4);
    const uint32_t previewLength = vl::test::LeAt(file, 24, 4);
    // The three parts lie end to end: header, PostScript, preview. With the next check, nothing
    // stands between them or after the last.
    EXPECT_EQ(previewStart, kDosEpsHeaderSize + postScript);
    EXPECT_EQ(file.size(), static_cast<size_t>(previewStart) + previewLength);
    EXPECT_EQ(BytesText(CodecBytes(file.begin() + 30, file.begin() + 45)), "%!PS-Adobe-3.0 ");
    // "II" opens a TIFF file whose numbers are stored low byte first.
    EXPECT_EQ(file[previewStart], 'I');
    EXPECT_EQ(file[previewStart + 1], 'I');

    int16_t status = 0;
    TestImage back = vl::test::ReadImageFile(path, &status, kFileTypeEps);
    ASSERT_EQ(status, 0);
    // The pixels are the image's own, so they were read from the PostScript and not from the
    // preview.
    EXPECT_TRUE(vl::test::PlanePixels(back->planes[0]) == vl::test::PlanePixels(image->planes[0]));
    const HFILE info = _lopen(path.c_str(), OF_READ);
    ImagePlaneDescriptor described;
    // The information reader has to follow the offset in the header too, as the file does not
    // begin with PostScript.
    EXPECT_EQ(ReadEpsImageInfo(info, &described), 1);
    _lclose(info);
    EXPECT_EQ(described.width, 31);
}

} // namespace
