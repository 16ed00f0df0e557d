// The JPEG codec through the codec frame and its own entry points: the
// marker layout of what we write, files of the libjpeg tools read to what
// djpeg finds in them, our files read by djpeg, jpegtran and Pillow, the
// refusals, densities, JFXX thumbnails, memory mode and the close of a
// save that converted the image.
#include "formats/tests/JpegTestSupport.h"

#include <cstdio>

#include <jpeglib.h>

#include "formats/codec/YccToRgb.h"

#include <sys/resource.h>

#include <filesystem>

#include "formats/ImageEntry.h"
#include "model/UndoStore.h"

namespace {

using vl::test::CodecBytes;
using vl::test::Quote;
using vl::test::RunCommand;
using vl::test::TestImage;

// Fixture for the tests that need small pictures. It makes source pictures both as engine images
// and as PNM files for the command line tools; the same size, channels and seed give both the same
// pixels, which is what makes comparisons with cjpeg meaningful.
class JpegCodecTest : public vl::test::CodecEngineTest {
protected:
    void SetUp() override
    {
        CodecEngineTest::SetUp();
        tools_ = vl::test::HaveJpegTools();
    }

    // An image of our own holding a source picture.
    TestImage MakeJpegSourceImage(int width, int height, int channels, uint16_t dpi = 72, uint32_t seed = 5)
    {
        // Kept in the fixture so that a test can compare decoded pixels with the source later.
        // Each call replaces the previous picture, so only the latest one can be compared.
        pixels_ = vl::test::JpegSourcePixels(width, height, channels, seed);
        return TestImage(vl::test::MakeImageWithPixels(channels == 3 ? 24 : 8, channels == 3 ? 3 : 1, width, height,
                                                       pixels_, dpi));
    }

    // The source picture as a PNM file, for cjpeg.
    std::string SourcePnm(const std::string& name, int width, int height, int channels, uint32_t seed = 5)
    {
        return vl::test::WritePnm(Path(name), width, height, channels,
                                  vl::test::JpegSourcePixels(width, height, channels, seed));
    }

    // Runs cjpeg on a source file and returns the path of the result. A failed run is recorded as
    // a test failure, but the path comes back all the same. Reusing a name overwrites the earlier
    // file.
    std::string Cjpeg(const std::string& arguments, const std::string& source, const std::string& name)
    {
        const std::string out = Path(name);
        EXPECT_TRUE(RunCommand("cjpeg " + arguments + " " + Quote(source) + " > " + Quote(out))) << arguments;
        return out;
    }

    // Reads the file through the frame and checks it against djpeg,
    // channel by channel within `tolerance`.
    void ExpectLikeDjpeg(const std::string& jpeg, int tolerance, const std::string& what)
    {
        // The assertions in this helper leave only the helper, not the test that called it, so a
        // loop over several files goes on to the next one.
        const vl::test::PnmPicture reference = vl::test::DjpegDecode(jpeg);
        ASSERT_GT(reference.width, 0) << what;
        int16_t status = 0;
        TestImage image = vl::test::ReadImageFile(jpeg, &status, kFileTypeJpeg);
        ASSERT_EQ(status, 0) << what << ": " << JpegLastError();
        EXPECT_EQ(image->width, reference.width) << what;
        EXPECT_EQ(image->height, reference.height) << what;
        const CodecBytes ours = vl::test::ImageAsRgb(*image);
        ASSERT_EQ(ours.size(), reference.rgb.size()) << what;
        // Only the largest single difference is kept, so one bad sample fails the check however
        // good the average is.
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::abs(int{ours[i]} - int{reference.rgb[i]}));
        EXPECT_LE(worst, tolerance) << what;
    }

    // Saves through the codec frame into the test's directory and returns the bytes written; the
    // outcome goes to `status`. The file stays there under `name`, for tests that reopen it or
    // hand it to a tool.
    CodecBytes SaveJpeg(ImageDescriptorRecord* image, const std::string& name, uint32_t options, int16_t* status)
    {
        return vl::test::SaveImageFile(image, Path(name), options, status, kFileTypeJpeg);
    }

    // Whether the libjpeg command line tools were found. Tests that depend on them skip themselves
    // when this is false.
    bool tools_ = false;
    // The picture last made by MakeJpegSourceImage.
    CodecBytes pixels_;
};

// Places a quality in its field of the option word, leaving the other bits zero so that mode flags
// can be ORed in.
uint32_t Quality(int q) { return static_cast<uint32_t>(q) << kJpegQualityShift; }

// ---- What we write -----------------------------------------------------------------------

TEST_F(JpegCodecTest, WrittenFilesHaveTheJfifLayoutGreyAndColour)
{
    struct Case {
        int channels;
        const char* layout;
    } cases[] = {
        {1, "SOI APP0 DQT SOF0 DHT DHT SOS EOI"},
        {3, "SOI APP0 DQT DQT SOF0 DHT DHT DHT DHT SOS EOI"},
    };
    // Grey needs one quantization table and one DC and AC Huffman pair. Colour needs a second set
    // for chrominance, which is why the DQT and DHT counts double in its layout.
    for (const Case& k : cases) {
        TestImage image = MakeJpegSourceImage(37, 21, k.channels, 300);
        int16_t status = 0;
        const CodecBytes file = SaveJpeg(image.get(), "layout.jpg", Quality(75), &status);
        ASSERT_EQ(status, 0) << JpegLastError();
        const auto segments = vl::test::JpegSegments(file);
        EXPECT_EQ(vl::test::JpegMarkerNames(segments), k.layout) << k.channels;
        // The lines below index the second segment, so a shorter list must end the test here.
        ASSERT_GE(segments.size(), 4u);
        // APP0: 16 bytes, "JFIF", 1.01, dots per inch, the resolution twice.
        const size_t app = segments[1].at;
        EXPECT_EQ(segments[1].length, 16u);
        // The length is given explicitly so that the terminating zero is compared as part of the
        // identifier. The four bytes before it are the marker and the segment length.
        EXPECT_EQ(std::string(file.begin() + app + 4, file.begin() + app + 9), std::string("JFIF\0", 5));
        EXPECT_EQ(file[app + 9], 1);
        EXPECT_EQ(file[app + 10], 1);
        EXPECT_EQ(file[app + 11], 1);
        // Densities are stored high byte first: 300 is 0x012C, so the bytes are 1 and 44.
        EXPECT_EQ(file[app + 12] << 8 | file[app + 13], 300);
        EXPECT_EQ(file[app + 14] << 8 | file[app + 15], 300);
        for (const auto& s : segments) {
            if (s.marker == 0xDB) {
                // The length covers itself (2 bytes), one byte for precision and table number, and
                // 64 entries of one byte, so each segment carries a single 8-bit table.
                EXPECT_EQ(s.length, 67u);
            }
        }
        const auto sof = std::find_if(segments.begin(), segments.end(), [](const auto& s) { return s.marker == 0xC0; });
        ASSERT_NE(sof, segments.end());
        // Marker, length, precision, height and width take 2 + 2 + 1 + 2 + 2 bytes, which puts the
        // component count at offset 9.
        EXPECT_EQ(file[sof->at + 9], k.channels);
    }
}

