// Our EPS files in Ghostscript: every kind of image, with hexadecimal and
// binary data, renders at its own size to exactly the source pixels; DCS
// plates render to their inverted inks; the TIFF preview behind a DOS EPS
// header decodes in libtiff; and every PostScript print job runs.
#include "formats/tests/EpsTestSupport.h"

#include "formats/codec/FormatOptionBits.h"
#include "formats/save/SaveTargets.h"

namespace {

using vl::test::CodecBytes;
using vl::test::Quote;
using vl::test::RunCommand;
using vl::test::TestImage;

// Pixels with flat areas, ramps and noise.
CodecBytes EpsPeerPixels(int width, int height, int channels, uint32_t seed)
{
    // The noise depends on the size, the channel count and the seed, so a test can keep the
    // returned bytes and compare them with what comes back from a renderer.
    const CodecBytes noise = vl::test::PatternBytes(static_cast<size_t>(width) * height * channels, seed);
    CodecBytes pixels(noise.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < channels; ++k) {
                // Channels are interleaved, pixel by pixel and row by row. The comparisons in the
                // tests index the source in the same way, for example pixels[i * 4 + ink].
                const size_t i = (static_cast<size_t>(y) * width + x) * channels + k;
                // Blocks of 5 x 4 pixels, of which every third along a row or a column is flat. In
                // row 0, x = 0 to 4 gives 0 and is flat, x = 5 to 9 gives 1, x = 10 to 14 gives 2,
                // and x = 15 starts the next flat block.
                const bool flat = (x / 5 + y / 4) % 3 == 0;
                // Flat blocks hold 40, 100, 160 and 220 for channels 0 to 3, so swapped channels
                // show up; a fifth channel would reach 280 and wrap. Elsewhere channel 1 is a ramp
                // from left to right, which ends at 52 * 255 / 53 = 250 for a width of 53, and the
                // other channels are noise.
                pixels[i] = flat ? static_cast<uint8_t>(40 + 60 * k) : (k == 1 ? static_cast<uint8_t>(x * 255 / width) : noise[i]);
            }
    return pixels;
}

// CMYK bytes of a TIFF through Pillow.
CodecBytes EpsPillowBytes(const std::string& path)
{
    // The script takes the picture as its first argument and the raw file as its second. A failed
    // run is recorded but does not stop here, so the caller still compares whatever the raw file
    // yields.
    const std::string raw = path + ".raw";
    EXPECT_TRUE(vl::test::RunPillow("import sys\nfrom PIL import Image\n"
                                    "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).tobytes())\n",
                                    {path, raw}))
        << path;
    return vl::test::ReadBytes(raw);
}

// What print jobs send, as the printer would receive it.
std::string g_epsPrintJob;
// Length in bytes of the longest single piece since PrintJob last reset it.
size_t g_epsLongestRecord = 0;

// PrintJob installs this as the output routine. A job may arrive in many pieces, which are joined
// in the order they come. The data is taken by length and not as a terminated string, because
// binary image data can hold zero bytes. The length must not be negative, since the cast would
// turn it into a huge size.
int EpsRecordPrintJob(const void* data, int32_t length, int32_t, int32_t)
{
    g_epsPrintJob.append(static_cast<const char*>(data), static_cast<size_t>(length));
    g_epsLongestRecord = std::max(g_epsLongestRecord, static_cast<size_t>(length));
    return 0;
}

// The helpers form one path: PlainPage gives the settings, PrintJob captures the job as text, and
// RenderJob turns that text into pictures. The capture lives in globals, so only one job can be
// recorded at a time.
class EpsPeerTest : public vl::test::EpsEngineTest {
protected:
    // Sends the image as a print job of the settings kind; the job's text.
    std::string PrintJob(ImageDescriptorRecord* image, const OutputSettings& settings, int16_t* status)
    {
        // The recording routine only appends and only raises the maximum, so both must start
        // afresh or a job would carry the text of the one before it.
        g_epsPrintJob.clear();
        g_epsLongestRecord = 0;
        // The routine is set on a copy, which leaves the caller's settings as they were. The image
        // is not copied: its path is overwritten below and stays changed.
        OutputSettings output = settings;
        output.outputRoutine = EpsRecordPrintJob;
        std::snprintf(image->path, sizeof image->path, "%s", Path("job (1).tif").c_str());
        *status = SaveImageByType(image, &output, 1);
        return g_epsPrintJob;
    }