// Checks the stream positions the writer records against the bytes it actually wrote. Code that
// later uses these positions to find tables and scan data depends on them being exact, both for
// plain files and for TIFF mode, where tables are repeated per component.
TEST_F(JpegCodecTest, RecordedPositionsPointAtLengthFieldsInBothModes)
{
    struct Case {
        int channels;
        uint32_t options;
        const char* layout;
    } cases[] = {
        {1, 0, "SOI APP0 DQT SOF0 DHT DHT SOS EOI"},
        {3, 0, "SOI APP0 DQT DQT SOF0 DHT DHT DHT DHT SOS EOI"},
        {1, kJpegOptionTiffMode, "SOI APP0 DQT DQT DQT DQT SOF0 DHT DHT SOS EOI"},
        {3, kJpegOptionTiffMode, "SOI APP0 DQT DQT DQT DQT SOF0 DHT DHT DHT DHT DHT DHT SOS EOI"},
    };
    for (const Case& k : cases) {
        TestImage image = MakeJpegSourceImage(50, 30, k.channels);
        // One megabyte is ample for a 50 x 30 picture, so a full block cannot blur the position
        // checks.
        const auto written = vl::test::WriteJpegToMemory(*image, Quality(80) | k.options, 1 << 20);
        ASSERT_EQ(written.status, kCodecRowsDone) << JpegLastError();
        ASSERT_FALSE(written.result.overflow);
        const CodecBytes& b = written.bytes;
        const auto segments = vl::test::JpegSegments(b);
        EXPECT_EQ(vl::test::JpegMarkerNames(segments), k.layout) << k.channels << " " << k.options;
        const JpegStreamPositions& p = written.positions;
        // A recorded position names the length field, so the marker code is the byte just before
        // it. A position below 2 has no room for a marker and gives 0, which matches none of the
        // expected codes.
        auto markerBefore = [&b](uint32_t position) { return position >= 2 ? b.at(position - 1) : 0; };
        const bool tiff = (k.options & kJpegOptionTiffMode) != 0;
        // Slots of the tables in use; in TIFF mode every slot.
        const int quantSlots = tiff ? 3 : (k.channels == 3 ? 2 : 1);
        const int componentSlots = k.channels == 3 ? 3 : 1;
        for (int i = 0; i < quantSlots; ++i) {
            EXPECT_EQ(markerBefore(p.quantTables[i]), 0xDB) << i;
            EXPECT_EQ(b.at(p.quantTables[i] - 2), 0xFF);
            EXPECT_EQ(b.at(p.quantTables[i]) << 8 | b.at(p.quantTables[i] + 1), 67);
            // The byte after the length holds the precision in its high half and the table number
            // in its low half. With colour, components 1 and 2 share table number 1; with grey all
            // slots repeat table 0.
            EXPECT_EQ(b.at(p.quantTables[i] + 2), i == 0 || k.channels == 1 ? 0 : 1) << "tables 0, 1, 1 or 0, 0, 0";
        }
        // The high half of the byte after the length is the table class, 0 for DC and 1 for AC,
        // and the low half is the table number. Outside TIFF mode only the first component's
        // positions are checked, by the two lines after this loop.
        for (int i = 0; i < componentSlots && tiff; ++i) {
            EXPECT_EQ(markerBefore(p.dcTables[i]), 0xC4) << i;
            EXPECT_EQ(markerBefore(p.acTables[i]), 0xC4) << i;
            EXPECT_EQ(b.at(p.dcTables[i] + 2), i == 0 ? 0x00 : 0x01) << "DC table of component " << i;
            EXPECT_EQ(b.at(p.acTables[i] + 2), i == 0 ? 0x10 : 0x11) << "AC table of component " << i;
        }
        EXPECT_EQ(markerBefore(p.dcTables[0]), 0xC4);
        EXPECT_EQ(markerBefore(p.acTables[0]), 0xC4);
        // The interchange data begins right after the two bytes of SOI and runs to the end of the
        // stream, EOI included.
        EXPECT_EQ(p.interchangeStart, 2u);
        EXPECT_EQ(p.interchangeStart + p.interchangeLength, b.size());
        // The last segment is EOI, so the one before it is SOS. Its coded data starts after the
        // marker's two bytes and the header length. The scan length leaves EOI out, hence the 2
        // added in the next check.
        EXPECT_EQ(p.scanStart, segments[segments.size() - 2].at + 2 + segments[segments.size() - 2].length);
        EXPECT_EQ(p.scanStart + p.scanLength + 2, b.size());
    }
}

// Compares the coded scan with cjpeg's byte for byte, which pins the colour conversion,
// subsampling, quantization and Huffman coding all at once. Only the scan is compared, because
// headers may rightly differ, for instance in density. The other tools then confirm that the whole
// file is well formed.
TEST_F(JpegCodecTest, PeersAcceptOurFilesAndOurScanEqualsCjpegs)
{
    if (!tools_)
        GTEST_SKIP() << "libjpeg-turbo-progs is not installed";
    for (int channels : {1, 3}) {
        for (int q : {50, 75, 95}) {
            const std::string what = std::to_string(channels) + " channels, quality " + std::to_string(q);
            TestImage image = MakeJpegSourceImage(67, 45, channels, 118);
            int16_t status = 0;
            const CodecBytes ours = SaveJpeg(image.get(), "ours.jpg", Quality(q), &status);
            ASSERT_EQ(status, 0) << what << ": " << JpegLastError();
            // The same picture as above, made again from the same seed, and the same quality; a
            // difference in either would change the scan.
            const std::string theirs = Cjpeg("-baseline -quality " + std::to_string(q),
                                             SourcePnm("source.pnm", 67, 45, channels), "theirs.jpg");
            EXPECT_TRUE(vl::test::JpegScanData(ours) == vl::test::JpegScanData(vl::test::ReadBytes(theirs))) << what;
            EXPECT_TRUE(RunCommand("jpegtran -copy none " + Quote(Path("ours.jpg")) + " > /dev/null")) << what;
            const vl::test::PnmPicture decoded = vl::test::DjpegDecode(Path("ours.jpg"));
            EXPECT_EQ(decoded.width, 67) << what;
            EXPECT_EQ(decoded.height, 45) << what;
        }
    }
    std::string text;
    // The loops overwrite ours.jpg each time, so this and the exiftool check look at the last one:
    // three channels at quality 95, 118 dots per inch.
    EXPECT_TRUE(RunCommand("rdjpgcom -verbose " + Quote(Path("ours.jpg")) + " > /dev/null"));
    if (RunCommand("command -v exiftool")) {
        ASSERT_TRUE(RunCommand("exiftool -s -JFIFVersion -ResolutionUnit -XResolution " + Quote(Path("ours.jpg")), &text));
        EXPECT_NE(text.find("1.01"), std::string::npos) << text;
        EXPECT_NE(text.find("inches"), std::string::npos) << text;
        EXPECT_NE(text.find("118"), std::string::npos) << text;
    }
}