    // A portrait letter page counted in points, no marks.
    static OutputSettings PlainPage(int16_t kind)
    {
        OutputSettings settings;
        settings.outputKind = kind;
        // At 72 dots per inch one image pixel covers one point, and a page rendered 612 pixels
        // wide can be compared pixel for pixel.
        settings.outputDpiX = settings.outputDpiY = 72;
        settings.outputPageWidth = 612;
        settings.outputPageHeight = 792;
        for (int32_t& mark : settings.postScriptOptions)
            mark = 0;
        settings.postScriptChoice = 0;
        return settings;
    }

    // Runs the job through Ghostscript into one PPM a page; the pages.
    std::vector<vl::test::PnmPicture> RenderJob(const std::string& job, const std::string& name, std::string* printed)
    {
        const std::string path = Path(name + ".ps");
        vl::test::WriteBytes(path, vl::test::ToBytes(job));
        std::vector<vl::test::PnmPicture> pages;
        // Ghostscript replaces %d with the page number, counting from 1. On failure the list stays
        // empty, so the caller's check of the page count fails and shows the printed text.
        if (!vl::test::RunGhostscript(path, "ppmraw", Path(name + "-%d.ppm"), false, printed))
            return pages;
        // The number of pages is not known beforehand, so the loop reads until a file is missing
        // or empty. Nothing here deletes older pages: if a name is used again for a shorter job,
        // leftover files could be counted too.
        for (int page = 1;; ++page) {
            const vl::test::CodecBytes bytes = vl::test::ReadBytes(Path(name + "-" + std::to_string(page) + ".ppm"));
            if (bytes.empty())
                break;
            pages.push_back(vl::test::ParsePnm(bytes));
        }
        return pages;
    }
};

// Each kind is saved twice, as hexadecimal and as binary, and rendered by Ghostscript. The CMYK
// result is a TIFF whose ink bytes are compared directly; the others are PNM pictures compared as
// RGB.
TEST_F(EpsPeerTest, GhostscriptRendersEveryKindToTheSourcePixels)
{
    if (!vl::test::HaveGhostscript())
        GTEST_SKIP() << "Ghostscript is not installed";
    // Grey goes through the RGB device: Ghostscript's grey device maps
    // grey through its own profile and moves some levels by one.
    struct Case {
        const char* name;
        int depth;
        int type;
        const char* device;
    } cases[] = {
        {"bitmap", 1, kImageTypeBitmap, "pbmraw"},   {"grey", 8, kImageTypeGrey, "ppmraw"},
        {"rgb", 24, kImageTypeRgb, "ppmraw"},        {"indexed", 8, kImageTypeIndexed, "ppmraw"},
        {"cmyk", 32, kImageTypeFourChannel, "tiff32nc"},
    };
    const int width = 53; // rows neither a multiple of 8 pixels nor of 40 bytes
    const int height = 150; // more than one band
    for (const Case& c : cases) {
        // Only the CMYK case needs Pillow, to read the TIFF, so without it the other kinds are
        // still tested.
        if (c.depth == 32 && !vl::test::HavePillow())
            continue;
        const int channels = c.depth == 24 ? 3 : (c.depth == 32 ? 4 : 1);
        CodecBytes pixels = EpsPeerPixels(width, height, channels, 11);
        // A bitmap has just two levels, so bit 0x40 decides. The flat value 40 is 0x28, which
        // lacks that bit and becomes 0; the noise falls on either side.
        if (c.depth == 1)
            for (uint8_t& p : pixels)
                p = p & 0x40 ? 255 : 0;
        TestImage image(vl::test::MakeImageWithPixels(c.depth, c.type, width, height, pixels));
        ASSERT_TRUE(image);
        if (c.type == kImageTypeIndexed) {
            // The first component equals the index, so no two entries are alike and a wrong index
            // changes the colour. The third wraps at 256: entry 100 is 100, 155, 188, as 700 - 512
            // = 188.
            for (int i = 0; i < 256; ++i) {
                image->palette.entries[i][0] = static_cast<uint8_t>(i);
                image->palette.entries[i][1] = static_cast<uint8_t>(255 - i);
                image->palette.entries[i][2] = static_cast<uint8_t>(i * 7);
            }
            image->palette.count = 256;
        }
        for (const bool binary : {false, true}) {
            const std::string what = std::string(c.name) + (binary ? " binary" : " hex");
            // The letter keeps the two files of a kind apart, such as greyh.eps and greyb.eps, and
            // the rendered name is built on it.
            const std::string eps = Path(std::string(c.name) + (binary ? "b" : "h") + ".eps");
            int16_t status = 0;
            SaveEps(image.get(), eps, binary ? kEpsOptionBinary : 0, &status);
            ASSERT_EQ(status, 0) << what;
            const std::string rendered = eps + "." + c.device;
            std::string printed;
            ASSERT_TRUE(vl::test::RunGhostscript(eps, c.device, rendered, true, &printed)) << what << "\n" << printed;
            if (c.depth == 32) {
                EXPECT_TRUE(EpsPillowBytes(rendered) == pixels) << what;
                // The TIFF must not reach the PNM parser below.
                continue;
            }
            const vl::test::PnmPicture picture = vl::test::ParsePnm(vl::test::ReadBytes(rendered));
            ASSERT_EQ(picture.width, width) << what;
            ASSERT_EQ(picture.height, height) << what;
            EXPECT_TRUE(picture.rgb == vl::test::ImageAsRgb(*image)) << what;
        }
    }
}

} // namespace