TEST_F(JpegCodecTest, PillowReadsOurFiles)
{
    if (!vl::test::HavePillow() || !tools_)
        GTEST_SKIP() << "Pillow or the libjpeg tools are not installed";
    for (int channels : {1, 3}) {
        TestImage image = MakeJpegSourceImage(40, 24, channels);
        int16_t status = 0;
        SaveJpeg(image.get(), "pil.jpg", Quality(90), &status);
        ASSERT_EQ(status, 0);
        // The script prints the mode first, then width, height and density, and saves its decoded
        // pixels as a PPM. The text up to the first space is therefore the mode, "L" for a grey
        // file.
        std::string out;
        ASSERT_TRUE(vl::test::RunPillow("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                        "im.load()\nprint(im.mode, im.size[0], im.size[1], im.info.get('dpi'))\n"
                                        "im.convert('RGB').save(sys.argv[2])\n",
                                        {Path("pil.jpg"), Path("pil.ppm")}, &out));
        EXPECT_EQ(out.substr(0, out.find(' ')), channels == 3 ? "RGB" : "L");
        EXPECT_NE(out.find("40 24"), std::string::npos) << out;
        // Pillow decodes with the same library: its pixels are djpeg's.
        EXPECT_TRUE(vl::test::ParsePnm(vl::test::ReadBytes(Path("pil.ppm"))).rgb ==
                    vl::test::DjpegDecode(Path("pil.jpg")).rgb);
    }
}

// ---- What others write ------------------------------------------------------------------------

TEST_F(JpegCodecTest, PeerFilesDecodeLikeDjpeg)
{
    if (!tools_)
        GTEST_SKIP() << "libjpeg-turbo-progs is not installed";
    const std::string rgb = SourcePnm("rgb.ppm", 83, 61, 3);
    const std::string grey = SourcePnm("grey.pgm", 83, 61, 1);
    // Each entry pairs cjpeg arguments with the choice of source, since the grey cases start from
    // a one-channel file while "-grayscale" makes grey from colour.
    struct Case {
        std::string arguments;
        bool greySource;
    } cases[] = {
        {"-quality 50", false},
        {"-quality 75", false},
        {"-quality 95", false},
        {"-quality 75 -sample 1x1", false},
        {"-quality 75 -sample 2x1", false},
        {"-quality 75 -grayscale", false},
        {"-quality 80", true},
        // A lone grey component sampled 2 x 2 reads as if it were 1 x 1.
        {"-quality 80 -sample 2x2", true},
    };
    for (const Case& k : cases) {
        const std::string file = Cjpeg(k.arguments, k.greySource ? grey : rgb, "peer.jpg");
        ExpectLikeDjpeg(file, 2, k.arguments);
    }
    // Restart markers in the scan.
    const std::string plain = Cjpeg("-quality 75", rgb, "plain.jpg");
    const std::string restart = Path("restart.jpg");
    // jpegtran rearranges the coded data without decoding to pixels, so the picture is the same as
    // in plain.jpg and only the markers between the stretches of the scan are new.
    ASSERT_TRUE(RunCommand("jpegtran -restart 2 " + Quote(plain) + " > " + Quote(restart)));
    ExpectLikeDjpeg(restart, 2, "restart markers");
    // ImageMagick's own writer.
    if (RunCommand("command -v convert")) {
        const std::string magick = Path("magick.jpg");
        ASSERT_TRUE(RunCommand("convert " + Quote(rgb) + " -quality 85 " + Quote(magick)));
        ExpectLikeDjpeg(magick, 2, "ImageMagick");
    }
    // Pillow's, with its own choice of subsampling and an optimised
    // Huffman table.
    if (vl::test::HavePillow()) {
        const std::string pillow = Path("pillow.jpg");
        ASSERT_TRUE(vl::test::RunPillow("import sys\nfrom PIL import Image\n"
                                        "Image.open(sys.argv[1]).save(sys.argv[2], quality=70, optimize=True)\n",
                                        {rgb, pillow}));
        ExpectLikeDjpeg(pillow, 2, "Pillow");
    }
}