namespace {

// Prints a CMYK image as separations and looks up each of its pixels on the four rendered pages,
// which must come in the channel order of the source.
TEST_F(EpsPeerTest, SeparationsPrintFourPagesOfTheInvertedInks)
{
    if (!vl::test::HaveGhostscript())
        GTEST_SKIP() << "Ghostscript is not installed";
    const int width = 40;
    const int height = 30;
    const CodecBytes pixels = EpsPeerPixels(width, height, 4, 3);
    TestImage image(vl::test::MakeImageWithPixels(32, kImageTypeFourChannel, width, height, pixels));
    for (const bool binary : {false, true}) {
        OutputSettings settings = PlainPage(133);
        settings.asciiData = binary ? 0 : 1;
        int16_t status = 0;
        const std::string job = PrintJob(image.get(), settings, &status);
        ASSERT_EQ(status, 0);
        std::string printed;
        const auto pages = RenderJob(job, binary ? "sepb" : "seph", &printed);
        // This has to stop the test on a wrong count, because the loop below indexes four pages.
        ASSERT_EQ(pages.size(), 4u) << printed;
        // The image stands in the middle of the page, one pixel a point.
        const int left = 306 - width / 2;
        // Rows of the picture count from the top, so the image starts at row 792 - 396 - 15 = 381
        // and, from the line above, at column 306 - 20 = 286. Both sizes are even, so the halves
        // are exact; an odd size would leave the edge between two pixels.
        const int top = 792 - 396 - height / 2;
        for (int ink = 0; ink < 4; ++ink) {
            ASSERT_EQ(pages[ink].width, 612);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const size_t at = (static_cast<size_t>(top + y) * 612 + left + x) * 3;
                    // No ink (0) must render as white paper (255) and full ink (255) as black (0).
                    // One of the three colour bytes is enough to read the grey level.
                    ASSERT_EQ(pages[ink].rgb[at], 255 - pixels[(static_cast<size_t>(y) * width + x) * 4 + ink])
                        << "ink " << ink << " at " << x << "," << y;
                }
        }
    }
}

TEST_F(EpsPeerTest, EveryPrintKindRunsWithItsMarksAndALandscapePageTurns)
{
    if (!vl::test::HaveGhostscript())
        GTEST_SKIP() << "Ghostscript is not installed";
    TestImage rgb(vl::test::MakeImageWithPixels(24, kImageTypeRgb, 45, 20, EpsPeerPixels(45, 20, 3, 5)));
    TestImage cmyk(vl::test::MakeImageWithPixels(32, kImageTypeFourChannel, 45, 20, EpsPeerPixels(45, 20, 4, 6)));
    // The call each switch adds to the job.
    const char* markCalls[6] = {") vlshowc\r\n", "vlcrop\r\n", "vlgreywedge\r\n", "vlregmark\r\n", "vlmirror\r\n",
                                "true setstrokeadjust} if\r\n"};
    // Kind 133 gives four pages and the others one. All of them render under the name "job", so
    // 133 stays last: its pages 2 to 4 would otherwise still lie there when a one-page job is
    // counted.
    const int16_t kinds[] = {128, 129, 130, 131, 132, 133};
    for (const int16_t kind : kinds) {
        // Kinds 132 and 133 are given the four-channel image, the others the RGB one.
        ImageDescriptorRecord* image = kind == 132 || kind == 133 ? cmyk.get() : rgb.get();
        // Each switch alone adds its call and no other.
        for (int mark = -1; mark < 6; ++mark) {
            // Fresh settings each time keep the switches from adding up. The round with mark -1
            // sets none and checks the plain job.
            OutputSettings settings = PlainPage(kind);
            if (mark >= 0)
                settings.postScriptOptions[mark] = 1;
            int16_t status = 0;
            const std::string job = PrintJob(image, settings, &status);
            ASSERT_EQ(status, 0);
            for (int other = 0; other < 6; ++other) {
                // For kind 133 with switch 1, for instance, calls 0 and 1 are expected and the
                // other four must be absent.
                const bool expected = other == mark || (other == 0 && kind == 133); // separations name their inks
                EXPECT_EQ(job.find(markCalls[other]) != std::string::npos, expected)
                    << "kind " << kind << " switch " << mark << " call " << other;
            }
            EXPECT_EQ(job.find("90 rotate"), std::string::npos);
            // The file name's parentheses stay inside the label's string.
            if (mark == 0) {
                // The label is the file name without its directory, and each parenthesis has a
                // backslash so that PostScript reads it as text and not as a string delimiter.
                EXPECT_NE(job.find("(job \\(1\\).tif) vlshowc\r\n"), std::string::npos);
            }
        }
        // Every switch on, and everything else the settings choose, on a
        // page wider than tall; and every switch off on an upright page.
        for (const bool everything : {true, false}) {
            const std::string what = "kind " + std::to_string(kind) + (everything ? " everything" : " plain");
            OutputSettings settings = PlainPage(kind);
            if (everything) {
                for (int32_t& mark : settings.postScriptOptions)
                    mark = 1;
                settings.outputPageWidth = 792;
                settings.outputPageHeight = 612;
                // The remainder spreads the choices over the kinds: 128 to 131 give 0 to 3, then
                // 132 and 133 give 0 and 1. The halftone type follows the same pattern, and odd
                // kinds ask for ASCII data.
                settings.postScriptChoice = static_cast<int16_t>(kind % 4);
                settings.transferCurvesOn = 1;
                settings.toneCurveOn = 1;
                settings.toneCurveLevel = 2;
                settings.halftoneType = static_cast<int16_t>(kind % 4);
                settings.screenTextSwitch = 1;
                settings.asciiData = kind % 2;
            }
            int16_t status = 0;
            const std::string job = PrintJob(image, settings, &status);
            ASSERT_EQ(status, 0) << what;
            EXPECT_LE(g_epsLongestRecord, 32767u) << what;
            // After the quarter turn the y axis points left, so moving by -612 along it puts the
            // origin at the lower right corner of the upright sheet. The 792 points of page width
            // then run up the sheet.
            EXPECT_EQ(job.find("90 rotate\n0 612 neg translate\n") != std::string::npos, everything) << what;
            EXPECT_NE(job.find("%%Page: 1 1\r\n"), std::string::npos) << what;
            std::string printed;
            const auto pages = RenderJob(job, "job", &printed);
            EXPECT_EQ(pages.size(), kind == 133 ? 4u : 1u) << what << "\n" << printed;
        }
    }
}