// The library's planes go through our colour step as it makes them: the
// pixels are exactly those of its interleaved YCbCr rows converted one
// pixel at a time, for every sampling and for widths around the blocks of
// the fast paths.
TEST_F(JpegCodecTest, ColourRowsEqualTheLibrarysYccRowsConvertedPixelByPixel)
{
    if (!tools_)
        GTEST_SKIP() << "libjpeg-turbo-progs is not installed";
    // The widths include a single pixel, odd values just below and above multiples of 16, and a
    // long row. With "2x2" an odd width or height also leaves a chrominance sample that covers
    // only part of a full group of pixels.
    const struct {
        int width;
        int height;
        const char* sampling;
    } cases[] = {{83, 61, "2x2"}, {83, 61, "2x1"}, {83, 61, "1x1"}, {1, 3, "2x2"},
                 {47, 9, "2x2"},  {97, 17, "1x2"}, {1000, 5, "2x2"}};
    for (const auto& k : cases) {
        const std::string what = std::to_string(k.width) + " x " + std::to_string(k.height) + " " + k.sampling;
        const std::string source = SourcePnm("ycc.ppm", k.width, k.height, 3, 11);
        const std::string file = Cjpeg(std::string("-quality 80 -sample ") + k.sampling, source, "ycc.jpg");

        // The reference: the library's own interleaved YCbCr rows.
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        // The error manager must be in place before the decompressor is created, because creation
        // can already report through it. The standard one ends the process on a fatal error, which
        // is acceptable for a file cjpeg has just made.
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        FILE* in = std::fopen(file.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        jpeg_stdio_src(&info, in);
        jpeg_read_header(&info, TRUE);
        // jpeg_read_header sets a default output colour space, so the choice has to come after it
        // and before jpeg_start_decompress, which fixes the conversion.
        info.out_color_space = JCS_YCbCr;
        jpeg_start_decompress(&info);
        CodecBytes expected(static_cast<size_t>(k.width) * k.height * 3);
        while (info.output_scanline < info.output_height) {
            // The row address is worked out before the read, since jpeg_read_scanlines moves
            // output_scanline on. The row is then converted in place by the scalar routine, which
            // serves as the reference.
            JSAMPROW row = expected.data() + static_cast<size_t>(info.output_scanline) * k.width * 3;
            jpeg_read_scanlines(&info, &row, 1);
            YccToRgbInPlaceScalar(row, k.width);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        std::fclose(in);

        int16_t status = 0;
        TestImage image = vl::test::ReadImageFile(file, &status, kFileTypeJpeg);
        ASSERT_EQ(status, 0) << what;
        // Exact equality, with no tolerance: both sides decode with the same library, so a
        // difference could come only from the colour step or the way rows are handed on.
        EXPECT_TRUE(vl::test::ImageAsRgb(*image) == expected) << what;
    }
}

// Saves at quality 100 and reads the file back. Grey is compared with the source itself, within 4
// steps; colour is compared with djpeg's decode, and only when the tools are present.
TEST_F(JpegCodecTest, OurFilesComeBackWithinJpegTolerance)
{
    for (int channels : {1, 3}) {
        TestImage image = MakeJpegSourceImage(33, 19, channels);
        int16_t status = 0;
        SaveJpeg(image.get(), "round.jpg", Quality(100), &status);
        ASSERT_EQ(status, 0);
        TestImage back = vl::test::ReadImageFile(Path("round.jpg"), &status, kFileTypeJpeg);
        ASSERT_EQ(status, 0) << JpegLastError();
        EXPECT_EQ(back->depth, channels == 3 ? 24 : 8);
        EXPECT_EQ(back->type, channels == 3 ? 3 : 1);
        // The quality used for saving does not come back: the image read from the file gets the
        // default in its option word, although this one was saved at 100.
        EXPECT_EQ(back->formatOptions & kJpegQualityMask, kJpegDefaultQuality);
        const CodecBytes got = vl::test::PlanePixels(back->planes[0]);
        ASSERT_EQ(got.size(), pixels_.size());
        if (channels == 1) {
            int worst = 0;
            for (size_t i = 0; i < got.size(); ++i)
                worst = std::max(worst, std::abs(int{got[i]} - int{pixels_[i]}));
            EXPECT_LE(worst, 4);
        } else if (tools_) {
            // Colour is subsampled 2 x 2 at any quality, so the picture's
            // colour noise is lost; what is left must be djpeg's decode.
            ExpectLikeDjpeg(Path("round.jpg"), 2, "our colour file");
        }
    }
}

// ---- Refusals ------------------------------------------------------------------------------------

// A grey baseline stream with its SOF rewritten to `components` components.
CodecBytes WithComponentCount(const CodecBytes& grey, int components)
{
    const auto segments = vl::test::JpegSegments(grey);
    for (const auto& s : segments) {
        if (s.marker != 0xC0)
            continue;
        CodecBytes out(grey.begin(), grey.begin() + static_cast<long>(s.at));
        // The frame header takes 8 bytes for length, precision, height, width and count, plus 3
        // per component: 14 for two components and 23 for five. Both fit the low length byte, so
        // the high byte is written as zero.
        const size_t length = 8 + 3 * static_cast<size_t>(components);
        CodecBytes sof = {0xFF, 0xC0, 0, static_cast<uint8_t>(length)};
        // Copies precision, height and width, five bytes, and stops short of the old component
        // count, which is replaced below.
        sof.insert(sof.end(), grey.begin() + static_cast<long>(s.at + 4), grey.begin() + static_cast<long>(s.at + 9));
        sof.push_back(static_cast<uint8_t>(components));
        for (int k = 0; k < components; ++k) {
            sof.push_back(static_cast<uint8_t>(k + 1));
            // Sampling factors 1 x 1, then quantization table 0, which the grey stream defines.
            sof.push_back(0x11);
            sof.push_back(0);
        }
        out.insert(out.end(), sof.begin(), sof.end());
        // Goes on after the old frame header. The scan header is still that of a single component,
        // so the result is fit only for testing a refusal that comes from the frame header.
        out.insert(out.end(), grey.begin() + static_cast<long>(s.at + 2 + s.length), grey.end());
        return out;
    }
    // Reached when the input has no baseline frame header; callers get an empty stream.
    return {};
}

TEST_F(JpegCodecTest, RefusedFilesGiveTheirStatusAndMessage)
{
    if (!tools_)
        GTEST_SKIP() << "libjpeg-turbo-progs is not installed";
    const std::string rgb = SourcePnm("refuse.ppm", 40, 32, 3);
    const CodecBytes baseline = vl::test::ReadBytes(Cjpeg("-quality 75", rgb, "baseline.jpg"));
    const CodecBytes grey = vl::test::ReadBytes(Cjpeg("-quality 75 -grayscale", rgb, "grey.jpg"));
    // Only the marker code is changed and the coded data stays baseline, so a refusal can come
    // only from the frame type.
    CodecBytes sof3 = baseline;
    for (const auto& s : vl::test::JpegSegments(sof3))
        if (s.marker == 0xC0)
            sof3[s.at + 1] = 0xC3;
    // Stays empty when ImageMagick is not installed, and the loop then skips that case.
    CodecBytes cmyk;
    if (RunCommand("command -v convert")) {
        ASSERT_TRUE(RunCommand("convert " + Quote(rgb) + " -colorspace CMYK " + Quote(Path("cmyk.jpg"))));
        cmyk = vl::test::ReadBytes(Path("cmyk.jpg"));
    }
    struct Case {
        const char* what;
        CodecBytes file;
        int16_t status;
        const char* message; // a part of it
    } cases[] = {
        {"no SOI", CodecBytes(baseline.begin() + 2, baseline.end()), kJpegStatusNotJpeg, "Not a JPEG file"},
        {"empty", {}, kJpegStatusReadFailed, "Unexpected EOF in JPEG file"},
        {"progressive", vl::test::ReadBytes(Cjpeg("-progressive", rgb, "progressive.jpg")),
         kJpegStatusUnsupportedFrame, ""},
        {"lossless SOF3", sof3, kJpegStatusUnsupportedFrame, ""},
        {"arithmetic", vl::test::ReadBytes(Cjpeg("-arithmetic", rgb, "arithmetic.jpg")), kJpegStatusReadFailed,
         "Arithmetic coding not supported"},
        {"two components", WithComponentCount(grey, 2), kJpegStatusReadFailed, "TMM output must be grayscale or RGB"},
        {"five components", WithComponentCount(grey, 5), kJpegStatusReadFailed,
         "TMM output must be grayscale or RGB"},
        {"CMYK", cmyk, kJpegStatusReadFailed, "TMM output must be grayscale or RGB"},
    };
    for (const Case& k : cases) {
        if (std::string(k.what) == "CMYK" && k.file.empty())
            continue;
        vl::test::WriteBytes(Path("refused.jpg"), k.file);
        const HFILE file = _lopen(Path("refused.jpg").c_str(), OF_READ);
        ASSERT_NE(file, HFILE_ERROR);
        // The reader is called directly here, without the codec frame, so that its own status and
        // message can be seen.
        auto c = std::make_unique<ImageCodecContext>();
        c->file = file;
        EXPECT_EQ(JpegReaderOpen(c.get()), k.status) << k.what;
        EXPECT_NE(std::string(JpegLastError()).find(k.message), std::string::npos) << k.what << ": " << JpegLastError();
        // The reader is closed although opening failed, so closing has to cope with a half-opened
        // context.
        JpegReaderClose(c.get());
        // The failed open has already read from this handle. Going back to the start lets the
        // header query judge the same file from its first byte; it must answer 0 for each of these
        // files.
        SeekFile64(file, 0, FILE_BEGIN);
        ImagePlaneDescriptor info;
        EXPECT_EQ(ReadJpegImageInfo(file, &info), 0) << k.what;
        _lclose(file);
    }
}

TEST_F(JpegCodecTest, TruncatedFilesFailOnceAndAdoptNothing)
{
    TestImage image = MakeJpegSourceImage(64, 48, 3);
    int16_t status = 0;
    const CodecBytes whole = SaveJpeg(image.get(), "whole.jpg", Quality(75), &status);
    ASSERT_EQ(status, 0);
    const auto segments = vl::test::JpegSegments(whole);
    // Offset of the first coded byte: the second to last segment is SOS, and its marker and header
    // are stepped over.
    const size_t scan = segments[segments.size() - 2].at + 2 + segments[segments.size() - 2].length;
    // The cuts fall inside SOI, right after APP0 (2 + 2 + 16 = 20 bytes), one byte short of the
    // end of the SOS header, just into the coded data, halfway through it, and 40 bytes before the
    // end. Both header reading and row reading thus meet the early end.
    for (size_t cut : {size_t{1}, size_t{20}, scan - 1, scan + 10, whole.size() / 2 + scan / 2, whole.size() - 40}) {
        vl::test::CodecReports().clear();
        vl::test::WriteBytes(Path("cut.jpg"), CodecBytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
        TestImage back = vl::test::ReadImageFile(Path("cut.jpg"), &status, kFileTypeJpeg);
        EXPECT_FALSE(back) << cut;
        EXPECT_LT(status, 0) << cut;
        EXPECT_STREQ(JpegLastError(), "Unexpected EOF in JPEG file") << cut;
        // Reported at most once: by the frame when the rows fail, never
        // by the header reading.
        EXPECT_LE(vl::test::CodecReports().size(), 1u) << cut;
        // A region buffer still open here would mean that the failing read left its work area
        // behind.
        EXPECT_EQ(OpenTmmRegionBufferCount(), 0) << cut;
    }
}

// Number of progress calls still to be answered with "go on".
int g_jpegCancelAfter = 0;
// Counts down on each call and asks to cancel once the count falls below zero. Starting from 2,
// the first two calls answer 0 and the third answers 1, as do later ones, so the cancel lands in
// the middle of the rows.
int JpegCancelAfterSomeBands() { return --g_jpegCancelAfter < 0 ? 1 : 0; }

// A user's cancel is not an error to announce: reading and saving must both end with the status
// that tells callers nothing is left to report, and the list of reports must stay empty. The file
// to read is saved before the cancelling callbacks are installed.
TEST_F(JpegCodecTest, CancelAnswersAlreadyReportedWithoutAMessage)
{
    TestImage image = MakeJpegSourceImage(300, 200, 3);
    int16_t status = 0;
    SaveJpeg(image.get(), "cancel.jpg", Quality(75), &status);
    ASSERT_EQ(status, 0);
    const CodecFrameProgress cancelling{JpegCancelAfterSomeBands, vl::test::CodecIgnoresProgress};
    SetCodecFrameProgress(&cancelling);
    vl::test::CodecReports().clear();
    g_jpegCancelAfter = 2;
    TestImage back = vl::test::ReadImageFile(Path("cancel.jpg"), &status, kFileTypeJpeg);
    EXPECT_EQ(status, kStatusAlreadyReported);
    // The read has used the counter up, so it is set again; otherwise the save would be cancelled
    // at its very first progress call.
    g_jpegCancelAfter = 2;
    SaveJpeg(image.get(), "cancelled.jpg", Quality(75), &status);
    EXPECT_EQ(status, kStatusAlreadyReported);
    EXPECT_TRUE(vl::test::CodecReports().empty());
}

// ---- Density ----------------------------------------------------------------------------------------

TEST_F(JpegCodecTest, DensityBecomesDotsPerInch)
{
    TestImage image = MakeJpegSourceImage(16, 16, 1);
    int16_t status = 0;
    const CodecBytes ours = SaveJpeg(image.get(), "density.jpg", Quality(75), &status);
    ASSERT_EQ(status, 0);
    const auto segments = vl::test::JpegSegments(ours);
    ASSERT_EQ(segments[1].marker, 0xE0);
    // Unit 1 is dots per inch and unit 2 is dots per centimetre, converted by 2.54 and cut off:
    // 118 gives 299.72, stored as 299, and 40 gives 101.6, stored as 101. A file without a unit
    // gets 72. So does a single direction that is 0 or above 4096, while the other direction keeps
    // its value.
    struct Case {
        int unit, x, y;
        uint16_t xDpi, yDpi;
    } cases[] = {
        {1, 300, 150, 300, 150}, {2, 118, 40, 299, 101}, {0, 1, 1, 72, 72},
        {1, 0, 96, 72, 96},      {1, 4096, 4097, 4096, 72},
    };
    for (const Case& k : cases) {
        CodecBytes file = ours;
        // Patches the unit and both densities inside the APP0 of a file already written, high byte
        // first. The lengths stay the same, so nothing else in the file has to move.
        file[segments[1].at + 11] = static_cast<uint8_t>(k.unit);
        file[segments[1].at + 12] = static_cast<uint8_t>(k.x >> 8);
        file[segments[1].at + 13] = static_cast<uint8_t>(k.x);
        file[segments[1].at + 14] = static_cast<uint8_t>(k.y >> 8);
        file[segments[1].at + 15] = static_cast<uint8_t>(k.y);
        vl::test::WriteBytes(Path("d.jpg"), file);
        const HFILE f = _lopen(Path("d.jpg").c_str(), OF_READ);
        ImagePlaneDescriptor info;
        ASSERT_EQ(ReadJpegImageInfo(f, &info), 1);
        _lclose(f);
        EXPECT_EQ(info.xResolution, k.xDpi) << k.unit << " " << k.x;
        EXPECT_EQ(info.yResolution, k.yDpi) << k.unit << " " << k.y;
    }
    // Without an APP0 segment.
    CodecBytes bare(ours.begin(), ours.begin() + 2);
    // Keeps SOI and continues with the third segment, which drops APP0 as a whole. Resolution then
    // falls back to 72, while size and depth still come from the frame header.
    bare.insert(bare.end(), ours.begin() + static_cast<long>(segments[2].at), ours.end());
    vl::test::WriteBytes(Path("bare.jpg"), bare);
    const HFILE f = _lopen(Path("bare.jpg").c_str(), OF_READ);
    ImagePlaneDescriptor info;
    ASSERT_EQ(ReadJpegImageInfo(f, &info), 1);
    _lclose(f);
    EXPECT_EQ(info.xResolution, 72);
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.depth, 8);
}

TEST_F(JpegCodecTest, ReadingKeepsAQualityTheWordAlreadyHolds)
{
    TestImage image = MakeJpegSourceImage(16, 16, 3);
    int16_t status = 0;
    SaveJpeg(image.get(), "q.jpg", Quality(75), &status);
    // An empty word, a word with only a quality, and one with a quality and another bit set. The
    // last shows that bits outside the quality field survive the open.
    for (uint32_t before : {0u, Quality(50), Quality(100) | 0x80u}) {
        const HFILE file = _lopen(Path("q.jpg").c_str(), OF_READ);
        TestImage back(AllocateImageDescriptor());
        back->fileType = kFileTypeJpeg;
        back->codecHandle = file;
        back->formatOptions = static_cast<int32_t>(before);
        ASSERT_EQ(OpenImageByType(back.get()), 0);
        // The image was opened only for its header and no rows are read, so the pending read is
        // given up before its file is closed.
        AbandonOpenedImage();
        _lclose(file);
        // A quality already present leaves the whole word as it was; only an empty quality field
        // is filled with the default.
        const uint32_t expected = (before & kJpegQualityMask) ? before : before | kJpegDefaultQuality;
        EXPECT_EQ(static_cast<uint32_t>(back->formatOptions), expected) << before;
    }
}

// ---- Identification -------------------------------------------------------------------------------

TEST_F(JpegCodecTest, ImageEntriesIdentifyJpegFiles)
{
    // The size, density and channel count differ from one another, so a getter that returned the
    // wrong field would be noticed.
    TestImage image = MakeJpegSourceImage(45, 30, 3, 200);
    int16_t status = 0;
    SaveJpeg(image.get(), "entry.jpg", Quality(75), &status);
    ASSERT_EQ(status, 0);
    ImageEntry entry(Path("entry.jpg").c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    EXPECT_EQ(entry.GetFileType(), kFileTypeJpeg);
    EXPECT_EQ(entry.GetWidth(), 45);
    EXPECT_EQ(entry.GetHeight(), 30);
    EXPECT_EQ(entry.GetBitsPerPixel(), 24);
    EXPECT_EQ(entry.GetHorizontalResolution(), 200);
    // The file carries no quality setting of ours, so identification reports the default quality,
    // as a full read does.
    EXPECT_EQ(entry.GetFileOptions() & static_cast<int32_t>(kJpegQualityMask),
              static_cast<int32_t>(kJpegDefaultQuality));
}

// ---- Thumbnails --------------------------------------------------------------------------------------

// `main` with an APP0 "JFXX" segment of extension `code` holding `payload`
// put in after its first APP0.
CodecBytes WithJfxx(const CodecBytes& main, uint8_t code, const CodecBytes& payload)
{
    const auto segments = vl::test::JpegSegments(main);
    // The second segment is taken to be APP0, as it is in files from cjpeg; the new segment goes
    // directly behind it.
    const size_t after = segments[1].at + 2 + segments[1].length;
    // The length field counts itself (2), the identifier with its zero (5), the extension code (1)
    // and the payload. The five-byte palette payload gives 13. The total has to fit 16 bits, so
    // the payload may be at most 65527 bytes.
    const size_t length = 2 + 5 + 1 + payload.size();
    CodecBytes out(main.begin(), main.begin() + static_cast<long>(after));
    const uint8_t head[] = {0xFF, 0xE0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                            'J',  'F',  'X', 'X', 0, code};
    out.insert(out.end(), head, head + sizeof head);
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), main.begin() + static_cast<long>(after), main.end());
    return out;
}

TEST_F(JpegCodecTest, JfxxJpegThumbnailsDecodeOthersGiveNone)
{
    if (!tools_)
        GTEST_SKIP() << "libjpeg-turbo-progs is not installed";
    const std::string mainJpeg = Cjpeg("-quality 75", SourcePnm("main.ppm", 64, 48, 3), "main.jpg");
    // Size and seed both differ from the main picture, so decoding the main image by mistake would
    // fail the checks on size and pixels.
    const std::string thumbJpeg = Cjpeg("-quality 90", SourcePnm("thumb.ppm", 16, 12, 3, 9), "thumb.jpg");
    const CodecBytes main = vl::test::ReadBytes(mainJpeg);
    const CodecBytes thumb = vl::test::ReadBytes(thumbJpeg);
    const vl::test::PnmPicture expected = vl::test::DjpegDecode(thumbJpeg);

    struct Case {
        const char* what;
        CodecBytes file;
        int found;
    } cases[] = {
        {"JPEG thumbnail (0x10)", WithJfxx(main, 0x10, thumb), 1},
        // Palette and RGB thumbnails are no JPEG streams.
        {"palette thumbnail (0x11)", WithJfxx(main, 0x11, CodecBytes{4, 3, 0, 1, 2}), 0},
        {"RGB thumbnail (0x13)", WithJfxx(main, 0x13, CodecBytes(2 + 3 * 4, 7)), 0},
        {"no JFXX", main, 0},
    };
    for (const Case& k : cases) {
        vl::test::WriteBytes(Path("t.jpg"), k.file);
        const HFILE file = _lopen(Path("t.jpg").c_str(), OF_READ);
        ImagePlaneDescriptor info;
        // Starts as a value that is not null, so the check below proves that the function itself
        // clears the handle when it finds no thumbnail.
        HGLOBAL block = reinterpret_cast<HGLOBAL>(1);
        EXPECT_EQ(ReadJpegThumbnail(file, &info, &block), k.found) << k.what;
        _lclose(file);
        if (!k.found) {
            EXPECT_EQ(block, nullptr) << k.what;
            continue;
        }
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(info.width, 16);
        EXPECT_EQ(info.height, 12);
        // Rows are packed without padding: 16 pixels of 3 bytes make 48, and 12 rows make a block
        // of 576 bytes.
        EXPECT_EQ(info.rowBytes, 48);
        EXPECT_EQ(GlobalSize(block), 48u * 12);
        const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
        int worst = 0;
        for (size_t i = 0; i < expected.rgb.size(); ++i)
            worst = std::max(worst, std::abs(int{p[i]} - int{expected.rgb[i]}));
        GlobalUnlock(block);
        // The block belongs to the caller once a thumbnail is found, so the test unlocks and frees
        // it.
        GlobalFree(block);
        EXPECT_LE(worst, 2);
    }
}

// ---- Memory mode ---------------------------------------------------------------------------------------

TEST_F(JpegCodecTest, MemoryModeWritesTheFileBytesAndFlagsABlockTooSmall)
{
    TestImage image = MakeJpegSourceImage(70, 50, 3, 96);
    int16_t status = 0;
    const CodecBytes file = SaveJpeg(image.get(), "memory.jpg", Quality(85), &status);
    ASSERT_EQ(status, 0);
    // A block of exactly the file's size must be enough; a writer that asked for spare room would
    // flag an overflow here.
    const auto fits = vl::test::WriteJpegToMemory(*image, Quality(85), static_cast<uint32_t>(file.size()));
    EXPECT_EQ(fits.status, kCodecRowsDone);
    EXPECT_FALSE(fits.result.overflow);
    EXPECT_TRUE(fits.bytes == file);

    // One byte less. The writer still answers that all rows are done, so the overflow flag, not
    // the status, tells the caller that the stream is incomplete. What did fit must equal the
    // start of the file.
    const auto shortBlock = vl::test::WriteJpegToMemory(*image, Quality(85), static_cast<uint32_t>(file.size() - 1));
    EXPECT_EQ(shortBlock.status, kCodecRowsDone);
    EXPECT_TRUE(shortBlock.result.overflow);
    EXPECT_LT(shortBlock.result.used, file.size());
    EXPECT_TRUE(std::equal(shortBlock.bytes.begin(), shortBlock.bytes.end(), file.begin()));
}

// ---- A save that converted the image ---------------------------------------------------------------------

TEST_F(JpegCodecTest, ConvertedSaveUndoesTheConversionAndDeletesTheCopy)
{
    TestImage image = MakeJpegSourceImage(24, 16, 3);
    const CodecBytes original = pixels_;
    // Puts the original version aside in the undo store, so that the save has something to go back
    // to after writing the converted pixels.
    ASSERT_EQ(SaveUndoWholeImage(image.get(), 0, 135, 0), 0);
    // The "conversion": the newer version holds other pixels.
    const int16_t converted = image->planes[0].tmmImage;
    CodecBytes changed(original.size(), 0);
    vl::test::PutPlanePixels(image->planes[0], changed);
    int16_t status = 0;
    // The option bit marks the image as converted for this save. Afterwards the plane must refer
    // to another engine image holding the original pixels, and the converted one must no longer be
    // selectable.
    const CodecBytes file = SaveJpeg(image.get(), "converted.jpg", Quality(90) | kJpegOptionBit23, &status);
    ASSERT_EQ(status, 0) << JpegLastError();
    EXPECT_NE(image->planes[0].tmmImage, converted);
    EXPECT_TRUE(vl::test::PlanePixels(image->planes[0]) == original);
    EXPECT_LT(TmmSelectImage(converted), 0) << "the converted copy is deleted";
    // The file holds the converted (black) pixels.
    TestImage back = vl::test::ReadImageFile(Path("converted.jpg"), &status, kFileTypeJpeg);
    ASSERT_EQ(status, 0);
    const CodecBytes black = vl::test::PlanePixels(back->planes[0]);
    // JPEG is lossy, so black is allowed to come back as values up to 2.
    EXPECT_TRUE(std::all_of(black.begin(), black.end(), [](uint8_t v) { return v <= 2; }));
}

// ---- Larger than memory -------------------------------------------------------------------------------------

class JpegLargeImageTest : public vl::test::CodecEngineTest {
protected:
    // A 16 MB page budget for the tiled memory.
    JpegLargeImageTest() : CodecEngineTest(16 * 1024 / kTmmPageKB) {}
};

// The highest resident size the process has reached, in kilobytes on Linux. It does not fall when
// memory is released, so the difference between two readings shows only growth beyond the earlier
// peak.
long PeakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(JpegLargeImageTest, FourThousandByThreeThousandSpillsInsteadOfGrowing)
{
    constexpr int kWidth = 4000, kHeight = 3000;
    const long before = PeakResidentKb();
    // Uncompressed, the picture takes 4000 x 3000 x 3 = 36,000,000 bytes, more than twice the page
    // budget, so it cannot stay in memory whole.
    TestImage image(MakeFilledImage(24, 3, kWidth, kHeight, 0));
    ASSERT_TRUE(image);
    // Bands of a gradient, written through a region buffer.
    {
        // Room for one band of 16 rows, 192,000 bytes. The enclosing block gives the buffer back
        // before the save begins.
        ScopedTmmRegionBuffer region(image->planes[0].tmmImage, 3 * kWidth * 16, kRegionStoredLayout);
        ASSERT_TRUE(region);
        for (int row = 0; row < kHeight; row += 16) {
            // 3000 rows make 187 full bands and a last one of 8 rows, so the band height must be
            // trimmed at the end.
            const int rows = std::min(16, kHeight - row);
            for (int r = 0; r < rows; ++r)
                for (int x = 0; x < kWidth; ++x)
                    for (int k = 0; k < 3; ++k)
                        region->data[(static_cast<size_t>(r) * kWidth + x) * 3 + k] =
                            static_cast<uint8_t>((x + (row + r) * (k + 1)) / 16);
            SetTmmRegionRect(region.get(), 0, row, kWidth, row + rows);
            region->requestedPlanes = 7;
            ASSERT_GE(WriteTmmRegion(region.get()), 0);
        }
    }
    int16_t status = 0;
    const HFILE file = _lcreat(Path("large.jpg").c_str(), 0);
    image->fileType = kFileTypeJpeg;
    image->formatOptions = static_cast<int32_t>(Quality(75));
    image->codecHandle = file;
    status = SaveImageByType(image.get(), nullptr, kSaveImageAsIs);
    _lclose(file);
    ASSERT_EQ(status, 0) << JpegLastError();
    // Lets go of the source before reading, so that the two pictures are not held at the same
    // time.
    image.reset();
    TestImage back = vl::test::ReadImageFile(Path("large.jpg"), &status, kFileTypeJpeg);
    ASSERT_EQ(status, 0) << JpegLastError();
    EXPECT_EQ(back->width, kWidth);
    EXPECT_EQ(back->height, kHeight);
    // The pages that did not fit the budget went to the spill file.
    uintmax_t spilled = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Path("spill")))
        spilled += entry.is_regular_file() ? entry.file_size() : 0;
    EXPECT_GT(spilled, 16u * 1024 * 1024);
    const long grown = PeakResidentKb() - before;
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's shadow and quarantine grow with every
    // allocation, whatever the codec holds.
    GTEST_SKIP() << "resident memory is not the codec's under the address sanitizer";
#endif
    // The limit is the size of one uncompressed picture, 35,156 KB. Making, saving and reading
    // back together must stay below it, which fails if a step holds all the rows in memory.
    EXPECT_LT(grown, 3L * kWidth * kHeight / 1024) << "peak resident memory grew by " << grown << " KB";
}

} // namespace

namespace {

// The open dialog identifies files while a read opened by the frame waits
// for its rows: each keeps its own decoder.
TEST_F(JpegCodecTest, IdentifyingAnotherFileLeavesAnOpenedReadIntact)
{
    // The two files differ in size and in channels, so decoder state mixed up between them would
    // show in the pixels.
    TestImage first = MakeJpegSourceImage(40, 30, 3, 72, 1);
    int16_t status = 0;
    SaveJpeg(first.get(), "first.jpg", Quality(90), &status);
    TestImage second = MakeJpegSourceImage(17, 9, 1, 72, 2);
    SaveJpeg(second.get(), "second.jpg", Quality(90), &status);
    // The same file read without interruption gives the pixels to expect.
    TestImage reference = vl::test::ReadImageFile(Path("first.jpg"), &status, kFileTypeJpeg);
    ASSERT_EQ(status, 0);

    const HFILE file = _lopen(Path("first.jpg").c_str(), OF_READ);
    TestImage image(AllocateImageDescriptor());
    image->fileType = kFileTypeJpeg;
    image->codecHandle = file;
    // From here the frame holds an open decoder for the first file. The second file is identified
    // before ReadOpenedImage fetches the rows, so its decoder starts and ends while the first one
    // is waiting.
    ASSERT_EQ(OpenImageAndAllocate(image.get()), 0);
    const HFILE other = _lopen(Path("second.jpg").c_str(), OF_READ);
    ImagePlaneDescriptor info;
    EXPECT_EQ(ReadJpegImageInfo(other, &info), 1);
    EXPECT_EQ(info.width, 17);
    _lclose(other);
    ASSERT_EQ(ReadOpenedImage(image.get()), 0);
    _lclose(file);
    EXPECT_TRUE(vl::test::PlanePixels(image->planes[0]) == vl::test::PlanePixels(reference->planes[0]));
}

} // namespace