TEST_F(EpsPeerTest, DcsPlatesRenderToTheirInvertedInks)
{
    if (!vl::test::HaveGhostscript())
        GTEST_SKIP() << "Ghostscript is not installed";
    const int width = 29;
    const int height = 17;
    const CodecBytes pixels = EpsPeerPixels(width, height, 4, 9);
    TestImage image(vl::test::MakeImageWithPixels(32, kImageTypeFourChannel, width, height, pixels));
    image->formatOptions = static_cast<int32_t>(kEpsOptionBinary);
    // SaveImageAs reports success as 1, unlike the status values above, where 0 is success. The
    // given name supplies only the stem: the plates read below are sep.C, sep.M, sep.Y and sep.K.
    ASSERT_EQ(SaveImageAs(image.get(), kFileTypeDcs, Path("sep.TIF").c_str(), 5005), 1);
    const char* letters[] = {"C", "M", "Y", "K"};
    for (int ink = 0; ink < 4; ++ink) {
        const std::string plate = Path(std::string("sep.") + letters[ink]);
        std::string printed;
        ASSERT_TRUE(vl::test::RunGhostscript(plate, "ppmraw", plate + ".ppm", true, &printed)) << printed;
        const vl::test::PnmPicture picture = vl::test::ParsePnm(vl::test::ReadBytes(plate + ".ppm"));
        ASSERT_EQ(picture.width, width);
        ASSERT_EQ(picture.height, height);
        // The picture has three bytes a pixel and the source four, hence the two strides over the
        // same pixel number.
        for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
            ASSERT_EQ(picture.rgb[i * 3], 255 - pixels[i * 4 + ink]) << letters[ink] << " pixel " << i;
    }
    // The main file with a composite renders at the image's size.
    for (const uint32_t composite : {0x1000u, 0x2000u}) {
        // This replaces the options, including the binary flag set for the plates. Only the size
        // is compared here, not the colours.
        image->formatOptions = static_cast<int32_t>(composite);
        const std::string name = composite == 0x1000 ? "grey" : "cmyk";
        ASSERT_EQ(SaveImageAs(image.get(), kFileTypeDcs, Path(name + ".TIF").c_str(), 5005), 1);
        std::string printed;
        ASSERT_TRUE(vl::test::RunGhostscript(Path(name + ".DCS"), "ppmraw", Path(name + ".ppm"), true, &printed))
            << printed;
        const vl::test::PnmPicture picture = vl::test::ParsePnm(vl::test::ReadBytes(Path(name + ".ppm")));
        EXPECT_EQ(picture.width, width) << name;
        EXPECT_EQ(picture.height, height) << name;
    }
}

TEST_F(EpsPeerTest, ThePreviewDecodesInLibtiffAndGhostscriptSkipsIt)
{
    if (!RunCommand("command -v tiffinfo") || !RunCommand("command -v tiff2rgba"))
        GTEST_SKIP() << "the libtiff tools are not installed";
    const CodecBytes pixels = EpsPeerPixels(36, 24, 3, 4);
    TestImage image(vl::test::MakeImageWithPixels(24, kImageTypeRgb, 36, 24, pixels));
    image->formatOptions = static_cast<int32_t>(kEpsOptionPreview);
    ASSERT_EQ(SaveImageAs(image.get(), kFileTypeEps, Path("shown.TIF").c_str(), 5005), 1);
    const CodecBytes file = vl::test::ReadBytes(Path("shown.EPS"));
    // The header must be there in full before its fields at offsets 20 and 24 are read.
    ASSERT_GT(file.size(), kDosEpsHeaderSize);
    // In the DOS EPS header these little-endian fields hold the start and the length of the TIFF
    // section.
    const uint32_t start = vl::test::LeAt(file, 20, 4);
    const uint32_t length = vl::test::LeAt(file, 24, 4);
    // The preview must end exactly where the file ends, which lets the copy below run from its
    // start to the end of the file. The sum is made in size_t, so it does not wrap at 32 bits
    // where size_t is wider.
    ASSERT_EQ(static_cast<size_t>(start) + length, file.size());
    const std::string preview = vl::test::WriteBytes(Path("preview.tif"), CodecBytes(file.begin() + start, file.end()));
    std::string info;
    ASSERT_TRUE(RunCommand("tiffinfo " + Quote(preview), &info)) << info;
    EXPECT_NE(info.find("Image Width: 36 Image Length: 24"), std::string::npos) << info;
    // tiffinfo reads only the directory, while tiff2rgba has to decode the pixels as well.
    ASSERT_TRUE(RunCommand("tiff2rgba " + Quote(preview) + " " + Quote(Path("preview-rgba.tif")), &info)) << info;
    // Without Ghostscript only this last part is left out; the preview checks above still count.
    if (vl::test::HaveGhostscript()) {
        std::string printed;
        ASSERT_TRUE(vl::test::RunGhostscript(Path("shown.EPS"), "ppmraw", Path("shown.ppm"), true, &printed)) << printed;
        // The source is already interleaved 24-bit RGB, so it is compared without conversion.
        EXPECT_TRUE(vl::test::ParsePnm(vl::test::ReadBytes(Path("shown.ppm"))).rgb == pixels);
    }
}

} // namespace