namespace {

// A header may claim any size up to 65535: the image entries learn sizes
// the context can hold (and mark those too large to edit themselves); the
// frame refuses before anything is allocated what the engine cannot hold.
TEST_F(JpegCodecTest, ClaimedSizesBeyondTheEngineAreRefusedBeforeAllocating)
{
    TestImage image = MakeJpegSourceImage(16, 16, 1);
    int16_t status = 0;
    const CodecBytes small = SaveJpeg(image.get(), "small.jpg", Quality(75), &status);
    ASSERT_EQ(status, 0);
    const auto segments = vl::test::JpegSegments(small);
    const auto sof = std::find_if(segments.begin(), segments.end(), [](const auto& s) { return s.marker == 0xC0; });
    ASSERT_NE(sof, segments.end());
    // The frame accepts a width of 12287 and refuses 12288. The header query goes further, up to
    // 32767, the largest value of a signed 16-bit field, and answers 0 for 40000.
    struct Case {
        int width;
        int info;      // ReadJpegImageInfo
        int16_t open;  // the frame's open
    } cases[] = {{12287, 1, 0}, {12288, 1, kJpegStatusReadFailed}, {32767, 1, kJpegStatusReadFailed},
                 {40000, 0, kJpegStatusReadFailed}};
    for (const Case& k : cases) {
        CodecBytes file = small;
        // Rewrites only the width, high byte first, at offset 7: after marker, length, precision
        // and height. 12288 becomes 0x30 and 0x00. The coded data still belongs to a picture 16
        // pixels wide, which does no harm because no rows are read.
        file[sof->at + 7] = static_cast<uint8_t>(k.width >> 8);
        file[sof->at + 8] = static_cast<uint8_t>(k.width);
        vl::test::WriteBytes(Path("claims.jpg"), file);
        const HFILE f = _lopen(Path("claims.jpg").c_str(), OF_READ);
        ImagePlaneDescriptor info;
        EXPECT_EQ(ReadJpegImageInfo(f, &info), k.info) << k.width;
        if (k.info == 1) {
            EXPECT_EQ(info.width, k.width);
        }
        // The header query has moved the file position, and the reader expects to start at SOI.
        SeekFile64(f, 0, FILE_BEGIN);
        auto c = std::make_unique<ImageCodecContext>();
        c->file = f;
        EXPECT_EQ(JpegReaderOpen(c.get()), k.open) << k.width;
        JpegReaderClose(c.get());
        _lclose(f);
    }
}

} // namespace
